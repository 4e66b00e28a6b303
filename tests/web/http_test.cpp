/*
 * Checks the HTTP date formatter and parser, both against each other and on their own. The first
 * table is round-tripped: each second count must format to its fixed-length GMT text, and that
 * text must parse back to the same count, negative counts and year 0000 included. The second table
 * goes only to parseHttpDate. It holds the two older forms the parser still reads, and texts it
 * must refuse: 29 February 2021, a zone other than GMT, a trailing space, a one-digit day, and an
 * empty string.
 */
#include "web/http.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace brixom::web {
namespace {

TEST(HttpDate, WritesAndReadsTheThreeForms) {
  const struct {
    std::int64_t t;
    std::string imf;
  } written[] = {
      {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
      {784111777, "Sun, 06 Nov 1994 08:49:37 GMT"},
      {253402300799, "Fri, 31 Dec 9999 23:59:59 GMT"},
      {-1, "Wed, 31 Dec 1969 23:59:59 GMT"},
      // Years below 1000 keep four digits, or the text would not read back.
      {-39856492801, "Mon, 31 Dec 0706 23:59:59 GMT"},
      {-62167219200, "Sat, 01 Jan 0000 00:00:00 GMT"},
  };
  for (const auto& c : written) {
    EXPECT_EQ(httpDate(c.t), c.imf) << c.t;
    EXPECT_EQ(parseHttpDate(c.imf), c.t) << c.imf;
  }

  const struct {
    std::string text;
    // nullopt marks text the parser has to refuse.
    std::optional<std::int64_t> t;
  } read[] = {
      {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
      {"Sun Nov  6 08:49:37 1994", 784111777},
      {"Thursday, 01-Jan-70 00:00:00 GMT", 0},
      {"Tuesday, 01-Jan-69 00:00:00 GMT", 3124224000},  // two-digit years below 70 are 20xx
      {"Sat, 31 Dec 1999 23:59:60 GMT", 946684799},      // a leap second reads as the second before
      {"Mon, 29 Feb 2021 00:00:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 GMT ", std::nullopt},
      {"Sun, 6 Nov 1994 08:49:37 GMT", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : read) EXPECT_EQ(parseHttpDate(c.text), c.t) << c.text;
}

}  // namespace
}  // namespace brixom::web
