#pragma once
// The static route: the files and folders under the program folder.
#include <string>
#include <string_view>

#include "web/http.hpp"

namespace brixom::web {

// Answers `req` from the files under `baseDir`. `preset` holds the headers
// set before the handler runs; successful replies, 304 and the handler's own
// redirects keep them, error replies drop the ones that describe a body or
// its caching. Files are not read whole: the reply holds spans of the open
// file. Takes no lock and logs only a folder that cannot be read.
Reply serveStatic(const std::string& baseDir, const Request& req, Headers preset = {});

// An error reply of the static route on top of the headers set so far: those
// describing the body or its caching (Cache-Control, Content-Encoding, Etag,
// Last-Modified, Content-Length) are removed, and the text follows as plain
// text with one line feed.
Reply staticError(Headers headers, unsigned status, std::string_view text);

}  // namespace brixom::web
