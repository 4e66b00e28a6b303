/*
 * Exercises handleLibrary, which merges the shipped list icons/library.json and the user list
 * user-icons/user.json into one JSON array, dropping shipped records whose ids are in
 * user-icons/hidden.json. Each listed record keeps its stored keys in byte order and gains src,
 * url and svg, computed from its id and category; svg names an existing SVG path or is null. Every
 * test builds a fresh LibraryFolder, writes only the files it needs and compares the exact encoded
 * text, so key order and spacing count.
 */
#include <gtest/gtest.h>

#include <string>

#include "library/operations.hpp"
#include "library/store.hpp"
#include "support/library_folder.hpp"

namespace brixom::library {
namespace {

using test::LibraryFolder;

// Expects status 200 on every listing; an absent JSON body turns into "<not encoded>", which no
// expected listing equals, so the comparison fails instead of dereferencing nothing.
std::string listing(const LibraryFolder& lib) {
  Answer a = handleLibrary(lib.paths);
  EXPECT_EQ(a.status, 200u);
  return a.json.value_or("<not encoded>");
}

// A missing file, a shipped list of null, an empty user list and an undecodable hidden list all
// yield no records and still answer 200.
TEST(LibraryListingTest, EmptyLibraryIsAnEmptyArray) {
  LibraryFolder lib;
  EXPECT_EQ(listing(lib), "[]");
  lib.write("icons/library.json", "null");
  lib.write("user-icons/user.json", "[]");
  lib.write("user-icons/hidden.json", "{");
  EXPECT_EQ(listing(lib), "[]");
}

// One shipped or user record at a time, with the files around it, and the
// record it is listed as.
TEST(LibraryListingTest, ListsEachRecordWithItsSourceAndURLs) {
  struct Case {
    const char* what;
    const char* shipped;  // library.json, or null
    const char* user;     // user.json, or null
    std::vector<const char*> files;
    const char* want;
  };
  // Taken together: only a shipped record whose cat is exactly the string "info" gets /infographs/
  // URLs with svg null; any other shipped record gets an /icons/ URL and an SVG looked up under
  // icons-svg, and a user record gets /user-icons/ URLs. A non-string id acts as the empty id, so
  // record 5 gets /icons/.png.
  const Case cases[] = {
      {"infographic: computed URLs, svg null, no file looked at",
       R"([{"id":"g1","cat":"info","svg":"/x.svg","extra":[1,2]}])", nullptr, {"icons-svg/g1.svg"},
       R"([{"cat":"info","extra":[1,2],"id":"g1","pptx":"/infographs/g1.pptx","src":"base",)"
       R"("svg":null,"url":"/infographs/g1.png"}])"},
      {"icon with an SVG file",
       R"([{"id":"i1","cat":"arrows"}])", nullptr, {"icons-svg/i1.svg"},
       R"([{"cat":"arrows","id":"i1","src":"base","svg":"/icons-svg/i1.svg","url":"/icons/i1.png"}])"},
      {"stored src, url and svg are replaced; a stored pptx of an icon stays",
       R"([{"id":"i2","src":"user","url":"/u","svg":"/s","pptx":"/p.pptx"}])", nullptr, {},
       R"([{"id":"i2","pptx":"/p.pptx","src":"base","svg":null,"url":"/icons/i2.png"}])"},
      {"cat Info is an icon",
       R"([{"id":"g2","cat":"Info"}])", nullptr, {},
       R"([{"cat":"Info","id":"g2","src":"base","svg":null,"url":"/icons/g2.png"}])"},
      {"cat that is not a string is an icon",
       R"([{"id":"g3","cat":["info"]}])", nullptr, {},
       R"([{"cat":["info"],"id":"g3","src":"base","svg":null,"url":"/icons/g3.png"}])"},
      {"id that is a number: the empty id in the URLs",
       R"([{"id":5}])", nullptr, {},
       R"([{"id":5,"src":"base","svg":null,"url":"/icons/.png"}])"},
      {"a folder named .svg counts for the empty id",
       R"([{"id":5}])", nullptr, {"icons-svg/.svg/x"},
       R"([{"id":5,"src":"base","svg":"/icons-svg/.svg","url":"/icons/.png"}])"},
      {"user icon, keys in byte order",
       nullptr, R"([{"name":"N","kw":["k"],"id":"u0000","aspect":1.5}])", {"user-icons/u0000.svg"},
       R"([{"aspect":1.5,"id":"u0000","kw":["k"],"name":"N","src":"user","svg":"/user-icons/u0000.svg",)"
       R"("url":"/user-icons/u0000.png"}])"},
      {"user record with cat info keeps user URLs and its pptx",
       nullptr, R"([{"id":"u0001","cat":"info","pptx":"/p"}])", {},
       R"([{"cat":"info","id":"u0001","pptx":"/p","src":"user","svg":null,"url":"/user-icons/u0001.png"}])"},
      {"null user element",
       nullptr, R"([null])", {},
       R"([{"src":"user","svg":null,"url":"/user-icons/.png"}])"},
      {"an SVG of a user icon is looked for in user-icons only",
       nullptr, R"([{"id":"u0002"}])", {"icons-svg/u0002.svg"},
       R"([{"id":"u0002","src":"user","svg":null,"url":"/user-icons/u0002.png"}])"},
      {"a damaged user list lists no user records",
       R"([{"id":"i3"}])", R"([{"id":"u0003"},7])", {},
       R"([{"id":"i3","src":"base","svg":null,"url":"/icons/i3.png"}])"},
  };
  // A fresh folder per case keeps one case's files out of the next; every listed file gets the
  // same small SVG text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LibraryFolder lib;
    if (c.shipped) lib.write("icons/library.json", c.shipped);
    if (c.user) lib.write("user-icons/user.json", c.user);
    for (const char* f : c.files) lib.write(f, "<svg/>");
    EXPECT_EQ(listing(lib), c.want);
  }
}

// Hiding compares ids byte for byte, so I1 survives the hidden id i1.
TEST(LibraryListingTest, HidesShippedRecordsByExactIDAndKeepsOrder) {
  LibraryFolder lib;
  lib.write("icons/library.json",
            R"([{"id":"i1"},{"id":"a1"},{"id":"I1"},{"id":"i1"},{"id":7},{"id":"l1"},null])");
  lib.write("user-icons/user.json", R"([{"id":"u0000"},{"id":"a1"}])");
  // Duplicates, ids of no record, a user id and the empty string.
  lib.write("user-icons/hidden.json", R"(["i1","i1","zz","u0000",null])");

  std::vector<std::string> listed;
  const json::Value got = test::parse(listing(lib));
  // Each listed record becomes "src:id", with "-" where the id is not a string, so order and
  // source are checked together.
  for (const json::Value& r : *got.asArray()) {
    const std::string* i = r.get("id") ? r.get("id")->asString() : nullptr;
    listed.push_back(*r.get("src")->asString() + ":" + (i ? *i : "-"));
  }
  // Both i1 records go; the empty string hides the number id and the null
  // element; the user's records are never hidden.
  const std::vector<std::string> want{"base:a1", "base:I1", "base:l1", "user:u0000", "user:a1"};
  EXPECT_EQ(listed, want);
}

// Listing only reads: a damaged user list and hidden list stay as written, are not set aside, and
// no file named user.json.* or hidden.json.* appears.
TEST(LibraryListingTest, ChangesNoFile) {
  LibraryFolder lib;
  lib.write("user-icons/user.json", "[1]");
  lib.write("user-icons/hidden.json", "{");
  listing(lib);
  EXPECT_EQ(lib.userList(), "[1]");
  EXPECT_EQ(lib.hiddenList(), "{");
  EXPECT_TRUE(lib.userFilesStartingWith("user.json.").empty());
  EXPECT_TRUE(lib.userFilesStartingWith("hidden.json.").empty());
}

TEST(LibraryListingTest, SeesSVGFilesAddedAndRemovedBetweenListings) {
  LibraryFolder lib;
  lib.write("user-icons/user.json", R"([{"id":"u0000"}])");
  EXPECT_NE(listing(lib).find(R"("svg":null)"), std::string::npos);
  lib.write("user-icons/u0000.svg", "<svg/>");
  EXPECT_NE(listing(lib).find(R"("svg":"/user-icons/u0000.svg")"), std::string::npos);
  ASSERT_TRUE(files::removePath(files::joinPath(lib.paths.userDir, "u0000.svg")));
  EXPECT_NE(listing(lib).find(R"("svg":null)"), std::string::npos);
}

}  // namespace
}  // namespace brixom::library
