#pragma once
// Folder listings of the static route.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/files.hpp"
#include "web/http.hpp"

namespace brixom::web {

// A relative link to `name` from the URL of the folder that holds it: the
// name escaped as a URL path, with "./" in front when a colon in its first
// segment would otherwise read as a URL scheme ("a:b" -> "./a:b").
std::string relativeLink(std::string_view name);

// The listing page: one link per entry, sorted by name in byte order, with
// "/" after the name of a folder.
std::string listingPage(std::vector<files::DirEntry> entries);

// The reply for the folder at `dirPath` whose modification time is `mtime`
// (0: unknown), on top of the headers set so far: 304 when a GET or HEAD
// request's If-Modified-Since is not earlier, else the listing page. A
// folder that cannot be read is logged and answered 500.
Reply serveListing(const std::string& dirPath, const Request& req, std::int64_t mtime, Headers headers);

}  // namespace brixom::web
