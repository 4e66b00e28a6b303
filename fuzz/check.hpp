#pragma once
// Checks of properties inside fuzz targets. A failed check prints what failed
// and aborts, which libFuzzer records as a crash together with its input.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace brixom::fuzz {

// Bytes in a printable form for failure messages: printable ASCII as it is,
// everything else as \xNN; long texts cut after `limit` bytes.
inline std::string printable(std::string_view bytes, std::size_t limit = 200) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  out += '"';
  if (bytes.size() > limit) out += "... (" + std::to_string(bytes.size()) + " bytes)";
  return out;
}

[[noreturn]] inline void fail(const char* condition, const char* file, int line, const std::string& detail) {
  std::fprintf(stderr, "\n%s:%d: check failed: %s\n", file, line, condition);
  if (!detail.empty()) std::fprintf(stderr, "  %s\n", detail.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace brixom::fuzz

// CHECK(condition) or CHECK(condition, detail): `detail` (a std::string) is
// only made when the check fails.
#define FUZZ_CHECK_1(cond) \
  ((cond) ? (void)0 : ::brixom::fuzz::fail(#cond, __FILE__, __LINE__, std::string()))
#define FUZZ_CHECK_2(cond, detail) \
  ((cond) ? (void)0 : ::brixom::fuzz::fail(#cond, __FILE__, __LINE__, (detail)))
#define FUZZ_CHECK_PICK(_1, _2, name, ...) name
#define CHECK(...) FUZZ_CHECK_PICK(__VA_ARGS__, FUZZ_CHECK_2, FUZZ_CHECK_1, unused)(__VA_ARGS__)
