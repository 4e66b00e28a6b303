#pragma once
// JSON values and the JSON text rules of this program.
//
// Writing: compact; object keys in ascending order of their UTF-8 bytes;
// strings escape " \ and control characters, < > & U+2028 U+2029, and write
// one \ufffd per byte that is not valid UTF-8; numbers in the shortest form
// that reads back as the same double, plain between 1e-6 and 1e21, otherwise
// with an exponent (1e+21, 1.5e-7); -0 stays -0; a non-finite number fails.
//
// Reading: RFC 8259 strictly; white space is space, tab, LF and CR only (so a
// byte-order mark fails); exactly one value; at most 10000 levels of nesting;
// numbers to the nearest double, a magnitude beyond the finite doubles fails;
// invalid UTF-8 bytes and unpaired surrogate escapes become U+FFFD; the last
// of duplicate keys wins; the caller states the kinds it accepts at the top
// and for the elements of a top-level array.
//
// Nothing here recurses as deep as the input nests: values of any depth are
// read, written, copied and destroyed with explicit work lists.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brixom::json {

enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };

class Value;
using Array = std::vector<Value>;

// A map from string keys to values, each key once, kept sorted by the keys'
// bytes (which is the order the writer needs).
class Object {
 public:
  using Member = std::pair<std::string, Value>;

  Object() = default;

  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  // Sets or replaces the value of `key`.
  void set(std::string key, Value value);
  bool erase(std::string_view key);

  // Defined below Value: the members' type must be complete first.
  std::size_t size() const;
  bool empty() const;
  void reserve(std::size_t n);
  auto begin() const { return members_.begin(); }
  auto end() const { return members_.end(); }
  auto begin() { return members_.begin(); }
  auto end() { return members_.end(); }

  friend bool operator==(const Object& a, const Object& b);

 private:
  friend class Reader;
  friend class Value;
  std::vector<Member> members_;  // sorted by key bytes, unique keys
};

class Value {
 public:
  Value() noexcept;                 // null
  Value(std::nullptr_t) noexcept;   // null
  Value(bool b) noexcept;
  Value(double d) noexcept;
  Value(int i) noexcept : Value(static_cast<double>(i)) {}
  Value(std::int64_t i) noexcept : Value(static_cast<double>(i)) {}
  Value(std::string s) noexcept;
  Value(std::string_view s) : Value(std::string(s)) {}
  Value(const char* s) : Value(std::string(s)) {}
  Value(Array a) noexcept;
  Value(Object o) noexcept;

  Value(const Value& other);
  Value(Value&& other) noexcept;
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value();

  Kind kind() const noexcept { return kind_; }
  bool isNull() const noexcept { return kind_ == Kind::Null; }

  // Typed access: null when the value is of another kind.
  const bool* asBool() const noexcept;
  const double* asNumber() const noexcept;
  const std::string* asString() const noexcept;
  const Array* asArray() const noexcept;
  Array* asArray() noexcept;
  const Object* asObject() const noexcept;
  Object* asObject() noexcept;

  // For an object: the member's value, or null when absent or not an object.
  const Value* get(std::string_view key) const noexcept;

  friend bool operator==(const Value& a, const Value& b);

 private:
  friend class Reader;
  friend bool equalDeep(const Value& a, const Value& b);
  // Copies `other` into this null value, level by level.
  void copyFrom(const Value& other);
  // Takes over `other`'s content and leaves it null; this value holds nothing.
  void takeFrom(Value& other) noexcept;
  // Frees the content of this container, descending at most a fixed number
  // of levels; containers further down are moved onto `deeper` for the
  // caller to free in turn. Leaves this value null.
  void freeContainer(unsigned depth, std::vector<Value>& deeper) noexcept;
  void destroy() noexcept;
  Kind kind_;
  union {
    bool b_;
    double d_;
    std::string s_;
    Array a_;
    Object o_;
  };
};

inline std::size_t Object::size() const { return members_.size(); }
inline bool Object::empty() const { return members_.empty(); }
inline void Object::reserve(std::size_t n) { members_.reserve(n); }

// Kinds as a set of bits, for stating what a reader accepts.
using KindSet = std::uint8_t;
constexpr KindSet bit(Kind k) { return static_cast<KindSet>(1u << static_cast<unsigned>(k)); }
inline constexpr KindSet anyKind = 0x3f;

struct Expect {
  KindSet top = anyKind;       // kinds accepted for the whole document
  KindSet elements = anyKind;  // when the document is an array: kinds of its elements
};

struct ReadError {
  std::size_t offset = 0;  // where in the input it failed
  std::string what;        // for tests and diagnostics only
};

inline constexpr std::size_t maxDepth = 10000;

std::expected<Value, ReadError> read(std::string_view text, Expect expect = {});

// Fails only for a non-finite number somewhere in the value.
struct WriteError {};
std::expected<std::string, WriteError> write(const Value& value);
// Appends to `out`; on failure `out` may hold part of the text.
bool writeTo(std::string& out, const Value& value);

// The writer's forms of single items, shared with code that builds JSON text
// by hand.
void writeString(std::string& out, std::string_view s);
bool writeNumber(std::string& out, double d);

}  // namespace brixom::json
