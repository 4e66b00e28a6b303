/*
 * Tests the layer that reads and writes the library's JSON lists. A read yields a list together
 * with a state of missing, loaded or damaged; a damaged read gives an empty list, and only the
 * state handed to setAsideIfDamaged decides whether the file is renamed aside and logged. Saving
 * encodes compactly with keys in byte order and keeps the old file when encoding or writing fails.
 * The id helpers take a record's string id and the next free user number from a loaded list.
 */
#include "library/store.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <regex>
#include <string>

#include "core/log.hpp"
#include "support/library_folder.hpp"

namespace brixom::library {
namespace {

using test::LibraryFolder;
using test::parse;
using test::text;

// The UTF-8 byte order mark; a list that starts with it counts as damaged rather than having the
// mark skipped.
constexpr std::string_view bom = "\xEF\xBB\xBF";

TEST(StoreTest, ReadsRecordListsAndTellsMissingFromDamaged) {
  struct Case {
    std::optional<std::string> content;  // nullopt: no file
    std::string list;                    // the loaded list, written back
    FileState state;
  };
  // Missing and damaged both load as an empty list and differ only in state; "null" and white
  // space around the array load normally, keys come back in byte order, and a single element that
  // is neither an object nor null damages the whole list.
  const Case cases[] = {
      {std::nullopt, "[]", FileState::missing},
      {"null", "[]", FileState::loaded},
      {" [ ] \n", "[]", FileState::loaded},
      {R"([null,{"id":"u0000"}])", R"([null,{"id":"u0000"}])", FileState::loaded},
      {R"([{"id":"a","x":[1,{"y":null}],"B":true}])", R"([{"B":true,"id":"a","x":[1,{"y":null}]}])",
       FileState::loaded},
      {"[1]", "[]", FileState::damaged},
      {R"([{"id":"a"},"b"])", "[]", FileState::damaged},  // one wrong element empties the list
      {R"({"id":"a"})", "[]", FileState::damaged},
      {std::string(bom) + "[]", "[]", FileState::damaged},
      {"", "[]", FileState::damaged},
      {R"([{"id":"a"})", "[]", FileState::damaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content.value_or("<missing>"));
    LibraryFolder lib;
    if (c.content) lib.write("user-icons/user.json", *c.content);
    LoadedEntries got = readEntries(lib.paths.userFile);
    EXPECT_EQ(got.state, c.state);
    EXPECT_EQ(text(toJSON(got.list)), c.list);
    // loadEntries must agree with the list part of readEntries in every case.
    EXPECT_EQ(text(toJSON(loadEntries(lib.paths.userFile))), c.list);
  }
}

// A folder where a list should be reads as damaged, not missing, for both kinds of list.
TEST(StoreTest, AFolderInPlaceOfAListIsDamaged) {
  LibraryFolder lib;
  ASSERT_TRUE(files::createDirs(lib.paths.userFile));
  EXPECT_EQ(readEntries(lib.paths.userFile).state, FileState::damaged);
  EXPECT_EQ(readStrings(lib.paths.userFile).state, FileState::damaged);
}

TEST(StoreTest, ReadsTheHiddenList) {
  struct Case {
    std::optional<std::string> content;
    std::vector<std::string> list;
    FileState state;
  };
  // Null elements load as empty strings, while any other non-string element, a top-level string or
  // text after the array damages the list.
  const Case cases[] = {
      {std::nullopt, {}, FileState::missing},
      {"null", {}, FileState::loaded},
      {R"(["a1",null])", {"a1", ""}, FileState::loaded},
      {R"(["i9","a1","i9"])", {"i9", "a1", "i9"}, FileState::loaded},  // file order, duplicates kept
      {R"(["a1",2])", {}, FileState::damaged},
      {R"("a1")", {}, FileState::damaged},
      {"[\"a1\"] x", {}, FileState::damaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content.value_or("<missing>"));
    LibraryFolder lib;
    if (c.content) lib.write("user-icons/hidden.json", *c.content);
    LoadedStrings got = readStrings(lib.paths.hiddenFile);
    EXPECT_EQ(got.state, c.state);
    EXPECT_EQ(got.list, c.list);
    EXPECT_EQ(loadStrings(lib.paths.hiddenFile), c.list);
  }
}

TEST(StoreTest, SavesCompactSortedJSONAndKeepsAbsentRecords) {
  LibraryFolder lib;
  // An empty vector encodes as "[]".
  ASSERT_TRUE(saveJSON(lib.paths.hiddenFile, toJSON(std::vector<std::string>{})));
  EXPECT_EQ(lib.hiddenList(), "[]");

  lib.write("user-icons/user.json", R"([null, {"name": "A&B", "id": "u0000"}])");
  ASSERT_TRUE(saveJSON(lib.paths.userFile, toJSON(loadEntries(lib.paths.userFile))));
  EXPECT_EQ(lib.userList(), R"([null,{"id":"u0000","name":"A\u0026B"}])");
  EXPECT_TRUE(lib.userFilesStartingWith("user.json.").empty());  // no temporary file left
}

TEST(StoreTest, AnEncodingFailureLeavesTheFileUntouched) {
  LibraryFolder lib;
  lib.write("user-icons/user.json", "[]");
  json::Object bad;
  // Infinity has no JSON form, so the save fails and user.json must still read "[]" afterwards.
  bad.set("aspect", std::numeric_limits<double>::infinity());
  std::vector<entry> list{bad};
  EXPECT_FALSE(saveJSON(lib.paths.userFile, toJSON(list)));
  EXPECT_EQ(lib.userList(), "[]");
}

#ifndef _WIN32
// A save that fails halfway through writing leaves the old list whole,
// rather than a truncated file that would read as an empty list.
TEST(StoreTest, AWriteFailureLeavesTheOldFileWhole) {
  LibraryFolder lib;
  const std::string old = R"([{"id":"u0000","name":"kept"}])";
  lib.write("user-icons/user.json", old);
  std::vector<entry> list = loadEntries(lib.paths.userFile);
  json::Object big;
  // A 4096-character name makes the encoded list exceed the 1024-byte limit set below, so the
  // write fails partway.
  big.set("name", std::string(4096, 'x'));
  list.emplace_back(std::move(big));
  {
    // The limit holds only inside this block, so it is lifted before the file is read back.
    test::FileSizeLimit limit(1024);
    EXPECT_FALSE(saveJSON(lib.paths.userFile, toJSON(list)));
  }
  EXPECT_EQ(lib.userList(), old);
  EXPECT_TRUE(lib.userFilesStartingWith("user.json.").empty());  // the temporary file is gone
}
#endif

TEST(StoreTest, SetsADamagedListAsideUnderAFreeNameAndLogsIt) {
  LibraryFolder lib;
  const std::string logPath = lib.dir.at("server.log");
  ASSERT_TRUE(log::openFile(logPath));

  // Nothing happens unless the list is damaged.
  lib.write("user-icons/user.json", "[1]");
  // The state passed in decides, not the content: "[1]" is damaged text, yet loaded or missing
  // leaves the file where it is and still returns true.
  EXPECT_TRUE(setAsideIfDamaged(lib.paths.userFile, FileState::loaded));
  EXPECT_TRUE(setAsideIfDamaged(lib.paths.userFile, FileState::missing));
  EXPECT_TRUE(lib.userFilesStartingWith("user.json.").empty());

  // Twice within the same second: the second name gets a suffix. A clock that
  // ticks over between the two gives two plain names instead; both are fine.
  EXPECT_TRUE(setAsideIfDamaged(lib.paths.userFile, FileState::damaged));
  // The first call moved user.json away, so a new damaged file is written for the second
  // set-aside.
  lib.write("user-icons/user.json", "{");
  EXPECT_TRUE(setAsideIfDamaged(lib.paths.userFile, FileState::damaged));
  // Setting aside renames: after the second call no user.json remains.
  EXPECT_FALSE(lib.has("user-icons/user.json"));

  std::vector<std::string> names = lib.userFilesStartingWith("user.json.");
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 2u);
  // A name is the list name, ".damaged-", eight digits, a dash and six digits, with "-2" added
  // when that name is taken.
  const std::regex pattern(R"(user\.json\.damaged-\d{8}-\d{6}(-2)?)");
  for (const std::string& name : names) EXPECT_TRUE(std::regex_match(name, pattern)) << name;
  // After sorting, a longer second name can only be the first name plus "-2".
  if (names[1].size() > names[0].size()) {
    EXPECT_EQ(names[1], names[0] + "-2");
  }
  // In both outcomes the earlier set-aside sorts first: a plain name before the same name with
  // "-2", and an earlier clock reading before a later one, so the contents join as "[1]{".
  EXPECT_EQ(lib.read("user-icons/" + names[0]) + lib.read("user-icons/" + names[1]), "[1]{");

  const std::string logged = lib.read("server.log");
  // Each set-aside writes one log line naming the list and the new name, ending in a line feed.
  for (const std::string& name : names)
    EXPECT_NE(logged.find("user.json could not be read; set aside as " + name + "\n"), std::string::npos)
        << logged;
}

// Only a non-empty string id comes back as itself; a number, null, a missing id or an absent
// record gives "".
TEST(StoreTest, IdIsTheStringIdOrEmpty) {
  const std::pair<const char*, std::string_view> cases[] = {
      {R"({"id":"u0001"})", "u0001"}, {R"({"id":5})", ""}, {R"({"id":null})", ""},
      {R"({"name":"x"})", ""},        {R"({"id":""})", ""},
  };
  for (const auto& [record, want] : cases) {
    EXPECT_EQ(id(*parse(record).asObject()), want) << record;
  }
  EXPECT_EQ(id(std::nullopt), "");
}

// exists is true for a folder as well as a file, which is why a folder named .svg counts as an SVG
// in the listing.
TEST(StoreTest, ExistsForFilesAndFolders) {
  LibraryFolder lib;
  lib.write("icons-svg/a.svg", "<svg/>");
  ASSERT_TRUE(files::createDirs(lib.dir.at("icons-svg/b.svg")));
  EXPECT_TRUE(exists(lib.dir.at("icons-svg/a.svg")));
  EXPECT_TRUE(exists(lib.dir.at("icons-svg/b.svg")));
  EXPECT_FALSE(exists(lib.dir.at("icons-svg/c.svg")));
}

// Builds a user list with one {"id": v} record per value; a null value becomes an absent record
// instead, as a null element of user.json loads.
std::vector<entry> withIDs(std::initializer_list<json::Value> ids) {
  std::vector<entry> list;
  for (const json::Value& v : ids) {
    if (v.isNull()) {
      list.emplace_back(std::nullopt);
      continue;
    }
    json::Object record;
    record.set("id", v);
    list.emplace_back(std::move(record));
  }
  return list;
}

// nextID reads the number after a leading lower-case u, takes the highest and adds one, printing
// at least four digits: u0003 and u0001 give u0004, and u9999 gives u10000. White space other than
// a line feed and a + sign may come before the digits, and text after them is ignored; negative,
// unreadable or out-of-range numbers are skipped. When the highest is 9223372036854775807, the
// largest 64-bit value, there is no next number and nullopt comes back.
TEST(StoreTest, NextIDIsOneAboveTheHighestUserNumber) {
  struct Case {
    std::vector<entry> list;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {{}, "u0000"},
      {withIDs({"u0000", "x7", "u0003"}), "u0004"},
      {withIDs({"u0003", "u0001"}), "u0004"},
      {withIDs({"u0012abc"}), "u0013"},
      {withIDs({"u9999"}), "u10000"},
      {withIDs({nullptr, "u0001"}), "u0002"},
      {withIDs({"u000000000000000000000042"}), "u0043"},  // many digits, small number
      // White space between u and the number, except a line feed.
      {withIDs({"u 7"}), "u0008"},
      {withIDs({"u\t\v\f\r 7"}), "u0008"},
      {withIDs({"u\u00a0\u2028\u3000\u0085 7"}), "u0008"},
      {withIDs({"u\n7"}), "u0000"},
      {withIDs({"u \n7"}), "u0000"},
      // Sign directly before the digits.
      {withIDs({"u+7"}), "u0008"},
      {withIDs({"u-3"}), "u0000"},
      {withIDs({"u0002", "u-3"}), "u0003"},
      {withIDs({"u+-3"}), "u0000"},
      {withIDs({"u- 3"}), "u0000"},
      // Not user numbers at all.
      {withIDs({"U0005"}), "u0000"},
      {withIDs({" u5"}), "u0000"},
      {withIDs({"u"}), "u0000"},
      {withIDs({""}), "u0000"},
      {withIDs({5}), "u0000"},
      {withIDs({"ux5"}), "u0000"},
      // The 64-bit range.
      {withIDs({"u9223372036854775806"}), "u9223372036854775807"},
      {withIDs({"u9223372036854775808", "u0001"}), "u0002"},  // too large: does not count
      {withIDs({"u-9223372036854775808"}), "u0000"},
      {withIDs({"u99999999999999999999999"}), "u0000"},
      // No number above the largest: refused rather than reusing an id.
      {withIDs({"u9223372036854775807"}), std::nullopt},
      {withIDs({"u0001", "u+9223372036854775807x"}), std::nullopt},
  };
  // The encoded list is the trace, showing which ids a failing case held.
  for (const Case& c : cases) {
    SCOPED_TRACE(text(toJSON(c.list)));
    EXPECT_EQ(nextID(c.list), c.want);
  }
}

}  // namespace
}  // namespace brixom::library
