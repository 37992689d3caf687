// A run of lines that ends early: what was turned out before the failing point reaches the
// output even when it is too little to have been written yet.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "driver/row_stream.h"
#include "memory_run.h"
#include "memory_streams.h"

namespace {

using talvo::test_support::MemorySink;
using talvo::test_support::MemorySource;

// The read after the first block fails (an I/O error, or memory running out). The lines of the
// first block are turned out but their output is far less than a write: it is still held, in
// the pieces and in the writer, when the failure comes, and must reach the file all the same.
TEST(RowStream, AFailureKeepsTheLinesStillHeldForWriting) {
  std::string input = "h,x\r\n";
  for (int k = 0; input.size() < 20000; ++k) input += std::to_string(k % 10) + ",y\r\n";
  struct Row {
    std::size_t block;
    unsigned helpers;
    bool out_of_memory;
  };
  // clang-format off
  const Row rows[] = {
      /* 0 */ {4096,  0, false},
      /* 1 */ {4096,  0, true},
      /* 2 */ {4096,  2, false},
      /* 3 */ {1000,  1, true},
      /* 4 */ {16384, 2, false},
  };
  // clang-format on
  const talvo::driver::RowSettings settings{"1", "1", "1", "6"};
  for (std::size_t k = 0; k < std::size(rows); ++k) {
    const Row& row = rows[k];
    MemorySource source(input, row.block);
    source.out_of_memory = row.out_of_memory;
    MemorySink sink;
    const talvo::test_support::MemoryRun run = talvo::test_support::RunRows(
        settings, source, sink, talvo::test_support::SmallRuns(row.block, 300, row.helpers));
    const std::string_view read = std::string_view(input).substr(0, row.block);
    const std::string expected =
        talvo::test_support::ProcessRowsInMemory(settings, read.substr(0, read.rfind('\n') + 1))
            .output;
    EXPECT_TRUE(source.tripped) << "row " << k;
    EXPECT_TRUE(run.Failed()) << "row " << k;
    EXPECT_GT(expected.size(), 500u) << "row " << k;
    EXPECT_EQ(run.output, expected) << "row " << k;
  }
}

}  // namespace
