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

void appendDigits(std::string& out, std::int64_t i) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, i);
  out.append(buf, r.ptr);
}

}  // namespace

void writeString(std::string& out, std::string_view s) {
  out.push_back('"');
  const char* run = s.data();  // start of the bytes not yet copied
  const char* p = run;
  const char* const end = run + s.size();
  for (;;) {
    p = skipPlain<true>(p, end);
    if (p == end) break;
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x80) {
      out.append(run, p);
      out.append(asciiEscapes[c]);
      run = ++p;
      continue;
    }
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    const std::size_t n = validSequence(u, reinterpret_cast<const unsigned char*>(end));
    if (n == 0) {
      out.append(run, p);
      out.append("\\ufffd");
      run = ++p;
    } else if (n == 3 && u[0] == 0xE2 && u[1] == 0x80 && (u[2] == 0xA8 || u[2] == 0xA9)) {
      out.append(run, p);
      out.append(u[2] == 0xA8 ? "\\u2028" : "\\u2029");
      run = p += 3;
    } else {
      p += n;  // valid: stays in the run
    }
  }
  out.append(run, end);
  out.push_back('"');
}

bool writeNumber(std::string& out, double d) {
  if (!std::isfinite(d)) return false;
  if (d == 0) {
    out.append(std::signbit(d) ? "-0" : "0");
    return true;
  }
  // Whole numbers well inside the exact range: their digits are the shortest.
  if (std::fabs(d) < 1e15 && d == std::trunc(d)) {
    appendDigits(out, static_cast<std::int64_t>(d));
    return true;
  }

  // The shortest digits that read back as `d`, as d.ddde±NN.
  char sci[40];
  const auto r = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific);
  const char* p = sci;
  if (*p == '-') {
    out.push_back('-');
    ++p;
  }
  char digits[20];
  std::size_t n = 0;
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits[n++] = *p;
  }
  ++p;  // 'e'
  int exp = 0;
  const bool negExp = *p == '-';
  ++p;  // sign
  std::from_chars(p, r.ptr, exp);
  if (negExp) exp = -exp;

  const double mag = std::fabs(d);
  if (mag >= 1e-6 && mag < 1e21) {
    if (exp < 0) {
      out.append("0.");
      out.append(static_cast<std::size_t>(-exp - 1), '0');
      out.append(digits, n);
    } else if (static_cast<std::size_t>(exp) + 1 >= n) {
      out.append(digits, n);
      out.append(static_cast<std::size_t>(exp) + 1 - n, '0');
    } else {
      const std::size_t whole = static_cast<std::size_t>(exp) + 1;
      out.append(digits, whole);
      out.push_back('.');
      out.append(digits + whole, n - whole);
    }
    return true;
  }
  out.push_back(digits[0]);
  if (n > 1) {
    out.push_back('.');
    out.append(digits + 1, n - 1);
  }
  out.push_back('e');
  out.push_back(negExp ? '-' : '+');
  appendDigits(out, negExp ? -exp : exp);
  return true;
}

namespace {

// Writes a value that has no content below it: a scalar or an empty container.
bool writeFlat(std::string& out, const Value& v) {
  switch (v.kind()) {
    case Kind::Null: out.append("null"); return true;
    case Kind::Bool: out.append(*v.asBool() ? "true" : "false"); return true;
    case Kind::Number: return writeNumber(out, *v.asNumber());
    case Kind::String: writeString(out, *v.asString()); return true;
    case Kind::Array: out.append("[]"); return true;
    case Kind::Object: out.append("{}"); return true;
  }
  return false;
}

}  // namespace

bool writeTo(std::string& out, const Value& value) {
  if (!hasContent(value)) return writeFlat(out, value);

  // One frame per open container (an array or an object) with the index of
  // its next element or member.
  struct Frame {
    const Array* array;
    const Object* object;
    std::size_t next;
  };
  std::vector<Frame> open;
  open.reserve(16);
  auto enter = [&](const Value& v) {
    out.push_back(v.kind() == Kind::Array ? '[' : '{');
    open.push_back({v.asArray(), v.asObject(), 0});
  };
  enter(value);

  while (!open.empty()) {
    Frame& f = open.back();
    const Value* child = nullptr;
    if (f.array != nullptr) {
      if (f.next == f.array->size()) {
        out.push_back(']');
        open.pop_back();
        continue;
      }
      if (f.next != 0) out.push_back(',');
      child = &(*f.array)[f.next];
    } else if (f.object != nullptr) {
      if (f.next == f.object->size()) {
        out.push_back('}');
        open.pop_back();
        continue;
      }
      if (f.next != 0) out.push_back(',');
      const Object::Member& m = *(f.object->begin() + static_cast<std::ptrdiff_t>(f.next));
      writeString(out, m.first);
      out.push_back(':');
      child = &m.second;
    } else {
      return false;  // not reached: frames hold containers only
    }
    ++f.next;
    if (hasContent(*child)) {
      enter(*child);  // `f` is not used past this point
    } else if (!writeFlat(out, *child)) {
      return false;
    }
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

void Value::releaseNested() noexcept {
  auto deepChild = [](Value& v) -> bool {
    if (v.kind_ == Kind::Array) {
      return std::any_of(v.a_.begin(), v.a_.end(), [](const Value& c) { return hasContent(c); });
    }
    return std::any_of(v.o_.begin(), v.o_.end(), [](const Object::Member& m) { return hasContent(m.second); });
  };
  if (!deepChild(*this)) return;

  // Each value taken from the list gives up its non-empty containers to the
  // list before it is freed, so no destructor below meets a second level.
  std::vector<Value> work;
  auto handOver = [&work](Value& v) {
    if (v.kind_ == Kind::Array) {
      for (Value& c : v.a_) {
        if (hasContent(c)) work.emplace_back(std::move(c));
      }
    } else {
      for (auto& m : v.o_) {
        if (hasContent(m.second)) work.emplace_back(std::move(m.second));
      }
    }
  };
  handOver(*this);
  while (!work.empty()) {
    Value v(std::move(work.back()));
    work.pop_back();
    handOver(v);
  }
}

void Value::destroy() noexcept {
  switch (kind_) {
    case Kind::String: s_.~basic_string(); break;
    case Kind::Array:
      releaseNested();
      a_.~Array();
      break;
    case Kind::Object:
      releaseNested();
      o_.~Object();
      break;
    default: break;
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
  // An open container: where its elements or members start on the shared
  // stacks below.
  struct Frame {
    bool object;
    std::size_t start;
  };

  std::unexpected<ReadError> fail(const char* what) const {
    return std::unexpected(ReadError{static_cast<std::size_t>(p_ - begin_), what});
  }
  void skipSpace() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  bool readString(std::string& out);
  bool readEscape(std::string& out);
  bool readNumber(double& out);
  bool readLiteral(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) {
      return false;
    }
    p_ += word.size();
    return true;
  }
  // Reads `"key" :` after an opening brace or a comma, onto the member stack.
  bool readKey();
  Value closeArray();
  Value closeObject();

  const char* const begin_;
  const char* p_;
  const char* const end_;
  const Expect expect_;
  std::vector<Frame> frames_;
  std::vector<Value> elements_;         // elements of the open arrays, innermost last
  std::vector<Object::Member> members_;  // members of the open objects, innermost last
};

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

bool Reader::readString(std::string& out) {
  // After the opening quotation mark.
  const char* run = p_;
  p_ = skipPlain<false>(p_, end_);
  if (p_ != end_ && *p_ == '"') {  // the common case: nothing to decode
    out.assign(run, p_);
    ++p_;
    return true;
  }
  for (;;) {
    p_ = skipPlain<false>(p_, end_);
    if (p_ == end_) return false;
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      out.append(run, p_);
      ++p_;
      return true;
    }
    if (c == '\\') {
      out.append(run, p_);
      if (!readEscape(out)) return false;
      run = p_;
    } else if (c < 0x20) {
      return false;
    } else {
      const std::size_t n = validSequence(reinterpret_cast<const unsigned char*>(p_),
                                          reinterpret_cast<const unsigned char*>(end_));
      if (n != 0) {
        p_ += n;  // valid: stays in the run
      } else {
        out.append(run, p_);
        out.append(replacementUtf8);
        run = ++p_;
      }
    }
  }
}

bool Reader::readKey() {
  skipSpace();
  if (p_ == end_ || *p_ != '"') return false;
  ++p_;
  members_.emplace_back();
  if (!readString(members_.back().first)) return false;
  skipSpace();
  if (p_ == end_ || *p_ != ':') return false;
  ++p_;
  return true;
}

Value Reader::closeArray() {
  const std::size_t start = frames_.back().start;
  frames_.pop_back();
  Value v{Array()};
  v.a_.reserve(elements_.size() - start);
  for (auto it = elements_.begin() + static_cast<std::ptrdiff_t>(start); it != elements_.end(); ++it) {
    v.a_.emplace_back(std::move(*it));
  }
  elements_.resize(start);
  return v;
}

Value Reader::closeObject() {
  const std::size_t start = frames_.back().start;
  frames_.pop_back();
  const auto first = members_.begin() + static_cast<std::ptrdiff_t>(start);
  const auto last = members_.end();
  auto byKey = [](const Object::Member& a, const Object::Member& b) { return a.first < b.first; };
  // Text written by this program comes sorted; anything else is sorted
  // stably, so that of equal keys the last read is the last in its run.
  bool sortedUnique = true;
  for (auto it = first; it != last && it + 1 != last; ++it) {
    if (!(it->first < (it + 1)->first)) {
      sortedUnique = false;
      break;
    }
  }
  Value v{Object()};
  auto& out = v.o_.members_;
  if (sortedUnique) {
    out.reserve(static_cast<std::size_t>(last - first));
    for (auto it = first; it != last; ++it) out.emplace_back(std::move(*it));
  } else {
    if (last - first <= 16) {
      for (auto it = first + 1; it < last; ++it) {  // insertion sort, stable
        for (auto j = it; j != first && byKey(*j, *(j - 1)); --j) std::iter_swap(j, j - 1);
      }
    } else {
      std::stable_sort(first, last, byKey);
    }
    out.reserve(static_cast<std::size_t>(last - first));
    for (auto it = first; it != last; ++it) {
      if (it + 1 != last && (it + 1)->first == it->first) continue;  // a later one wins
      out.emplace_back(std::move(*it));
    }
  }
  members_.resize(start);
  return v;
}

std::expected<Value, ReadError> Reader::run() {
  skipSpace();
  Kind kind{};
  if (p_ == end_) return fail("no value");
  if (kindOf(*p_, kind) && (expect_.top & bit(kind)) == 0) return fail("unexpected kind at the top");

  Value v;
  for (;;) {
    // At the start of a value.
    if (p_ == end_) return fail("unexpected end");
    if (frames_.size() == 1 && !frames_[0].object && kindOf(*p_, kind) && (expect_.elements & bit(kind)) == 0) {
      return fail("unexpected kind of element");
    }
    switch (*p_) {
      case '[':
        if (frames_.size() == maxDepth) return fail("too deep");
        ++p_;
        frames_.push_back({false, elements_.size()});
        skipSpace();
        if (p_ != end_ && *p_ == ']') {
          ++p_;
          v = closeArray();
          break;
        }
        continue;
      case '{':
        if (frames_.size() == maxDepth) return fail("too deep");
        ++p_;
        frames_.push_back({true, members_.size()});
        skipSpace();
        if (p_ != end_ && *p_ == '}') {
          ++p_;
          v = closeObject();
          break;
        }
        if (!readKey()) return fail("expected a key");
        skipSpace();
        continue;
      case '"': {
        ++p_;
        std::string s;
        if (!readString(s)) return fail("bad string");
        v = Value(std::move(s));
        break;
      }
      case 't':
        if (!readLiteral("true")) return fail("bad literal");
        v = Value(true);
        break;
      case 'f':
        if (!readLiteral("false")) return fail("bad literal");
        v = Value(false);
        break;
      case 'n':
        if (!readLiteral("null")) return fail("bad literal");
        v = Value();
        break;
      default: {
        if (*p_ != '-' && !isDigit(*p_)) return fail("unexpected character");
        double d = 0;
        if (!readNumber(d)) return fail("bad number");
        v = Value(d);
        break;
      }
    }

    // A value is complete: hand it to its container, and close every
    // container that ends here.
    for (;;) {
      if (frames_.empty()) {
        skipSpace();
        if (p_ != end_) return fail("text after the value");
        return v;
      }
      const Frame f = frames_.back();
      if (f.object) {
        members_.back().second = std::move(v);
      } else {
        elements_.push_back(std::move(v));
      }
      skipSpace();
      if (p_ == end_) return fail("unexpected end");
      if (*p_ == ',') {
        ++p_;
        if (f.object && !readKey()) return fail("expected a key");
        skipSpace();
        break;
      }
      if (*p_ != (f.object ? '}' : ']')) return fail("expected a comma or a closing bracket");
      ++p_;
      v = f.object ? closeObject() : closeArray();
    }
  }
}

std::expected<Value, ReadError> read(std::string_view text, Expect expect) {
  return Reader(text, expect).run();
}

}  // namespace brixom::json
