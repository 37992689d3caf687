#include "driver/line_writer.h"

#include <algorithm>

#include "driver/failure.h"

namespace talvo::driver {
namespace {

// Room beyond the block for the line that crosses it, so that the common line is put together
// whole before the block is written.
constexpr std::size_t kSlack = 256;

// Lines handed over together that are at least this long skip the buffer.
constexpr std::size_t kDirectLines = 64 * 1024;

}  // namespace

LineWriter::LineWriter(ByteSink& sink, std::size_t block)
    : sink_(sink),
      block_(block),
      capacity_(block + kSlack),
      // Left uninitialised: only the part that lines fill is ever touched.
      data_(std::make_unique_for_overwrite<char[]>(capacity_)) {}

void LineWriter::Flush() {
  if (complete_ == 0) return;
  const std::string_view lines(data_.get(), complete_);
  Put(std::span(&lines, 1), true);
  size_ -= complete_;
  std::memmove(data_.get(), data_.get() + complete_, size_);
  complete_ = 0;
}

void LineWriter::AppendLines(std::span<const std::string_view> runs) {
  std::size_t size = 0;
  for (const std::string_view run : runs) size += run.size();
  // Many lines at once go straight to the file rather than through the buffer.
  if (size >= kDirectLines || size > capacity_ - size_) {
    Flush();
    if (size >= kDirectLines || size > capacity_ - size_) {
      // More than the buffer holds: straight to the file, after what is held, the start of
      // the line that the first of these ends (a byte-order mark before the first line).
      if (size_ != 0) {
        const std::string_view held(data_.get(), size_);
        Put(std::span(&held, 1), false);
        size_ = 0;
      }
      Put(runs, true);
      return;
    }
  }
  for (const std::string_view run : runs) Append(run);
  complete_ = size_;
  if (complete_ >= block_) Flush();
}

void LineWriter::AppendBeyondBuffer(std::string_view bytes) {
  Flush();  // what stays held is the start of the line being put together
  if (bytes.size() > capacity_ - size_) {
    // That line outgrows the buffer: what is held of it goes to the file now, and so does a
    // piece too large to hold.
    const std::string_view held(data_.get(), size_);
    Put(std::span(&held, 1), false);
    size_ = 0;
    if (bytes.size() > capacity_) {
      Put(std::span(&bytes, 1), false);
      return;
    }
  }
  std::memcpy(data_.get() + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
}

void LineWriter::Put(std::span<const std::string_view> pieces, bool ends_lines) {
  std::size_t bytes = 0;
  for (const std::string_view piece : pieces) bytes += piece.size();
  const std::uint64_t whole = ends_lines ? written_ + unfinished_ + bytes : written_;
  const platform::IoResult r = sink_.Write(pieces, whole);
  if (r.code != 0) FailWrite(pieces, r);
  if (ends_lines) {
    written_ = whole;
    unfinished_ = 0;
    tail_ = fields::FieldScan();
  } else {
    // The start of a line: where its quoted fields stand is kept for a write that fails later.
    tail_.Forget();
    for (const std::string_view piece : pieces) {
      FollowRecords(piece, written_ + unfinished_, [](std::uint64_t) {});
      unfinished_ += piece.size();
    }
  }
}

template <typename LineEnd>
void LineWriter::FollowRecords(std::string_view bytes, std::uint64_t at, LineEnd&& end_after) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  // A byte-order mark that starts the file belongs to no field.
  if (at == 0 && bytes.starts_with(text::kByteOrderMark)) p += text::kByteOrderMark.size();
  for (;;) {
    const char* const lf = fields::RecordEnd(tail_, p, end);
    if (lf == end) return;
    end_after(at + static_cast<std::uint64_t>(lf - bytes.data()) + 1);
    p = lf + 1;
  }
}

void LineWriter::FailWrite(std::span<const std::string_view> pieces, platform::IoResult r) {
  // The sink holds the whole lines, the unfinished piece and the r.bytes of the pieces that
  // this write got through: keep up to the last line end among them and cut off the rest (the
  // cut also tells the sink what is whole).
  std::uint64_t kept = written_;
  std::size_t through = 0;  // bytes of the pieces before the one looked at
  tail_.Forget();
  for (const std::string_view piece : pieces) {
    if (through == r.bytes) break;
    const std::size_t taken = std::min(piece.size(), r.bytes - through);
    FollowRecords(piece.substr(0, taken), written_ + unfinished_ + through,
                  [&kept](std::uint64_t line_end) { kept = line_end; });
    through += taken;
  }
  sink_.Truncate(kept);
  written_ = kept;
  unfinished_ = 0;
  failed_ = true;
  ThrowIoFailure(r.code);
}

void LineWriter::FlushCompleteLinesQuietly() noexcept {
  if (failed_) return;
  // A line that went to the file in pieces is ended by the same caller that started it, with
  // nothing between that can fail but a write, which cuts it off itself: what is not whole here
  // is only ever held.
  size_ = complete_;
  try {
    Flush();
  } catch (const Failure&) {
    // Already on the way to a failure report; the first failure is the one told.
  }
}

}  // namespace talvo::driver
