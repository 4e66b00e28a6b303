#include "core/json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace brixom::json {
namespace {

// A refused write is recorded as a non-fatal failure, and the caller's comparison then fails
// against "<write failed>".
std::string written(const Value& v) {
  auto text = write(v);
  EXPECT_TRUE(text.has_value());
  return text.value_or("<write failed>");
}

TEST(JsonWrite, Strings) {
  const std::string longPlain(40, 'x');
  const std::string cut = (std::string(57, 'a') + "\xE2\x82\xAC").substr(0, 59);  // inside the euro sign
  const struct {
    std::string in;
    std::string out;  // between the quotation marks
  } cases[] = {
      {"Q&A <b>", R"(Q\u0026A \u003cb\u003e)"},
      {"a\xE2\x80\xA8" "b\xE2\x80\xA9", R"(a\u2028b\u2029)"},
      {"caf\xC3\xA9 a/b \xF0\x9F\x98\x80 \xEF\xBF\xBD", "caf\xC3\xA9 a/b \xF0\x9F\x98\x80 \xEF\xBF\xBD"},
      {"\"\\", R"(\"\\)"},
      {"\b\t\n\f\r", R"(\b\t\n\f\r)"},
      {std::string("\x00\x01\x0b\x1f\x7f", 5), "\\u0000\\u0001\\u000b\\u001f\x7f"},
      // Bytes outside valid UTF-8, one \ufffd each: a stray continuation, a
      // lone lead, an overlong form, an encoded surrogate, a value above
      // U+10FFFF, a sequence cut short.
      {"\x80", R"(\ufffd)"},
      {"\xFF" "a", R"(\ufffda)"},
      {"\xC0\xAF", R"(\ufffd\ufffd)"},
      {"\xE0\x80\xAF", R"(\ufffd\ufffd\ufffd)"},
      {"\xED\xA0\x80", R"(\ufffd\ufffd\ufffd)"},
      {"\xF4\x90\x80\x80", R"(\ufffd\ufffd\ufffd\ufffd)"},
      {"\xE2\x82" "x", R"(\ufffd\ufffdx)"},
      {cut, std::string(57, 'a') + R"(\ufffd\ufffd)"},
      // Specials past the first 16 bytes, inside long plain runs.
      {longPlain + "<" + longPlain + "\xC3\xA9" + longPlain + "\n",
       longPlain + R"(\u003c)" + longPlain + "\xC3\xA9" + longPlain + R"(\n)"},
      {longPlain + "\xE2\x80\xA8" + longPlain + "\xF0\x9F", longPlain + R"(\u2028)" + longPlain + R"(\ufffd\ufffd)"},
  };
  for (const auto& c : cases) {
    // The input is printed with any failure, so the failing row can be found.
    SCOPED_TRACE(c.in);
    EXPECT_EQ(written(Value(c.in)), "\"" + c.out + "\"");
  }
}

// Whole values below 1e21 are written in full digits, with trailing zeros after the shortest
// digits, as in 123456789012345680000, and from 1e21 up with "e+". Fractions stay fixed down to
// 0.000001 and switch to an exponent at 1e-7. The literal 9007199254740993.0 is already the double
// 9007199254740992, and -0.0 keeps its sign.
TEST(JsonWrite, Numbers) {
  const struct {
    double in;
    const char* out;
  } cases[] = {
      {1, "1"},
      {100, "100"},
      {1.5, "1.5"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {1.0 / 3, "0.3333333333333333"},
      {0.0, "0"},
      {-0.0, "-0"},
      {1e15, "1000000000000000"},
      {9007199254740993.0, "9007199254740992"},
      {1e20, "100000000000000000000"},
      {123456789012345678e3, "123456789012345680000"},
      {999999999999999900000.0, "999999999999999900000"},
      {1e21, "1e+21"},
      {-1e21, "-1e+21"},
      {1.5e300, "1.5e+300"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {0.000001, "0.000001"},
      {0.0000015, "0.0000015"},
      {0.0000001, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {-1e-10, "-1e-10"},
      {5e-324, "5e-324"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(written(Value(c.in)), c.out);
  }
}

TEST(JsonWrite, NonFiniteFails) {
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity()};
  // Each of NaN and ±infinity must fail at the top level, nested in an array inside an object, and
  // in writeNumber itself, so one such number anywhere fails the whole write.
  for (double d : bad) {
    EXPECT_FALSE(write(Value(d)).has_value());
    Object o;
    o.set("a", Array{Value(1), Value(d)});
    EXPECT_FALSE(write(Value(std::move(o))).has_value());
    std::string out;
    EXPECT_FALSE(writeNumber(out, d));
  }
}

// writeString, writeNumber and writeTo append to the given text, keeping the "[" written before
// them.
TEST(JsonWrite, ItemsAppendToText) {
  std::string out = "[";
  writeString(out, "a<b");
  out += ',';
  EXPECT_TRUE(writeNumber(out, 0.5));
  out += ',';
  EXPECT_TRUE(writeTo(out, Value(Array{Value(1), Value("\xE2\x80\xA8")})));
  EXPECT_EQ(out, R"(["a\u003cb",0.5,[1,"\u2028"])");
}

// Lists long enough that reader and writer size them from their first items,
// once with items that grow (so the guess falls short) and once with items
// that shrink.
TEST(JsonRoundTrip, LongListsOfChangingItems) {
  // Growing records use sizes 0 to 299 and shrinking ones 300 down to 1. Odd records fill their
  // text with '<', which is written as six bytes, so the written length varies still more.
  for (const bool growing : {true, false}) {
    SCOPED_TRACE(growing ? "growing" : "shrinking");
    Array list;
    for (int i = 0; i < 300; ++i) {
      const int size = growing ? i : 300 - i;
      Object r;
      r.set("id", "i" + std::to_string(i));
      r.set("n", i * 0.25);
      r.set("text", std::string(static_cast<std::size_t>(size), i % 2 == 0 ? 'x' : '<'));
      r.set("kw", Array(static_cast<std::size_t>(size % 7), Value("k")));
      list.push_back(Value(std::move(r)));
    }
    const Value value(std::move(list));
    const auto text = write(value);
    ASSERT_TRUE(text.has_value());
    // The Expect asks for an array at the top whose every element is an object.
    const auto back = read(*text, {bit(Kind::Array), bit(Kind::Object)});
    ASSERT_TRUE(back.has_value()) << back.error().what;
    EXPECT_EQ(*back, value);
    // Writing the read value again must give the same bytes, so equal values always write alike.
    EXPECT_EQ(written(*back), *text);
  }
}

// Keys are ordered by raw bytes: "B" (0x42) comes before "a" (0x61), "a" before its extension
// "ab", and "é" (lead byte 0xC3) last. Setting "a" a second time replaces its value without adding
// a key.
TEST(JsonWrite, ObjectsSortKeysByBytes) {
  Object o;
  o.set("b", 1);
  o.set("a", Array{});
  o.set("B", Object{});
  o.set("ab", Array{Value(nullptr), Value(true), Value("<")});
  o.set("\xC3\xA9", false);
  o.set("a", "replaced");
  EXPECT_EQ(written(Value(o)), R"({"B":{},"a":"replaced","ab":[null,true,"\u003c"],"b":1,"é":false})");

  // erase reports true only when the key was present, and a missing key makes find return nullptr.
  // get on a non-object returns nullptr too.
  EXPECT_TRUE(o.erase("ab"));
  EXPECT_FALSE(o.erase("ab"));
  ASSERT_NE(o.find("b"), nullptr);
  EXPECT_EQ(*o.find("b"), Value(1));
  EXPECT_EQ(o.find("c"), nullptr);
  const Value v(std::move(o));
  EXPECT_EQ(*v.get("a")->asString(), "replaced");
  EXPECT_EQ(v.get("ab"), nullptr);
  EXPECT_EQ(Value("x").get("a"), nullptr);
}

// A container with content after the first member of an object, under a
// key that takes every byte of room its length allows (each byte outside
// UTF-8 becomes \ufffd, and a long key is measured exactly): the comma, the
// colon and the opening bracket must all fit. ASan sees a byte written past
// the room.
TEST(JsonWrite, NestedMemberAfterAKeyWrittenInFullRoom) {
  // Each '\x96' is a lone continuation byte written as six bytes, so 2000 key bytes grow to 12000.
  // Being above 'a', key and key + "z" sort after "a" in that order.
  for (const std::size_t n : {std::size_t{1}, std::size_t{2000}}) {
    const std::string key(n, '\x96');
    std::string escaped;
    for (std::size_t i = 0; i < n; ++i) escaped += R"(\ufffd)";
    Object inner;
    inner.set("k", Array{Value(2)});
    Object o;
    o.set("a", 1);
    o.set(key, Array{Value(1)});
    o.set(key + "z", Value(std::move(inner)));
    EXPECT_EQ(written(Value(std::move(o))),
              R"({"a":1,")" + escaped + R"(":[1],")" + escaped + R"(z":{"k":[2]}})");
  }
}

// Text read and written again: the reader's decoding and the writer's
// canonical form together.
TEST(JsonRead, ReadThenWrite) {
  // Reading rounds to the nearest double: "1E2" becomes 100, 1e23 takes exponent form,
  // "123.456e-789" underflows to 0 and "-1e-400" to -0. A zero with a huge exponent is still 0.
  // Lone or reversed surrogate escapes become one U+FFFD each, and a repeated key keeps its last
  // value.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"1.0", "1"},
      {"1E2", "100"},
      {"1.50", "1.5"},
      {"-0", "-0"},
      {"-0.0", "-0"},
      {"0.1e1", "1"},
      {"1e21", "1e+21"},
      {"0.0000001", "1e-7"},
      {"1e20", "100000000000000000000"},
      {"100000000000000000000000", "1e+23"},
      {"9007199254740993", "9007199254740992"},
      {"0.30000000000000004441", "0.30000000000000004"},
      {"5e-324", "5e-324"},
      {"1.7976931348623157e308", "1.7976931348623157e+308"},
      {"123.456e-789", "0"},
      {"-1e-400", "-0"},
      {"0e999999999999999999999", "0"},
      {R"("\u0041\/\"\\\b\f\n\r\t")", R"("A/\"\\\b\f\n\r\t")"},
      {R"("\ud834\udd1e")", "\"\xF0\x9D\x84\x9E\""},
      {R"("\ud800")", "\"\xEF\xBF\xBD\""},
      {R"("\udd1e\ud834")", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {R"("\ud800\n\ud800\u0041")", "\"\xEF\xBF\xBD\\n\xEF\xBF\xBD" "A\""},
      {R"("\u00e9\u2028")", "\"\xC3\xA9\\u2028\""},
      {"\"\xFF\xC3\xA9\xE2\x82\"", "\"\xEF\xBF\xBD\xC3\xA9\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {" \t\r\n{ \"a\" : [ 1 , true , null , \"s\" , { } , [ ] ] } \r\n\t", R"({"a":[1,true,null,"s",{},[]]})"},
      {R"({"b":1,"a":2,"B":3})", R"({"B":3,"a":2,"b":1})"},
      {R"({"id":"a","id":"b"})", R"({"id":"b"})"},
      {R"({"x":1,"y":2,"x":[3],"x":4,"y":{"z":5}})", R"({"x":4,"y":{"z":5}})"},
      {R"({"a\u0000b":1,"a":2})", R"({"a":2,"a\u0000b":1})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    const auto v = read(c.in);
    // ASSERT stops at the first unreadable row, since written(*v) needs a value.
    ASSERT_TRUE(v.has_value()) << v.error().what << " at " << v.error().offset;
    EXPECT_EQ(written(*v), c.out);
  }
}

TEST(JsonRead, ManyKeysOutOfOrderLastWins) {
  // More keys than the small-object path handles, in falling order, each
  // given twice.
  std::string text = "{";
  // Each round writes k139 down to k100, and the second round's values are 1000 higher.
  for (int round = 0; round < 2; ++round) {
    for (int k = 39; k >= 0; --k) {
      text += "\"k" + std::to_string(100 + k) + "\":" + std::to_string(round * 1000 + k) + ",";
    }
  }
  // The trailing comma after the last member becomes the closing brace.
  text.back() = '}';
  const auto v = read(text);
  ASSERT_TRUE(v.has_value());
  const Object* o = v->asObject();
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(o->size(), 40u);
  int k = 0;
  // Iteration yields keys in ascending order, each holding its second-round value 1000 + k.
  for (const auto& [key, value] : *o) {
    EXPECT_EQ(key, "k" + std::to_string(100 + k));
    EXPECT_EQ(value, Value(1000 + k));
    ++k;
  }
}

TEST(JsonRead, ValuesAndKinds) {
  // -1.25e2 reads as -125, and comparison is deep, so this value differs from an empty object.
  const auto v = read(R"({"s":"x","n":-1.25e2,"t":true,"f":false,"z":null,"a":[[],{}]})");
  ASSERT_TRUE(v.has_value());
  Object expected;
  expected.set("s", "x");
  expected.set("n", -125.0);
  expected.set("t", true);
  expected.set("f", false);
  expected.set("z", nullptr);
  expected.set("a", Array{Value(Array{}), Value(Object{})});
  EXPECT_EQ(*v, Value(expected));
  EXPECT_EQ(v->get("a")->kind(), Kind::Array);
  EXPECT_NE(*v, Value(Object{}));
}

TEST(JsonRead, SyntaxAndExpectedKinds) {
  // The first field limits the top-level kind and the second the kind of each array element, with
  // nested values below the elements unchecked. A plain {} accepts any value, as the "0" row
  // shows.
  constexpr Expect objectOrNull{static_cast<KindSet>(bit(Kind::Object) | bit(Kind::Null)), anyKind};
  constexpr Expect arrayOfObjects{bit(Kind::Array), static_cast<KindSet>(bit(Kind::Object) | bit(Kind::Null))};
  constexpr Expect arrayOfStrings{bit(Kind::Array), static_cast<KindSet>(bit(Kind::String) | bit(Kind::Null))};
  const struct {
    std::string text;
    Expect expect;
    bool ok;
  } cases[] = {
      // Top-level shape of a request body.
      {"{}", objectOrNull, true},
      {"null", objectOrNull, true},
      {"{} \t\r\n", objectOrNull, true},
      {"{}x", objectOrNull, false},
      {"{}{}", objectOrNull, false},
      {"[]", objectOrNull, false},
      {"\"s\"", objectOrNull, false},
      {"1", objectOrNull, false},
      {"true", objectOrNull, false},
      {"", objectOrNull, false},
      {" \n", objectOrNull, false},
      // Lists of records and of ids; nested values below the elements are free.
      {"[{},null,{\"a\":[1,\"x\",[]]}]", arrayOfObjects, true},
      {"[]", arrayOfObjects, true},
      {"[{},1]", arrayOfObjects, false},
      {"[{},[]]", arrayOfObjects, false},
      {"{}", arrayOfObjects, false},
      {"null", arrayOfObjects, false},
      {"[\"a\",null,\"\"]", arrayOfStrings, true},
      {"[\"a\",{}]", arrayOfStrings, false},
      {"[\"a\",true]", arrayOfStrings, false},
      {"[\"a\",\"b\"", arrayOfStrings, false},
      // Syntax: white space, numbers, literals, strings, structure.
      {"\xEF\xBB\xBF{}", {}, false},
      {"\f{}", {}, false},
      {"{}\v", {}, false},
      {"0", {}, true},
      {"-0.5e-3", {}, true},
      {"01", {}, false},
      {"-01", {}, false},
      {"1.", {}, false},
      {".5", {}, false},
      {"+1", {}, false},
      {"-", {}, false},
      {"1e", {}, false},
      {"1e+", {}, false},
      {"0x10", {}, false},
      {"Infinity", {}, false},
      {"NaN", {}, false},
      {"1e309", {}, false},
      {"-1e309", {}, false},
      {"[1e400]", {}, false},
      {"tru", {}, false},
      {"nul", {}, false},
      {"True", {}, false},
      {"[1,]", {}, false},
      {"[,1]", {}, false},
      {"[1 2]", {}, false},
      {"[1", {}, false},
      {"]", {}, false},
      {"{\"a\":1,}", {}, false},
      {"{\"a\" 1}", {}, false},
      {"{\"a\"}", {}, false},
      {"{1:2}", {}, false},
      {"{'a':2}", {}, false},
      {"\"abc", {}, false},
      {"\"a\x01\"", {}, false},
      {std::string("\"a\0\"", 4), {}, false},
      {"\"\\x\"", {}, false},
      {"\"\\u12\"", {}, false},
      {"\"\\u12G4\"", {}, false},
      {"\"\\ud800\\u12\"", {}, false},
      {"\"\\", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Only success or failure is checked, not the error text or offset.
    EXPECT_EQ(read(c.text, c.expect).has_value(), c.ok);
  }
}

// `depth` copies of `open`, then `inner`, then `depth` copies of `close`.
std::string nested(std::size_t depth, std::string_view open, std::string_view inner, std::string_view close) {
  std::string s;
  // Reserving the exact final length allocates the string once.
  s.reserve(depth * (open.size() + close.size()) + inner.size());
  for (std::size_t i = 0; i < depth; ++i) s += open;
  s += inner;
  for (std::size_t i = 0; i < depth; ++i) s += close;
  return s;
}

TEST(JsonRead, DepthLimit) {
  // Every array or object is one level: maxDepth levels are accepted and one more is refused. Each
  // "[{" repeat adds two levels, so maxDepth/2 repeats reach the limit with null inside, while []
  // adds one level past it.
  EXPECT_TRUE(read(nested(maxDepth, "[", "", "]")).has_value());
  EXPECT_FALSE(read(nested(maxDepth + 1, "[", "", "]")).has_value());
  EXPECT_TRUE(read(nested(maxDepth, "{\"a\":", "1", "}")).has_value());
  EXPECT_FALSE(read(nested(maxDepth + 1, "{\"a\":", "1", "}")).has_value());
  EXPECT_TRUE(read(nested(maxDepth / 2, "[{\"k\":", "null", "}]")).has_value());
  EXPECT_FALSE(read(nested(maxDepth / 2, "[{\"k\":", "[]", "}]")).has_value());
}

// Runs `fn` on a thread with a 256 KiB stack, far less than a recursive
// walk of 10000 levels would need.
void onSmallStack(const std::function<void()>& fn) {
  constexpr std::size_t stackSize = 256 * 1024;
#ifdef _WIN32
  auto entry = [](LPVOID arg) -> DWORD {
    (*static_cast<const std::function<void()>*>(arg))();
    return 0;
  };
  // STACK_SIZE_PARAM_IS_A_RESERVATION makes stackSize the reserved stack, not only the committed
  // part. fn loses const only to fit the thread API, and entry merely calls it.
  HANDLE thread = CreateThread(nullptr, stackSize, entry, const_cast<std::function<void()>*>(&fn),
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  ASSERT_NE(thread, nullptr);
  // Waiting before returning keeps the caller's fn alive while the thread uses it.
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
#else
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, stackSize), 0);
  pthread_t thread;
  auto entry = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, entry, const_cast<std::function<void()>*>(&fn)), 0);
  // The join comes before attr is destroyed and the function returns, so fn outlives the thread.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
#endif
}

TEST(JsonDeep, ReadWriteCopyCompareDestroyOnSmallStack) {
  // Exactly the deepest nesting that the reader accepts.
  const std::string text = nested(maxDepth / 2 - 1, "[{\"k\":", "[[1,\"x\"]]", "}]");
  // done is set only at the end, so an ASSERT that returns early from the lambda leaves it false
  // and fails the outer check.
  bool done = false;
  onSmallStack([&] {
    auto v = read(text);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(written(*v), text);

    Value copy(*v);
    EXPECT_EQ(copy, *v);
    Value assigned;
    assigned = copy;
    EXPECT_EQ(assigned, *v);

    // Change the innermost value of the copy only.
    Value* inner = &copy;
    // Arrays are entered by their first element and objects by "k", until the walk reaches the 1
    // inside the innermost [1,"x"].
    while (inner->kind() != Kind::Number) {
      if (Array* a = inner->asArray()) {
        inner = &a->front();
      } else {
        inner = inner->asObject()->find("k");
      }
    }
    *inner = Value(2);
    // A deep copy means changing the copy's innermost number leaves *v as it was.
    EXPECT_NE(copy, *v);

    // Replacing a value by a part of itself.
    Value moved(std::move(assigned));
    // moved takes its own first element, the {"k":...} object, which must survive the loss of its
    // old contents.
    moved = std::move(moved.asArray()->front());
    EXPECT_EQ(moved.kind(), Kind::Object);
    Value shared(*v);
    // shared copy-assigns from a member nested inside itself, an array.
    shared = *shared.asArray()->front().get("k");
    EXPECT_EQ(shared.kind(), Kind::Array);
    done = true;
  });
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace brixom::json
