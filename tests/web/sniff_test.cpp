/*
 * Checks sniffContentType, which names a MIME type from the leading bytes of a body. It recognizes
 * HTML and XML after optional white space, byte order marks, and the signatures of images, audio,
 * video, archives and fonts. Anything else is text or binary depending on the bytes present. Only
 * the first sniffLength bytes are looked at.
 */
#include "web/sniff.hpp"

#include <gtest/gtest.h>

#include <string>

namespace brixom::web {
namespace {

using namespace std::string_literals;

// Four bytes of v, high byte first; used for the box size and version fields of the MP4 samples.
std::string be32(unsigned v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

TEST(SniffTest, KnownSignatures) {
  // A 24-byte ftyp box: size 4, type 4, major brand 4, version 4, and two 4-byte compatible
  // brands. Only the box listing mp42 is taken as video/mp4; with avc1 in its place the sniffer
  // answers binary.
  const std::string mp4 = be32(24) + "ftypisom" + be32(0) + "isommp42";
  const std::string mp4NoBrand = be32(24) + "ftypisom" + be32(0) + "isomavc1";
  // The two EBML headers differ only in the document type at the end: webm is recognized, matroska
  // is not.
  const std::string webm = "\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm\x42\x87"s;
  const std::string mkv = "\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x88matroska"s;
  // HTML needs a known tag name, in any letter case, ended by a space or >. SVG reads as plain
  // text. A control byte such as 0x01 makes the body binary, while tab, CR, LF, form feed and ESC
  // stay text, and empty input counts as text.
  const std::pair<std::string, std::string> rows[] = {
      {"<!DOCTYPE html><html>", "text/html; charset=utf-8"},
      {" \r\n\t<HtMl lang=en>", "text/html; charset=utf-8"},
      {"<a href=x>", "text/html; charset=utf-8"},
      {"<!-- note -->", "text/html; charset=utf-8"},
      {"<abbr>", "text/plain; charset=utf-8"},  // a tag name must end at a space or ">"
      {"<svg xmlns='http://www.w3.org/2000/svg'/>", "text/plain; charset=utf-8"},
      {"\n<?xml version='1.0'?>", "text/xml; charset=utf-8"},
      {"%PDF-1.7", "application/pdf"},
      {"%!PS-Adobe-3.0", "application/postscript"},
      {"\xFE\xFF\x00h"s, "text/plain; charset=utf-16be"},
      {"\xFF\xFEh\x00"s, "text/plain; charset=utf-16le"},
      {"\xEF\xBB\xBFhello", "text/plain; charset=utf-8"},
      {"\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, "image/png"},
      {"\xFF\xD8\xFF\xE0", "image/jpeg"},
      {"GIF89a", "image/gif"},
      {"RIFF\x10\0\0\0WEBPVP8 "s, "image/webp"},
      {"BM6\0"s, "image/bmp"},
      {"\0\0\1\0\1\0"s, "image/x-icon"},
      {"ID3\x04", "audio/mpeg"},
      {"OggS\0\x02"s, "application/ogg"},
      {"RIFF\x10\0\0\0WAVEfmt "s, "audio/wave"},
      {mp4, "video/mp4"},
      {mp4NoBrand, "application/octet-stream"},
      {webm, "video/webm"},
      {mkv, "application/octet-stream"},
      {"\x1F\x8B\x08\0"s, "application/x-gzip"},
      {"PK\x03\x04\x14\0"s, "application/zip"},
      {"Rar!\x1A\x07\x00"s, "application/x-rar-compressed"},
      {"wOF2\0\1\0\0"s, "font/woff2"},
      {"\0\1\0\0\0\x10"s, "font/ttf"},
      {"2026/12/15 15:23:58 serving on http://127.0.0.1:3899\n", "text/plain; charset=utf-8"},
      {"caf\xC3\xA9\tok\r\n\x0C\x1B[0m", "text/plain; charset=utf-8"},  // ESC is text
      {"", "text/plain; charset=utf-8"},
      {"abc\x01", "application/octet-stream"},
      {std::string(sniffLength, 'a') + "\x01", "text/plain; charset=utf-8"},  // past the bytes looked at
  };
  for (const auto& [bytes, type] : rows) {
    // PrintToString keeps the binary samples readable in failure output.
    SCOPED_TRACE(testing::PrintToString(bytes));
    EXPECT_EQ(sniffContentType(bytes), type);
  }
}

}  // namespace
}  // namespace brixom::web
