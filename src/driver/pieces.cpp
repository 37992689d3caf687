#include "driver/pieces.h"

#include <algorithm>
#include <span>
#include <system_error>
#include <utility>

namespace talvo::driver {

unsigned PieceQueue::DefaultHelpers() {
  return std::clamp(std::thread::hardware_concurrency(), 2u, kMostHelpers + 1) - 1;
}

PieceQueue::PieceQueue(Work work, LineWriter& writer, unsigned helpers, std::size_t piece_bytes)
    : work_(std::move(work)),
      writer_(writer),
      piece_bytes_(std::max<std::size_t>(piece_bytes, 1)),
      helpers_to_start_(helpers) {
  spare_.reserve(kSlots);  // every slot's storage fits: giving it back never allocates
  views_.reserve(4 * kSlots);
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
  // The run before the last is written out first; the helpers meanwhile have the last one.
  WriteUpTo(run_start_);
  const std::uint64_t start = Added();
  const std::string_view lines = run.Lines();
  std::uint64_t next = start;
  for (std::size_t at = 0; at < lines.size(); ++next) {
    // A slot is taken again only once the piece it held is written.
    if (next - written_.load(std::memory_order_acquire) >= kSlots) WriteUpTo(next - kSlots + 1);
    const std::size_t rest = lines.size() - at;
    const bool last = next + 1 - start == kMostPieces;
    const std::size_t want = last ? rest : piece_bytes_;
    const std::size_t lf = want >= rest ? rest - 1 : lines.find('\n', at + want - 1) - at;
    // Nothing here allocates: the piece's output storage is found by whichever thread turns it
    // out, so that running out of memory there is that piece's failure, told once the pieces
    // before it are written, not the loss of the whole run.
    Slot& slot = slots_[next % kSlots];
    slot.lines = run.Part(at, lf + 1);
    slot.error = nullptr;
    at += lf + 1;
  }
  if (helpers_to_start_ != 0 && next - start > 1) StartHelpers();
  added_.store(next, std::memory_order_release);
  work_added_.Notify();
  run_start_ = start;
  if (helpers_.empty()) {
    // Alone: the pieces are turned out at once, so that their block comes back without anyone
    // waiting for this thread.
    while (TakeOne()) {
    }
  }
  WaitTurnedOut(start);
}

bool PieceQueue::TakeOne() {
  std::uint64_t piece = taken_.load(std::memory_order_relaxed);
  do {
    if (piece >= added_.load(std::memory_order_acquire)) return false;
  } while (!taken_.compare_exchange_weak(piece, piece + 1, std::memory_order_relaxed));
  Slot& slot = slots_[piece % kSlots];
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
  // again once the lock is free, and in any case by this thread's WriteUpTo.
  for (;;) {
    std::unique_lock lock(write_mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return;  // another thread is writing; it takes these pieces too
    if (!WriteReadyLocked(false) || write_error_) return;
  }
}

bool PieceQueue::WriteReadyLocked(bool now) {
  if (write_error_) return false;
  const std::uint64_t first = written_.load(std::memory_order_relaxed);
  const std::uint64_t added = added_.load(std::memory_order_acquire);
  views_.clear();
  std::size_t bytes = 0;
  std::uint64_t end = first;  // the first piece not to be written now
  bool failed = false;        // that piece failed: it is told once those before it are written
  for (; end < added && TurnedOut(end); ++end) {
    const Slot& slot = slots_[end % kSlots];
    if (slot.error) {
      failed = true;
      break;
    }
    const std::size_t from = views_.size();
    slot.out.AppendViews(views_);
    for (std::size_t k = from; k < views_.size(); ++k) bytes += views_[k].size();
  }
  if (!(now || failed || bytes >= writer_.Block()) || (end == first && !failed)) return false;
  try {
    if (!views_.empty()) writer_.AppendLines(views_);
    const std::lock_guard lock(spare_mutex_);
    for (std::uint64_t piece = first; piece < end; ++piece) {
      // A piece of long lines leaves much more storage than a common piece needs: given back
      // to the system, so that a file of long lines does not keep that much for every slot.
      Slot& slot = slots_[piece % kSlots];
      slot.out.references.clear();
      LinesInMemory& lines = slot.out.lines;
      if (lines.Capacity() > kKeptOutput) {
        lines.Release();
      } else {
        spare_.push_back(std::move(lines));
      }
    }
    written_.store(end, std::memory_order_release);
    if (failed) std::rethrow_exception(slots_[end % kSlots].error);
  } catch (...) {
    write_error_ = std::current_exception();
  }
  return true;
}

void PieceQueue::WriteUpTo(std::uint64_t end) {
  // Every piece is turned out first, so that what is left goes to the file in one write.
  WaitTurnedOut(end);
  std::lock_guard lock(write_mutex_);
  WriteReadyLocked(true);
  if (write_error_) std::rethrow_exception(write_error_);
}

std::exception_ptr PieceQueue::DrainQuietly() noexcept {
  WaitTurnedOut(Added());
  std::lock_guard lock(write_mutex_);
  WriteReadyLocked(true);
  return write_error_;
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
