// The POSIX side of the platform seam reads a path as the system does, as bytes: a '/' separates
// wherever it stands, even after a byte that would lead a double-byte character in code page 932.
// Its files are shared between runs through locks, and a failed open leaves nothing behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace talvo::platform {
namespace {

TEST(PosixPlatform, ProgramNameIsWhatFollowsTheLastSlash) {
  struct Case {
    std::string argv0;
    std::string name;
  };
  // clang-format off
  const Case cases[] = {
      /*  0 */ {"talvo",                "talvo"},
      /*  1 */ {"/usr/local/bin/talvo", "talvo"},
      /*  2 */ {"bin\x95/talvo",        "talvo"},
      /*  3 */ {"/a\x81/b\x95/t\x95",   "t\x95"},
      /*  4 */ {"\x95/\x95\\",          "\x95\\"},
  };
  // clang-format on
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    std::string argv0 = cases[k].argv0;
    char* argv[] = {argv0.data(), nullptr};
    EXPECT_EQ(ProgramName(1, argv), cases[k].name) << "row " << k;
  }
}

// A missing file is 2 when the folder the system looked in exists, 3 when it does not.
TEST(PosixPlatform, MissingFolderIsPathNotFound) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() /
                       ("talvo-platform-test-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir / "x");
  fs::create_directories(dir / "y\x95");
  const std::string d = dir.string();
  struct Case {
    std::string path;
    int open_input;
    int create_output;  // 0: the file is created
  };
  // clang-format off
  const std::vector<Case> cases = {
      /*  0 */ {d + "/in.csv",          2, 0},
      /*  1 */ {d + "/x\x95/in.csv",    3, 3},  // folder "x\x95" is missing, "x" is not
      /*  2 */ {d + "/y\x95/in.csv",    2, 0},
      /*  3 */ {d + "/none/in.csv",     3, 3},
      /*  4 */ {d + "/x/\x95/in.csv",   3, 3},
  };
  // clang-format on
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    EXPECT_EQ(OpenInput(c.path).code, c.open_input) << "row " << k;
    const OpenResult out = CreateOutput(c.path, -1);
    EXPECT_EQ(out.code, c.create_output) << "row " << k;
    if (out.code == 0) {
      Close(out.handle);
      fs::remove(c.path);
    }
  }
  fs::remove_all(dir);
}

// Another run opens the output the moment its name is there, and tries to lock it: for
// reading (a run that reads it as its input) or for writing (a run writing it too). A file this
// run made is locked before it has its name, so the other run never takes it; the file stays,
// and this run writes it. The other run here is a thread that opens and locks the path the
// moment it appears, over and over.
TEST(PosixPlatform, OutputMadeByThisRunIsNeverTakenByAnotherInTheMomentOfItsCreation) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() /
                       ("talvo-platform-test-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  const std::string path = (dir / "out.csv").string();
  for (const int lock : {LOCK_SH, LOCK_EX}) {
    int opened_by_other = 0;
    for (int attempt = 0; attempt < 300; ++attempt) {
      std::atomic<bool> looking{false};
      std::atomic<bool> checked{false};
      std::atomic<bool> other_locked{false};
      std::thread other([&] {
        looking = true;
        for (;;) {
          const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
          if (fd < 0) {
            if (checked) return;
            continue;
          }
          ++opened_by_other;
          other_locked = ::flock(fd, lock | LOCK_NB) == 0;
          while (other_locked && !checked) std::this_thread::yield();
          ::close(fd);
          return;
        }
      });
      while (!looking) std::this_thread::yield();
      const OpenResult out = CreateOutput(path, -1);
      const bool exists = fs::exists(path);
      checked = true;
      other.join();
      EXPECT_EQ(out.code, 0) << "lock " << lock;
      EXPECT_TRUE(exists) << "lock " << lock;
      EXPECT_FALSE(other_locked) << "lock " << lock << ": another run took the file made here";
      if (out.code == 0) Close(out.handle);
      fs::remove(path);
    }
    EXPECT_GT(opened_by_other, 0) << "lock " << lock << ": the other run never came in";
  }
  fs::remove_all(dir);
}

// Whatever the output's name is when it is opened, the folder is left with that file and
// nothing else of the run's: a symbolic link to nothing keeps its name and gets its target
// made, as a plain creation would.
TEST(PosixPlatform, CreatingTheOutputLeavesNothingElseInItsFolder) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() /
                       ("talvo-platform-test-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  const auto names = [&] {
    std::vector<std::string> all;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
      all.push_back(entry.path().filename().string());
    }
    std::sort(all.begin(), all.end());
    return all;
  };
  // Missing: made.
  OpenResult out = CreateOutput((dir / "new.csv").string(), -1);
  ASSERT_EQ(out.code, 0);
  Close(out.handle);
  EXPECT_EQ(names(), std::vector<std::string>{"new.csv"});
  // There: taken as it is.
  out = CreateOutput((dir / "new.csv").string(), -1);
  ASSERT_EQ(out.code, 0);
  Close(out.handle);
  EXPECT_EQ(names(), std::vector<std::string>{"new.csv"});
  // A link to nothing: its target is made.
  fs::create_symlink("target.csv", dir / "link.csv");
  out = CreateOutput((dir / "link.csv").string(), -1);
  ASSERT_EQ(out.code, 0);
  ASSERT_EQ(::write(static_cast<int>(out.handle), "x\r\n", 3), 3);
  Close(out.handle);
  EXPECT_EQ(names(), (std::vector<std::string>{"link.csv", "new.csv", "target.csv"}));
  EXPECT_TRUE(fs::is_symlink(dir / "link.csv"));
  EXPECT_EQ(fs::file_size(dir / "target.csv"), 3u);
  fs::remove_all(dir);
}

// The interleavings of two runs on one output, step by step: the other run opens the file the
// moment this run has it open, and locks it (for writing), then, should this run's lock be
// refused, writes all it has and ends. Whoever wins, a run that wrote its lines finds them in
// the file: no run removes a file another run has opened.
struct OtherRun {
  std::string path;
  int fd = -1;
  bool locked = false;
  bool wrote = false;
};
OtherRun other_run;

void OtherRunComesIn(OutputStep step, std::string_view) {
  OtherRun& o = other_run;
  if (step == OutputStep::kOpened && o.fd < 0) {
    o.fd = ::open(o.path.c_str(), O_WRONLY | O_CLOEXEC);
    o.locked = o.fd >= 0 && ::flock(o.fd, LOCK_EX | LOCK_NB) == 0;
  }
  if (step == OutputStep::kRefused && o.locked) {
    const std::string lines = "the other run's\r\n";
    o.wrote = ::write(o.fd, lines.data(), lines.size()) == static_cast<ssize_t>(lines.size());
    ::close(o.fd);
    o.fd = -1;
  }
}

TEST(PosixPlatform, NoRunRemovesAnOutputAnotherRunHasOpened) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() /
                       ("talvo-platform-test-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  const std::string path = (dir / "out.csv").string();
  for (const bool existing : {false, true}) {
    if (existing) std::ofstream(path) << "old\r\n";
    other_run = OtherRun{path};
    SetOutputStepHook(OtherRunComesIn);
    const OpenResult out = CreateOutput(path, -1);
    SetOutputStepHook(nullptr);
    if (other_run.fd >= 0) ::close(other_run.fd);
    const std::string where = existing ? "existing" : "made";
    EXPECT_TRUE(fs::exists(path)) << where;
    if (out.code == 0) {
      EXPECT_FALSE(other_run.locked) << where << ": both runs hold the file for writing";
      EXPECT_EQ(fs::file_size(path), 0u) << where;
      Close(out.handle);
    } else {
      EXPECT_EQ(out.code, 32) << where;
      EXPECT_TRUE(other_run.wrote) << where;
      std::ifstream in(path, std::ios::binary);
      const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(kept, "the other run's\r\n") << where;
    }
    // A file that was there is the other run's to take; one made here never is.
    EXPECT_EQ(out.code == 0, !existing) << where;
    fs::remove(path);
  }
  fs::remove_all(dir);
}

void EndAbruptly(OutputStep step, std::string_view) {
  if (step == OutputStep::kMade) ::raise(SIGKILL);
}

// A run killed outright while it makes its output, after the file is made and before it has
// its name, leaves nothing behind in the folder: the file never had a name of its own.
TEST(PosixPlatform, ARunKilledWhileMakingItsOutputLeavesNothing) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() /
                       ("talvo-platform-test-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  // Where the folder's file system has no unnamed files, a kill at that moment leaves the
  // file made under a name of its own, and this cannot hold.
  const int probe = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (probe < 0) {
    fs::remove_all(dir);
    GTEST_SKIP() << "no unnamed files in " << dir;
  }
  ::close(probe);
  const std::string path = (dir / "out.csv").string();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SetOutputStepHook(EndAbruptly);
    CreateOutput(path, -1);
    ::_exit(0);  // the step was never reached
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the step was not reached";
  std::vector<std::string> left;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_TRUE(left.empty()) << left.front();
  fs::remove_all(dir);
}

// The pause after an open failure waits for a line on standard input. Left non-blocking by
// whatever shares it, standard input has nothing yet when the pause starts; the pause still
// waits, for the line or for the end of input, and takes nothing after the line.
TEST(PosixPlatform, PauseWaitsOnNonBlockingStandardInput) {
  struct Case {
    std::string written;  // after a delay; then the writing end is closed
    std::string left;     // what the pause must leave unread
  };
  const Case cases[] = {
      {"yes\nafter", "after"},
      {"", ""},
      {"no line end", ""},
  };
  const int saved = ::dup(STDIN_FILENO);
  ASSERT_GE(saved, 0);
  for (const Case& c : cases) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK), 0);
    ASSERT_EQ(::dup2(ends[0], STDIN_FILENO), STDIN_FILENO);
    ::close(ends[0]);
    std::thread writer([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (!c.written.empty()) {
        EXPECT_EQ(::write(ends[1], c.written.data(), c.written.size()),
                  static_cast<ssize_t>(c.written.size()));
      }
      ::close(ends[1]);
    });
    EXPECT_EQ(ReadStandardInputLine(), 0) << "written " << c.written;
    writer.join();
    std::string rest(64, '\0');
    const ssize_t n = ::read(STDIN_FILENO, rest.data(), rest.size());
    rest.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    EXPECT_EQ(rest, c.left) << "written " << c.written;
  }
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
}

// A console stream left non-blocking, into a pipe that is full: the write waits until the
// reader makes room, and every byte arrives.
TEST(PosixPlatform, WriteWaitsOnAFullNonBlockingStream) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK), 0);
  const std::string filler(4096, 'f');
  std::size_t filled = 0;
  for (ssize_t n; (n = ::write(ends[1], filler.data(), filler.size())) > 0;) {
    filled += static_cast<std::size_t>(n);
  }
  ASSERT_GT(filled, 0u);
  const int saved = ::dup(STDERR_FILENO);
  ASSERT_GE(saved, 0);
  ASSERT_EQ(::dup2(ends[1], STDERR_FILENO), STDERR_FILENO);
  ::close(ends[1]);
  std::string drained;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    char buffer[65536];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
      drained.append(buffer, static_cast<std::size_t>(n));
    }
  });
  const std::string text(100000, 't');
  const int code = WriteStandardError(text);
  ::dup2(saved, STDERR_FILENO);  // the pipe's last writing end closes: the reader sees its end
  ::close(saved);
  reader.join();
  ::close(ends[0]);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(drained.size(), filled + text.size());
  EXPECT_EQ(drained.substr(filled), text);
}

}  // namespace
}  // namespace talvo::platform
