/*
 * Tests log::format, which fills %s, %d and %v from the arguments in order. %v prints a Failure as
 * its text and a duration in a unit such as ms or s, and %% gives one percent sign. Also tests
 * log::prefix as local "YYYY/MM/DD HH:MM:SS ", and log::line writing whole lines to one file from
 * eight threads at once.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "core/files.hpp"
#include "core/log.hpp"

namespace brixom {
namespace {

TEST(Log, FormatFillsPlaceholdersInOrder) {
  struct Case {
    std::string got, want;
  };
  // The expected text uses f.code.message() because the platform chooses that wording.
  Failure f{"listen tcp", "127.0.0.1:3899", std::make_error_code(std::errc::address_in_use)};
  // 1000 ms is written as "1s": a whole number of seconds takes the larger unit.
  Case cases[] = {
      {log::format("cannot bind %s: %v (already running?)", std::string("127.0.0.1:3899"), f),
       "cannot bind 127.0.0.1:3899: listen tcp 127.0.0.1:3899: " + f.code.message() + " (already running?)"},
      {log::format("%s:%d", "127.0.0.1", 3899), "127.0.0.1:3899"},
      {log::format("http: Accept error: %v; retrying in %v", "boom", std::chrono::milliseconds(5)),
       "http: Accept error: boom; retrying in 5ms"},
      {log::format("retry %v", std::chrono::milliseconds(1000)), "retry 1s"},
      {log::format("100%% sure"), "100% sure"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Log, PrefixIsLocalDateAndTime) {
  std::string p = log::prefix(std::chrono::system_clock::now());
  EXPECT_TRUE(std::regex_match(p, std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )"))) << p;
}

// Lines from many threads reach the file whole, each once, with a prefix,
// and a message that ends in a line feed gets no second one.
TEST(Log, LinesFromManyThreadsNeverInterleave) {
  // The steady_clock count keeps separate runs from sharing a file under /tmp.
  std::string path = "/tmp/brixom-log-test-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  ASSERT_TRUE(log::openFile(path));
  constexpr int threads = 8, perThread = 200;
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([t] {
      // Each message already ends in '\n', so a second line feed would leave an empty line, which
      // fails the regex and raises the count.
      for (int i = 0; i < perThread; ++i) log::line("thread %d line %d %s\n", t, i, std::string(100, 'x'));
    });
  }
  for (auto& th : pool) th.join();
  // Returning to standard error before the file is read means no more writes reach it, and later
  // tests log elsewhere.
  log::useStandardError();

  auto text = files::readFile(path);
  // The file is removed before the ASSERT, so it goes even when reading failed.
  files::removePath(path);
  ASSERT_TRUE(text);
  std::istringstream in(*text);
  std::string line;
  int count = 0;
  std::regex shape(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} thread \d+ line \d+ x{100})");
  while (std::getline(in, line)) {
    ++count;
    EXPECT_TRUE(std::regex_match(line, shape)) << line;
  }
  EXPECT_EQ(count, threads * perThread);
}

}  // namespace
}  // namespace brixom
