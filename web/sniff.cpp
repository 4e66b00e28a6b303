#include "web/sniff.hpp"

#include <cstdint>

namespace brixom::web {

namespace {

using namespace std::string_view_literals;

bool isWhitespace(unsigned char c) { return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20; }

// A binary data byte: a control that does not occur in text.
bool isBinary(unsigned char c) {
  return c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F);
}

std::size_t skipWhitespace(std::string_view data) {
  std::size_t i = 0;
  while (i < data.size() && isWhitespace(static_cast<unsigned char>(data[i]))) ++i;
  return i;
}

bool startsWith(std::string_view data, std::string_view pattern) { return data.substr(0, pattern.size()) == pattern; }

// `pattern` at the start, where a 0x00 byte of `mask` lets any byte through.
bool matchesMasked(std::string_view data, std::string_view pattern, std::string_view mask) {
  if (data.size() < pattern.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i)
    if ((static_cast<unsigned char>(data[i]) & static_cast<unsigned char>(mask[i])) !=
        static_cast<unsigned char>(pattern[i]))
      return false;
  return true;
}

// An HTML tag or comment opening, after leading whitespace, letters compared
// without case, followed by a space or ">".
bool isHTMLStart(std::string_view data, std::string_view tag) {
  data.remove_prefix(skipWhitespace(data));
  if (data.size() < tag.size() + 1) return false;
  for (std::size_t i = 0; i < tag.size(); ++i) {
    char c = data[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
    if (c != tag[i]) return false;
  }
  char after = data[tag.size()];
  return after == ' ' || after == '>';
}

std::uint32_t bigEndian32(std::string_view data) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(data[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(data[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(data[2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(data[3]));
}

// An ISO base media file whose "ftyp" box names an "mp4" brand.
bool isMP4(std::string_view data) {
  if (data.size() < 12) return false;
  std::uint32_t boxSize = bigEndian32(data);
  if (data.size() < boxSize || boxSize % 4 != 0) return false;
  if (data.substr(4, 4) != "ftyp") return false;
  if (data.substr(8, 3) == "mp4") return true;  // the major brand
  for (std::size_t i = 16; i + 3 <= boxSize; i += 4)  // the compatible brands
    if (data.substr(i, 3) == "mp4") return true;
  return false;
}

// An EBML document whose DocType element (0x42 0x82) says "webm".
bool isWebM(std::string_view data) {
  if (!startsWith(data, "\x1A\x45\xDF\xA3"sv)) return false;
  for (std::size_t i = 4; i + 1 < data.size() && i < 38; ++i) {
    if (data[i] != '\x42' || data[i + 1] != '\x82') continue;
    std::size_t at = i + 2;
    if (at >= data.size()) return false;
    // The element's size is a variable-length integer: its length is one
    // more than the count of leading zero bits of the first byte.
    auto first = static_cast<unsigned char>(data[at]);
    std::size_t sizeLength = 1;
    for (unsigned mask = 0x80; sizeLength < 8 && !(first & mask); mask >>= 1) ++sizeLength;
    at += sizeLength;
    if (at + 4 > data.size()) return false;
    while (at + 4 < data.size() && data[at] == '\0') ++at;  // the value may be padded
    return data.substr(at, 4) == "webm";
  }
  return false;
}

constexpr std::string_view htmlStarts[] = {
    "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1",    "<DIV", "<FONT", "<TABLE",
    "<A",             "<STYLE", "<TITLE", "<B",    "<BODY",   "<BR", "<P",   "<!--",
};

struct Signature {
  std::string_view pattern;
  std::string_view mask;  // empty: every byte must match
  std::string_view type;
};

// Fixed signatures at the start of the data, in the standard's order.
constexpr Signature signatures[] = {
    {"%PDF-", {}, "application/pdf"},
    {"%!PS-Adobe-", {}, "application/postscript"},
    // Byte order marks.
    {"\xFE\xFF", {}, "text/plain; charset=utf-16be"},
    {"\xFF\xFE", {}, "text/plain; charset=utf-16le"},
    {"\xEF\xBB\xBF", {}, "text/plain; charset=utf-8"},
    // Images.
    {"\x00\x00\x01\x00"sv, {}, "image/x-icon"},
    {"\x00\x00\x02\x00"sv, {}, "image/x-icon"},
    {"BM", {}, "image/bmp"},
    {"GIF87a", {}, "image/gif"},
    {"GIF89a", {}, "image/gif"},
    {"RIFF\x00\x00\x00\x00WEBPVP"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"sv, "image/webp"},
    {"\x89PNG\r\n\x1A\n", {}, "image/png"},
    {"\xFF\xD8\xFF", {}, "image/jpeg"},
    // Audio and video.
    {".snd", {}, "audio/basic"},
    {"FORM\x00\x00\x00\x00" "AIFF"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "audio/aiff"},
    {"ID3", {}, "audio/mpeg"},
    {"OggS\x00"sv, {}, "application/ogg"},
    {"MThd\x00\x00\x00\x06"sv, {}, "audio/midi"},
    {"RIFF\x00\x00\x00\x00" "AVI "sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "video/avi"},
    {"RIFF\x00\x00\x00\x00WAVE"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "audio/wave"},
};

// Signatures looked at after the audio and video rules.
constexpr Signature laterSignatures[] = {
    // Fonts; an Embedded OpenType file has "LP" after 34 bytes of header.
    {"\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
     "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00LP"sv,
     "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
     "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xFF\xFF"sv,
     "application/vnd.ms-fontobject"},
    {"\x00\x01\x00\x00"sv, {}, "font/ttf"},
    {"OTTO", {}, "font/otf"},
    {"ttcf", {}, "font/collection"},
    {"wOFF", {}, "font/woff"},
    {"wOF2", {}, "font/woff2"},
    // Archives.
    {"\x1F\x8B\x08", {}, "application/x-gzip"},
    {"PK\x03\x04", {}, "application/zip"},
    {"Rar!\x1A\x07\x00"sv, {}, "application/x-rar-compressed"},
    {"Rar!\x1A\x07\x01\x00"sv, {}, "application/x-rar-compressed"},
    {"\x00" "asm"sv, {}, "application/wasm"},
};

bool matches(std::string_view data, const Signature& s) {
  return s.mask.empty() ? startsWith(data, s.pattern) : matchesMasked(data, s.pattern, s.mask);
}

}  // namespace

std::string_view sniffContentType(std::string_view head) {
  std::string_view data = head.substr(0, sniffLength);
  for (std::string_view tag : htmlStarts)
    if (isHTMLStart(data, tag)) return "text/html; charset=utf-8";
  if (startsWith(data.substr(skipWhitespace(data)), "<?xml")) return "text/xml; charset=utf-8";
  for (const Signature& s : signatures)
    if (matches(data, s)) return s.type;
  if (isMP4(data)) return "video/mp4";
  if (isWebM(data)) return "video/webm";
  for (const Signature& s : laterSignatures)
    if (matches(data, s)) return s.type;
  for (char c : data)
    if (isBinary(static_cast<unsigned char>(c))) return "application/octet-stream";
  return "text/plain; charset=utf-8";
}

}  // namespace brixom::web
