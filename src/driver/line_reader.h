// Reads the input in large blocks and hands it out as runs of whole records.
//
// Where a physical line ends (at LF), and the input's 0x1A end mark, are this reader's: a 0x1A
// where a line would begin ends the input; inside a line it ends the line, and the rest of that
// physical line is skipped (a second 0x1A met there ends the input). Records are made of those
// lines: a record ends at the first line end that no quoted field holds (fields/fields.h), and
// every run handed out is whole records, each ending in LF, which Records splits. Records
// have no length limit; memory grows only with the longest record.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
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
  // Whether a '"' is among its bytes: only then may a record span lines, or a comma belong to a
  // field.
  bool Quotes() const noexcept { return quotes_; }
  // Where the record that holds byte `pos` ends: its LF. A run is cut into parts there only.
  std::size_t RecordEnd(std::size_t pos) const {
    std::size_t lf = lines_.find('\n', pos);
    if (joined_) {
      // An LF inside a quoted field ends no record.
      auto inside = std::lower_bound(joined_->begin(), joined_->end(), lf);
      while (inside != joined_->end() && *inside == lf) {
        lf = lines_.find('\n', lf + 1);
        ++inside;
      }
    }
    return lf;
  }
  // Bytes [pos, pos + n) of the records, kept alive by a share of what keeps this run's; cut
  // where records end.
  LineRun Part(std::size_t pos, std::size_t n) const {
    LineRun part(*this);
    part.lines_ = lines_.substr(pos, n);
    part.joined_.reset();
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
  bool quotes_ = false;
  // The LFs that quoted fields hold, by where they lie in the run, in order; none when no record
  // spans lines.
  std::shared_ptr<const std::vector<std::size_t>> joined_;
};

// A quoted field still open where the input ends: no record can be made of what is left. Row
// processing tells it once every record before it is written, with the line it starts on.
struct UnclosedQuote {
  std::uintptr_t place;  // code address it was met at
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

  // The first record, without its line end (a quoted field keeps those it holds); empty when
  // the input holds none. Valid until the next call. Throws Failure on a read failure and
  // UnclosedQuote when the record never ends.
  std::string_view FirstLine();
  // The input lines the first record spans; 0 when the input holds none.
  std::uint32_t FirstLineSpan() const { return first_span_; }

  // Goes back to the start of the first line, for a run that reads it again as data: the source
  // is opened again at its start where it can be (skipping the byte-order mark again), and
  // otherwise (a pipe) the first line is taken from what is still held, however many reads
  // brought it. Throws Failure when opening again fails.
  void RestartAtFirstLine();

  // The whole records that follow, up to the first 0x1A or the last record end in the block; a
  // record that is not whole in the block is put together on its own (a last line without a
  // line end gets an LF; a line cut by 0x1A keeps the line end of its physical line). Empty at
  // the end of the input. Throws Failure on a read failure, UnclosedQuote when a quoted field is
  // still open where the input ends, and std::bad_alloc when a record outgrows memory.
  LineRun TakeLines();

 private:
  static constexpr char kEndOfFile = '\x1A';
  struct Block {
    std::unique_ptr<char[]> data;
    std::atomic<int> shares{0};
  };

  LineRun Take(bool one_record);
  std::size_t WholeRecords(bool one_record, std::vector<std::size_t>& joined);
  std::size_t WholeRecordsByParity(const char* line, const char* stop,
                                   std::vector<std::size_t>& joined);
  bool AtEnd();
  bool ReadNext();
  Block& FreeBlock();
  void FindMark();
  void FindQuote(std::size_t from);
  LineRun GatherRecord();
  bool GatherInto();
  bool SkipRestOfLine();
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
  std::size_t quote_ = 0;  // first '"' at or after pos_ when quote_ >= pos_; end_ when none
  bool eof_ = false;       // the source has no more bytes
  bool ended_ = false;     // a 0x1A ended the input
  LineRun first_;          // the first line when it was put together on its own, for a pipe
  LineRun replay_;         // the first line, to be taken again: the input was rewound
  std::string first_line_; // the first record without its line end
  std::uint32_t first_span_ = 0;
  std::string line_;       // a line being put together on its own, with its LF
};

}  // namespace talvo::driver
