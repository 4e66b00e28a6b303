/*
 * Checks what every reply must satisfy, whatever route made it. checkReply first checks the header
 * lines, then the streamed file and its spans, then Content-Length. For a 206 it checks either the
 * single Content-Range header or the multipart layout. Last, it checks that the produced body has
 * the announced size. number and parseContentRange read "bytes first-last/size" text, and
 * checkSpanMatches compares the result with the span actually sent.
 */
#include "reply_checks.hpp"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "check.hpp"

namespace brixom::fuzz {

namespace {

struct ContentRange {
  std::uint64_t first = 0, last = 0, size = 0;
};

// Reads decimal digits up to `stop` and consumes them along with `stop`. With '\0' as `stop`, it
// reads to the end of `s` when `s` holds no NUL. For "0-99/1234", successive calls give 0, 99 and
// 1234. An empty number, a sign or an overflow makes it return false.
bool number(std::string_view& s, char stop, std::uint64_t& out) {
  const auto end = s.find(stop);
  if (end == std::string_view::npos && stop != '\0') return false;
  const std::string_view digits = s.substr(0, end);
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
  if (ec != std::errc() || p != digits.data() + digits.size() || digits.empty()) return false;
  s.remove_prefix(end == std::string_view::npos ? s.size() : end + 1);
  return true;
}

// "bytes 0-99/1234"
std::optional<ContentRange> parseContentRange(std::string_view s) {
  constexpr std::string_view unit = "bytes ";
  if (!s.starts_with(unit)) return std::nullopt;
  s.remove_prefix(unit.size());
  ContentRange r;
  if (!number(s, '-', r.first) || !number(s, '/', r.last) || !number(s, '\0', r.size)) return std::nullopt;
  return r;
}

// The length comes from inclusive bounds: "0-99" names 100 bytes at offset 0.
void checkSpanMatches(const ContentRange& range, const web::FileSpan& span, std::uint64_t fileSize) {
  CHECK(range.size == fileSize, "Content-Range names another size than the file's");
  CHECK(range.first == span.offset && range.last - range.first + 1 == span.length && range.last >= range.first,
        "Content-Range and the part sent disagree");
}

}  // namespace

void checkReply(const web::Request& req, const web::Reply& reply, const ProgramFolder& folder) {
  const std::string what = req.method + " " + printable(req.target);

  for (const auto& [name, value] : reply.headers) {
    // The delimiter set is built with an explicit length of 3 so that it includes the NUL. A plain
    // C string would stop before it.
    CHECK(name.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos &&
              value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos,
          "a header breaks its line: " + name + ": " + printable(value) + " for " + what);
  }

  std::uint64_t fileSize = 0;
  if (reply.file) {
    CHECK(folder.contains(reply.file->path()),
          "a reply streams " + printable(reply.file->path()) + ", outside the program folder, for " + what);
    auto info = reply.file->info();
    CHECK(info.has_value() && !info->isDir, "the streamed file is not a readable file: " + reply.file->path());
    // This line is reached only when the CHECK above has passed, so `info` holds a value here.
    fileSize = info->size;
  }
  for (const web::BodyPiece& piece : reply.body) {
    if (const auto* span = std::get_if<web::FileSpan>(&piece)) {
      CHECK(reply.file != nullptr, "a file span without a file for " + what);
      // The length is compared against fileSize - offset, not offset + length, so the test cannot
      // overflow. The subtraction is sound because offset < fileSize was checked first.
      CHECK(span->length > 0 && span->offset < fileSize && span->length <= fileSize - span->offset,
            "a span outside the file for " + what);
    }
  }

  if (auto length = reply.headers.get("Content-Length")) {
    // A 304 must not carry Content-Length at all.
    CHECK(reply.status != 304 && *length == std::to_string(reply.bodySize()),
          "Content-Length " + std::string(*length) + " for a body of " + std::to_string(reply.bodySize()) +
              " bytes, status " + std::to_string(reply.status) + ", for " + what);
  }

  if (reply.status == 206) {
    CHECK(reply.file != nullptr, "206 without a file");
    std::size_t spans = 0;
    for (const auto& piece : reply.body) spans += std::holds_alternative<web::FileSpan>(piece);
    if (spans == 1) {
      CHECK(reply.body.size() == 1, "a single part with other pieces beside it");
      // An absent header becomes "", which fails to parse and is reported, rather than being
      // dereferenced.
      auto range = parseContentRange(reply.headers.get("Content-Range").value_or(""));
      CHECK(range.has_value(), "206 without a readable Content-Range for " + what);
      checkSpanMatches(*range, std::get<web::FileSpan>(reply.body[0]), fileSize);
    } else {
      CHECK(spans > 1, "206 with no part");
      const std::string_view type = reply.headers.get("Content-Type").value_or("");
      constexpr std::string_view multipart = "multipart/byteranges; boundary=";
      CHECK(type.starts_with(multipart), "several parts but Content-Type " + std::string(type));
      const std::string delimiter = "--" + std::string(type.substr(multipart.size()));
      CHECK(!reply.headers.has("Content-Range"), "a multipart reply with a Content-Range of its own");
      // Pieces alternate: a part's head, its span; then the closing text.
      CHECK(reply.body.size() == 2 * spans + 1, "multipart pieces out of order");
      // Stops before the last piece, which is checked as the closing text below.
      for (std::size_t i = 0; i + 1 < reply.body.size(); i += 2) {
        const auto* head = std::get_if<std::string>(&reply.body[i]);
        const auto* span = std::get_if<web::FileSpan>(&reply.body[i + 1]);
        CHECK(head != nullptr && span != nullptr, "multipart pieces out of order");
        CHECK(head->find(delimiter) != std::string::npos, "a part without the boundary");
        const auto at = head->find("Content-Range: ");
        CHECK(at != std::string::npos, "a part without Content-Range");
        const auto lineEnd = head->find("\r\n", at);
        // 15 is the length of "Content-Range: ". If no "\r\n" follows, the oversized count lets
        // substr run to the end of the head.
        auto range = parseContentRange(std::string_view(*head).substr(at + 15, lineEnd - at - 15));
        CHECK(range.has_value(), "a part's Content-Range does not read: " + printable(*head));
        checkSpanMatches(*range, *span, fileSize);
      }
      const auto* tail = std::get_if<std::string>(&reply.body.back());
      // The closing text is CRLF, the delimiter, then "--" and CRLF.
      CHECK(tail != nullptr && *tail == "\r\n" + delimiter + "--\r\n", "the closing delimiter is wrong");
    }
  }

  // The whole body can be produced, and is as long as announced.
  CHECK(reply.bodyText().size() == reply.bodySize(), "the body reads shorter than its size for " + what);
}

}  // namespace brixom::fuzz
