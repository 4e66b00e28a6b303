// The library operations on a full program folder: an add of a 10 MB data URL
// (with the peak memory it needs) and the listing of 10,000 shipped and 2,000
// user records.
//
// The add runs first, so that the process's peak memory is still its own:
// for a clean figure run it alone, --benchmark_filter=Add.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "core/files.hpp"
#include "core/json.hpp"
#include "library/operations.hpp"

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

namespace files = brixom::files;
namespace json = brixom::json;
namespace library = brixom::library;

// A program folder under the temporary folder, removed with all it holds.
class Folder {
 public:
  Folder() {
    const char* tmp = std::getenv("TMPDIR");
    static int counter = 0;
    path_ = files::joinPath(tmp && *tmp ? tmp : "/tmp",
                            "brixom-bench-" + std::to_string(processID()) + "-" + std::to_string(counter++));
    (void)files::createDirs(path_);
    paths = library::Paths::under(path_);
    (void)files::createDirs(paths.userDir);
  }
  ~Folder() { removeAll(path_); }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  std::string at(std::string_view relative) const { return files::joinPath(path_, relative); }
  void write(std::string_view relative, std::string_view content) const {
    const std::string full = at(relative);
    (void)files::createDirs(files::parentPath(full));
    (void)files::writeFile(full, content);
  }

  library::Paths paths;

 private:
  static long processID() {
#ifdef _WIN32
    return 0;
#else
    return static_cast<long>(::getpid());
#endif
  }
  static void removeAll(const std::string& path) {
    if (auto entries = files::listDir(path)) {
      for (const auto& e : *entries) {
        const std::string child = files::joinPath(path, e.name);
        if (e.isDir) {
          removeAll(child);
        } else {
          files::removePath(child);
        }
      }
    }
    files::removePath(path);
  }
  std::string path_;
};

// The largest resident size of this process so far, in MB.
double peakRSSMB() {
#ifdef _WIN32
  return 0;
#else
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;  // kilobytes on Linux
#endif
}

// The resident size of this process now, in MB (Linux only).
double currentRSSMB() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
#ifdef _WIN32
  return 0;
#else
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
#endif
}

// An add request as the dispatcher hands it over: a 10 MB data URL of random
// base64 text. Built once and in place, so that building it raises the peak
// memory no higher than holding it does.
const json::Value& largeRequest() {
  static const json::Value request = [] {
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string url = "data:image/png;base64,";
    url.reserve(url.size() + 10'000'000);
    std::mt19937 rng(1);
    for (std::size_t i = 0; i < 10'000'000; ++i) url += alphabet[rng() % 64];
    json::Object o;
    o.set("dataUrl", std::move(url));
    o.set("name", "Large image");
    o.set("kw", json::Array{json::Value("large"), json::Value("photo")});
    return json::Value(std::move(o));
  }();
  return request;
}

void add10MB(benchmark::State& state) {
  // The harness calls this several times; the first call sees the clean process.
  static const double before = currentRSSMB();
  const json::Value& request = largeRequest();
  static const double holding = currentRSSMB();
  static const double peakBeforeAdds = peakRSSMB();

  Folder folder;
  for (auto _ : state) {
    library::Answer a = library::handleAdd(folder.paths, request);
    if (a.status != 200) state.SkipWithError("add failed");
    state.PauseTiming();
    files::removePath(folder.paths.userFile);  // every add starts from the same empty list
    files::removePath(files::joinPath(folder.paths.userDir, "u0000.png"));
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 10'000'000));
  state.counters["rssStartMB"] = before;
  state.counters["rssWithRequestMB"] = holding;
  state.counters["rssPeakBeforeAddsMB"] = peakBeforeAdds;
  state.counters["rssPeakMB"] = peakRSSMB();
}
BENCHMARK(add10MB)->Unit(benchmark::kMillisecond);

const char* const words[] = {"arrow", "up", "down", "left", "right", "chart", "bar", "pie",
                             "people", "team", "cloud", "gear", "star", "check", "mail", "phone"};

json::Object record(const std::string& recordID, std::size_t i) {
  json::Object r;
  r.set("id", recordID);
  r.set("name", std::string(words[i % 16]) + " " + words[(i / 16) % 16]);
  r.set("kw", json::Array{json::Value(words[i % 16]), json::Value(words[(i / 16) % 16]),
                          json::Value(words[(i / 256) % 16])});
  r.set("aspect", 1 + static_cast<double>(i % 7) / 8);
  return r;
}

std::string ident(char letter, std::size_t i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%c%05zu", letter, i);
  return buf;
}

// 10,000 shipped icons (every other with an SVG file) and 2,000 user icons
// (every other with an SVG file); nothing hidden but a few ids.
void listing(benchmark::State& state) {
  Folder folder;
  json::Array shipped, user;
  for (std::size_t i = 0; i < 10'000; ++i) {
    const std::string recordID = ident("ialg"[i % 4], i);
    json::Object r = record(recordID, i);
    r.set("cat", words[i % 16]);
    shipped.emplace_back(std::move(r));
    if (i % 2 == 0) folder.write("icons-svg/" + recordID + ".svg", "<svg/>");
  }
  for (std::size_t i = 0; i < 2'000; ++i) {
    const std::string recordID = ident('u', i);
    user.emplace_back(record(recordID, i));
    if (i % 2 == 0) folder.write("user-icons/" + recordID + ".svg", "<svg/>");
  }
  folder.write("icons/library.json", json::write(json::Value(std::move(shipped))).value_or(""));
  folder.write("user-icons/user.json", json::write(json::Value(std::move(user))).value_or(""));
  folder.write("user-icons/hidden.json", R"(["a00001","g00003","i99999"])");

  std::size_t replyBytes = 0;
  for (auto _ : state) {
    library::Answer a = library::handleLibrary(folder.paths);
    replyBytes = a.json ? a.json->size() : 0;
    benchmark::DoNotOptimize(a);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 12'000));
  state.counters["replyKB"] = static_cast<double>(replyBytes) / 1024.0;
}
BENCHMARK(listing)->Unit(benchmark::kMillisecond);

}  // namespace
