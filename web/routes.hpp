#pragma once
// The route table: guards first, then path cleaning and redirects, then the
// entry that takes the path -- the API dispatcher, the library listing or the
// static files of the program folder.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "library/paths.hpp"
#include "web/http.hpp"

namespace brixom::web {

using Handler = std::function<Reply(const Request&)>;

// What to do with a request whose header has been read: answer at once, or
// run `handler`, after reading the body when `readBody` is set.
struct Decision {
  std::optional<Reply> reply;
  Handler handler;
  bool readBody = false;
  std::uint64_t bodyLimit = 0;  // with readBody: the largest body accepted
};

using Dispatch = std::function<Decision(const Request&)>;

// The address the server answers for; the Host and Origin guards accept
// exactly these names with this port.
struct Site {
  std::string address = "127.0.0.1";
  std::uint16_t port = 3899;
};

// Bodies of API requests beyond this size are refused with 413.
inline constexpr std::uint64_t maxAPIBody = 64ull << 20;

Dispatch makeRoutes(library::Paths paths, Site site);

}  // namespace brixom::web
