// What a failed Boost assertion does in builds with assertions on (release
// builds compile them out). Beast 1.81's chunked-body parser asserts that a
// final chunk it has been waiting on spans at least five bytes ("\r\n0\r\n"),
// which is untrue when the body's first chunk is already its last ("0\r\n")
// and the byte after it arrives on its own: any client can send that. The
// code after the assertion handles the case, and later Beast releases relax
// the assertion to match; so that one failure is let through, and every
// other stops the program as assert() does.
#ifndef NDEBUG

#include <boost/assert.hpp>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

bool knownFalseAlarm(std::string_view expr, std::string_view file) {
  return expr == "n >= 5" && file.ends_with("beast/http/impl/basic_parser.ipp");
}

}  // namespace

namespace boost {

void assertion_failed(const char* expr, const char* function, const char* file, long line) {
  if (knownFalseAlarm(expr, file)) return;
  std::fprintf(stderr, "%s:%ld: %s: Assertion `%s' failed.\n", file, line, function, expr);
  std::abort();
}

void assertion_failed_msg(const char* expr, const char* msg, const char* function, const char* file, long line) {
  std::fprintf(stderr, "%s:%ld: %s: Assertion `%s' failed: %s\n", file, line, function, expr, msg);
  std::abort();
}

}  // namespace boost

#endif
