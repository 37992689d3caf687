// The open files of a run: what an interruption leaves in the output.
#include "driver/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "driver/input_head.h"
#include "memory_streams.h"
#include "platform/platform.h"

#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

using talvo::driver::OutputFile;

std::string Contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A name in the temporary folder that no other test takes.
std::filesystem::path TemporaryCsv() {
  return std::filesystem::temp_directory_path() /
         ("talvo-files-test-" + std::to_string(std::random_device()()) + ".csv");
}

// An interruption cuts the output back to the whole lines the writer last told of, whatever was
// written after them, and only while the file is open.
TEST(OutputFile, InterruptionCutsBackToTheWholeLinesToldOf) {
  for (const bool closed : {false, true}) {
    const std::filesystem::path path = TemporaryCsv();
    const talvo::platform::OpenResult opened =
        talvo::platform::CreateOutput(path.string(), talvo::platform::Handle(-1));
    ASSERT_EQ(opened.code, 0);
    OutputFile out(opened.handle);
    const std::string_view line[] = {"ab\r\n"};
    ASSERT_EQ(out.Write(line, 4).code, 0);
    // Written with what is whole left as it was: the second line is not told of, as by a writer
    // interrupted before it could.
    const std::string_view more[] = {"cd\r\n", "ef"};
    ASSERT_EQ(out.Write(more, 4).code, 0);
    if (closed) {
      ASSERT_EQ(out.Close(), 0);
    }
    out.CutForInterruption();
    EXPECT_EQ(Contents(path), closed ? "ab\r\ncd\r\nef" : "ab\r\n") << "closed " << closed;
    if (!closed) talvo::platform::Close(opened.handle);
    std::filesystem::remove(path);
  }
}

#if !defined(_WIN32)
// A write that fails part of the way leaves what is whole as it was: an interruption that comes
// before the writer has cut the file back cuts it to the lines told of before that write, not
// to the end of the line the write was to finish. (A file-size limit makes the write fail.)
TEST(OutputFile, AWriteThatFailsLeavesWhatIsWholeAsItWas) {
  const std::filesystem::path path = TemporaryCsv();
  const talvo::platform::OpenResult opened =
      talvo::platform::CreateOutput(path.string(), talvo::platform::Handle(-1));
  ASSERT_EQ(opened.code, 0);
  OutputFile out(opened.handle);
  const std::string_view line[] = {"ab\r\n"};
  ASSERT_EQ(out.Write(line, 4).code, 0);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto xfsz = ::signal(SIGXFSZ, SIG_IGN);
  rlimit six = saved;
  six.rlim_cur = 6;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &six), 0);
  const std::string_view more[] = {"cd\r\n"};
  const talvo::platform::IoResult r = out.Write(more, 8);
  out.CutForInterruption();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, xfsz);
  EXPECT_NE(r.code, 0);
  EXPECT_EQ(Contents(path), "ab\r\n");
  talvo::platform::Close(opened.handle);
  std::filesystem::remove(path);
}
#endif

}  // namespace

namespace {

// Only a file on a disk gives its lines again from the start when it is opened again: a run
// without a header line that reopened a pipe would wait for a writer that never comes, or go
// on where the pipe stands.
TEST(InputFile, OnlyAFileOnADiskReopensAtItsStart) {
  const std::filesystem::path path = TemporaryCsv();
  std::ofstream(path) << "h\r\n";
  const talvo::platform::OpenResult file = talvo::platform::OpenInput(path.string());
  ASSERT_EQ(file.code, 0);
  talvo::driver::InputFile on_disk(path.string(), file.handle);
  EXPECT_TRUE(on_disk.ReopensAtStart());
  EXPECT_EQ(on_disk.Close(), 0);
  std::filesystem::remove(path);
#if !defined(_WIN32)
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  talvo::driver::InputFile pipe("", ends[0]);
  EXPECT_FALSE(pipe.ReopensAtStart());
  EXPECT_EQ(pipe.Close(), 0);
  ::close(ends[1]);
#endif
}

}  // namespace

namespace {

// The bytes read ahead to look at the input's start are handed out first, however the reads
// that follow are cut, and are not handed out again once the input is opened again at its start.
TEST(InputWithHead, EveryByteOnceAndFromTheStartAgainAfterReopening) {
  const std::string bytes = "0123456789abcdef";
  for (std::size_t size : {0u, 3u, 8u, 9u, 16u}) {
    for (std::size_t step = 1; step <= 10; ++step) {
      for (const bool reopen : {false, true}) {
        const std::string input = bytes.substr(0, size);
        talvo::test_support::MemorySource source(input);
        talvo::driver::InputWithHead head(source);
        EXPECT_EQ(head.Head(), input.substr(0, 8));
        const auto read_all = [&] {
          std::string got;
          char buffer[16];
          for (;;) {
            const talvo::platform::IoResult r = head.Read(buffer, step);
            if (r.code != 0 || r.bytes == 0) return got;
            got.append(buffer, r.bytes);
          }
        };
        if (reopen) {
          // Part of the input read, then opened again: all of it comes again from its start.
          char buffer[16];
          ASSERT_EQ(head.Read(buffer, step).code, 0);
          ASSERT_EQ(head.Reopen(), 0);
        }
        EXPECT_EQ(read_all(), input)
            << "size " << size << ", reads of " << step << ", reopened " << reopen;
      }
    }
  }
}

}  // namespace
