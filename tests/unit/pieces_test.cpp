// The piece queue when memory runs out while a run's pieces are set up and turned out: every
// piece before the one that could not be turned out is written, and one that cannot start its
// helper threads turns the pieces out itself.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/line_reader.h"
#include "driver/pieces.h"
#include "memory_run.h"
#include "memory_streams.h"

namespace {

// While armed, the allocation of `size` bytes, or the `countdown`th of at least `least` bytes,
// fails as the system's memory running out does; every other allocation goes on as usual.
struct AllocationFault {
  std::atomic<bool> armed{false};
  std::atomic<std::size_t> size{0};
  std::atomic<std::size_t> least{0};
  std::atomic<long> countdown{0};
};
AllocationFault fault;

bool FailsNow(std::size_t n) {
  if (!fault.armed.load(std::memory_order_relaxed)) return false;
  if (n == fault.size.load()) return true;
  const std::size_t least = fault.least.load();
  return least != 0 && n >= least && fault.countdown.fetch_sub(1) == 1;
}

// Armed for the lifetime of the object.
class FailingAllocations {
 public:
  FailingAllocations(std::size_t size, std::size_t least = 0, long countdown = 0) {
    fault.size = size;
    fault.least = least;
    fault.countdown = countdown;
    fault.armed = true;
  }
  ~FailingAllocations() { fault.armed = false; }
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;
};

}  // namespace

// The replacements take memory from malloc and give it back to free, as a pair: the compiler
// that sees a free of what `new` returned, once they are inlined, takes it for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  if (FailsNow(n)) throw std::bad_alloc();
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
// The forms that give null rather than throw come from the same place, so that any delete of
// what they return is a free of what malloc gave.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (FailsNow(n)) return nullptr;
  return std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept {
  return operator new(n, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using talvo::driver::LineRun;
using talvo::driver::PieceOutput;
using talvo::driver::PieceQueue;
using talvo::test_support::Echo;
using talvo::test_support::MemorySink;
using talvo::test_support::MemorySource;

// Lines of exactly `length` bytes each, the LF included, each different.
std::string Lines(std::size_t count, std::size_t length) {
  std::string lines;
  for (std::size_t k = 0; k < count; ++k) {
    std::string line = std::to_string(k);
    line.resize(length - 1, '.');
    lines += line + '\n';
  }
  return lines;
}

// Each line is one piece, and each piece takes one allocation of output storage, the first of
// its size: when the nth fails, the n - 1 pieces before it are written, and the failure told.
TEST(PieceQueue, OutOfMemoryForAPieceKeepsEveryPieceBeforeIt) {
  constexpr std::size_t kLine = 1000;
  constexpr std::size_t kCount = 6;
  const std::string input = Lines(kCount, kLine);
  for (long failing = 1; failing <= static_cast<long>(kCount) + 1; ++failing) {
    MemorySink sink;
    sink.bytes.reserve(input.size());  // the file takes the lines without memory of its own
    const LineRun run = LineRun::Holding(std::string(input));
    bool out_of_memory = false;
    {
      PieceQueue queue(Echo, sink, 1 << 20, 0, kLine);  // nothing is written before the end
      try {
        const FailingAllocations failing_storage(0, 2 * kLine, failing);
        queue.Add(run);
        queue.Finish();
      } catch (const std::bad_alloc&) {
        out_of_memory = true;
        EXPECT_TRUE(queue.Abort(nullptr) != nullptr) << "failing " << failing;
      }
    }
    const std::size_t kept = std::min<std::size_t>(static_cast<std::size_t>(failing) - 1, kCount);
    EXPECT_EQ(out_of_memory, kept < kCount) << "failing " << failing;
    EXPECT_EQ(sink.bytes, input.substr(0, kept * kLine)) << "failing " << failing;
  }
}

// Pieces that each take many views of their output to write: gathering them for one write
// needs more room for views than is kept, and when that room cannot be had, the pieces
// gathered before are written, and running out of memory is told, not the end of the process.
TEST(PieceQueue, OutOfMemoryGatheringAWriteKeepsThePiecesBefore) {
  constexpr std::size_t kLine = 100;
  constexpr std::size_t kCount = 20;
  constexpr std::size_t kParts = 10;  // each a copied byte and a part referred to: 20 views
  const std::string input = Lines(kCount, kLine);
  const auto referring = [](const LineRun& run, PieceOutput& out) {
    for (std::size_t k = 0; k < kParts; ++k) {
      *out.lines.Room(1) = static_cast<char>('a' + k);
      out.lines.Filled(1);
      out.Refer(run.Part(k, 1));
    }
  };
  std::string full;
  {
    MemorySink sink;
    PieceQueue queue(referring, sink, 1 << 20, 0, kLine);
    queue.Add(LineRun::Holding(std::string(input)));
    queue.Finish();
    full = sink.bytes;
  }
  ASSERT_EQ(full.size(), kCount * 2 * kParts);
  // The views kept for one write: 4 for each slot of the ring. Growing them past that fails.
  const std::size_t kept_views = 4 * talvo::driver::PieceRing::kSize;
  const std::size_t fitting = kept_views / (2 * kParts);
  ASSERT_LT(fitting, kCount);
  MemorySink sink;
  sink.bytes.reserve(full.size());
  bool out_of_memory = false;
  {
    PieceQueue queue(referring, sink, 1 << 20, 0, kLine);
    const LineRun run = LineRun::Holding(std::string(input));
    const FailingAllocations no_more_views(2 * kept_views * sizeof(std::string_view));
    try {
      queue.Add(run);
      queue.Finish();
    } catch (const std::bad_alloc&) {
      out_of_memory = true;
      EXPECT_TRUE(queue.Abort(nullptr) != nullptr);
    }
  }
  EXPECT_TRUE(out_of_memory);
  EXPECT_EQ(sink.bytes, full.substr(0, fitting * 2 * kParts));
}

// A piece that fails ends the run within two runs of the one it lies in: no more of the input
// is read, however many more pieces the ring could hold.
TEST(PieceQueue, AFailedPieceEndsTheRunWithinTwoRuns) {
  constexpr std::size_t kBlock = 4096;
  std::string input;
  for (int k = 0; input.size() < 200000; ++k) input += "line " + std::to_string(k) + "\r\n";
  const std::size_t bad = input.find('\n', 50000) + 1;
  input[bad] = '!';
  MemorySource source(input);
  MemorySink sink;
  bool failed = false;
  {
    talvo::driver::LineReader reader(source, kBlock);
    PieceQueue queue(
        [](const LineRun& run, PieceOutput& out) {
          if (run.Lines().find('!') != std::string_view::npos) throw std::runtime_error("bad");
          Echo(run, out);
        },
        sink, kBlock, 0, 1000);
    try {
      for (LineRun run = reader.TakeLines(); !run.Empty(); run = reader.TakeLines()) {
        queue.Add(std::move(run));
      }
      queue.Finish();
    } catch (const std::runtime_error&) {
      failed = true;
    }
  }
  EXPECT_TRUE(failed);
  EXPECT_LE(source.Delivered(), bad + 3 * kBlock);
  EXPECT_TRUE(input.starts_with(sink.bytes));
}

// A run whose first piece runs out of memory and whose next read then fails: the piece lies
// before the read, and running out of memory is what the run tells.
TEST(RowStream, APieceThatFailsIsToldBeforeAReadThatFailsAfterIt) {
  constexpr std::size_t kBlock = 4096;
  constexpr std::size_t kPiece = 300;
  std::string input = "h,x\r\n";
  while (input.size() < 3 * kBlock) input += "5,y\r\n";
  MemorySource source(input, kBlock);  // the second read fails
  MemorySink sink;
  talvo::test_support::MemoryRun run;
  {
    const FailingAllocations no_piece_storage(2 * kPiece);
    run = talvo::test_support::RunRows({"1", "1", "1", "6"}, source, sink,
                                       talvo::test_support::SmallRuns(kBlock, kPiece, 0));
  }
  EXPECT_TRUE(source.tripped);
  EXPECT_FALSE(run.failure.has_value());
  ASSERT_TRUE(run.other != nullptr);
  EXPECT_THROW(std::rethrow_exception(run.other), std::bad_alloc);
  EXPECT_EQ(run.output, "h,x,OutPut\r\n");
}

// Helper threads that cannot be started for want of memory, for any reason: the pieces are
// turned out on this thread, every one of them.
TEST(PieceQueue, HelpersThatCannotStartLeaveThePiecesToThisThread) {
  constexpr unsigned kHelpers = 1000;  // their handles alone take an allocation of this size
  const std::string input = Lines(50, 100);
  MemorySink sink;
  {
    PieceQueue queue(Echo, sink, 1 << 20, kHelpers, 300);
    const FailingAllocations no_helpers(kHelpers * sizeof(std::thread));
    queue.Add(LineRun::Holding(std::string(input)));
    queue.Finish();
  }
  EXPECT_EQ(sink.bytes, input);
}

}  // namespace
