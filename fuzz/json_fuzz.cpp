// The JSON reader and writer.
//
// The first byte picks what the rest is (its low two bits) and, for reading,
// which kinds the reader is told to accept (the next three bits):
//   0, 1  JSON text: what reads is written, read and written again to the
//         same bytes, and the kinds accepted agree with an unrestricted read;
//   2     bytes from which a value is built (any strings, any doubles, deep
//         nesting) and written: the text reads back unless too deep;
//   3     a byte for a nesting depth, then JSON text that is wrapped in
//         that many arrays: when it reads alone, it reads wrapped exactly
//         when within the depth limit.
// No step may recurse as deep as the input nests: the stack each input takes
// stays within a fixed budget.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "core/json.hpp"
#include "core/unicode.hpp"
#include "stack_use.hpp"

namespace json = brixom::json;
using brixom::fuzz::printable;
using json::bit;
using json::Kind;

namespace {

constexpr std::array<json::Expect, 8> expectations{{
    {},                                                                    // anything
    {.top = bit(Kind::Object) | bit(Kind::Null)},                          // an API request body
    {.top = bit(Kind::Array) | bit(Kind::Null), .elements = bit(Kind::Object) | bit(Kind::Null)},  // records
    {.top = bit(Kind::Array) | bit(Kind::Null), .elements = bit(Kind::String) | bit(Kind::Null)},  // hidden ids
    {.top = bit(Kind::Array)},
    {.top = bit(Kind::Number)},
    {.top = bit(Kind::String) | bit(Kind::Bool)},
    {.top = bit(Kind::Object), .elements = 0},
}};

// Whether a value read without restriction has the kinds `e` asks for.
bool conforms(const json::Value& v, const json::Expect& e) {
  if ((e.top & bit(v.kind())) == 0) return false;
  if (const json::Array* a = v.asArray()) {
    for (const json::Value& element : *a)
      if ((e.elements & bit(element.kind())) == 0) return false;
  }
  return true;
}

// The deepest nesting of containers ("[]" is 1, a scalar 0), without recursion.
std::size_t depthOf(const json::Value& root) {
  std::size_t deepest = 0;
  std::vector<std::pair<const json::Value*, std::size_t>> work{{&root, 0}};
  while (!work.empty()) {
    auto [v, d] = work.back();
    work.pop_back();
    if (const json::Array* a = v->asArray()) {
      deepest = std::max(deepest, d + 1);
      for (const json::Value& e : *a) work.emplace_back(&e, d + 1);
    } else if (const json::Object* o = v->asObject()) {
      deepest = std::max(deepest, d + 1);
      for (const auto& member : *o) work.emplace_back(&member.second, d + 1);
    }
  }
  return deepest;
}

bool allFinite(const json::Value& root) {
  std::vector<const json::Value*> work{&root};
  while (!work.empty()) {
    const json::Value* v = work.back();
    work.pop_back();
    if (const double* d = v->asNumber(); d && !std::isfinite(*d)) return false;
    if (const json::Array* a = v->asArray())
      for (const json::Value& e : *a) work.push_back(&e);
    if (const json::Object* o = v->asObject())
      for (const auto& member : *o) work.push_back(&member.second);
  }
  return true;
}

bool isUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto d = brixom::unicode::decodeUtf8(s, i);
    if (!d.valid) return false;
    i += d.size;
  }
  return true;
}

bool keysAreUtf8(const json::Value& root) {
  std::vector<const json::Value*> work{&root};
  while (!work.empty()) {
    const json::Value* v = work.back();
    work.pop_back();
    if (const json::Array* a = v->asArray())
      for (const json::Value& e : *a) work.push_back(&e);
    if (const json::Object* o = v->asObject()) {
      for (const auto& member : *o) {
        if (!isUtf8(member.first)) return false;
        work.push_back(&member.second);
      }
    }
  }
  return true;
}

// The writer's text: valid UTF-8, no control character, none of < > & and
// no U+2028 or U+2029 anywhere (they are all escaped).
void checkWrittenText(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto d = brixom::unicode::decodeUtf8(text, i);
    CHECK(d.valid, "invalid UTF-8 at " + std::to_string(i) + " in " + printable(text));
    CHECK(d.cp >= 0x20 && d.cp != '<' && d.cp != '>' && d.cp != '&' && d.cp != 0x2028 && d.cp != 0x2029,
          "unescaped character at " + std::to_string(i) + " in " + printable(text));
    i += d.size;
  }
}

// A text that has read: it writes, and the writing is a fixed point.
void checkRoundTrip(const json::Value& v) {
  auto first = json::write(v);
  CHECK(first.has_value(), "a value that was read does not write");
  checkWrittenText(*first);
  auto again = json::read(*first);
  CHECK(again.has_value(), "written text does not read: " + printable(*first));
  CHECK(*again == v, "written text reads as another value: " + printable(*first));
  auto second = json::write(*again);
  CHECK(second.has_value() && *second == *first,
        "written twice, differently: " + printable(*first) + " then " + printable(second.value_or("")));
}

void checkText(std::string_view text, const json::Expect& expect) {
  auto any = json::read(text);
  auto restricted = json::read(text, expect);
  const bool shouldRead = any.has_value() && conforms(*any, expect);
  CHECK(restricted.has_value() == shouldRead, "the accepted kinds disagree for " + printable(text));
  if (!any) {
    CHECK(any.error().offset <= text.size());
    return;
  }
  if (restricted) CHECK(*restricted == *any);
  CHECK(depthOf(*any) <= json::maxDepth);
  checkRoundTrip(*any);
}

double specialNumber(FuzzedDataProvider& in) {
  static constexpr double table[] = {
      0.0, -0.0, 1e-6, 9.99999e-7, 1e21, 9.999999999999999e20, 1e15, 1e15 + 1, -1e15, 0.1, 1.0 / 3,
      9007199254740993.0, 5e-324, -5e-324, 2.2250738585072014e-308, std::numeric_limits<double>::max(),
      std::numeric_limits<double>::lowest(), 123456789012345678901234567890.0,
      std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
  return table[in.ConsumeIntegralInRange<std::size_t>(0, std::size(table) - 1)];
}

json::Value build(FuzzedDataProvider& in, unsigned depth) {
  switch (in.ConsumeIntegralInRange(0, 8)) {
    case 0: return json::Value(nullptr);
    case 1: return json::Value(in.ConsumeBool());
    case 2: return json::Value(specialNumber(in));
    case 3: return json::Value(std::bit_cast<double>(in.ConsumeIntegral<std::uint64_t>()));
    case 4: return json::Value(static_cast<double>(in.ConsumeIntegral<std::int64_t>()));
    case 5: {
      json::Array a;
      const auto n = in.ConsumeIntegralInRange(0, depth < 12 ? 6 : 0);
      for (int i = 0; i < n; ++i) a.push_back(build(in, depth + 1));
      return json::Value(std::move(a));
    }
    case 6: {
      json::Object o;
      const auto n = in.ConsumeIntegralInRange(0, depth < 12 ? 6 : 0);
      for (int i = 0; i < n; ++i) {
        std::string key = in.ConsumeRandomLengthString(12);
        o.set(std::move(key), build(in, depth + 1));
      }
      return json::Value(std::move(o));
    }
    default: return json::Value(in.ConsumeRandomLengthString(40));
  }
}

// Written text with each \ufffd escape turned into the character itself.
std::string unescapeReplacements(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
    } else if (text.substr(i, 6) == "\\ufffd") {
      out += "\xEF\xBF\xBD";
      i += 5;
    } else {
      out += text.substr(i, 2);  // any other escape, kept whole
      ++i;
    }
  }
  return out;
}

// A number of nesting levels from one byte: mostly few, sometimes right at
// the reader's limit (9988 to 10003).
std::size_t levelsFrom(std::uint8_t b) { return b < 240 ? b : json::maxDepth - 252 + b; }

// Wraps `v` in `levels` containers, alternating arrays and objects by `pattern`.
json::Value nest(json::Value v, std::size_t levels, std::uint8_t pattern) {
  for (std::size_t i = 0; i < levels; ++i) {
    if ((pattern >> (i % 8)) & 1) {
      json::Object o;
      o.set("k", std::move(v));
      v = json::Value(std::move(o));
    } else {
      json::Array a;
      a.push_back(std::move(v));
      v = json::Value(std::move(a));
    }
  }
  return v;
}

void checkBuilt(std::string_view bytes) {
  FuzzedDataProvider in(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  const std::size_t levels = levelsFrom(in.ConsumeIntegral<std::uint8_t>());
  const auto pattern = in.ConsumeIntegral<std::uint8_t>();
  json::Value v = nest(build(in, 0), levels, pattern);

  const bool finite = allFinite(v);

  // Copies of deep values must not recurse either (NaN equals nothing).
  json::Value copy = v;
  if (finite) CHECK(copy == v);

  auto text = json::write(v);
  CHECK(text.has_value() == finite, "write and the finiteness of the numbers disagree");
  if (!text) return;
  checkWrittenText(*text);
  auto back = json::read(*text);
  CHECK(back.has_value() == (depthOf(v) <= json::maxDepth),
        "written text of depth " + std::to_string(depthOf(v)) + " read: " + std::to_string(back.has_value()));
  if (!back) return;
  // Each byte outside UTF-8 was written as \ufffd, which reads as U+FFFD and
  // is then written as itself. (In keys, such bytes may also make two keys
  // one, or sort otherwise once replaced.)
  auto rewritten = json::write(*back);
  CHECK(rewritten.has_value(), "a value that was read does not write");
  if (keysAreUtf8(v)) {
    CHECK(*rewritten == unescapeReplacements(*text),
          "written, read and written again differently: " + printable(*text));
  }
  checkRoundTrip(*back);
}

void checkNesting(std::string_view bytes) {
  if (bytes.empty()) return;
  const std::size_t levels = levelsFrom(static_cast<std::uint8_t>(bytes[0]));
  const std::string_view inner = bytes.substr(1);
  auto alone = json::read(inner);
  std::string text(levels, '[');
  text += inner;
  text.append(levels, ']');
  auto wrapped = json::read(text);
  // Text that does not read alone may read wrapped ("1,2", ""): no claim.
  if (!alone) return;
  const bool shouldRead = depthOf(*alone) + levels <= json::maxDepth;
  CHECK(wrapped.has_value() == shouldRead, std::to_string(levels) + " levels around " + printable(inner));
  if (wrapped) checkRoundTrip(*wrapped);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::uintptr_t used = brixom::fuzz::stackUsedBy([&] {
    switch (mode & 3) {
      case 0:
      case 1: checkText(rest, expectations[(mode >> 2) & 7]); break;
      case 2: checkBuilt(rest); break;
      default: checkNesting(rest); break;
    }
  });
  if (std::getenv("BRIXOM_FUZZ_STACK")) std::fprintf(stderr, "stack used: %zu bytes\n", std::size_t{used});
  CHECK(used <= brixom::fuzz::stackBudget, "stack used: " + std::to_string(used) + " bytes");
  return 0;
}
