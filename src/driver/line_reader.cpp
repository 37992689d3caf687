#include "driver/line_reader.h"

#include <algorithm>
#include <cstring>

#include "driver/failure.h"
#include "driver/lines.h"
#include "text/literals.h"

namespace talvo::driver {
namespace {

const char* Find(const char* begin, const char* end, char c) {
  return static_cast<const char*>(std::memchr(begin, c, static_cast<std::size_t>(end - begin)));
}

constexpr std::size_t kGone = static_cast<std::size_t>(-1);

}  // namespace

LineReader::LineReader(ByteSource& source, std::size_t block)
    : source_(source),
      block_(block == 0 ? 1 : block),
      // Room for a whole byte-order mark even when reads are tiny.
      capacity_(std::max(block_, text::kByteOrderMark.size())) {}

LineReader::Block& LineReader::FreeBlock() {
  for (const std::unique_ptr<Block>& block : blocks_) {
    if (block.get() != current_ && block->shares.load(std::memory_order_acquire) == 0) {
      return *block;
    }
  }
  auto block = std::make_unique<Block>();
  // Left uninitialised: only what is read is touched.
  block->data = std::make_unique_for_overwrite<char[]>(capacity_);
  blocks_.push_back(std::move(block));
  return *blocks_.back();
}

// Every read goes into a block that no run lies in, behind the rest of this block (the start of
// a line that the block cuts): the lines handed out of this block stay where they are while the
// next one comes in. Returns false at the end of the source. A read that fails leaves
// everything as it was.
bool LineReader::ReadNext() {
  if (eof_) return false;
  const std::size_t rest = end_ - pos_;
  Block& next = FreeBlock();
  const platform::IoResult r =
      source_.Read(next.data.get() + rest, std::min(block_, capacity_ - rest));
  if (r.code != 0) ThrowIoFailure(r.code);
  if (rest != 0) std::memcpy(next.data.get(), Data() + pos_, rest);
  current_ = &next;
  start_ = start_ != kGone && start_ >= pos_ ? start_ - pos_ : kGone;
  pos_ = 0;
  end_ = rest + r.bytes;
  eof_ = r.bytes == 0;
  FindMark();
  return !eof_;
}

bool LineReader::SkipByteOrderMark() {
  const std::string_view mark = text::kByteOrderMark;
  bool skipped = false;
  // A pipe may bring the mark in pieces: what is held is compared, and more read while it
  // matches.
  for (;;) {
    if (pos_ == end_ && !ReadNext()) break;
    const std::size_t n = std::min(end_ - pos_, mark.size());
    if (std::memcmp(Data() + pos_, mark.data(), n) != 0) break;
    if (n == mark.size()) {
      pos_ += mark.size();
      skipped = true;
      break;
    }
    if (!ReadNext()) break;
  }
  start_ = pos_;
  return skipped;
}

bool LineReader::AtEnd() {
  if (ended_) return true;
  if (pos_ == end_ && !ReadNext()) return true;
  if (Data()[pos_] == kEndOfFile) ended_ = true;
  return ended_;
}

LineRun LineReader::Take(bool one_line) {
  if (!replay_.Empty()) return std::exchange(replay_, {});
  for (;;) {
    if (AtEnd()) return {};
    if (mark_ < pos_) FindMark();
    // Up to the first 0x1A, or the end of what the block holds; the first LF looked for first,
    // so that a block inside one long line costs one memchr.
    const char* begin = Data() + pos_;
    const char* lf = Find(begin, Data() + mark_, '\n');
    if (lf != nullptr) {
      if (!one_line) {
        const std::string_view free(lf, mark_ - static_cast<std::size_t>(lf - Data()));
        lf += free.rfind('\n');
      }
      pos_ = static_cast<std::size_t>(lf + 1 - Data());
      return LineRun({begin, static_cast<std::size_t>(lf + 1 - begin)},
                     BlockShare(current_->shares));
    }
    // The block holds only the start of a line. A short one moves to the start of the next
    // block and is handed out from there; a long one, or one that a 0x1A cuts, is put
    // together on its own.
    if (mark_ != end_ || eof_ || end_ - pos_ > block_ / 2) return GatherLine();
    ReadNext();
  }
}

LineRun LineReader::TakeLines() {
  first_ = {};
  return Take(false);
}

std::string_view LineReader::FirstLine() {
  const LineRun run = Take(true);
  first_line_.clear();
  if (!run.Empty()) {
    const char* p = run.Lines().data();
    std::string gathered;
    first_line_.assign(NextLine(p, p + run.Lines().size(), gathered).text);
  }
  // A line in the block can be found there again; one put together on its own is kept.
  if (run.own_) first_ = run;
  return first_line_;
}

void LineReader::RestartAtFirstLine() {
  if (source_.ReopensAtStart()) {
    if (const int code = source_.Reopen(); code != 0) ThrowIoFailure(code);
    pos_ = end_ = mark_ = 0;
    eof_ = ended_ = false;
    first_ = {};
    SkipByteOrderMark();
  } else if (!first_.Empty()) {
    replay_ = std::exchange(first_, {});
  } else {
    // A pipe, and the first line lay whole in the block, which is still held.
    pos_ = start_;
    ended_ = false;
    FindMark();
  }
}

void LineReader::FindMark() {
  const char* mark = Find(Data() + pos_, Data() + end_, kEndOfFile);
  mark_ = mark == nullptr ? end_ : static_cast<std::size_t>(mark - Data());
}

void LineReader::SkipRestOfLine() {
  for (;;) {
    if (pos_ == end_ && !ReadNext()) return;
    const char* begin = Data() + pos_;
    const char* end = Data() + end_;
    const char* lf = Find(begin, end, '\n');
    const char* stop = lf != nullptr ? lf : end;
    if (Find(begin, stop, kEndOfFile) != nullptr) {
      ended_ = true;
      return;
    }
    if (lf != nullptr) {
      pos_ = static_cast<std::size_t>(lf + 1 - Data());
      return;
    }
    pos_ = end_;
  }
}

LineRun LineReader::GatherLine() {
  line_.clear();
  try {
    GatherInto();
  } catch (...) {
    // A line that outgrew memory, or a read that failed: what was put together of it is given
    // back at once, for the failure to be told with.
    line_ = std::string();
    throw;
  }
  line_.push_back('\n');
  return LineRun::Holding(std::move(line_));
}

void LineReader::GatherInto() {
  for (;;) {
    if (pos_ == end_ && !ReadNext()) break;  // the last line has no line end
    const char* begin = Data() + pos_;
    const char* end = Data() + end_;
    const char* lf = Find(begin, end, '\n');
    const char* stop = lf != nullptr ? lf : end;
    if (const char* mark = Find(begin, stop, kEndOfFile); mark != nullptr) {
      AppendWithoutCr(line_, begin, mark);
      pos_ = static_cast<std::size_t>(mark + 1 - Data());
      SkipRestOfLine();
      break;
    }
    AppendWithoutCr(line_, begin, stop);
    pos_ = static_cast<std::size_t>(stop - Data());
    if (lf != nullptr) {
      ++pos_;
      break;
    }
  }
}

}  // namespace talvo::driver
