/*
 * Answers a request from the files under a base folder. serveStatic decodes and cleans the URL
 * path and opens the named entry. It redirects so that folders are asked for with a trailing slash
 * and files without one. A folder with a regular index.html serves that page; any other folder
 * goes to the listing. serveFile applies the conditional checks, picks a content type, and turns a
 * Range header into one span, a multipart body or the whole file.
 */
#include "web/static_files.hpp"

#include <array>
#include <memory>
#include <random>
#include <span>
#include <vector>

#include "core/files.hpp"
#include "web/listing.hpp"
#include "web/local_name.hpp"
#include "web/mime.hpp"
#include "web/preconditions.hpp"
#include "web/range.hpp"
#include "web/sniff.hpp"
#include "web/url.hpp"

namespace brixom::web {

namespace {

constexpr std::string_view notFoundText = "404 page not found";

// Not-found is tested first, then permission denied; any other open or stat failure becomes a 500.
Reply failureReply(Headers headers, const Failure& f) {
  if (f.notFound()) return staticError(std::move(headers), 404, notFoundText);
  if (f.permissionDenied()) return staticError(std::move(headers), 403, "403 Forbidden");
  return staticError(std::move(headers), 500, "500 Internal Server Error");
}

// 301 to a location relative to the request's URL, the query kept.
Reply redirect(Headers headers, std::string location, const Request& req) {
  if (!req.query.empty()) {
    location += '?';
    location += req.query;
  }
  Reply r;
  r.status = 301;
  r.headers = std::move(headers);
  r.headers.set("Location", std::move(location));
  return r;
}

// "/a/b" -> "b", "/a/b/" -> "b", "/" -> "".
std::string_view lastElement(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  // With no '/' left, find_last_of gives npos and npos + 1 wraps to 0, so the whole string is the
  // element.
  return path.substr(path.find_last_of('/') + 1);
}

// The first bytes of the file, as many as the sniffing rules look at.
std::expected<std::string, Failure> readHead(const files::File& file) {
  std::string head(sniffLength, '\0');
  std::size_t have = 0;
  // Reads until sniffLength bytes are in or a read returns 0 at end of file, so a 100-byte file
  // gives a 100-byte head.
  while (have < head.size()) {
    auto n = file.readAt(have, std::span<char>(head.data() + have, head.size() - have));
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    have += *n;
  }
  head.resize(have);
  return head;
}

std::string randomBoundary() {
  // Each thread seeds its own generator once. Two 64-bit draws, taken low nibble first, give a
  // boundary of 32 hex digits.
  thread_local std::mt19937_64 rng{std::random_device{}()};
  static constexpr char hex[] = "0123456789abcdef";
  std::string b;
  for (int i = 0; i < 2; ++i) {
    std::uint64_t v = rng();
    for (int k = 0; k < 16; ++k, v >>= 4) b += hex[v & 15];
  }
  return b;
}

// The parts of a multipart/byteranges body, each with its own headers.
void setMultipartBody(Reply& r, const std::vector<ByteRange>& ranges, std::uint64_t size) {
  const std::string boundary = randomBoundary();
  // The file's type is taken before Content-Type is replaced below, so each part carries the real
  // type. An empty type leaves it out of the part.
  const std::string type(r.headers.get("Content-Type").value_or(""));
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    // Each delimiter after the first brings the CRLF that ends the previous part's bytes.
    std::string head = i == 0 ? "--" : "\r\n--";
    head += boundary;
    head += "\r\n";
    if (!type.empty()) head += "Content-Type: " + type + "\r\n";
    head += "Content-Range: " + ranges[i].contentRange(size) + "\r\n\r\n";
    r.body.emplace_back(std::move(head));
    r.body.emplace_back(FileSpan{ranges[i].start, ranges[i].length});
  }
  r.body.emplace_back("\r\n--" + boundary + "--\r\n");
  r.headers.set("Content-Type", "multipart/byteranges; boundary=" + boundary);
}

// A file, by the name `typeName` for its content type.
Reply serveFile(files::File file, const files::Info& info, std::string_view typeName, const Request& req,
                Headers headers) {
  if (info.mtime != 0) headers.set("Last-Modified", httpDate(info.mtime));
  PreconditionResult pre = evaluatePreconditions(req, info.mtime);
  if (pre.status != 0) {
    Reply r;
    r.status = pre.status;
    r.headers = std::move(headers);
    // A precondition status carries no body, so only the headers that would describe one are
    // dropped.
    r.headers.remove("Content-Type");
    r.headers.remove("Content-Length");
    r.headers.remove("Content-Encoding");
    return r;
  }

  if (!headers.has("Content-Type")) {
    // The extension comes from typeName, so a folder's index page is typed as "index.html". With
    // no known extension, the first bytes are sniffed.
    std::optional<std::string> type = mime::typeByExtension(mime::extensionOf(typeName));
    if (!type) {
      auto head = readHead(file);
      if (!head) return failureReply(std::move(headers), head.error());
      type = std::string(sniffContentType(*head));
    }
    headers.set("Content-Type", std::move(*type));
  }

  const std::uint64_t size = info.size;
  std::vector<ByteRange> ranges;
  auto rangeHeader = req.headers.get("Range");
  if (rangeHeader && !pre.ignoreRange) {
    auto parsed = parseRange(*rangeHeader, size);
    if (parsed) {
      ranges = std::move(*parsed);
    } else if (!(parsed.error() == RangeError::noOverlap && size == 0)) {
      // An empty file is sent whole (and empty) to a client that asks every
      // request for a first part.
      if (parsed.error() == RangeError::noOverlap) headers.set("Content-Range", "bytes */" + std::to_string(size));
      return staticError(std::move(headers), 416, rangeErrorText(parsed.error()));
    }
    // Ranges that together ask for more bytes than the file holds, as overlapping ones can, are
    // dropped, and the whole file is sent.
    if (totalLength(ranges) > size) ranges.clear();
  }

  Reply r;
  r.file = std::make_shared<const files::File>(std::move(file));
  r.headers = std::move(headers);
  r.headers.set("Accept-Ranges", "bytes");
  // Example: a 1000-byte file and "bytes=0-99" give one range with start 0 and length 100. That
  // yields a 206 with one span and a Content-Length of 100.
  if (ranges.size() == 1) {
    r.status = 206;
    r.headers.set("Content-Range", ranges[0].contentRange(size));
    r.body.emplace_back(FileSpan{ranges[0].start, ranges[0].length});
  } else if (ranges.size() > 1) {
    r.status = 206;
    setMultipartBody(r, ranges, size);
  } else if (size > 0) {
    r.body.emplace_back(FileSpan{0, size});
  }
  // Because Content-Length is set here, serializeHead adds no second one.
  r.headers.set("Content-Length", std::to_string(r.bodySize()));
  return r;
}

}  // namespace

Reply staticError(Headers headers, unsigned status, std::string_view text) {
  for (std::string_view name : {"Cache-Control", "Content-Encoding", "Etag", "Last-Modified", "Content-Length"})
    headers.remove(name);
  headers.set("Content-Type", "text/plain; charset=utf-8");
  headers.set("X-Content-Type-Options", "nosniff");
  Reply r;
  r.status = status;
  r.headers = std::move(headers);
  std::string body(text);
  body += '\n';
  r.setBody(std::move(body));
  return r;
}

Reply serveStatic(const std::string& baseDir, const Request& req, Headers preset) {
  std::optional<std::string> decoded = percentDecode(req.path);
  if (!decoded) return staticError(std::move(preset), 404, notFoundText);
  std::string upath = decoded->starts_with('/') ? std::move(*decoded) : "/" + *decoded;

  // An index page is only ever served under its folder's URL.
  if (upath.ends_with("/index.html")) return redirect(std::move(preset), "./", req);

  // Example: "/docs/" loses its final slash and becomes rel "docs", while "/" becomes ".", the
  // base folder itself.
  std::string name = cleanURLPath(upath);
  if (name.size() > 1 && name.back() == '/') name.pop_back();
  const std::string rel = name == "/" ? "." : name.substr(1);
  if (!isPlainRelativeName(rel)) return staticError(std::move(preset), 404, notFoundText);

  const std::string path = files::joinPath(baseDir, rel);
  auto file = files::File::open(path);
  if (!file) return failureReply(std::move(preset), file.error());
  auto info = file->info();
  if (!info) return failureReply(std::move(preset), info.error());

  // Folders are served under a URL ending in "/", files under one without.
  const bool slash = upath.ends_with('/');
  // Example: a folder at "/a/b" is redirected to "b/", and a file asked for as "/a/b.txt/" is
  // redirected to "../b.txt". Each resolves to the other form of the same path.
  if (info->isDir && !slash) return redirect(std::move(preset), relativeLink(std::string(lastElement(upath)) + "/"), req);
  if (!info->isDir && slash) return redirect(std::move(preset), "../" + escapeURLPath(lastElement(upath)), req);

  std::string_view typeName = lastElement(name);
  if (info->isDir) {
    // An index.html that cannot be opened, or is itself a folder, leaves the folder to the
    // listing.
    auto index = files::File::open(files::joinPath(path, "index.html"));
    std::optional<files::Info> indexInfo;
    if (index)
      if (auto i = index->info(); i && !i->isDir) indexInfo = *i;
    if (!indexInfo) return serveListing(path, req, info->mtime, std::move(preset));
    file = std::move(index);
    info = *indexInfo;
    typeName = "index.html";
  }
  return serveFile(std::move(*file), *info, typeName, req, std::move(preset));
}

}  // namespace brixom::web
