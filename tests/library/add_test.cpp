/*
 * Unit tests for the library operations, each run against a fresh temporary LibraryFolder whose
 * paths are handed to the operation under test. A test builds a JSON request, calls handleAdd (or
 * another operation), and then checks three things: the Answer's status and JSON, the saved user
 * list user-icons/user.json, and the icon files beside it. The cases cover validating the data
 * URL, building a record from loose input, and writing the SVG. They also cover choosing the next
 * id and failures that must leave earlier files alone. The last cases cover a damaged list being
 * set aside, adds racing listings on threads, and libraryLock being free again after every
 * operation.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "library/operations.hpp"
#include "library/store.hpp"
#include "support/library_folder.hpp"

namespace brixom::library {
namespace {

using test::LibraryFolder;
using test::parse;
using test::text;

// A data URL with an empty payload, so the stored PNG has zero bytes. It is kept as JSON member
// text so withPNG can splice it in front of other members.
constexpr std::string_view emptyPNG = R"("dataUrl":"data:image/png;base64,")";

// An add request: the members given as JSON text, after an empty PNG.
json::Value withPNG(std::string_view members = "") {
  // For example, withPNG(R"("name":"a")") parses {"dataUrl":"data:image/png;base64,","name":"a"}.
  // With no members, no comma is added.
  std::string body = "{" + std::string(emptyPNG);
  if (!members.empty()) body += "," + std::string(members);
  return parse(body + "}");
}

// JSON text in the writer's form, so that 1.0 and 1 compare equal.
std::string normal(std::string_view json) { return text(parse(json)); }

// In an empty folder the first id is u0000, with four digits. The reply adds src and url to the
// stored record, while the list keeps only aspect, id, kw and name. No SVG is written when svgText
// is absent.
TEST(AddTest, TheSmallestRequestStoresARecordWithDefaults) {
  LibraryFolder lib;
  Answer a = handleAdd(lib.paths, withPNG());
  EXPECT_EQ(a.status, 200u);
  EXPECT_EQ(a.json, R"({"aspect":1,"id":"u0000","kw":[],"name":"Custom icon","src":"user","url":"/user-icons/u0000.png"})");
  EXPECT_EQ(lib.userList(), R"([{"aspect":1,"id":"u0000","kw":[],"name":"Custom icon"}])");
  EXPECT_TRUE(lib.has("user-icons/u0000.png"));
  EXPECT_EQ(lib.read("user-icons/u0000.png"), "");
  EXPECT_FALSE(lib.has("user-icons/u0000.svg"));
}

TEST(AddTest, RefusesBadDataURLsBeforeWritingAnything) {
  struct Case {
    const char* request;
    const char* error;
  };
  // The prefix check is case-sensitive and takes only image/png. A LF inside the payload fails as
  // not a PNG data URL, unlike the CR accepted further down. Spaces, missing pads and data after
  // the pads fail later, in decoding.
  const Case cases[] = {
      {"null", "need png dataUrl"},
      {"{}", "need png dataUrl"},
      {R"({"dataUrl":5})", "need png dataUrl"},
      {R"({"dataUrl":"DATA:IMAGE/PNG;BASE64,QQ=="})", "need png dataUrl"},
      {R"({"dataUrl":"data:image/jpeg;base64,QQ=="})", "need png dataUrl"},
      {R"({"dataUrl":"data:image/png;base64,QQ\n=="})", "need png dataUrl"},
      {R"({"dataUrl":"data:image/png;base64,QQ"})", "bad base64"},
      {R"({"dataUrl":"data:image/png;base64,QUJD="})", "bad base64"},
      {R"({"dataUrl":"data:image/png;base64,Q Q=="})", "bad base64"},
      {R"({"dataUrl":"data:image/png;base64,QQ==QQ=="})", "bad base64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    LibraryFolder lib;
    Answer a = handleAdd(lib.paths, parse(c.request));
    EXPECT_EQ(a.status, 400u);
    EXPECT_EQ(a.json, std::string(R"({"error":")") + c.error + "\"}");
    // Nothing at all is left in the user folder after a refused request, not even user.json.
    EXPECT_TRUE(lib.userFilesStartingWith("").empty());
  }
}

TEST(AddTest, StoresTheDecodedBytesUninspected) {
  LibraryFolder lib;
  // Not a PNG, and a carriage return inside the payload.
  ASSERT_EQ(handleAdd(lib.paths, parse(R"({"dataUrl":"data:image/png;base64,aGVs\rbG8="})")).status, 200u);
  EXPECT_EQ(lib.read("user-icons/u0000.png"), "hello");
}

TEST(AddTest, BuildsTheRecordByTheKeyRules) {
  struct Case {
    const char* what;
    std::string members;  // of the request, besides dataUrl
    std::string record;   // as stored, without id
  };
  // Lengths either side of the 60-byte name limit. x59 plus the two-byte é makes 61 bytes, so the
  // cut at 60 splits the character.
  const std::string a61(61, 'a');
  const std::string a60(60, 'a');
  const std::string x59(59, 'x');
  std::string thirtyFive, thirty;
  // Builds "K0","","K1","",… which is 35 keywords, each followed by an empty string, 70 entries in
  // all. The expected result is k0 to k29, so the 30 limit counts only keywords that are kept,
  // after empty ones are dropped and case is lowered.
  for (int i = 0; i < 35; ++i) thirtyFive += (i ? ",\"K" : "\"K") + std::to_string(i) + "\",\"\"";
  for (int i = 0; i < 30; ++i) thirty += (i ? ",\"k" : "\"k") + std::to_string(i) + "\"";
  // The record a request gets when none of its own members are usable.
  const std::string defaults = R"("aspect":1,"kw":[],"name":"Custom icon")";

  // Box numbers get a half added and are then cut toward zero: 1.4→1, 2.5→3, -0.7→0, 12.49→12,
  // -1.5→-1, -2.6→-2. Anything outside the 64-bit range becomes the smallest 64-bit value. Box,
  // full and dark survive only when cat is exactly "logo"; the box needs four numbers, and a flag
  // is kept only when it is boolean true. Keyword duplicates are kept. Unicode spaces such as
  // U+3000, U+00A0 and U+2003 are trimmed.
  const Case cases[] = {
      {"long name cut to 60 bytes", R"("name":")" + a61 + "\"", R"("aspect":1,"kw":[],"name":")" + a60 + "\""},
      {"cut inside a character", R"("name":")" + x59 + "é\"", R"("aspect":1,"kw":[],"name":")" + x59 + "\\ufffd\""},
      {"empty name", R"("name":"")", defaults},
      {"name not a string", R"("name":5)", defaults},
      {"spaces are a name", R"("name":"   ")", R"("aspect":1,"kw":[],"name":"   ")"},
      {"keywords trimmed, lower-cased, non-strings skipped",
       R"("kw":[" Arrow ","",5,"UP","arrow"])", R"("aspect":1,"kw":["arrow","up","arrow"],"name":"Custom icon")"},
      {"Unicode white space and case", R"("kw":["\u3000ÉCOLE\u00a0\n","\u2003"])",
       R"("aspect":1,"kw":["école"],"name":"Custom icon")"},
      {"at most 30 keywords", "\"kw\":[" + thirtyFive + "]",
       R"("aspect":1,"kw":[)" + thirty + R"(],"name":"Custom icon")"},
      {"kw as one string", R"("kw":"arrow")", defaults},
      {"aspect as a string", R"("aspect":"2")", defaults},
      {"aspect kept whatever its value", R"("aspect":-0.25)", R"("aspect":-0.25,"kw":[],"name":"Custom icon")"},
      {"cat other than logo is dropped with box and flags",
       R"("cat":"Logo","box":[1,2,3,4],"full":true,"dark":true)", defaults},
      {"cat info is dropped", R"("cat":"info")", defaults},
      {"logo with box and flags",
       R"("cat":"logo","box":[1.4,2.5,-0.7,10],"full":true,"dark":false)",
       R"("aspect":1,"box":[1,3,0,10],"cat":"logo","full":true,"kw":[],"name":"Custom icon")"},
      {"box rounding of halves and negatives",
       R"("cat":"logo","box":[12.5,12.49,0.3,-0.5],"dark":true)",
       R"("aspect":1,"box":[13,12,0,0],"cat":"logo","dark":true,"kw":[],"name":"Custom icon")"},
      {"negative values round toward zero after adding a half",
       R"("cat":"logo","box":[-1.2,-1.5,-1.7,-2.6])",
       R"("aspect":1,"box":[0,-1,-1,-2],"cat":"logo","kw":[],"name":"Custom icon")"},
      {"out of the 64-bit range",
       R"("cat":"logo","box":[9.3e18,-9.3e18,1e300,-9223372036854775808])",
       R"("aspect":1,"box":[-9223372036854775808,-9223372036854775808,-9223372036854775808,)"
       R"(-9223372036854775808],"cat":"logo","kw":[],"name":"Custom icon")"},
      {"box of three numbers", R"("cat":"logo","box":[1,2,3])", R"("aspect":1,"cat":"logo","kw":[],"name":"Custom icon")"},
      {"box with a string", R"("cat":"logo","box":[1,2,"3",4])", R"("aspect":1,"cat":"logo","kw":[],"name":"Custom icon")"},
      {"flags that are not true", R"("cat":"logo","full":"true","dark":1)",
       R"("aspect":1,"cat":"logo","kw":[],"name":"Custom icon")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LibraryFolder lib;
    Answer a = handleAdd(lib.paths, withPNG(c.members));
    ASSERT_EQ(a.status, 200u);
    // Both sides go through normal, so key order and number spellings in the expected text do not
    // matter.
    const std::string stored = R"({"id":"u0000",)" + c.record + "}";
    EXPECT_EQ(normal(lib.userList()), "[" + normal(stored) + "]");
    json::Value reply = parse(*a.json);
    // The reply must be the stored record plus src "user" and the PNG's url.
    json::Object want = *parse(stored).asObject();
    want.set("src", "user");
    want.set("url", "/user-icons/u0000.png");
    EXPECT_EQ(text(reply), text(json::Value(want)));
  }
}

TEST(AddTest, WritesTheSVGOnlyWhenItBeginsEarly) {
  struct Case {
    std::string svgText;
    bool written;
  };
  // "<svg" must end by byte 1000: 996 spaces put it at bytes 997–1000, while 997 spaces push its
  // end to 1001. The match is case-sensitive, and the whole text is written, not just the part
  // that was searched.
  const Case cases[] = {
      {"<svg/>", true},
      {std::string(996, ' ') + "<svg>", true},  // "<svg" ends at byte 1000
      {std::string(997, ' ') + "<svg>", false},
      {std::string(10, ' ') + "<SVG>", false},
      {"", false},
      {"<svg>" + std::string(5000, 'x'), true},  // written whole
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.svgText.substr(0, 40));
    LibraryFolder lib;
    Answer a = handleAdd(lib.paths, withPNG(R"("svgText":)" + text(json::Value(c.svgText))));
    ASSERT_EQ(a.status, 200u);
    // The reply never names the SVG, whether or not one was written.
    EXPECT_EQ(a.json->find("svg"), std::string::npos);
    EXPECT_EQ(lib.has("user-icons/u0000.svg"), c.written);
    if (c.written) {
      EXPECT_EQ(lib.read("user-icons/u0000.svg"), c.svgText);
    }
  }
  LibraryFolder lib;
  // An svgText that is not a string writes no SVG, yet the add still succeeds.
  ASSERT_EQ(handleAdd(lib.paths, withPNG(R"("svgText":["<svg/>"])")).status, 200u);
  EXPECT_FALSE(lib.has("user-icons/u0000.svg"));
}

TEST(AddTest, AppendsToTheUserListUnderTheNextID) {
  LibraryFolder lib;
  // The next id is one above the largest u-number in the list, so u0041 leads to u0042 and then
  // u0043. Null entries, foreign members such as own, and ids like a9 are kept exactly as they
  // were.
  lib.write("user-icons/user.json", R"([null,{"id":"u0041","own":{"k":[1]}},{"id":"a9"}])");
  ASSERT_EQ(handleAdd(lib.paths, withPNG(R"("name":"one")")).status, 200u);
  ASSERT_EQ(handleAdd(lib.paths, withPNG(R"("name":"two")")).status, 200u);
  EXPECT_EQ(lib.userList(), R"([null,{"id":"u0041","own":{"k":[1]}},{"id":"a9"},)"
                            R"({"aspect":1,"id":"u0042","kw":[],"name":"one"},)"
                            R"({"aspect":1,"id":"u0043","kw":[],"name":"two"}])");
  EXPECT_TRUE(lib.has("user-icons/u0042.png"));
  EXPECT_TRUE(lib.has("user-icons/u0043.png"));
}

TEST(AddTest, APNGThatCannotBeWrittenStopsTheAdd) {
  LibraryFolder lib;
  // A folder at the PNG's path makes that write fail. Because the PNG is written first, neither
  // the SVG nor the list is written after it.
  lib.write("user-icons/u0000.png/inside", "");  // a folder where the PNG would go
  Answer a = handleAdd(lib.paths, withPNG(R"("svgText":"<svg/>")"));
  EXPECT_EQ(a.status, 500u);
  EXPECT_EQ(a.json, R"({"error":"cannot write icon"})");
  EXPECT_FALSE(lib.has("user-icons/u0000.svg"));
  EXPECT_FALSE(lib.has("user-icons/user.json"));
}

TEST(AddTest, AFailedSaveKeepsTheIconFilesForTheNextAdd) {
  LibraryFolder lib;
  // Only the list save can fail here, because userFile points into a folder that does not exist.
  // The PNG and SVG stay on disk. Since the list never recorded u0000, the next add takes that id
  // again and overwrites its PNG, changing "A" to "".
  Paths broken = lib.paths;
  broken.userFile = files::joinPath(lib.paths.userDir, "missing-folder/user.json");
  Answer a = handleAdd(broken, parse(R"({"dataUrl":"data:image/png;base64,QQ==","svgText":"<svg/>"})"));
  EXPECT_EQ(a.status, 500u);
  EXPECT_EQ(a.json, R"({"error":"cannot save library"})");
  EXPECT_EQ(lib.read("user-icons/u0000.png"), "A");
  EXPECT_TRUE(lib.has("user-icons/u0000.svg"));

  ASSERT_EQ(handleAdd(lib.paths, withPNG()).status, 200u);  // the same id again, its files overwritten
  EXPECT_EQ(lib.read("user-icons/u0000.png"), "");
}

#ifndef _WIN32
TEST(AddTest, AFailedSaveLeavesTheOldListWhole) {
  LibraryFolder lib;
  const std::string old = R"([{"id":"u0000","name":"kept"}])";
  lib.write("user-icons/user.json", old);
  Answer a;
  {
    // The old list must survive byte for byte. So a failed write of the longer new list must not
    // cut or replace the old file.
    test::FileSizeLimit limit(40);  // the PNG is empty; the new list is longer
    a = handleAdd(lib.paths, withPNG());
  }
  EXPECT_EQ(a.json, R"({"error":"cannot save library"})");
  EXPECT_EQ(lib.userList(), old);
}
#endif

TEST(AddTest, NoIDAboveTheLargestNumberRefusesTheAdd) {
  LibraryFolder lib;
  // The largest 64-bit number has no successor, so the add is refused before any icon file is
  // written. Only user.json starts with "u" afterwards.
  const std::string old = R"([{"id":"u9223372036854775807"}])";
  lib.write("user-icons/user.json", old);
  Answer a = handleAdd(lib.paths, withPNG());
  EXPECT_EQ(a.status, 500u);
  EXPECT_EQ(a.json, R"({"error":"cannot save library"})");
  EXPECT_EQ(lib.userList(), old);
  EXPECT_EQ(lib.userFilesStartingWith("u"), std::vector<std::string>{"user.json"});
}

TEST(AddTest, ADamagedUserListIsSetAsideNotOverwritten) {
  LibraryFolder lib;
  // The entry 7 is not an object, which makes the list damaged. It is moved to a name starting
  // user.json.damaged- with its text intact, and the new list starts again at u0000.
  const std::string damaged = R"([{"id":"u0007","name":"mine"},7])";
  lib.write("user-icons/user.json", damaged);
  Answer a = handleAdd(lib.paths, withPNG());
  ASSERT_EQ(a.status, 200u);
  EXPECT_EQ(lib.userList(), R"([{"aspect":1,"id":"u0000","kw":[],"name":"Custom icon"}])");
  std::vector<std::string> aside = lib.userFilesStartingWith("user.json.damaged-");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(lib.read("user-icons/" + aside[0]), damaged);
}

// The icons of a list set aside keep their files: the next add does not take
// an id whose PNG or SVG is still in the folder.
TEST(AddTest, AfterASetAsideTheNewIconSkipsFilesStillInTheFolder) {
  LibraryFolder lib;
  // The list cannot be parsed, so it is set aside. u0000.png and u0001.svg are still present, so
  // the new icon takes u0002 and "first" is not overwritten.
  lib.write("user-icons/user.json", R"([{"id":"u0000"},{"id":"u0001"}, broken)");
  lib.write("user-icons/u0000.png", "first");
  lib.write("user-icons/u0001.svg", "<svg/>");
  Answer a = handleAdd(lib.paths, withPNG());
  ASSERT_EQ(a.status, 200u);
  EXPECT_EQ(lib.userList(), R"([{"aspect":1,"id":"u0002","kw":[],"name":"Custom icon"}])");
  EXPECT_EQ(lib.read("user-icons/u0000.png"), "first");
}

TEST(AddTest, ADamagedListThatCannotBeSetAsideStopsTheAddBeforeAnyWrite) {
  LibraryFolder lib;
  // A name so long that the set-aside name exceeds what the file system allows.
  const std::string name(240, 'n');
  Paths longName = lib.paths;
  longName.userFile = files::joinPath(lib.paths.userDir, name);
  lib.write("user-icons/" + name, "{");
  Answer a = handleAdd(longName, withPNG(R"("svgText":"<svg/>")"));
  EXPECT_EQ(a.status, 500u);
  EXPECT_EQ(a.json, R"({"error":"cannot save library"})");
  EXPECT_EQ(lib.read("user-icons/" + name), "{");
  // Afterwards the damaged list is the only file, untouched: no PNG, no SVG and no set-aside copy.
  EXPECT_EQ(lib.userFilesStartingWith(""), std::vector<std::string>{name});
}

// Adds on many threads, listings in between: every add gets its own id, all
// land in the list, and a listing never shows a record before its files are
// written (the SVG is written after the PNG, and the listing looks for it).
TEST(AddTest, ConcurrentAddsGetDistinctIDsAndListingsSeeWholeSteps) {
  LibraryFolder lib;
  // 90 adds in total, all checked below.
  constexpr int threads = 6, addsPerThread = 15;
  std::vector<std::vector<std::string>> ids(threads);
  std::atomic<bool> done{false};
  std::atomic<int> listings{0}, badListings{0};

  // Keeps listing until every adder has joined. A listing that is not a JSON array, or any record
  // without a string svg, counts as bad.
  std::thread lister([&] {
    while (!done) {
      Answer a = handleLibrary(lib.paths);
      auto v = json::read(a.json.value_or(""));
      if (!v || !v->asArray()) {
        ++badListings;
        continue;
      }
      for (const json::Value& r : *v->asArray()) {
        const json::Value* svg = r.get("svg");
        if (!svg || !svg->asString()) ++badListings;
      }
      ++listings;
    }
  });
  std::vector<std::thread> adders;
  for (int t = 0; t < threads; ++t) {
    adders.emplace_back([&, t] {
      for (int i = 0; i < addsPerThread; ++i) {
        Answer a = handleAdd(lib.paths, withPNG(R"("svgText":"<svg/>")"));
        // Only ids from successful adds are collected. A distinct count of 90 therefore shows that
        // every add succeeded and no two adds shared an id.
        if (a.status == 200) ids[t].push_back(*parse(*a.json).get("id")->asString());
      }
    });
  }
  for (std::thread& t : adders) t.join();
  done = true;
  lister.join();

  std::set<std::string> distinct;
  for (const auto& list : ids) distinct.insert(list.begin(), list.end());
  EXPECT_EQ(distinct.size(), std::size_t{threads * addsPerThread});
  // The saved list holds all 90 records, so no add's save was lost to another add's save.
  EXPECT_EQ(loadEntries(lib.paths.userFile).size(), std::size_t{threads * addsPerThread});
  EXPECT_EQ(badListings, 0);
  EXPECT_GT(listings, 0);
}

// The lock is free again when an operation returns, whichever way it ended:
// the reply is sent afterwards, so a slow client holds up no one.
TEST(AddTest, EveryOperationReturnsWithTheLockFree) {
  LibraryFolder lib;
  Paths broken = lib.paths;
  broken.userFile = files::joinPath(lib.paths.userDir, "missing-folder/user.json");
  // Each entry takes a different path through the operations: success, a failed save, a refused
  // request, a remove, a null request and a restore.
  const std::pair<const char*, std::function<Answer()>> ops[] = {
      {"listing", [&] { return handleLibrary(lib.paths); }},
      {"add", [&] { return handleAdd(lib.paths, withPNG()); }},
      {"add failing", [&] { return handleAdd(broken, withPNG()); }},
      {"add refused", [&] { return handleAdd(lib.paths, parse("{}")); }},
      {"remove", [&] { return handleRemove(lib.paths, parse(R"({"id":"u0000"})")); }},
      {"hide", [&] { return handleRemove(lib.paths, parse(R"({"id":"i1"})")); }},
      {"nothing", [&] { return handleRemove(lib.paths, parse("null")); }},
      {"restore", [&] { return restore(lib.paths); }},
  };
  for (const auto& [what, op] : ops) {
    SCOPED_TRACE(what);
    Answer a = op();
    EXPECT_TRUE(a.json.has_value());
    // From this thread, try_lock succeeds only if the operation did not leave libraryLock held. It
    // is released at once so the next operation can take it.
    ASSERT_TRUE(libraryLock.try_lock());
    libraryLock.unlock();
  }
}

}  // namespace
}  // namespace brixom::library
