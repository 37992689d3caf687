#include "driver/pieces.h"

#include <algorithm>
#include <utility>

namespace talvo::driver {

unsigned DefaultHelpers() {
  return std::clamp(std::thread::hardware_concurrency(), 2u, kMostHelpers + 1) - 1;
}

PieceQueue::PieceQueue(Work work, ByteSink& sink, std::size_t block, unsigned helpers,
                       std::size_t piece_bytes)
    : work_(std::move(work)),
      writer_(sink, block),
      piece_bytes_(std::max<std::size_t>(piece_bytes, 1)),
      helpers_to_start_(helpers) {
  // Every slot's storage fits: giving it back never allocates. A write takes a few views of
  // each piece; one that needs more is still whole, told as running out of memory at its
  // piece if they cannot be had.
  spare_.reserve(PieceRing::kSize);
  views_.reserve(4 * PieceRing::kSize);
}

PieceQueue::~PieceQueue() {
  stop_.store(true, std::memory_order_relaxed);
  work_added_.Notify();
  for (std::thread& helper : helpers_) helper.join();
}

void PieceQueue::StartHelpers() {
  // Started with the first run worth sharing, so that a file too small for one never starts
  // them.
  const unsigned wanted = std::exchange(helpers_to_start_, 0);
  try {
    helpers_.reserve(wanted);
    while (helpers_.size() < wanted) helpers_.emplace_back(&PieceQueue::HelperLoop, this);
  } catch (...) {
    // No more threads to be had, or no memory to start one: those started do the work, or
    // this thread alone. The pieces are turned out all the same.
  }
}

void PieceQueue::Add(LineRun run) {
  // The run before the last is written out first: a failure among its pieces ends the run
  // here, before more is read, and no more output waits for the file than two runs make.
  WriteUpTo(run_start_);
  const std::uint64_t start = Added();
  const std::string_view lines = run.Lines();
  std::uint64_t next = start;
  for (std::size_t at = 0; at < lines.size(); ++next) {
    const std::size_t rest = lines.size() - at;
    const std::size_t lf =
        piece_bytes_ >= rest ? rest - 1 : run.RecordEnd(at + piece_bytes_ - 1) - at;
    // Nothing here allocates: the piece's output storage is found by whichever thread turns it
    // out, so that running out of memory there is that piece's failure, told once the pieces
    // before it are written, not the loss of the whole run.
    PieceSlot& slot = ring_.Take(next, written_.load(std::memory_order_acquire),
                                 [this](std::uint64_t end) { WriteUpTo(end); });
    slot.lines = run.Part(at, lf + 1);
    slot.error = nullptr;
    at += lf + 1;
    if (next == start + 1 && helpers_to_start_ != 0) StartHelpers();
    // Each piece is there for the taking at once: a run of more pieces than the ring holds
    // has its first ones turned out and written while its last ones wait for their slots.
    added_.store(next + 1, std::memory_order_release);
    work_added_.Notify();
  }
  run_start_ = start;
  if (helpers_.empty()) {
    // Alone: the pieces are turned out at once, so that their block comes back without anyone
    // waiting for this thread.
    while (TakeOne()) {
    }
  }
  WaitTurnedOut(start);
}

void PieceQueue::Finish() {
  WriteUpTo(Added());
  writer_.Flush();
}

std::exception_ptr PieceQueue::Abort(std::exception_ptr error) noexcept {
  WaitTurnedOut(Added());
  const std::lock_guard lock(write_mutex_);
  WriteReadyLocked(true);
  // What the writer holds goes after every piece that could be written, never before.
  writer_.FlushCompleteLinesQuietly();
  return stopped_ ? stopped_ : error;
}

bool PieceQueue::TakeOne() {
  std::uint64_t piece = taken_.load(std::memory_order_relaxed);
  do {
    if (piece >= added_.load(std::memory_order_acquire)) return false;
  } while (!taken_.compare_exchange_weak(piece, piece + 1, std::memory_order_relaxed));
  PieceSlot& slot = ring_[piece];
  try {
    {
      const std::lock_guard lock(spare_mutex_);
      if (!spare_.empty()) {
        slot.out.lines = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    slot.out.Clear();
    // Output lines are seldom more than twice as long as their input lines; a long line's long
    // parts are not copied, and a piece of one long line needs little room.
    slot.out.lines.Reserve(2 * std::min(slot.lines.Lines().size(), piece_bytes_));
    work_(slot.lines, slot.out);
  } catch (...) {
    slot.error = std::current_exception();
  }
  slot.lines = {};
  slot.done.store(piece + 1, std::memory_order_release);
  turned_out_.Notify();
  WriteReady();
  return true;
}

void PieceQueue::WriteReady() {
  // Pieces turned out while another thread was writing may be left behind by it: looked at
  // again once the lock is free, and in any case by this thread's WriteUpTo. The loop goes on
  // only while it writes: a piece that failed, or a write that did, ends it.
  for (;;) {
    std::unique_lock lock(write_mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return;  // another thread is writing; it takes these pieces too
    const std::uint64_t before = written_.load(std::memory_order_relaxed);
    WriteReadyLocked(false);
    if (written_.load(std::memory_order_relaxed) == before) return;
  }
}

void PieceQueue::WriteReadyLocked(bool now) {
  if (stopped_) return;
  const std::uint64_t first = written_.load(std::memory_order_relaxed);
  const std::uint64_t added = added_.load(std::memory_order_acquire);
  views_.clear();
  std::size_t bytes = 0;
  std::uint64_t end = first;  // the first piece not to be written now
  std::exception_ptr failed;  // that piece's failure, told once those before it are written
  for (; end < added && TurnedOut(end); ++end) {
    const PieceSlot& slot = ring_[end];
    if (slot.error) {
      failed = slot.error;
      break;
    }
    const std::size_t from = views_.size();
    try {
      slot.out.AppendViews(views_);
    } catch (...) {
      views_.resize(from);  // what came before the piece is written all the same
      failed = std::current_exception();
      break;
    }
    for (std::size_t k = from; k < views_.size(); ++k) bytes += views_[k].size();
  }
  if (!failed && (end == first || !(now || bytes >= writer_.Block()))) return;
  try {
    if (!views_.empty()) writer_.AppendLines(views_);
  } catch (...) {
    stopped_ = std::current_exception();
    return;
  }
  {
    const std::lock_guard lock(spare_mutex_);
    for (std::uint64_t piece = first; piece < end; ++piece) {
      // A piece of long lines leaves much more storage than a common piece needs: given back
      // to the system, so that a file of long lines does not keep that much for every slot.
      PieceOutput& out = ring_[piece].out;
      out.references.clear();
      if (out.lines.Capacity() > kKeptOutput) {
        out.lines.Release();
      } else {
        spare_.push_back(std::move(out.lines));
      }
    }
  }
  written_.store(end, std::memory_order_release);
  stopped_ = failed;
}

void PieceQueue::WriteUpTo(std::uint64_t end) {
  // Every piece is turned out first, so that what is left goes to the file in one write.
  WaitTurnedOut(end);
  const std::lock_guard lock(write_mutex_);
  WriteReadyLocked(true);
  if (stopped_) std::rethrow_exception(stopped_);
}

void PieceQueue::WaitTurnedOut(std::uint64_t end) {
  for (std::uint64_t piece = written_.load(std::memory_order_acquire); piece < end;) {
    if (TurnedOut(piece)) {
      ++piece;
    } else if (!TakeOne()) {
      AwaitTurnedOut(piece);
    }
  }
}

void PieceQueue::AwaitTurnedOut(std::uint64_t piece) {
  if (TurnedOut(piece)) return;
  turned_out_.Wait([this, piece] { return TurnedOut(piece); });
}

void PieceQueue::HelperLoop() {
  while (!stop_.load(std::memory_order_relaxed)) {
    if (TakeOne()) continue;
    work_added_.Wait([this] {
      return stop_.load(std::memory_order_relaxed) ||
             taken_.load(std::memory_order_relaxed) < added_.load(std::memory_order_relaxed);
    });
  }
}

}  // namespace talvo::driver
