// Runs of whole lines, cut at line ends into pieces that this thread and helper threads (one
// for each further processor) turn into output lines together.
//
// The lines of a data file do not depend on one another, so any thread may turn out any piece.
// What comes out goes to the writer strictly in the order of the pieces, whichever thread hands
// it over, several pieces at a time in one large write, so the file gets the same bytes, and a
// failure comes up at the same line, as when one thread does it all: a write that fails on a
// helper is told on this thread, and nothing is written after it. A helper takes the next piece
// whenever it is free, across the end of one run and the start of the next, and so is not held
// up while this thread reads. A thread that needs a piece another has in hand sleeps until it
// is turned out, never spins. The queue owns the writer: what it holds is written, after every
// piece before the failing point, by Finish and by Abort alike.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "driver/line_run.h"
#include "driver/row_options.h"
#include "driver/line_writer.h"
#include "driver/piece_output.h"
#include "driver/wakeup.h"

namespace talvo::driver {

// What a piece of lines is while it is in flight: its lines until they are turned out, then
// what they turned into, or what turning them out threw.
struct PieceSlot {
  LineRun lines;  // let go as soon as the lines are turned out
  PieceOutput out;
  std::exception_ptr error;
  // The piece's number + 1 once it is turned out; a thread that needs it waits on the queue's
  // turned-out wake-up.
  std::atomic<std::uint64_t> done{0};
};

// The pieces in flight, numbered on from 0: piece n lies in slot n mod kSize. A slot is taken
// for a new piece only through Take, which first has the piece that held it written: the one
// place where the number of pieces in flight is bounded.
class PieceRing {
 public:
  // Enough pieces for three blocks of the reader in flight: the helpers turn out one run while
  // this thread reads the next and the one before is written.
  static constexpr std::size_t kSize = 48;

  // The slot for piece `piece`, once the piece it held is written: `write_up_to(end)` must
  // return once every piece before `end` is written (or throw).
  template <typename WriteUpTo>
  PieceSlot& Take(std::uint64_t piece, std::uint64_t written, WriteUpTo&& write_up_to) {
    if (piece >= written + kSize) write_up_to(piece - kSize + 1);
    return slots_[piece % kSize];
  }
  // A piece in flight, taken before.
  PieceSlot& operator[](std::uint64_t piece) { return slots_[piece % kSize]; }
  const PieceSlot& operator[](std::uint64_t piece) const { return slots_[piece % kSize]; }

 private:
  std::array<PieceSlot, kSize> slots_;
};

class PieceQueue {
 public:
  // A run is cut into pieces of about this many bytes.
  static constexpr std::size_t kPieceBytes = driver::kPieceBytes;
  // Helper threads, one for each processor beyond the first, up to this many.
  static constexpr unsigned kMostHelpers = driver::kMostHelpers;

  // Turns the whole lines of one piece into output lines; called on any thread.
  using Work = std::function<void(const LineRun& lines, PieceOutput& out)>;

  static unsigned DefaultHelpers() { return driver::DefaultHelpers(); }

  // The output goes to `sink` through the queue's writer, in writes of `block` bytes.
  // `helpers` threads are started with the first run of more than one piece; with none, this
  // thread turns out every piece as it is added.
  PieceQueue(Work work, ByteSink& sink, std::size_t block, unsigned helpers = DefaultHelpers(),
             std::size_t piece_bytes = kPieceBytes);
  PieceQueue(const PieceQueue&) = delete;
  PieceQueue& operator=(const PieceQueue&) = delete;
  // Stops the helpers, each of which finishes the piece in hand, and waits for them.
  ~PieceQueue();

  // The writer, for what goes before the first piece (a header line); only until then.
  LineWriter& Lead() { return writer_; }

  // Cuts a run of whole lines into pieces, each holding a part of the run (and so its bytes)
  // until it is turned out, and lets any thread take them. Returns once the pieces before this
  // run are turned out, taking pieces to turn out meanwhile, so that the block they lay in is
  // free to be read into. Throws Failure when a write failed, and what turning out a piece
  // threw, once the pieces before that one are written.
  void Add(LineRun run);

  // The end of the input: returns once every piece added is written and the writer has written
  // all it holds. Throws as Add does, and Failure when the last write fails.
  void Finish();

  // On the way out after a failure: turns out every piece added and writes, in order, those
  // before the first that failed, unless a write failed before; then the writer writes the
  // whole lines it holds. Returns `error`, unless a failure of a piece or a write came first
  // (it lies before anything not added): then that one.
  std::exception_ptr Abort(std::exception_ptr error) noexcept;

 private:
  // The most output storage kept from one piece for the next: enough for a common piece.
  static constexpr std::size_t kKeptOutput = 4 * kPieceBytes;

  // The number of pieces added so far; a run's pieces are numbered on from there.
  std::uint64_t Added() const { return added_.load(std::memory_order_relaxed); }
  // Returns once the output of every piece before number `end` is written, taking pieces to
  // turn out and write meanwhile. Throws the failure that stopped the writing before `end`.
  void WriteUpTo(std::uint64_t end);
  // Returns once every piece before number `end` is turned out; takes pieces to turn out
  // meanwhile, and sleeps only when the rest are in a helper's hands.
  void WaitTurnedOut(std::uint64_t end);
  void StartHelpers();

  // Takes the next piece not yet taken, if one has been added, and turns it out.
  bool TakeOne();
  // Writes the pieces turned out next in order once they fill a block of the writer, unless
  // another thread is writing: the system takes one large write for much less than many small
  // ones.
  void WriteReady();
  // Writes the pieces turned out next in order, in one write, when `now` or once they fill a
  // block of the writer; holds the write lock. Stops at the first piece that failed, or at a
  // write that failed, and keeps that failure as the end of all writing.
  void WriteReadyLocked(bool now);
  bool TurnedOut(std::uint64_t piece) const {
    return ring_[piece].done.load(std::memory_order_acquire) == piece + 1;
  }
  void HelperLoop();
  // Sleeps until piece `piece`, which a helper has in hand, is turned out.
  void AwaitTurnedOut(std::uint64_t piece);

  Work work_;
  LineWriter writer_;  // under write_mutex_ once pieces are out
  PieceRing ring_;
  // Output storage that no slot holds, the storage written out last at the back: a piece
  // takes that, still warm in the cache, and a run touches no more storage than its pieces in
  // flight hold, however many slots there are.
  std::vector<LinesInMemory> spare_;  // under spare_mutex_
  std::mutex spare_mutex_;
  std::atomic<std::uint64_t> added_{0};
  std::atomic<std::uint64_t> taken_{0};
  std::atomic<std::uint64_t> written_{0};  // changed only under write_mutex_
  std::mutex write_mutex_;                 // held by the thread using the writer
  std::exception_ptr stopped_;             // under write_mutex_: what ended all writing
  std::vector<std::string_view> views_;    // under write_mutex_: what one write takes
  Wakeup turned_out_;  // woken whenever a piece is turned out
  Wakeup work_added_;  // woken when pieces are added, and to stop
  std::atomic<bool> stop_{false};
  std::size_t piece_bytes_;
  std::uint64_t run_start_ = 0;  // the first piece of the last run added
  unsigned helpers_to_start_;  // until the first run of more than one piece starts them
  // No helper runs until then, nor when none could be started: this thread then turns out every
  // piece as it is added, so that a run's block comes back without anyone waiting for it.
  std::vector<std::thread> helpers_;  // last: started once everything they use exists
};

}  // namespace talvo::driver
