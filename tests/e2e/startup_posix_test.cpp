// Start-up of the real executable from temporary program folders on the
// fixed port 3899. These tests run one at a time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>

#include "core/files.hpp"
#include "support/program_dir.hpp"
#include "support/raw_http.hpp"

namespace brixom::test {
namespace {

using namespace std::chrono_literals;
constexpr std::uint16_t port = 3899;

bool portAnswers() {
  RawClient c(port);
  return c.connected();
}

// One run of the executable, standard error captured in a file.
class Process {
 public:
  Process(const std::string& exe, std::vector<std::string> args = {}) {
    errPath_ = "/tmp/brixom-e2e-stderr-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++);
    pid_ = ::fork();
    if (pid_ == 0) {
      int fd = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(fd, 2);
      if (::chdir("/") != 0) _exit(127);  // the working directory plays no part
      std::vector<char*> argv{const_cast<char*>(exe.c_str())};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(exe.c_str(), argv.data());
      _exit(127);
    }
  }
  ~Process() {
    if (!reaped_) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    files::removePath(errPath_);
  }

  // Exit status, or -1 when still running after `limit`.
  int wait(std::chrono::milliseconds limit = 5s) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }
  std::string stderrText() const { return files::readFile(errPath_).value_or(""); }

 private:
  static inline int counter_ = 0;
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::string errPath_;
};

// True once the server answers a request: by then start-up has written its
// serving line (a connection alone may be taken before that).
bool waitForPort(std::chrono::milliseconds limit = 5s) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (exchange(port, "GET /manifest.xml HTTP/1.0\r\n\r\n")) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(portAnswers()) << "port 3899 is already in use by another program; these tests need it free";
  }
  // A program folder holding a copy of the executable.
  std::string install(const ProgramDir& dir) {
    std::string exe = dir.at("Brixom Icon Library");
    dir.write("Brixom Icon Library", files::readFile(BRIXOM_EXE).value());
    ::chmod(exe.c_str(), 0755);
    dir.write("manifest.xml", "<OfficeApp/>");
    dir.write("index.html", "<p>pane</p>");
    return exe;
  }
};

TEST_F(Startup, ServesItsFolderAndASecondCopyEndsQuietly) {
  ProgramDir dir;
  std::string exe = install(dir);
  Process first(exe);
  ASSERT_TRUE(waitForPort()) << first.stderrText();

  std::string log = dir.read("server.log");
  std::regex serving(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} Brixom Icon Library serving (.*) on http://127\.0\.0\.1:3899\n)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(log, m, serving)) << log;
  EXPECT_EQ(m[1], dir.path());
  struct stat st;
  ASSERT_EQ(::stat(dir.at("user-icons").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  auto page = exchange(port, "GET / HTTP/1.1\r\nHost: localhost:3899\r\n\r\n");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->body, "<p>pane</p>");

  // A second copy, from another folder, finds the port taken.
  ProgramDir other;
  std::string exe2 = install(other);
  auto started = std::chrono::steady_clock::now();
  Process second(exe2, {"--background"});
  EXPECT_EQ(second.wait(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  EXPECT_TRUE(std::regex_match(other.read("server.log"),
                               std::regex(R"(\S+ \S+ cannot bind 127\.0\.0\.1:3899: .*\(already running\?\)\n)")))
      << other.read("server.log");
  // The first copy still serves.
  EXPECT_TRUE(exchange(port, "GET / HTTP/1.0\r\n\r\n"));
}

TEST_F(Startup, AFileNamedUserIconsIsFatal) {
  ProgramDir dir;
  std::string exe = install(dir);
  dir.write("user-icons", "not a folder");
  dir.write("server.log", "previous run\n");
  Process run(exe);
  EXPECT_EQ(run.wait(), 1);
  EXPECT_TRUE(std::regex_search(run.stderrText(), std::regex("cannot create " + dir.at("user-icons") + ": ")))
      << run.stderrText();
  EXPECT_EQ(dir.read("server.log"), "previous run\n");
  EXPECT_FALSE(portAnswers());
}

TEST_F(Startup, ALogThatCannotBeOpenedFallsBackToStandardError) {
  ProgramDir dir;
  std::string exe = install(dir);
  ASSERT_TRUE(files::createDirs(dir.at("server.log")));
  Process run(exe);
  ASSERT_TRUE(waitForPort());
  EXPECT_NE(run.stderrText().find("Brixom Icon Library serving " + dir.path()), std::string::npos) << run.stderrText();
}

TEST_F(Startup, StartedThroughALinkItServesTheTargetFolder) {
  ProgramDir dir, elsewhere;
  std::string exe = install(dir);
  std::string link = elsewhere.at("link to server");
  ASSERT_EQ(::symlink(exe.c_str(), link.c_str()), 0);
  Process run(link);
  ASSERT_TRUE(waitForPort());
  EXPECT_NE(dir.read("server.log").find("serving " + dir.path() + " on"), std::string::npos);
  EXPECT_FALSE(elsewhere.exists("server.log"));
  EXPECT_TRUE(dir.exists("user-icons"));
}

}  // namespace
}  // namespace brixom::test
