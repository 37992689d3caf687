// The POSIX side of the platform seam reads a path as the system does, as bytes: a '/' separates
// wherever it stands, even after a byte that would lead a double-byte character in code page 932.
// Its files are shared between runs through locks, and a failed open leaves nothing behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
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

// Another run may open the output in the moment between its creation and its lock. One that
// takes it for reading (a shared lock) wins the lock, and the run that created the file must
// not leave it behind, empty; one that takes it for writing (an exclusive lock) owns the file
// from then on, and it must stay. The other run here is a thread that opens and locks the path
// the moment it appears, over and over, until the moment has been hit often enough.
TEST(PosixPlatform, OutputLostToAnotherRunInTheMomentOfItsCreationIsNotLeftBehind) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() /
                       ("talvo-platform-test-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  const std::string path = (dir / "out.csv").string();
  struct Case {
    int lock;
    bool file_stays;
  };
  const Case cases[] = {{LOCK_SH, false}, {LOCK_EX, true}};
  for (const Case& c : cases) {
    int lost = 0;
    for (int attempt = 0; attempt < 20000 && lost < 20; ++attempt) {
      std::atomic<bool> looking{false};
      std::atomic<bool> checked{false};
      std::thread other([&] {
        looking = true;
        for (;;) {
          const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
          if (fd < 0) {
            if (checked) return;
            continue;
          }
          const bool locked = ::flock(fd, c.lock | LOCK_NB) == 0;
          while (locked && !checked) std::this_thread::yield();
          ::close(fd);
          return;
        }
      });
      while (!looking) std::this_thread::yield();
      const OpenResult out = CreateOutput(path, -1);
      const bool exists = fs::exists(path);
      checked = true;
      other.join();
      if (out.code == 0) {
        EXPECT_TRUE(exists);
        Close(out.handle);
      } else {
        ++lost;
        EXPECT_EQ(out.code, 32) << "lock " << c.lock;
        EXPECT_EQ(exists, c.file_stays) << "lock " << c.lock;
      }
      fs::remove(path);
    }
    EXPECT_GT(lost, 0) << "lock " << c.lock << ": the other run never won the lock";
  }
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
