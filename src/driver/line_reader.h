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

#include "driver/line_run.h"
#include "driver/row_options.h"
#include "driver/streams.h"

namespace talvo::driver {

// A quoted field still open where the input ends: no record can be made of what is left. Row
// processing tells it once every record before it is written, with the line it starts on.
struct UnclosedQuote {
  std::uintptr_t place;  // code address it was met at
};

class LineReader {
 public:
  static constexpr std::size_t kDefaultBlock = kBlockBytes;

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
  // How the rest of a physical line ended: at its LF, at a 0x1A, or with the input.
  enum class LineStop { kLineEnd, kMark, kInputEnd };
  template <typename Stretch>
  LineStop WalkLine(Stretch&& take);
  // The next physical line put after line_ without its lone CRs, with its line end; false when
  // the input ends before one (a second 0x1A while its rest is skipped included).
  bool GatherInto();
  // The rest of a physical line that a 0x1A cut, skipped; its line end put after line_.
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
  std::size_t mark_ = 0;   // first 0x1A at or after pos_ when mark_ >= pos_; end_ when none
  std::size_t quote_ = 0;  // first '"' at or after pos_ when quote_ >= pos_; end_ when none
  bool eof_ = false;       // the source has no more bytes
  bool ended_ = false;     // a 0x1A ended the input
  // The first record as it was handed out, a share of its block or a copy of its own, held
  // from FirstLine until the run says whether it reads it again; then, for a source that cannot
  // be read again, it is handed out again as it was.
  LineRun first_;
  LineRun again_;          // the first record, to be handed out next
  std::string first_line_; // the first record without its line end
  std::uint32_t first_span_ = 0;
  std::string line_;       // a line being put together on its own, with its LF
};

}  // namespace talvo::driver
