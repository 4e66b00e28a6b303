/*
 * Builds, once per process, a temporary parent folder that holds a seeded program folder and one
 * file beside it, and lists every entry of the program folder as a URL path. The constructor makes
 * a unique parent with mkdtemp, writes the outside file, then the shipped and user seeds under the
 * base directory, and only then walks the tree, so urlPaths_ covers every seed. resetUserFiles
 * removes paths_.userDir and rewrites the user seeds. contains and outsideUntouched answer the
 * checks a target makes after each request. The destructor removes the whole parent.
 */
#include "program_folder.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/files.hpp"
#include "core/log.hpp"

namespace brixom::fuzz {

namespace {

namespace fs = std::filesystem;

// outsideUntouched compares the file's bytes against this exact text.
constexpr std::string_view outsideName = "outside.txt";
constexpr std::string_view outsideContent = "not part of the program folder\n";

// A PNG signature and header chunk: enough for the type and for sniffing.
const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0", 29) +
                        std::string(200, '\x5a');

// A path relative to the folder it is written under, and the bytes to write there.
struct Seed {
  std::string_view path;
  std::string content;
};

// Also used by resetUserFiles, so the user files can be restored after a request changes them.
std::vector<Seed> userSeeds() {
  return {
      {"user-icons/user.json",
       R"([{"aspect":1,"id":"u0001","kw":["mine"],"name":"Mine"},null,{"id":"u0007","name":"Logo","cat":"logo"}])"},
      {"user-icons/hidden.json", R"(["a0002"])"},
      {"user-icons/u0001.png", png},
      {"user-icons/u0001.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
      {"user-icons/u0007.png", png},
  };
}

std::vector<Seed> shippedSeeds() {
  std::string big;
  // Appends numbered lines until the text is at least 70000 bytes long.
  for (int i = 0; big.size() < 70000; ++i) big += "line " + std::to_string(i) + " of a larger file\n";
  return {
      {"manifest.xml", "<?xml version=\"1.0\"?><OfficeApp/>"},
      {"taskpane/index.html", "<!doctype html><title>pane</title>"},
      {"taskpane/pane.js", "console.log('pane');"},
      {"taskpane/pane.css", "body{margin:0}"},
      {"icons/library.json",
       R"([{"cat":"icons","id":"i0001","kw":["arrow"],"name":"Arrow"},)"
       R"({"cat":"icons","id":"a0002","name":"Hidden"},null,)"
       R"({"cat":"info","id":"g0003","name":"Chart"},{"id":7},{"cat":"logo","id":"l0004","name":"Brand"}])"},
      {"icons/i0001.png", png},
      {"icons/a0002.png", png},
      {"icons/l0004.png", png},
      {"icons-svg/i0001.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><path d=\"M0 0\"/></svg>"},
      {"infographs/g0003.png", png},
      {"infographs/g0003.pptx", std::string("PK\x03\x04", 4) + std::string(300, '\x01')},
      {"docs/notes.txt", "some notes\n"},
      {"docs/weird name #1?.txt", "a name that needs escaping\n"},
      {"docs/no-extension", "plain text typed by sniffing\n"},
      {"docs/page.htm", "<html><body>page</body></html>"},
      {"docs/empty.bin", ""},
      {"docs/big.log", big},
      {"docs/deeper/nested/leaf.json", "{\"leaf\":true}"},
      {"server.log", "2026/01/01 00:00:00 serving\n"},
  };
}

// Creates the parent folders first. Any failure aborts the process, so no target runs over a
// partly written folder.
void writeSeed(const std::string& base, const Seed& s) {
  const std::string full = files::joinPath(base, s.path);
  if (!files::createDirs(files::parentPath(full)) || !files::writeFile(full, s.content)) {
    std::fprintf(stderr, "cannot write %s\n", full.c_str());
    std::abort();
  }
}

}  // namespace

ProgramFolder::ProgramFolder() {
  // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a writable
  // std::string.
  std::string pattern = (fs::temp_directory_path() / "brixom-fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  parent_ = pattern;
  // The program folder sits one level below the parent, so the parent should hold exactly two
  // entries: "program" and the outside file.
  paths_ = library::Paths::under(files::joinPath(parent_, "program"));
  writeSeed(parent_, {outsideName, std::string(outsideContent)});
  for (const Seed& s : shippedSeeds()) writeSeed(paths_.baseDir, s);
  for (const Seed& s : userSeeds()) writeSeed(paths_.baseDir, s);

  // Each file and folder under the base directory becomes "/" plus its relative path, and folders
  // get a final "/". The root "/" is added after the walk.
  for (const auto& e : fs::recursive_directory_iterator(paths_.baseDir)) {
    std::string rel = fs::relative(e.path(), paths_.baseDir).generic_string();
    urlPaths_.push_back("/" + rel + (e.is_directory() ? "/" : ""));
  }
  urlPaths_.push_back("/");
  // Requests are not logged; what the handlers log about files is not wanted.
  log::openFile("/dev/null");
}

ProgramFolder::~ProgramFolder() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing if removal fails.
  fs::remove_all(parent_, ec);
}

const ProgramFolder& ProgramFolder::instance() {
  // A function-local static is built on the first call and destroyed at exit, and its destruction
  // removes the folder.
  static const ProgramFolder folder;
  return folder;
}

void ProgramFolder::resetUserFiles() const {
  std::error_code ec;
  fs::remove_all(paths_.userDir, ec);
  for (const Seed& s : userSeeds()) writeSeed(paths_.baseDir, s);
}

bool ProgramFolder::contains(std::string_view path) const {
  // Rejects any path that cleanPath would change, so "..", "." or doubled slashes cannot slip past
  // the prefix test.
  if (files::cleanPath(path) != path) return false;
  // The '/' check keeps a sibling such as ".../program2" from counting as inside ".../program".
  return path == paths_.baseDir || (path.starts_with(paths_.baseDir) && path.size() > paths_.baseDir.size() &&
                                    path[paths_.baseDir.size()] == '/');
}

bool ProgramFolder::outsideUntouched() const {
  auto entries = files::listDir(parent_);
  // Two entries: the program folder and the outside file. Any extra entry, or a missing one,
  // fails.
  if (!entries || entries->size() != 2) return false;
  auto content = files::readFile(files::joinPath(parent_, outsideName));
  return content && *content == outsideContent;
}

}  // namespace brixom::fuzz
