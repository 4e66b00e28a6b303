#pragma once
// Requests and replies as plain values. Handlers are functions from a Request
// to a Reply; only the connection session touches the socket.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/files.hpp"

namespace brixom::web {

// Header fields in the order they were set; names compare without regard to
// ASCII letter case.
class Headers {
 public:
  std::optional<std::string_view> get(std::string_view name) const;
  bool has(std::string_view name) const { return get(name).has_value(); }
  // Replaces every field of that name with one holding `value`.
  void set(std::string_view name, std::string value);
  void add(std::string_view name, std::string value);
  void remove(std::string_view name);
  auto begin() const { return fields_.begin(); }
  auto end() const { return fields_.end(); }
  std::size_t size() const { return fields_.size(); }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

bool equalsIgnoreCase(std::string_view a, std::string_view b);

// Optional white space (spaces and tabs) removed from both ends.
std::string_view trimOWS(std::string_view s);

struct Request {
  std::string method;  // exactly as sent
  std::string target;  // the request-target as sent
  std::string path;    // the target's path, still percent-encoded
  std::string query;   // after the first "?", without it
  bool hasQuery = false;
  unsigned version = 11;  // 10 or 11
  Headers headers;
  std::string peer;  // "127.0.0.1:54321"

  // The body, for routes that asked for it (see Decision in routes.hpp).
  std::string body;
  bool bodyFailed = false;  // reading it failed (connection broke, bad chunking)

  // Splits `target` into path and query.
  void setTarget(std::string t);
};

// A span of the reply's open file.
struct FileSpan {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};
using BodyPiece = std::variant<std::string, FileSpan>;

struct Reply {
  unsigned status = 200;
  Headers headers;
  // The body in pieces: text, and spans of `file`, which is streamed from
  // the disk in chunks rather than read whole.
  std::vector<BodyPiece> body;
  std::shared_ptr<const files::File> file;
  bool close = false;  // close the connection after this reply

  void setBody(std::string text) {
    body.clear();
    body.emplace_back(std::move(text));
  }
  std::uint64_t bodySize() const;
  // The whole body as text, reading file spans (for tests and small replies).
  std::string bodyText() const;
};

// A plain-text reply: "text/plain; charset=utf-8", "nosniff", the text and a
// line feed.
Reply textReply(unsigned status, std::string_view text);

// The reason phrase of a status ("Not Found").
std::string_view reasonPhrase(unsigned status);

// "Tue, 15 Dec 2026 15:23:58 GMT"
std::string httpDate(std::int64_t unixSeconds);
// IMF-fixdate, RFC 850 and asctime forms; nullopt when it is none of them.
std::optional<std::int64_t> parseHttpDate(std::string_view text);

}  // namespace brixom::web
