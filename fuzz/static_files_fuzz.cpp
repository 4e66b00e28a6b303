// The static route (noCache around serveStatic) over a real program folder.
//
// Requests are made from the input: a method, a path put together from
// pieces that matter (names in the folder, "..", escapes, device names) or
// taken raw, a query, and the Range and conditional headers. Besides the
// checks every reply passes (reply_checks.hpp), the route must serve only
// the file the path names under the folder, answer errors without caching
// headers, and change nothing outside the folder.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <ctime>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "core/files.hpp"
#include "program_folder.hpp"
#include "reply_checks.hpp"
#include "web/http.hpp"
#include "web/local_name.hpp"
#include "web/no_cache.hpp"
#include "web/url.hpp"

using namespace brixom;
using fuzz::printable;

namespace {

constexpr std::array<std::string_view, 8> methods{"GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS", "get", "PATCH"};

constexpr std::array<std::string_view, 34> pieces{
    "..",       ".",           "%2e%2e",     "%2E.",      "",            "icons",    "docs",       "user-icons",
    "taskpane", "index.html",  "%00",        "NUL",       "con.txt",     "..%2f..",  "%2f",        "outside.txt",
    "program",  "big.log",     "i0001.png",  "u0001.png", "library.json", "a b",     "%",          "%zz",
    "\\..\\",   "empty.bin",   "deeper",     "nested",    "leaf.json",   "weird name %231%3f.txt", "no-extension",
    "%252e%252e", "COM1",      "\xc3\xa9"};

constexpr std::array<std::string_view, 10> rangeSpecs{"0-0", "0-", "-1", "5-9", "-0", "100-", "0-99999999",
                                                      "9-5", "x", "-"};

std::string makePath(FuzzedDataProvider& in, const fuzz::ProgramFolder& folder) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: {  // a path in the folder, maybe with more behind it
      const auto& known = folder.urlPaths();
      std::string p = known[in.ConsumeIntegralInRange<std::size_t>(0, known.size() - 1)];
      if (in.ConsumeBool()) p += in.ConsumeRandomLengthString(16);
      return p;
    }
    case 1:
    case 2: {  // pieces joined by slashes
      std::string p = in.ConsumeBool() ? "/" : "";
      const auto n = in.ConsumeIntegralInRange(1, 8);
      for (int i = 0; i < n; ++i) {
        if (i) p += in.ConsumeBool() ? "/" : "//";
        p += pieces[in.ConsumeIntegralInRange<std::size_t>(0, pieces.size() - 1)];
      }
      if (in.ConsumeBool()) p += '/';
      return p;
    }
    default: return in.ConsumeRandomLengthString(64);
  }
}

std::string makeRange(FuzzedDataProvider& in) {
  if (in.ConsumeBool()) return in.ConsumeRandomLengthString(40);
  std::string r = in.ConsumeBool() ? "bytes=" : "Bytes = ";
  const auto n = in.ConsumeIntegralInRange(1, 5);
  for (int i = 0; i < n; ++i) {
    if (i) r += in.ConsumeBool() ? "," : " , ";
    if (in.ConsumeBool()) {
      r += rangeSpecs[in.ConsumeIntegralInRange<std::size_t>(0, rangeSpecs.size() - 1)];
    } else {
      r += std::to_string(in.ConsumeIntegralInRange(0, 80000)) + "-";
      if (in.ConsumeBool()) r += std::to_string(in.ConsumeIntegralInRange(0, 80000));
    }
  }
  return r;
}

std::string makeDate(FuzzedDataProvider& in, std::int64_t around) {
  if (in.ConsumeBool()) return in.ConsumeRandomLengthString(32);
  return web::httpDate(around + in.ConsumeIntegralInRange(-2, 2));
}

// The request-target as an HTTP parser lets it through: bytes it refuses
// (controls, space, DEL) arrive percent-encoded instead.
std::string asSent(std::string_view target) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : target) {
    const auto c = static_cast<unsigned char>(ch);
    if (c > 0x20 && c != 0x7f) {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// The file that serving `path` must stream, when it streams one: the decoded
// path, cleaned, under the folder (a folder's own index.html).
bool servesNamedFile(const std::string& served, const std::string& urlPath, const fuzz::ProgramFolder& folder) {
  auto decoded = web::percentDecode(urlPath);
  if (!decoded) return false;
  std::string name = web::cleanURLPath(decoded->starts_with('/') ? *decoded : "/" + *decoded);
  const std::string named = files::joinPath(folder.baseDir(), name.substr(1));
  return served == named || served == files::joinPath(named, "index.html");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::ProgramFolder& folder = fuzz::ProgramFolder::instance();
  FuzzedDataProvider in(data, size);

  web::Request req;
  req.method = in.ConsumeBool() ? std::string(methods[in.ConsumeIntegralInRange<std::size_t>(0, methods.size() - 1)])
                                : in.ConsumeRandomLengthString(8);
  std::string target = makePath(in, folder);
  if (in.ConsumeBool()) target += "?" + in.ConsumeRandomLengthString(16);
  req.setTarget(asSent(target));
  // Most files were written a moment ago: dates near now meet their times.
  const std::int64_t now = std::time(nullptr);
  if (in.ConsumeBool()) req.headers.add("Range", makeRange(in));
  if (in.ConsumeBool()) req.headers.add("If-Modified-Since", makeDate(in, now));
  if (in.ConsumeBool()) req.headers.add("If-Unmodified-Since", makeDate(in, now));
  if (in.ConsumeBool()) req.headers.add("If-Range", makeDate(in, now));
  if (in.ConsumeBool()) req.headers.add("If-None-Match", in.ConsumeBool() ? "*" : in.ConsumeRandomLengthString(16));
  if (in.ConsumeBool()) req.headers.add("If-Match", in.ConsumeBool() ? "*" : in.ConsumeRandomLengthString(16));

  const web::Reply reply = web::noCache(folder.baseDir(), req);
  fuzz::checkReply(req, reply, folder);

  const std::string what = req.method + " " + printable(req.target);
  switch (reply.status) {
    case 200:
    case 206:
    case 301:
    case 304:
      CHECK(reply.headers.get("Cache-Control") == "no-cache, must-revalidate", "no Cache-Control for " + what);
      break;
    case 403:
    case 404:
    case 416:
    case 500:
      CHECK(!reply.headers.has("Cache-Control") && !reply.headers.has("Last-Modified") && !reply.file,
            "an error reply with caching headers or a file for " + what);
      CHECK(reply.headers.get("Content-Type") == "text/plain; charset=utf-8");
      break;
    case 412:  // If-Match or If-Unmodified-Since failed
      CHECK(reply.body.empty() && !reply.file, "412 with a body for " + what);
      break;
    default: CHECK(false, "status " + std::to_string(reply.status) + " for " + what);
  }
  if (reply.status == 301) CHECK(reply.headers.has("Location"), "301 without Location for " + what);
  if (reply.file) {
    CHECK(servesNamedFile(reply.file->path(), req.path, folder),
          "serves " + printable(reply.file->path()) + " for " + what);
  }
  CHECK(folder.outsideUntouched(), "something changed beside the program folder after " + what);
  return 0;
}
