/*
 * Tests the Base64 codec. decodeBase64 is checked against a table of inputs, each paired with
 * either the exact bytes or the Base64Error it must report. encodeBase64 is checked against fixed
 * pairs, and random data is round-tripped through both. The round trips also bound the decoded
 * string's capacity and check that text wrapped with CR LF decodes the same.
 */
#include "library/base64.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

namespace brixom::library {
namespace {

using namespace std::string_view_literals;

// One decode case. The bytes are compared only when no error is expected.
struct DecodeRow {
  std::string_view text;
  std::string_view bytes;  // when valid
  std::optional<Base64Error> error;
};

TEST(Base64Test, DecodeAcceptsOnlyStrictBase64) {
  using enum Base64Error;
  // How "QQ==" decodes: Q is 16, so 010000 010000 gives the byte 01000001, 'A', with four bits
  // left over. In "QR==", R is 17, which leaves the bits 0001, and those are accepted. "QQ== "
  // reports badCharacter, not dataAfterPad, so characters are checked before pad position. "QUJD="
  // puts a pad first in a new group, which is misplacedPad.
  const DecodeRow rows[] = {
      {"", "", {}},
      {"QQ==", "A", {}},
      {"QUI=", "AB", {}},
      {"QUJD", "ABC", {}},
      {"QUJDRA==", "ABCD", {}},
      {"AAAA", "\0\0\0"sv, {}},
      {"+/+/", "\xFB\xFF\xBF", {}},
      {"////", "\xFF\xFF\xFF", {}},
      // Non-zero leftover bits in the last group are accepted.
      {"QR==", "A", {}},
      {"QUJ=", "AB", {}},
      // CR and LF are skipped wherever they stand.
      {"\r\n", "", {}},
      {"\r\nQUJD\r\n", "ABC", {}},
      {"Q\rU\rJ\rD", "ABC", {}},
      {"QUJD\rRA==", "ABCD", {}},
      {"Q\rQ\n=\r=", "A", {}},
      {"QQ==\r\n", "A", {}},
      // Characters outside the alphabet.
      {"QUJ-", "", badCharacter},
      {"QUJ_", "", badCharacter},
      {"QU JD", "", badCharacter},
      {"QUJD ", "", badCharacter},
      {"QUJD\t", "", badCharacter},
      {"QUJ\0"sv, "", badCharacter},
      {"QUJ\xC3\x81", "", badCharacter},
      {"QQ== ", "", badCharacter},
      // Groups left incomplete.
      {"Q", "", incompleteGroup},
      {"QQ", "", incompleteGroup},
      {"QQ=", "", incompleteGroup},
      {"QQ=Q", "", incompleteGroup},
      {"QUI", "", incompleteGroup},
      {"QUJDR", "", incompleteGroup},
      {"QUJD\rQQ", "", incompleteGroup},
      // Pads in the first or second position of a group.
      {"=QQQ", "", misplacedPad},
      {"Q===", "", misplacedPad},
      {"====", "", misplacedPad},
      {"QUJD=", "", misplacedPad},
      {"QUJDQ=", "", misplacedPad},
      // Anything after the pads.
      {"QQ==QQ==", "", dataAfterPad},
      {"QQ===", "", dataAfterPad},
      {"QUI==", "", dataAfterPad},
      {"QQ==\rA", "", dataAfterPad},
  };
  for (const auto& r : rows) {
    // PrintToString escapes NUL and control bytes, so the trace shows which row failed.
    SCOPED_TRACE(testing::PrintToString(r.text));
    const auto got = decodeBase64(r.text);
    // An error row must yield no value and exactly that error. Any other row must yield exactly
    // its bytes.
    if (r.error) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error(), *r.error);
    } else {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, r.bytes);
    }
  }
}

TEST(Base64Test, EncodeIsCanonical) {
  // Encoding always pads to a multiple of 4 characters. One trailing byte gives two characters
  // plus "==", and two bytes give three plus "=".
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
      {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},  {"\xFB\xFF\xBF", "+/+/"},
  };
  for (const auto& [bytes, text] : rows) EXPECT_EQ(encodeBase64(bytes), text);
}

TEST(Base64Test, RoundTripsBinaryData) {
  // A fixed seed, so a failing input is the same on every run.
  std::mt19937 rng(42);
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::vector<std::string> inputs = {all};
  // The sizes cover every remainder mod 3, the sizes around 64, and 1 MiB.
  for (std::size_t size : {1, 2, 3, 4, 5, 6, 7, 63, 64, 65, 1000, 1 << 20}) {
    std::string s(size, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    inputs.push_back(std::move(s));
  }
  for (const std::string& bytes : inputs) {
    SCOPED_TRACE(bytes.size());
    const std::string text = encodeBase64(bytes);
    const auto plain = decodeBase64(text);
    ASSERT_TRUE(plain.has_value());
    // Worked bound: 1 MiB encodes to 349526 groups, which is 1398104 characters. 1398104 / 4 × 3
    // gives 1048578, so the capacity may be at most 1048593.
    EXPECT_EQ(*plain, bytes);
    // The output holds about 3/4 of the input, not more.
    EXPECT_LE(plain->capacity(), text.size() / 4 * 3 + 15);

    // Lines broken every 76 characters with CR LF decode the same.
    std::string wrapped;
    // Every line, the last included, gets CR LF after it, so the wrapped text also ends in CR LF.
    for (std::size_t i = 0; i < text.size(); i += 76) wrapped += text.substr(i, 76) + "\r\n";
    const auto unwrapped = decodeBase64(wrapped);
    ASSERT_TRUE(unwrapped.has_value());
    EXPECT_EQ(*unwrapped, bytes);
  }
}

}  // namespace
}  // namespace brixom::library
