#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "driver/failure.h"
#include "driver/line_reader.h"
#include "driver/line_writer.h"
#include "driver/lines.h"
#include "driver/pieces.h"
#include "driver/wakeup.h"
#include "memory_streams.h"
#include "text/literals.h"

namespace {

using namespace std::string_literals;
using talvo::driver::Failure;
using talvo::driver::LineReader;
using talvo::driver::LineRun;
using talvo::driver::LineWriter;
using talvo::test_support::MemorySink;
using talvo::test_support::MemorySource;

// Every line of the runs the reader hands out, split by the line rule.
std::vector<std::string> ReadAll(const std::string& bytes, std::size_t block) {
  MemorySource source(bytes);
  LineReader reader(source, block);
  std::vector<std::string> lines;
  std::string gathered;
  for (LineRun run = reader.TakeLines(); !run.Empty(); run = reader.TakeLines()) {
    EXPECT_TRUE(run.Lines().ends_with('\n')) << "a run of lines that are not whole";
    const char* p = run.Lines().data();
    const char* const end = p + run.Lines().size();
    while (p != end) lines.emplace_back(talvo::driver::NextLine(p, end, gathered).text);
  }
  EXPECT_TRUE(reader.TakeLines().Empty()) << "taking at the end gives nothing";
  return lines;
}

using Lines = std::vector<std::string>;

struct ReaderRow {
  std::string bytes;
  Lines lines;
};

// clang-format off
const ReaderRow kReaderRows[] = {
    /*  0 */ {"",                           {}},
    /*  1 */ {"a",                          {"a"}},
    /*  2 */ {"a\r\nb\r\n",                 {"a", "b"}},
    /*  3 */ {"a\nb",                       {"a", "b"}},
    /*  4 */ {"\r\n\r\n",                   {"", ""}},
    /*  5 */ {"ab\rcd\r\n",                 {"abcd"}},           // a lone CR is dropped
    /*  6 */ {"ab\r",                       {"ab"}},
    /*  7 */ {"\r\r\r\n",                   {""}},
    /*  8 */ {"a\r\n\x1a" "b\r\nc\r\n",     {"a"}},              // 0x1A at a line start ends the input
    /*  9 */ {"\x1a" "abc",                 {}},
    /* 10 */ {"abc\x1a" "def\r\nghi",       {"abc", "ghi"}},     // inside a line: the rest is skipped
    /* 11 */ {"ab\x1aX\x1aY\r\nCD\r\n",     {"ab"}},             // a second 0x1A while skipping ends it
    /* 12 */ {"ab\x1a\r\ncd",               {"ab", "cd"}},
    /* 13 */ {"ab\x1a",                     {"ab"}},
    /* 14 */ {"a\0b\r\n\0"s,                {"a\0b"s, "\0"s}},  // NUL is an ordinary byte
    /* 15 */ {"\x81\r\n\x82\n",             {"\x81", "\x82"}},   // no stepping in line ends
    /* 16 */ {"a\r\n\x1a",                  {"a"}},
};
// clang-format on

TEST(LineReader, LineRulesAtEveryBlockSize) {
  for (std::size_t k = 0; k < std::size(kReaderRows); ++k) {
    for (std::size_t block : {1u, 2u, 3u, 5u, 1u << 20}) {
      EXPECT_EQ(ReadAll(kReaderRows[k].bytes, block), kReaderRows[k].lines)
          << "row " << k << " block " << block;
    }
  }
}

TEST(LineReader, LongLineAcrossManyBlocks) {
  const std::string line = std::string(100000, 'x') + "\r" + std::string(100000, 'y');
  const Lines expected{std::string(100000, 'x') + std::string(100000, 'y'), "z"};
  EXPECT_EQ(ReadAll(line + "\r\nz", 4096), expected);
}

// A run keeps its bytes for as long as it is held, however far the reader goes on meanwhile:
// the reader reads into another block rather than over them, and does not wait for the run.
TEST(LineReader, HeldRunsKeepTheirBytesWhileTheReaderGoesOn) {
  std::string input;
  for (int k = 0; k < 2000; ++k) input += "line" + std::to_string(k) + ",x\r\n";
  input += std::string(20000, 'y') + "\r\n";  // a line put together across blocks
  MemorySource source(input);
  LineReader reader(source, 1024);
  std::vector<LineRun> held;  // every third run, and its first line as a part of it
  std::vector<std::string> copies;
  int k = 0;
  for (LineRun run = reader.TakeLines(); !run.Empty(); run = reader.TakeLines(), ++k) {
    if (k % 3 != 0) continue;
    held.push_back(run.Part(0, run.Lines().find('\n') + 1));
    held.push_back(std::move(run));
    for (const LineRun* r : {&held[held.size() - 2], &held.back()}) {
      copies.emplace_back(r->Lines());
    }
  }
  for (std::size_t h = 0; h < held.size(); ++h) {
    EXPECT_EQ(held[h].Lines(), copies[h]) << "held run " << h << " changed";
  }
  EXPECT_GT(held.size(), 10u);
}

// Two threads take turns many thousands of times, each sleeping until the other has moved the
// count on: a wake-up lost even once leaves both asleep, and the test never ends.
TEST(Wakeup, NoWakeUpIsLostBetweenThreadsTakingTurns) {
  constexpr int kTurns = 20000;
  talvo::driver::Wakeup moved;
  std::atomic<int> count{0};
  const auto take_turns = [&](int parity) {
    for (int turn = parity; turn < kTurns; turn += 2) {
      moved.Wait([&] { return count.load(std::memory_order_acquire) == turn; });
      count.store(turn + 1, std::memory_order_release);
      moved.Notify();
    }
  };
  std::thread other(take_turns, 1);
  take_turns(0);
  other.join();
  EXPECT_EQ(count.load(), kTurns);
}

// The one moment a wake-up can be lost: the waiter has looked and found nothing, and is not yet
// asleep, when the change is made and told. The waiter's look holds it there until the other
// thread is about to tell; a Notify that does not wait for the waiter to be asleep is then lost,
// and the waiter, freed only by a second Notify, reports it.
TEST(Wakeup, ANotifyBetweenTheLookAndTheSleepIsNotLost) {
  talvo::driver::Wakeup changed;
  std::atomic<bool> done{false};
  std::atomic<bool> telling{false};
  std::atomic<int> looks{0};
  std::thread teller;
  std::promise<void> woken;
  std::thread waiter([&] {
    changed.Wait([&] {
      if (looks.fetch_add(1) == 0) {
        teller = std::thread([&] {
          done.store(true);
          telling.store(true);
          changed.Notify();
        });
        while (!telling.load()) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return false;
      }
      return done.load();
    });
    woken.set_value();
  });
  const bool in_time =
      woken.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!in_time) changed.Notify();
  waiter.join();
  teller.join();
  EXPECT_TRUE(in_time) << "the waiter slept through the change";
}

// A slot is handed out for a new piece only once the piece that held it is written, and the
// write is asked for only then, and only up to that piece: pieces taken one after another while
// the writing lags behind by every amount.
TEST(PieceRing, ASlotIsTakenOnlyOnceItsPieceIsWritten) {
  using talvo::driver::PieceRing;
  using talvo::driver::PieceSlot;
  constexpr std::size_t kSize = PieceRing::kSize;
  auto ring = std::make_unique<PieceRing>();
  std::map<const PieceSlot*, std::uint64_t> holder;  // the last piece each slot was taken for
  std::mt19937 random(7);
  std::uint64_t written = 0;
  for (std::uint64_t piece = 0; piece < 20 * kSize; ++piece) {
    // The writer, left alone, now and then gets through some of what is in flight, mostly less
    // than is taken, so that the ring is often full.
    if (const auto roll = random() % 16; roll == 0) {
      written += random() % (piece - written + 1);
    } else if (roll < 6 && written < piece) {
      ++written;
    }
    const std::uint64_t before = written;
    bool asked = false;
    PieceSlot& slot = ring->Take(piece, written, [&](std::uint64_t end) {
      asked = true;
      EXPECT_EQ(end, piece - kSize + 1) << "piece " << piece << ", written " << before;
      written = std::max(written, end);
    });
    EXPECT_EQ(asked, piece >= before + kSize) << "piece " << piece << ", written " << before;
    EXPECT_EQ(&slot, &(*ring)[piece]);
    if (const auto held = holder.find(&slot); held != holder.end()) {
      EXPECT_LT(held->second, written) << "piece " << piece << " took the slot of piece "
                                       << held->second << ", not yet written";
    }
    holder[&slot] = piece;
  }
  EXPECT_EQ(holder.size(), kSize);
}

// Records that span lines, where quoted fields hold line ends: a header longer than the buffer,
// put together piece by piece, then data records handed over in runs, short and longer than
// the buffer. Whatever the room, the file holds the most whole records that fit, never the first
// lines of one.
TEST(LineWriter, FullDiskLeavesOnlyWholeRecords) {
  const std::string heads[] = {"\"head", std::string(300, 'h'), "\ner\",x"};
  std::string long_record(1, '"');
  long_record.append(200, 'x').append("\n").append(200, 'y').append("\",1\r\n");
  const std::vector<std::vector<std::string>> runs = {
      {"a,\"b\nc\",7\r\n", "d,e\r\n", "\"f\r\ng\",\"\"\"h\nh\"\r\n"},
      {long_record},
      {"i\r\n", "\"j\n\"\r\n"},
  };
  for (const bool mark : {false, true}) {
    std::string all = mark ? std::string(talvo::text::kByteOrderMark) : std::string();
    std::vector<std::size_t> ends = {0};
    for (const std::string& head : heads) all += head;
    all += "\r\n";
    ends.push_back(all.size());
    for (const auto& run : runs) {
      for (const std::string& record : run) {
        all += record;
        ends.push_back(all.size());
      }
    }
    for (std::size_t room = 0; room <= all.size(); ++room) {
      for (std::size_t block : {1u, 8u, 64u}) {
        MemorySink sink(room);
        LineWriter writer(sink, block);
        try {
          if (mark) writer.Append(talvo::text::kByteOrderMark);
          for (const std::string& head : heads) writer.Append(head);
          writer.EndLine();
          for (const auto& run : runs) {
            const std::vector<std::string_view> views(run.begin(), run.end());
            writer.AppendLines(views);
          }
          writer.Flush();
        } catch (const Failure&) {
          writer.FlushCompleteLinesQuietly();
        }
        const std::size_t fits = *std::prev(std::upper_bound(ends.begin(), ends.end(), room));
        ASSERT_EQ(sink.bytes, all.substr(0, fits))
            << "room " << room << ", block " << block << ", mark " << mark;
      }
    }
  }
}

TEST(LineReader, ReadFailureIsAnInOutError) {
  MemorySource source("a\r\nb\r\n", 3);  // the read after the first block fails
  LineReader reader(source, 3);
  EXPECT_EQ(reader.FirstLine(), "a");
  try {
    reader.TakeLines();
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind, "EInOutError");
    EXPECT_EQ(failure.message.Bytes(), "I/O \x83G\x83\x89\x81[ (1117)");
  }
}

// Whatever the room and the block, the file holds only whole lines: the piece of a line that
// fitted is cut off again before the failure is told.
TEST(LineWriter, FullDiskLeavesOnlyCompleteLines) {
  for (std::size_t room : {0u, 1u, 4u, 5u, 9u, 10u, 11u, 100u}) {
    for (std::size_t block : {1u, 8u, 64u}) {
      MemorySink sink(room);
      LineWriter writer(sink, block);
      bool failed = false;
      try {
        for (const char* line : {"abc", "de", "fghij"}) {
          writer.Append(line);
          writer.EndLine();
        }
        writer.Flush();
      } catch (const Failure& failure) {
        failed = true;
        EXPECT_EQ(failure.message.Bytes(), "I/O \x83G\x83\x89\x81[ (112)");
        writer.FlushCompleteLinesQuietly();
      }
      const std::string all = "abc\r\nde\r\nfghij\r\n";
      EXPECT_EQ(failed, room < all.size()) << room << "/" << block;
      EXPECT_TRUE(all.starts_with(sink.bytes)) << room << "/" << block;
      EXPECT_TRUE(sink.bytes.empty() || sink.bytes.ends_with("\r\n")) << room << "/" << block;
    }
  }
}

// A piece that fails to turn out is told once the pieces before it are written, and nothing
// after them is, whether the pieces go to the file as they come (a small writer block) or
// gathered into large writes, and however many helper threads there are (none: this thread
// turns out every piece as it is added).
TEST(PieceQueue, APieceThatFailsIsToldOnceThoseBeforeItAreWritten) {
  using talvo::driver::PieceQueue;
  std::string good;
  for (int k = 0; good.size() < 3000000; ++k) good += "line " + std::to_string(k) + "\r\n";
  std::mt19937 random(7);
  for (int round = 0; round < 24; ++round) {
    std::string input = good;
    const std::size_t bad = input.find('\n', random() % (input.size() - 100)) + 1;
    input[bad] = '!';  // the line that fails
    const unsigned helpers = std::array{0u, 1u, 4u}[static_cast<std::size_t>(round % 3)];
    for (const std::size_t block : {std::size_t{4096}, LineWriter::kDefaultBlock}) {
      MemorySink sink;
      bool failed = false;
      {
        // The reader first: the queue holds runs of its blocks until it is gone.
        MemorySource source(input);
        LineReader reader(source);
        PieceQueue queue(
            [](const LineRun& run, talvo::driver::PieceOutput& out) {
              if (run.Lines().find('!') != std::string_view::npos) {
                throw std::runtime_error("bad line");
              }
              talvo::test_support::Echo(run, out);
            },
            sink, block, helpers);
        try {
          // In runs of about a block read, as row processing adds them.
          for (LineRun run = reader.TakeLines(); !run.Empty(); run = reader.TakeLines()) {
            queue.Add(std::move(run));
          }
          queue.Finish();
        } catch (const std::runtime_error&) {
          failed = true;
          // The failing piece lies before anything that ends the run after it: told first.
          try {
            std::rethrow_exception(queue.Abort(std::make_exception_ptr(std::logic_error("later"))));
          } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "bad line");
          } catch (...) {
            ADD_FAILURE() << "not the failing piece's failure";
          }
        }
      }
      const std::string where = "round " + std::to_string(round) + " block " +
                                std::to_string(block) + " helpers " + std::to_string(helpers);
      EXPECT_TRUE(failed) << where;
      EXPECT_TRUE(input.starts_with(sink.bytes)) << where;
      EXPECT_LE(sink.bytes.size(), bad) << where;
      // The failing piece starts at most a piece and a line before the failing line.
      EXPECT_GT(sink.bytes.size() + PieceQueue::kPieceBytes + 16, bad) << where;
    }
  }
}

TEST(LineWriter, QuietFlushDropsAnUnfinishedLine) {
  MemorySink sink(1000);
  LineWriter writer(sink, 1 << 20);
  writer.Append("done");
  writer.EndLine();
  writer.Append("half");
  writer.FlushCompleteLinesQuietly();
  EXPECT_EQ(sink.bytes, "done\r\n");
}

}  // namespace
