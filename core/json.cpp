#include "core/json.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <tuple>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define BRIXOM_JSON_SSE2 1
#endif

namespace brixom::json {

namespace {

// ---------------------------------------------------------------------------
// UTF-8 and the byte classes of the string scanners

// Length of the valid UTF-8 sequence that starts with the byte at `p` (which
// is 0x80 or above), or 0 when that byte starts no valid sequence: overlong
// forms, surrogates, values above U+10FFFF and truncated sequences are
// invalid, and the caller then takes the lead byte alone as invalid.
std::size_t validSequence(const unsigned char* p, const unsigned char* end) {
  const unsigned char c = p[0];
  const std::size_t left = static_cast<std::size_t>(end - p);
  auto cont = [](unsigned char b) { return (b & 0xC0) == 0x80; };
  if (c >= 0xC2 && c <= 0xDF) {
    return left >= 2 && cont(p[1]) ? 2 : 0;
  }
  if (c >= 0xE0 && c <= 0xEF) {
    if (left < 3) return 0;
    const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
    const unsigned char hi = c == 0xED ? 0x9F : 0xBF;
    return p[1] >= lo && p[1] <= hi && cont(p[2]) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (left < 4) return 0;
    const unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
    const unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
    return p[1] >= lo && p[1] <= hi && cont(p[2]) && cont(p[3]) ? 4 : 0;
  }
  return 0;
}

constexpr std::string_view replacementUtf8 = "\xEF\xBF\xBD";

// Bytes that end a plain run inside a string: the quotation mark, the
// backslash, control characters and every non-ASCII byte; the writer also
// stops at < > and &.
constexpr std::array<bool, 256> stopTable(bool forWriter) {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c) {
    t[c] = c < 0x20 || c >= 0x80 || c == '"' || c == '\\' ||
           (forWriter && (c == '<' || c == '>' || c == '&'));
  }
  return t;
}
constexpr std::array<bool, 256> readerStops = stopTable(false);
constexpr std::array<bool, 256> writerStops = stopTable(true);

// The first byte in [p, end) that ends a plain run, or `end`.
template <bool ForWriter>
const char* skipPlain(const char* p, const char* end) {
#ifdef BRIXOM_JSON_SSE2
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i lt = _mm_set1_epi8('<');
  const __m128i gt = _mm_set1_epi8('>');
  const __m128i amp = _mm_set1_epi8('&');
  while (end - p >= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // As signed bytes, both the controls and the non-ASCII bytes are below 0x20.
    __m128i hit = _mm_or_si128(_mm_cmplt_epi8(x, space),
                               _mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)));
    if constexpr (ForWriter) {
      hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(x, lt),
                                           _mm_or_si128(_mm_cmpeq_epi8(x, gt), _mm_cmpeq_epi8(x, amp))));
    }
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask != 0) return p + std::countr_zero(mask);
    p += 16;
  }
#endif
  const auto& stops = ForWriter ? writerStops : readerStops;
  while (p != end && !stops[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

bool hasContent(const Value& v) {
  if (const Array* a = v.asArray()) return !a->empty();
  if (const Object* o = v.asObject()) return !o->empty();
  return false;
}

bool isContainer(const Value& v) { return v.kind() == Kind::Array || v.kind() == Kind::Object; }

// ---------------------------------------------------------------------------
// Writing

// The escape of each ASCII byte that has one; empty for the others.
constexpr std::array<std::string_view, 128> asciiEscapes = [] {
  std::array<std::string_view, 128> t{};
  constexpr std::string_view controls[32] = {
      "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
      "\\b",     "\\t",     "\\n",     "\\u000b", "\\f",     "\\r",     "\\u000e", "\\u000f",
      "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
      "\\u0018", "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d", "\\u001e", "\\u001f"};
  for (int c = 0; c < 32; ++c) t[c] = controls[c];
  t['"'] = "\\\"";
  t['\\'] = "\\\\";
  t['<'] = "\\u003c";
  t['>'] = "\\u003e";
  t['&'] = "\\u0026";
  return t;
}();

// The writer adds each piece of text (a separator, a key, a scalar) through
// a pointer into room made for the most that piece can take. The text grows
// by doubling; for a long list or object at the top, room is made once for
// all its children at the average length of the first few.

// Room for any number in either form: "-0.0000012345678901234567" and
// "-1.7976931348623157e+308" are the longest.
constexpr std::size_t maxNumberLength = 25;

bool smallWhole(double d) { return std::fabs(d) < 1e15 && d == std::trunc(d); }

// Writes a finite number at `p`; returns the end.
char* emitNumber(char* p, double d) {
  if (d == 0) {
    if (std::signbit(d)) *p++ = '-';
    *p++ = '0';
    return p;
  }
  // Whole numbers well inside the exact range: their digits are the shortest.
  if (smallWhole(d)) return std::to_chars(p, p + maxNumberLength, static_cast<std::int64_t>(d)).ptr;

  // The shortest digits that read back as `d`, as d.ddde±NN.
  char sci[40];
  const char* const sciEnd = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific).ptr;
  const char* q = sci;
  if (*q == '-') {
    *p++ = '-';
    ++q;
  }
  char digits[20];
  std::size_t n = 0;
  for (; *q != 'e'; ++q) {
    if (*q != '.') digits[n++] = *q;
  }
  ++q;  // 'e'
  const bool negExp = *q++ == '-';
  int exp = 0;
  std::from_chars(q, sciEnd, exp);

  const double mag = std::fabs(d);
  if (mag >= 1e-6 && mag < 1e21) {
    if (negExp) {  // 0.000ddd
      *p++ = '0';
      *p++ = '.';
      p = std::fill_n(p, exp - 1, '0');
      return std::copy_n(digits, n, p);
    }
    const std::size_t whole = static_cast<std::size_t>(exp) + 1;
    if (whole >= n) {  // ddd000
      p = std::copy_n(digits, n, p);
      return std::fill_n(p, whole - n, '0');
    }
    p = std::copy_n(digits, whole, p);  // ddd.ddd
    *p++ = '.';
    return std::copy_n(digits + whole, n - whole, p);
  }
  *p++ = digits[0];
  if (n > 1) {
    *p++ = '.';
    p = std::copy_n(digits + 1, n - 1, p);
  }
  *p++ = 'e';
  *p++ = negExp ? '-' : '+';
  return std::to_chars(p, p + 4, exp).ptr;
}

bool isLineSeparator(const unsigned char* u) {  // U+2028 or U+2029
  return u[0] == 0xE2 && u[1] == 0x80 && (u[2] == 0xA8 || u[2] == 0xA9);
}

// The length of `s` written as a string, quotation marks included.
std::size_t stringLength(std::string_view s) {
  std::size_t length = s.size() + 2;
  const char* p = s.data();
  const char* const end = p + s.size();
  for (;;) {
    p = skipPlain<true>(p, end);
    if (p == end) return length;
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    if (*u < 0x80) {
      length += asciiEscapes[*u].size() - 1;
      ++p;
      continue;
    }
    const std::size_t n = validSequence(u, reinterpret_cast<const unsigned char*>(end));
    if (n == 0) {
      length += 5;  // one byte becomes \ufffd
      ++p;
    } else {
      if (n == 3 && isLineSeparator(u)) length += 3;
      p += n;
    }
  }
}

// Copies [from, to) to `p`; returns the end. Short runs, the usual case in
// keys and names, are copied without a call.
char* emitBytes(char* p, const char* from, const char* to) {
  const auto n = static_cast<std::size_t>(to - from);
  if (n >= 8 && n <= 16) {  // two 8-byte moves that may overlap
    std::memcpy(p, from, 8);
    std::memcpy(p + n - 8, to - 8, 8);
  } else if (n >= 4 && n < 8) {
    std::memcpy(p, from, 4);
    std::memcpy(p + n - 4, to - 4, 4);
  } else if (n < 4) {
    for (std::size_t i = 0; i < n; ++i) p[i] = from[i];
  } else {
    std::memcpy(p, from, n);
  }
  return p + n;
}

char* emitText(char* p, std::string_view s) { return emitBytes(p, s.data(), s.data() + s.size()); }

// Writes `s` as a string at `p`; returns the end.
char* emitString(char* p, std::string_view s) {
  *p++ = '"';
  const char* run = s.data();  // start of the bytes not yet copied
  const char* q = run;
  const char* const end = run + s.size();
  for (;;) {
    if (end - q >= 16) {
      q = skipPlain<true>(q, end);
    } else {
      while (q != end && !writerStops[static_cast<unsigned char>(*q)]) ++q;
    }
    if (q == end) break;
    const auto* u = reinterpret_cast<const unsigned char*>(q);
    if (*u < 0x80) {
      p = emitBytes(p, run, q);
      p = emitText(p, asciiEscapes[*u]);
      run = ++q;
      continue;
    }
    const std::size_t n = validSequence(u, reinterpret_cast<const unsigned char*>(end));
    if (n == 0) {
      p = emitBytes(p, run, q);
      p = emitText(p, "\\ufffd");
      run = ++q;
    } else if (n == 3 && isLineSeparator(u)) {
      p = emitBytes(p, run, q);
      p = emitText(p, u[2] == 0xA8 ? "\\u2028" : "\\u2029");
      run = q += 3;
    } else {
      q += n;  // valid: stays in the run
    }
  }
  p = emitBytes(p, run, end);
  *p++ = '"';
  return p;
}

// The most room that `s` can take as a string: an exact count for long
// strings, a quick bound for short ones.
std::size_t stringRoom(std::string_view s) { return s.size() <= 1024 ? 6 * s.size() + 2 : stringLength(s); }

// Adds at most `room` bytes to `out` with `fill(char* at) -> char* end`.
template <class Fill>
void put(std::string& out, std::size_t room, Fill fill) {
  const std::size_t at = out.size();
  out.resize_and_overwrite(at + room, [&](char* buf, std::size_t) { return static_cast<std::size_t>(fill(buf + at) - buf); });
}

std::size_t flatRoom(const Value& v) {
  switch (v.kind()) {
    case Kind::String: return stringRoom(*v.asString());
    case Kind::Number: return maxNumberLength;
    default: return 5;
  }
}

// Writes a scalar or an empty container at `p`; its number is finite.
char* emitFlat(char* p, const Value& v) {
  switch (v.kind()) {
    case Kind::Null: return emitText(p, "null");
    case Kind::Bool: return emitText(p, *v.asBool() ? "true" : "false");
    case Kind::Number: return emitNumber(p, *v.asNumber());
    case Kind::String: return emitString(p, *v.asString());
    case Kind::Array: return emitText(p, "[]");
    case Kind::Object: return emitText(p, "{}");
  }
  return p;
}

bool finite(const Value& v) { return v.kind() != Kind::Number || std::isfinite(*v.asNumber()); }

}  // namespace

void writeString(std::string& out, std::string_view s) {
  put(out, stringRoom(s), [&](char* p) { return emitString(p, s); });
}

bool writeNumber(std::string& out, double d) {
  if (!std::isfinite(d)) return false;
  put(out, maxNumberLength, [&](char* p) { return emitNumber(p, d); });
  return true;
}

bool writeTo(std::string& out, const Value& value) {
  if (!hasContent(value)) {
    if (!finite(value)) return false;
    put(out, flatRoom(value), [&](char* p) { return emitFlat(p, value); });
    return true;
  }

  // One frame per open container: its children not yet written. No
  // recursion, however deep the value.
  struct Frame {
    const Value* element;  // for an array
    const Value* elementsEnd;
    const Object::Member* member;  // for an object
    const Object::Member* membersEnd;
    bool object;
    bool first;
  };
  auto frameOf = [](const Array* a, const Object* o) {
    if (a != nullptr) return Frame{a->data(), a->data() + a->size(), nullptr, nullptr, false, true};
    if (o == nullptr || o->empty()) return Frame{nullptr, nullptr, nullptr, nullptr, true, true};
    const Object::Member* m = &*o->begin();
    return Frame{nullptr, nullptr, m, m + o->size(), true, true};
  };
  std::vector<Frame> open;
  open.reserve(16);
  const std::size_t start = out.size();
  const Array* topArray = value.asArray();
  const Object* topObject = value.asObject();
  if (topArray == nullptr && topObject == nullptr) return false;  // not reached: a container
  const std::size_t topSize = topArray != nullptr ? topArray->size() : topObject->size();
  constexpr std::size_t sample = 8;
  std::size_t topWritten = 0;
  out.push_back(topObject != nullptr ? '{' : '[');
  open.push_back(frameOf(topArray, topObject));

  while (!open.empty()) {
    Frame& f = open.back();
    const std::string* key = nullptr;
    const Value* child = nullptr;
    if (f.element != f.elementsEnd) {
      child = f.element++;
    } else if (f.member != f.membersEnd) {
      key = &f.member->first;
      child = &f.member->second;
      ++f.member;
    } else {
      out.push_back(f.object ? '}' : ']');
      open.pop_back();
      continue;
    }
    if (open.size() == 1 && ++topWritten == sample + 1 && topSize > 2 * sample) {
      const std::size_t perChild = (out.size() - start) / sample + 1;
      out.reserve(start + perChild * topSize + perChild * topSize / 8);
    }
    // The separator, the key and the value (or the opening of a container)
    // in one step.
    const bool comma = !f.first;
    f.first = false;
    const bool nested = hasContent(*child);
    if (!finite(*child)) return false;
    // A comma, a colon, then the value or the opening bracket.
    const std::size_t room = 2 + (key != nullptr ? stringRoom(*key) : 0) + (nested ? 1 : flatRoom(*child));
    put(out, room, [&](char* p) {
      if (comma) *p++ = ',';
      if (key != nullptr) {
        p = emitString(p, *key);
        *p++ = ':';
      }
      if (nested) {
        *p++ = child->kind() == Kind::Object ? '{' : '[';
        return p;
      }
      return emitFlat(p, *child);
    });
    if (nested) open.push_back(frameOf(child->asArray(), child->asObject()));  // `f` is not used past this point
  }
  return true;
}

std::expected<std::string, WriteError> write(const Value& value) {
  std::string out;
  if (!writeTo(out, value)) return std::unexpected(WriteError{});
  return out;
}

// ---------------------------------------------------------------------------
// Object

namespace {

template <class Members>
auto lowerBound(Members& members, std::string_view key) {
  return std::lower_bound(members.begin(), members.end(), key,
                          [](const Object::Member& m, std::string_view k) { return std::string_view(m.first) < k; });
}

}  // namespace

const Value* Object::find(std::string_view key) const {
  const auto it = lowerBound(members_, key);
  return it != members_.end() && it->first == key ? &it->second : nullptr;
}

Value* Object::find(std::string_view key) {
  const auto it = lowerBound(members_, key);
  return it != members_.end() && it->first == key ? &it->second : nullptr;
}

void Object::set(std::string key, Value value) {
  const auto it = lowerBound(members_, key);
  if (it != members_.end() && it->first == key) {
    it->second = std::move(value);
  } else {
    members_.emplace(it, std::move(key), std::move(value));
  }
}

bool Object::erase(std::string_view key) {
  const auto it = lowerBound(members_, key);
  if (it == members_.end() || it->first != key) return false;
  members_.erase(it);
  return true;
}

bool operator==(const Object& a, const Object& b) {
  if (a.size() != b.size()) return false;
  // Compare as two object values without copying them.
  for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
    if (ia->first != ib->first || !equalDeep(ia->second, ib->second)) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Value

Value::Value() noexcept : kind_(Kind::Null) {}
Value::Value(std::nullptr_t) noexcept : kind_(Kind::Null) {}
Value::Value(bool b) noexcept : kind_(Kind::Bool), b_(b) {}
Value::Value(double d) noexcept : kind_(Kind::Number), d_(d) {}
Value::Value(std::string s) noexcept : kind_(Kind::String), s_(std::move(s)) {}
Value::Value(Array a) noexcept : kind_(Kind::Array), a_(std::move(a)) {}
Value::Value(Object o) noexcept : kind_(Kind::Object), o_(std::move(o)) {}

Value::Value(const Value& other) : kind_(Kind::Null) { copyFrom(other); }

Value::Value(Value&& other) noexcept : kind_(Kind::Null) { takeFrom(other); }

Value& Value::operator=(const Value& other) {
  if (this != &other) {
    Value copy(other);  // `other` may lie below this value
    destroy();
    takeFrom(copy);
  }
  return *this;
}

Value& Value::operator=(Value&& other) noexcept {
  if (this == &other) return *this;
  if (!isContainer(*this)) {
    destroy();
    takeFrom(other);
  } else {
    Value held(std::move(other));  // `other` may lie below this value
    destroy();
    takeFrom(held);
  }
  return *this;
}

Value::~Value() { destroy(); }

void Value::takeFrom(Value& other) noexcept {
  switch (other.kind_) {
    case Kind::Null: break;
    case Kind::Bool: b_ = other.b_; break;
    case Kind::Number: d_ = other.d_; break;
    case Kind::String:
      new (&s_) std::string(std::move(other.s_));
      other.s_.~basic_string();
      break;
    case Kind::Array:
      new (&a_) Array(std::move(other.a_));
      other.a_.~Array();
      break;
    case Kind::Object:
      new (&o_) Object(std::move(other.o_));
      other.o_.~Object();
      break;
  }
  kind_ = other.kind_;
  other.kind_ = Kind::Null;
}

void Value::copyFrom(const Value& src) {
  // Scalars and containers without content below them copy directly.
  if (!hasContent(src)) {
    switch (src.kind_) {
      case Kind::Null: break;
      case Kind::Bool: b_ = src.b_; break;
      case Kind::Number: d_ = src.d_; break;
      case Kind::String: new (&s_) std::string(src.s_); break;
      case Kind::Array: new (&a_) Array(); break;
      case Kind::Object: new (&o_) Object(); break;
    }
    kind_ = src.kind_;
    return;
  }
  // Containers level by level: each one is given null placeholders for its
  // non-empty containers, which are filled when their turn comes. A vector
  // is reserved whole before its placeholders are handed out, so the
  // pointers to them stay valid.
  std::vector<std::pair<const Value*, Value*>> work;
  work.emplace_back(&src, this);
  while (!work.empty()) {
    const auto [s, d] = work.back();
    work.pop_back();
    if (s->kind_ == Kind::Array) {
      new (&d->a_) Array();
      d->kind_ = Kind::Array;
      d->a_.reserve(s->a_.size());
      for (const Value& c : s->a_) {
        if (hasContent(c)) {
          d->a_.emplace_back();
          work.emplace_back(&c, &d->a_.back());
        } else {
          d->a_.push_back(c);
        }
      }
    } else {
      new (&d->o_) Object();
      d->kind_ = Kind::Object;
      auto& members = d->o_.members_;
      members.reserve(s->o_.size());
      for (const auto& [key, c] : s->o_) {
        if (hasContent(c)) {
          members.emplace_back(key, Value());
          work.emplace_back(&c, &members.back().second);
        } else {
          members.emplace_back(key, c);
        }
      }
    }
  }
}

// Levels of nesting that are freed by plain recursion; anything deeper goes
// through a work list, so the stack never grows with the input.
constexpr unsigned inlineLevels = 64;

void Value::freeContainer(unsigned depth, std::vector<Value>& deeper) noexcept {
  auto freeChild = [&](Value& c) {
    if (c.kind_ != Kind::Array && c.kind_ != Kind::Object) return;
    if (depth < inlineLevels) {
      c.freeContainer(depth + 1, deeper);
    } else {
      deeper.emplace_back(std::move(c));
    }
  };
  // Children are left as scalars and nulls, whose destructors below do not
  // descend any further.
  if (kind_ == Kind::Array) {
    for (Value& c : a_) freeChild(c);
    a_.~Array();
  } else {
    for (auto& m : o_) freeChild(m.second);
    o_.~Object();
  }
  kind_ = Kind::Null;
}

void Value::destroy() noexcept {
  if (kind_ == Kind::String) {
    s_.~basic_string();
  } else if (kind_ == Kind::Array || kind_ == Kind::Object) {
    std::vector<Value> deeper;
    freeContainer(0, deeper);
    while (!deeper.empty()) {
      Value v(std::move(deeper.back()));
      deeper.pop_back();
      v.freeContainer(0, deeper);
    }
  }
  kind_ = Kind::Null;
}

const bool* Value::asBool() const noexcept { return kind_ == Kind::Bool ? &b_ : nullptr; }
const double* Value::asNumber() const noexcept { return kind_ == Kind::Number ? &d_ : nullptr; }
const std::string* Value::asString() const noexcept { return kind_ == Kind::String ? &s_ : nullptr; }
const Array* Value::asArray() const noexcept { return kind_ == Kind::Array ? &a_ : nullptr; }
Array* Value::asArray() noexcept { return kind_ == Kind::Array ? &a_ : nullptr; }
const Object* Value::asObject() const noexcept { return kind_ == Kind::Object ? &o_ : nullptr; }
Object* Value::asObject() noexcept { return kind_ == Kind::Object ? &o_ : nullptr; }

const Value* Value::get(std::string_view key) const noexcept {
  return kind_ == Kind::Object ? o_.find(key) : nullptr;
}

bool equalDeep(const Value& a, const Value& b) {
  std::vector<std::pair<const Value*, const Value*>> work;
  const Value* x = &a;
  const Value* y = &b;
  for (;;) {
    if (x->kind_ != y->kind_) return false;
    switch (x->kind_) {
      case Kind::Null: break;
      case Kind::Bool:
        if (x->b_ != y->b_) return false;
        break;
      case Kind::Number:
        if (x->d_ != y->d_) return false;
        break;
      case Kind::String:
        if (x->s_ != y->s_) return false;
        break;
      case Kind::Array:
        if (x->a_.size() != y->a_.size()) return false;
        for (std::size_t i = 0; i < x->a_.size(); ++i) work.emplace_back(&x->a_[i], &y->a_[i]);
        break;
      case Kind::Object: {
        if (x->o_.size() != y->o_.size()) return false;
        auto ix = x->o_.begin();
        for (auto iy = y->o_.begin(); iy != y->o_.end(); ++ix, ++iy) {
          if (ix->first != iy->first) return false;
          work.emplace_back(&ix->second, &iy->second);
        }
        break;
      }
    }
    if (work.empty()) return true;
    std::tie(x, y) = work.back();
    work.pop_back();
  }
}

bool operator==(const Value& a, const Value& b) { return equalDeep(a, b); }

// ---------------------------------------------------------------------------
// Reading

class Reader {
 public:
  Reader(std::string_view text, Expect expect)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()), expect_(expect) {}

  std::expected<Value, ReadError> run();

 private:
  std::unexpected<ReadError> fail(const char* what) const {
    return std::unexpected(ReadError{static_cast<std::size_t>(p_ - begin_), what});
  }
  void skipSpace() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  // After the opening quotation mark: the decoded text, a view into the
  // input when there was nothing to decode, otherwise into `scratch_`.
  bool readString(std::string_view& out) {
    const char* const start = p_;
    p_ = skipPlain<false>(p_, end_);
    if (p_ != end_ && *p_ == '"') [[likely]] {
      out = std::string_view(start, static_cast<std::size_t>(p_ - start));
      ++p_;
      return true;
    }
    return decodeString(start, out);
  }
  // The rest of readString, from `start`, for text with escapes or non-ASCII.
  bool decodeString(const char* start, std::string_view& out);
  bool readEscape(std::string& out);
  bool readNumber(double& out);
  bool readLiteral(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) {
      return false;
    }
    p_ += word.size();
    return true;
  }
  // Reads `"key" :` and adds a member with a null value; returns that value.
  Value* readKey(Object& object);
  // Adds a null element to the innermost open array; returns it.
  Value* newElement(Array& array);
  // Room for the children of a new container: as many as the last one closed
  // at the same depth had, since the items of a list tend to share a shape.
  std::size_t roomHint(std::size_t fallback) const {
    const std::size_t depth = open_.size() - 1;
    return depth < sizeHints_.size() && sizeHints_[depth] != 0 ? sizeHints_[depth] : fallback;
  }
  void closeContainer(std::size_t size) {
    const std::size_t depth = open_.size() - 1;
    if (depth < sizeHints_.size()) sizeHints_[depth] = static_cast<std::uint32_t>(std::min<std::size_t>(size, 1024));
    open_.pop_back();
  }
  static void finishObject(std::vector<Object::Member>& members);

  const char* const begin_;
  const char* p_;
  const char* const end_;
  const Expect expect_;
  std::string scratch_;
  Value result_;
  // The open arrays and objects, outermost first. Each is built where it
  // will stay: in `result_` or inside its parent, whose storage does not move
  // while a child is open.
  std::vector<Value*> open_;
  std::array<std::uint32_t, 32> sizeHints_{};
};

Value* Reader::newElement(Array& array) {
  if (array.capacity() == 0) {
    array.reserve(roomHint(4));
  } else if (open_.size() == 1 && array.size() == 16) {
    // A long list at the top: room for as many elements as the rest of the
    // text holds at the length of the first ones.
    const auto done = static_cast<std::size_t>(p_ - begin_);
    const auto all = static_cast<std::size_t>(end_ - begin_);
    const std::size_t expected = 16 * all / done + 1;
    if (expected > array.capacity()) array.reserve(expected + expected / 8);
  }
  return &array.emplace_back();
}

namespace {

// The kind of the value that starts with `c`, when `c` can start one.
bool kindOf(char c, Kind& kind) {
  switch (c) {
    case '{': kind = Kind::Object; return true;
    case '[': kind = Kind::Array; return true;
    case '"': kind = Kind::String; return true;
    case 't':
    case 'f': kind = Kind::Bool; return true;
    case 'n': kind = Kind::Null; return true;
    default:
      if (c == '-' || (c >= '0' && c <= '9')) {
        kind = Kind::Number;
        return true;
      }
      return false;
  }
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void appendUtf8(std::string& out, char32_t c) {
  char buf[4];
  std::size_t n;
  if (c < 0x80) {
    buf[0] = static_cast<char>(c);
    n = 1;
  } else if (c < 0x800) {
    buf[0] = static_cast<char>(0xC0 | (c >> 6));
    buf[1] = static_cast<char>(0x80 | (c & 0x3F));
    n = 2;
  } else if (c < 0x10000) {
    buf[0] = static_cast<char>(0xE0 | (c >> 12));
    buf[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    buf[2] = static_cast<char>(0x80 | (c & 0x3F));
    n = 3;
  } else {
    buf[0] = static_cast<char>(0xF0 | (c >> 18));
    buf[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    buf[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    buf[3] = static_cast<char>(0x80 | (c & 0x3F));
    n = 4;
  }
  out.append(buf, n);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

constexpr double exactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// For a number text that from_chars found out of range: whether its
// magnitude is at least 1 (so it overflowed) rather than below (underflow).
// `text` is valid JSON number syntax with a non-zero digit.
bool magnitudeAtLeastOne(std::string_view text) {
  std::size_t i = text[0] == '-' ? 1 : 0;
  std::int64_t lead = 0;  // power of ten of the first non-zero digit
  bool found = false;
  for (; i < text.size() && isDigit(text[i]); ++i) {
    if (!found && text[i] != '0') {
      found = true;
      lead = -1;
    }
    if (found) ++lead;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    std::int64_t pos = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
      --pos;
      if (!found && text[i] != '0') {
        found = true;
        lead = pos;
      }
    }
  }
  std::int64_t exp = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool neg = false;
    if (text[i] == '+' || text[i] == '-') neg = text[i++] == '-';
    constexpr std::int64_t cap = std::int64_t{1} << 40;  // far beyond any double
    for (; i < text.size(); ++i) {
      if (exp < cap) exp = exp * 10 + (text[i] - '0');
    }
    if (neg) exp = -exp;
  }
  return lead + exp >= 0;
}

}  // namespace

bool Reader::readNumber(double& out) {
  const char* const start = p_;
  const bool negative = *p_ == '-';
  if (negative) ++p_;
  if (p_ == end_) return false;

  std::uint64_t mantissa = 0;
  int digits = 0;  // digits gathered into `mantissa`, leading zeros included
  if (*p_ == '0') {
    ++p_;
    digits = 1;
  } else if (isDigit(*p_)) {
    while (p_ != end_ && isDigit(*p_)) {
      if (digits < 19) mantissa = mantissa * 10 + static_cast<unsigned>(*p_ - '0');
      ++digits;
      ++p_;
    }
  } else {
    return false;
  }
  int fraction = 0;
  if (p_ != end_ && *p_ == '.') {
    ++p_;
    if (p_ == end_ || !isDigit(*p_)) return false;
    while (p_ != end_ && isDigit(*p_)) {
      if (digits < 19) mantissa = mantissa * 10 + static_cast<unsigned>(*p_ - '0');
      ++digits;
      ++fraction;
      ++p_;
    }
  }
  bool exponent = false;
  if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
    exponent = true;
    ++p_;
    if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (p_ == end_ || !isDigit(*p_)) return false;
    while (p_ != end_ && isDigit(*p_)) ++p_;
  }

  // Up to 15 digits and a power of ten up to 22 are exact doubles, and one
  // correctly rounded division gives the nearest double.
  if (!exponent && digits <= 15 && fraction <= 22) {
    double d = static_cast<double>(mantissa);
    if (fraction != 0) d /= exactPowersOfTen[fraction];
    out = negative ? -d : d;
    return true;
  }
  double d = 0;
  const auto r = std::from_chars(start, p_, d, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    if (magnitudeAtLeastOne(std::string_view(start, static_cast<std::size_t>(p_ - start)))) return false;
    d = negative ? -0.0 : 0.0;
  } else if (r.ec != std::errc() || r.ptr != p_) {
    return false;
  }
  out = d;
  return true;
}

bool Reader::readEscape(std::string& out) {
  // At the backslash.
  if (end_ - p_ < 2) return false;
  const char c = p_[1];
  p_ += 2;
  switch (c) {
    case '"': out.push_back('"'); return true;
    case '\\': out.push_back('\\'); return true;
    case '/': out.push_back('/'); return true;
    case 'b': out.push_back('\b'); return true;
    case 'f': out.push_back('\f'); return true;
    case 'n': out.push_back('\n'); return true;
    case 'r': out.push_back('\r'); return true;
    case 't': out.push_back('\t'); return true;
    case 'u': break;
    default: p_ -= 1; return false;
  }
  auto hex4 = [this](char32_t& v) {
    if (end_ - p_ < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = hexValue(p_[i]);
      if (h < 0) return false;
      v = v << 4 | static_cast<char32_t>(h);
    }
    p_ += 4;
    return true;
  };
  char32_t u = 0;
  if (!hex4(u)) return false;
  if (u >= 0xD800 && u <= 0xDBFF) {
    // A high surrogate pairs only with a low one in the very next escape.
    if (end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
      const char* const back = p_;
      p_ += 2;
      char32_t low = 0;
      if (!hex4(low)) return false;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        return true;
      }
      p_ = back;  // read the second escape on its own
    }
    u = 0xFFFD;
  } else if (u >= 0xDC00 && u <= 0xDFFF) {
    u = 0xFFFD;
  }
  appendUtf8(out, u);
  return true;
}

bool Reader::decodeString(const char* start, std::string_view& out) {
  const char* run = start;
  scratch_.clear();
  for (;;) {
    p_ = skipPlain<false>(p_, end_);
    if (p_ == end_) return false;
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      scratch_.append(run, p_);
      ++p_;
      out = scratch_;
      return true;
    }
    if (c == '\\') {
      scratch_.append(run, p_);
      if (!readEscape(scratch_)) return false;
      run = p_;
    } else if (c < 0x20) {
      return false;
    } else {
      const std::size_t n = validSequence(reinterpret_cast<const unsigned char*>(p_),
                                          reinterpret_cast<const unsigned char*>(end_));
      if (n != 0) {
        p_ += n;  // valid: stays in the run
      } else {
        scratch_.append(run, p_);
        scratch_.append(replacementUtf8);
        run = ++p_;
      }
    }
  }
}

Value* Reader::readKey(Object& object) {
  skipSpace();
  if (p_ == end_ || *p_ != '"') return nullptr;
  ++p_;
  std::string_view key;
  if (!readString(key)) return nullptr;
  skipSpace();
  if (p_ == end_ || *p_ != ':') return nullptr;
  ++p_;
  auto& members = object.members_;
  if (members.capacity() == 0) members.reserve(roomHint(8));
  return &members.emplace_back(std::piecewise_construct, std::forward_as_tuple(key), std::forward_as_tuple()).second;
}

void Reader::finishObject(std::vector<Object::Member>& members) {
  // Text written by this program comes sorted.
  auto byKey = [](const Object::Member& a, const Object::Member& b) { return a.first < b.first; };
  const auto first = members.begin();
  const auto last = members.end();
  if (std::adjacent_find(first, last, [](const auto& a, const auto& b) { return !(a.first < b.first); }) == last) {
    return;
  }
  // Otherwise a stable sort keeps equal keys in the order read, and of each
  // run of equal keys the last is kept.
  if (last - first <= 16) {
    for (auto it = first + 1; it < last; ++it) {
      for (auto j = it; j != first && byKey(*j, *(j - 1)); --j) std::iter_swap(j, j - 1);
    }
  } else {
    std::stable_sort(first, last, byKey);
  }
  auto kept = first;
  for (auto it = first; it != last; ++it) {
    if (it + 1 != last && (it + 1)->first == it->first) continue;
    if (kept != it) *kept = std::move(*it);
    ++kept;
  }
  members.erase(kept, last);
}

std::expected<Value, ReadError> Reader::run() {
  skipSpace();
  Kind kind{};
  if (p_ == end_) return fail("no value");
  if (kindOf(*p_, kind) && (expect_.top & bit(kind)) == 0) return fail("unexpected kind at the top");

  Value* slot = &result_;  // the null value that the next value is read into
  for (;;) {
    if (p_ == end_) return fail("unexpected end");
    if (open_.size() == 1 && result_.kind_ == Kind::Array && kindOf(*p_, kind) &&
        (expect_.elements & bit(kind)) == 0) {
      return fail("unexpected kind of element");
    }
    switch (*p_) {
      case '[':
        if (open_.size() == maxDepth) return fail("too deep");
        ++p_;
        new (&slot->a_) Array();
        slot->kind_ = Kind::Array;
        open_.push_back(slot);
        skipSpace();
        if (p_ != end_ && *p_ == ']') {
          ++p_;
          closeContainer(0);
          break;
        }
        slot = newElement(slot->a_);
        continue;
      case '{':
        if (open_.size() == maxDepth) return fail("too deep");
        ++p_;
        new (&slot->o_) Object();
        slot->kind_ = Kind::Object;
        open_.push_back(slot);
        skipSpace();
        if (p_ != end_ && *p_ == '}') {
          ++p_;
          closeContainer(0);
          break;
        }
        slot = readKey(slot->o_);
        if (slot == nullptr) return fail("expected a key");
        skipSpace();
        continue;
      case '"': {
        ++p_;
        std::string_view text;
        if (!readString(text)) return fail("bad string");
        new (&slot->s_) std::string(text);
        slot->kind_ = Kind::String;
        break;
      }
      case 't':
        if (!readLiteral("true")) return fail("bad literal");
        *slot = Value(true);
        break;
      case 'f':
        if (!readLiteral("false")) return fail("bad literal");
        *slot = Value(false);
        break;
      case 'n':
        if (!readLiteral("null")) return fail("bad literal");
        break;
      default: {
        if (*p_ != '-' && !isDigit(*p_)) return fail("unexpected character");
        double d = 0;
        if (!readNumber(d)) return fail("bad number");
        slot->d_ = d;
        slot->kind_ = Kind::Number;
        break;
      }
    }

    // A value is complete: go on to the next element or member, closing
    // every container that ends here.
    for (;;) {
      if (open_.empty()) {
        skipSpace();
        if (p_ != end_) return fail("text after the value");
        return std::move(result_);
      }
      Value* container = open_.back();
      const bool object = container->kind_ == Kind::Object;
      skipSpace();
      if (p_ == end_) return fail("unexpected end");
      if (*p_ == ',') {
        ++p_;
        if (object) {
          slot = readKey(container->o_);
          if (slot == nullptr) return fail("expected a key");
        } else {
          slot = newElement(container->a_);
        }
        skipSpace();
        break;
      }
      if (*p_ != (object ? '}' : ']')) return fail("expected a comma or a closing bracket");
      ++p_;
      if (object) {
        finishObject(container->o_.members_);
        closeContainer(container->o_.size());
      } else {
        closeContainer(container->a_.size());
      }
    }
  }
}

std::expected<Value, ReadError> read(std::string_view text, Expect expect) {
  return Reader(text, expect).run();
}

}  // namespace brixom::json
