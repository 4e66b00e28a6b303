/*
 * Covers handleRemove and restore. An id starting with u drops every matching record from
 * user.json and deletes that id's PNG and SVG from user-icons, while ids such as i1 or g1 are
 * added to hidden.json instead, which is kept sorted without duplicates; restore empties that
 * list. Each case runs in a fresh LibraryFolder and checks the files afterwards, since every case
 * shown replies {"ok":true}, including requests that change nothing and saves that are skipped.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "library/operations.hpp"
#include "library/store.hpp"
#include "support/library_folder.hpp"

namespace brixom::library {
namespace {

using test::LibraryFolder;
using test::parse;

// Splices idJSON unparsed into {"id":...}, so callers pass JSON text: "\"u0001\"" for a string,
// "5" for a number.
Answer removeID(const Paths& paths, std::string_view idJSON) {
  return handleRemove(paths, parse(R"({"id":)" + std::string(idJSON) + "}"));
}

// Remove and restore answer 200 with {"ok":true} whether or not anything changed, so results must
// be read from the files.
void expectOK(const Answer& a) {
  EXPECT_EQ(a.status, 200u);
  EXPECT_EQ(a.json, R"({"ok":true})");
}

TEST(RemoveTest, RemovesUserRecordsAndTheirFiles) {
  struct Case {
    const char* what;
    std::optional<std::string> list;  // user.json before, nullopt: none
    std::string id;                   // as JSON
    std::vector<std::string> files;   // in user-icons before
    std::string after;                // user.json after
    std::vector<std::string> left;    // files of `files` still there
  };
  // after is user.json as rewritten: records with a number id or none never match, and a missing
  // user.json is written as "[]". A backslash or colon in the id also deletes no file; only
  // systems other than Windows allow those characters in a file name, so those cases are compiled
  // there only.
  const Case cases[] = {
      {"every record with the id goes; records without an id stay",
       R"([{"id":"u0000"},{"id":"u0001","n":1},null,{"id":"u0001"},{"id":5},{"name":"x"}])", R"("u0001")",
       {"u0000.png", "u0001.png", "u0001.svg"},
       R"([{"id":"u0000"},null,{"id":5},{"name":"x"}])", {"u0000.png"}},
      {"the last record leaves an empty array", R"([{"id":"u0000"}])", R"("u0000")", {"u0000.png"}, "[]", {}},
      {"no user list yet", std::nullopt, R"("u0000")", {}, "[]", {}},
      {"an id in no record still deletes its files", R"([{"id":"u0000"}])", R"("u0009")",
       {"u0009.png", "u0009.svg"}, R"([{"id":"u0000"}])", {}},
      {"an empty folder in place of the PNG is removed", "[]", R"("u0002")", {"u0002.png/"}, "[]", {}},
      {"ids compare byte for byte", R"([{"id":"u0001 "},{"id":"U0001"}])", R"("u0001")", {},
       R"([{"id":"u0001 "},{"id":"U0001"}])", {}},
      {"an id that is a path drops its records but deletes no file",
       R"([{"id":"u/../x"},{"id":"u0000"}])", R"("u/../x")", {"x.png", "x.svg"},
       R"([{"id":"u0000"}])", {"x.png", "x.svg"}},
#ifndef _WIN32
      {"a backslash", "[]", R"("u\\x")", {"u\\x.png"}, "[]", {"u\\x.png"}},
      {"a colon", "[]", R"("u:x")", {"u:x.png"}, "[]", {"u:x.png"}},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LibraryFolder lib;
    if (c.list) lib.write("user-icons/user.json", *c.list);
    for (const std::string& f : c.files) {
      // A name ending in '/' stands for an empty folder created where the file would be, to check
      // that a folder named u0002.png is removed too.
      if (f.ends_with('/')) {
        ASSERT_TRUE(files::createDirs(files::joinPath(lib.paths.userDir, f)));
      } else {
        lib.write("user-icons/" + f, "data");
      }
    }
    expectOK(removeID(lib.paths, c.id));
    EXPECT_EQ(lib.userList(), c.after);
    std::vector<std::string> left;
    // left keeps the order of files, so each expected list is written in that order.
    for (const std::string& f : c.files)
      if (lib.has("user-icons/" + f)) left.push_back(f);
    EXPECT_EQ(left, c.left);
  }
}

// After u0001 is removed only u0000 remains, so the next add, given an empty PNG payload, must
// reply with u0001 again.
TEST(RemoveTest, TheHighestIDIsGivenOutAgainAfterItsRemoval) {
  LibraryFolder lib;
  lib.write("user-icons/user.json", R"([{"id":"u0000"},{"id":"u0001"}])");
  expectOK(removeID(lib.paths, R"("u0001")"));
  Answer a = handleAdd(lib.paths, parse(R"({"dataUrl":"data:image/png;base64,"})"));
  EXPECT_NE(a.json->find(R"("id":"u0001")"), std::string::npos) << *a.json;
}

// hidden.json is rewritten sorted by unsigned byte value, with duplicates dropped and null
// elements turned into the empty string; for example "i10" sorts before "i9" because '1' is below
// '9', and "a" before "ab" as its prefix.
TEST(RemoveTest, HidesShippedIDsInByteOrderOnce) {
  struct Case {
    std::optional<std::string> hidden;  // hidden.json before
    std::string id;
    std::string after;
  };
  const Case cases[] = {
      {std::nullopt, "i1", R"(["i1"])"},
      {R"(["i10","i9","a2"])", "g1", R"(["a2","g1","i10","i9"])"},
      {R"(["i1","b","i1"])", "i1", R"(["b","i1"])"},
      {R"(["ab"])", "a", R"(["a","ab"])"},
      {R"(["ié"])", "iz", R"(["iz","ié"])"},  // bytes compared unsigned: z < 0xC3
      {R"([null,"a1"])", "l5", R"(["","a1","l5"])"},
      {"null", "gNoSuchIcon", R"(["gNoSuchIcon"])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hidden.value_or("<none>") + " + " + c.id);
    LibraryFolder lib;
    if (c.hidden) lib.write("user-icons/hidden.json", *c.hidden);
    // test::text(json::Value(c.id)) encodes the id as a JSON string, quotes included, for removeID
    // to splice in.
    expectOK(removeID(lib.paths, test::text(json::Value(c.id))));
    EXPECT_EQ(lib.hiddenList(), c.after);
  }
}

// The stored lists keep their spaces, so any rewrite, even with equal content, would show as a
// changed file; none of these requests names an id that is removed or hidden.
TEST(RemoveTest, OtherIDsChangeNothing) {
  const char* requests[] = {R"({"id":"U0001"})", R"({"id":"I1"})", R"({"id":"0001"})", R"({"id":"x1"})",
                            R"({"id":""})",      R"({"id":5})",    R"({"id":["u0001"]})", "{}",
                            "null"};
  for (const char* request : requests) {
    SCOPED_TRACE(request);
    LibraryFolder lib;
    lib.write("user-icons/user.json", R"([ {"id":"u0001"} ])");
    lib.write("user-icons/hidden.json", R"([ "b" , "a" ])");
    lib.write("user-icons/u0001.png", "png");
    expectOK(handleRemove(lib.paths, parse(request)));
    EXPECT_EQ(lib.userList(), R"([ {"id":"u0001"} ])");
    EXPECT_EQ(lib.hiddenList(), R"([ "b" , "a" ])");
    EXPECT_TRUE(lib.has("user-icons/u0001.png"));
  }
}

// restore writes "[]" whether hidden.json was missing, already empty or full.
TEST(RemoveTest, RestoreEmptiesTheHiddenList) {
  const std::optional<std::string> before[] = {std::nullopt, "[]", R"(["a1","i2"])"};
  for (const auto& hidden : before) {
    SCOPED_TRACE(hidden.value_or("<none>"));
    LibraryFolder lib;
    if (hidden) lib.write("user-icons/hidden.json", *hidden);
    expectOK(restore(lib.paths));
    EXPECT_EQ(lib.hiddenList(), "[]");
  }
}

// A list that exists but does not decode is set aside before it is saved
// over, by every operation that saves it.
TEST(RemoveTest, DamagedListsAreSetAsideBeforeTheyAreReplaced) {
  struct Case {
    const char* what;
    const char* file;  // in user-icons
    std::function<Answer(const Paths&)> op;
    const char* after;
  };
  // Each damaged file holds a non-object element, so the list reads as damaged; the operation then
  // saves its new list under the same name.
  const Case cases[] = {
      {"remove", "user.json", [](const Paths& p) { return removeID(p, R"("u0001")"); }, "[]"},
      {"hide", "hidden.json", [](const Paths& p) { return removeID(p, R"("i1")"); }, R"(["i1"])"},
      {"restore", "hidden.json", [](const Paths& p) { return restore(p); }, "[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LibraryFolder lib;
    const std::string damaged = R"([{"id":"u0000"},"x"])";
    lib.write(std::string("user-icons/") + c.file, damaged);
    expectOK(c.op(lib.paths));
    EXPECT_EQ(lib.read(std::string("user-icons/") + c.file), c.after);
    // Exactly one file named after the list with ".damaged-" appended must hold the old bytes
    // unchanged.
    std::vector<std::string> aside = lib.userFilesStartingWith(std::string(c.file) + ".damaged-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(lib.read("user-icons/" + aside[0]), damaged);
  }
}

// When a damaged list cannot be set aside, nothing changes, and the reply is
// still the ok reply.
TEST(RemoveTest, ADamagedListThatCannotBeSetAsideStaysAsItIs) {
  struct Case {
    const char* what;
    bool userList;  // which list gets the long, damaged file
    std::function<Answer(const Paths&)> op;
  };
  const Case cases[] = {
      {"remove", true, [](const Paths& p) { return removeID(p, R"("u0001")"); }},
      {"hide", false, [](const Paths& p) { return removeID(p, R"("i1")"); }},
      {"restore", false, [](const Paths& p) { return restore(p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LibraryFolder lib;
    // So long a name that the set-aside name is more than the file system allows.
    const std::string name(240, 'n');
    // Only this copy of the paths is pointed at the long name; lib.paths stays as it was for
    // reading the files back.
    Paths paths = lib.paths;
    (c.userList ? paths.userFile : paths.hiddenFile) = files::joinPath(lib.paths.userDir, name);
    lib.write("user-icons/" + name, "{");
    lib.write("user-icons/u0001.png", "png");
    expectOK(c.op(paths));
    EXPECT_EQ(lib.read("user-icons/" + name), "{");
    EXPECT_TRUE(lib.has("user-icons/u0001.png"));
    // Exactly the long list and the PNG exist afterwards: no set-aside copy and no new list, and
    // u0001.png survives even the remove of u0001.
    EXPECT_EQ(lib.userFilesStartingWith("").size(), 2u);
  }
}

}  // namespace
}  // namespace brixom::library
