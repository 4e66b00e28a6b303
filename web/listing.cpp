/*
 * Builds the HTML page that lists a folder, and the reply that carries it. serveListing checks
 * If-Modified-Since first, so a 304 never reads the folder. Otherwise it lists the folder and
 * wraps the page from listingPage, whose links come from relativeLink.
 */
#include "web/listing.hpp"

#include <algorithm>

#include "core/log.hpp"
#include "web/preconditions.hpp"
#include "web/static_files.hpp"
#include "web/url.hpp"

namespace brixom::web {

std::string relativeLink(std::string_view name) {
  std::string link = escapeURLPath(name);
  auto colon = link.find(':');
  // find('/') returns npos when there is no slash, and npos is greater than any colon position, so
  // "a:b" gets the prefix. "a/b:c" does not, because its slash comes before the colon.
  if (colon != std::string::npos && link.find('/') > colon) link.insert(0, "./");
  return link;
}

std::string listingPage(std::vector<files::DirEntry> entries) {
  std::sort(entries.begin(), entries.end(),
            [](const files::DirEntry& a, const files::DirEntry& b) { return a.name < b.name; });
  std::string page = "<!doctype html>\n<meta name=\"viewport\" content=\"width=device-width\">\n<pre>\n";
  for (const files::DirEntry& e : entries) {
    std::string name = e.isDir ? e.name + "/" : e.name;
    page += "<a href=\"";
    page += relativeLink(name);
    page += "\">";
    page += escapeHTML(name);
    page += "</a>\n";
  }
  page += "</pre>\n";
  return page;
}

Reply serveListing(const std::string& dirPath, const Request& req, std::int64_t mtime, Headers headers) {
  // The caller's preset headers go into the 304 reply too, so a Cache-Control set earlier still
  // applies to it.
  if (checkIfModifiedSince(req, mtime) == Condition::fails) {
    Reply r;
    r.status = 304;
    r.headers = std::move(headers);
    return r;
  }
  if (mtime != 0) headers.set("Last-Modified", httpDate(mtime));
  auto entries = files::listDir(dirPath);
  if (!entries) {
    log::line("http: error reading directory: %v", entries.error());
    return staticError(std::move(headers), 500, "Error reading directory");
  }
  Reply r;
  r.headers = std::move(headers);
  r.headers.set("Content-Type", "text/html; charset=utf-8");
  r.setBody(listingPage(std::move(*entries)));
  r.headers.set("Content-Length", std::to_string(r.bodySize()));
  return r;
}

}  // namespace brixom::web
