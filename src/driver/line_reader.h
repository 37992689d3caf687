// Reads the input in large blocks and hands it out as runs of whole lines.
//
// Where a physical line ends (at LF), and the input's 0x1A end mark, are this reader's: a 0x1A
// where a line would begin ends the input; inside a line it ends the line, and the rest of that
// physical line is skipped (a second 0x1A met there ends the input). What a line holds is the
// line rule's (driver/lines.h): every run handed out is whole lines, each ending in LF, which
// NextLine splits. Lines have no length limit; memory grows only with the longest line.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/streams.h"

namespace talvo::driver {

// A share in a block: the reader does not read into the block again while any share of it is
// held. Given back when it is destroyed, by whichever thread holds it then.
class BlockShare {
 public:
  BlockShare() = default;
  explicit BlockShare(std::atomic<int>& shares) noexcept : shares_(&shares) {
    shares_->fetch_add(1, std::memory_order_relaxed);
  }
  BlockShare(const BlockShare& other) noexcept : BlockShare() { *this = other; }
  BlockShare(BlockShare&& other) noexcept : shares_(std::exchange(other.shares_, nullptr)) {}
  BlockShare& operator=(const BlockShare& other) noexcept {
    if (other.shares_ != nullptr) other.shares_->fetch_add(1, std::memory_order_relaxed);
    Return();
    shares_ = other.shares_;
    return *this;
  }
  BlockShare& operator=(BlockShare&& other) noexcept {
    if (this != &other) {
      Return();
      shares_ = std::exchange(other.shares_, nullptr);
    }
    return *this;
  }
  ~BlockShare() { Return(); }

 private:
  void Return() noexcept {
    // Release: whatever the holder read of the block happens before the reader's next read
    // into it, which looks at the count with acquire.
    if (shares_ != nullptr) std::exchange(shares_, nullptr)->fetch_sub(1, std::memory_order_release);
  }
  std::atomic<int>* shares_ = nullptr;
};

// Whole lines, each ending in LF, as the reader hands them out, together with what keeps their
// bytes: a share in the block they lie in, or the line put together on its own. The bytes are
// reached only through the run, so they stay as they are for as long as it, or any part taken
// from it, is held, on whatever thread: the reader reads into another block meanwhile, and
// never waits for one. A run must not outlive its reader.
class LineRun {
 public:
  LineRun() = default;
  std::string_view Lines() const noexcept { return lines_; }
  bool Empty() const noexcept { return lines_.empty(); }
  // Bytes [pos, pos + n) of the lines, kept alive by a share of what keeps this run's.
  LineRun Part(std::size_t pos, std::size_t n) const {
    LineRun part(*this);
    part.lines_ = lines_.substr(pos, n);
    return part;
  }
  // A text of its own, as a run: for bytes that must stay where they are as long as a run's.
  static LineRun Holding(std::string&& text) {
    return LineRun(std::make_shared<const std::string>(std::move(text)));
  }

 private:
  friend class LineReader;
  LineRun(std::string_view lines, BlockShare share) : lines_(lines), share_(std::move(share)) {}
  explicit LineRun(std::shared_ptr<const std::string> own) : lines_(*own), own_(std::move(own)) {}

  std::string_view lines_;
  BlockShare share_;
  std::shared_ptr<const std::string> own_;
};

class LineReader {
 public:
  static constexpr std::size_t kDefaultBlock = std::size_t{1} << 20;

  explicit LineReader(ByteSource& source, std::size_t block = kDefaultBlock);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // At the very start of the input: skips a UTF-8 byte-order mark, which belongs to no line,
  // and returns whether there was one. Throws Failure on a read failure.
  bool SkipByteOrderMark();

  // The first line, without its line end; empty when the input holds no line. Valid until the
  // next call. Throws Failure on a read failure.
  std::string_view FirstLine();

  // Goes back to the start of the first line, for a run that reads it again as data: the source
  // is opened again at its start where it can be (skipping the byte-order mark again), and
  // otherwise (a pipe) the first line is taken from what is still held, however many reads
  // brought it. Throws Failure when opening again fails.
  void RestartAtFirstLine();

  // The whole lines that follow, up to the first 0x1A or the last line end in the block; a
  // line that is not whole in the block is put together on its own (a last line without a
  // line end, or one cut by 0x1A, gets an LF). Empty at the end of the input. Throws Failure on
  // a read failure, and std::bad_alloc when a line outgrows memory.
  LineRun TakeLines();

 private:
  static constexpr char kEndOfFile = '\x1A';
  struct Block {
    std::unique_ptr<char[]> data;
    std::atomic<int> shares{0};
  };

  LineRun Take(bool one_line);
  bool AtEnd();
  bool ReadNext();
  Block& FreeBlock();
  void FindMark();
  LineRun GatherLine();
  void GatherInto();
  void SkipRestOfLine();
  char* Data() const { return current_->data.get(); }

  ByteSource& source_;
  std::size_t block_;     // bytes asked for by one read, with what is kept of the block before
  std::size_t capacity_;  // bytes a buffer holds: the block, and never fewer than the mark
  // Two blocks as a rule: the next is read into one while runs of the other are in hand. One
  // more is made only while runs of both are held.
  std::vector<std::unique_ptr<Block>> blocks_;
  Block* current_ = nullptr;  // the block being handed out
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::size_t start_ = 0;  // where the first line begins in the first block, after the mark
  std::size_t mark_ = 0;   // first 0x1A at or after pos_ when mark_ >= pos_; end_ when none
  bool eof_ = false;       // the source has no more bytes
  bool ended_ = false;     // a 0x1A ended the input
  LineRun first_;          // the first line when it was put together on its own, for a pipe
  LineRun replay_;         // the first line, to be taken again: the input was rewound
  std::string first_line_; // the first line without its CRs and LF
  std::string line_;       // a line being put together on its own, with its LF
};

}  // namespace talvo::driver
