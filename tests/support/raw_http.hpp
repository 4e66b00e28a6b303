#pragma once
// A raw HTTP/1.x client for tests: sends exactly the bytes given and parses
// what comes back, so tests see the server's replies as a browser would.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace brixom::test {

struct RawResponse {
  unsigned status = 0;
  std::string reason;
  std::multimap<std::string, std::string> headers;  // names in lower case
  std::string body;
  bool keepAlive = false;

  std::optional<std::string> header(const std::string& lowerName) const;
};

class RawClient {
 public:
  explicit RawClient(std::uint16_t port);
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const;
  void send(const std::string& bytes);
  // Reads one response; nullopt when the connection closed or broke first.
  // `head`: the request was HEAD, so the response has no body.
  std::optional<RawResponse> read(bool head = false);
  // Reads until the server closes the connection (or `limit` passes);
  // returns everything read.
  std::string readToClose(std::chrono::milliseconds limit = std::chrono::seconds(5));
  // True when the server closed the connection within `limit`.
  bool closedWithin(std::chrono::milliseconds limit);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// One request on a fresh connection.
std::optional<RawResponse> exchange(std::uint16_t port, const std::string& request, bool head = false);

// "GET <target> HTTP/1.1" with Host 127.0.0.1:<port> and the extra header
// lines (each ending in CRLF).
std::string requestText(const std::string& method, const std::string& target, std::uint16_t port,
                        const std::string& extraHeaders = "", const std::string& body = "");

}  // namespace brixom::test
