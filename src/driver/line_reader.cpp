#include "driver/line_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "driver/failure.h"
#include "driver/lines.h"
#include "fields/fields.h"
#include "text/literals.h"

namespace talvo::driver {
namespace {

const char* Find(const char* begin, const char* end, char c) {
  return static_cast<const char*>(std::memchr(begin, c, static_cast<std::size_t>(end - begin)));
}

// Where the line that holds `at` starts: after the last LF before it, and not before `floor`.
const char* LineStart(const char* floor, const char* at) {
  const std::size_t lf = std::string_view(floor, static_cast<std::size_t>(at - floor)).rfind('\n');
  return lf == std::string_view::npos ? floor : floor + lf + 1;
}

constexpr std::size_t kStray = static_cast<std::size_t>(-1);

// noinline keeps the return address that of the place it was met.
[[noreturn, gnu::noinline]] void ThrowUnclosedQuote() {
  throw UnclosedQuote{reinterpret_cast<std::uintptr_t>(__builtin_return_address(0))};
}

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
  pos_ = 0;
  end_ = rest + r.bytes;
  eof_ = r.bytes == 0;
  FindMark();
  FindQuote(0);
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
  return skipped;
}

bool LineReader::AtEnd() {
  if (ended_) return true;
  if (pos_ == end_ && !ReadNext()) return true;
  if (Data()[pos_] == kEndOfFile) ended_ = true;
  return ended_;
}

LineRun LineReader::Take(bool one_record) {
  if (!again_.Empty()) return std::exchange(again_, {});
  for (;;) {
    if (AtEnd()) return {};
    if (mark_ < pos_) FindMark();
    if (quote_ < pos_) FindQuote(pos_);
    // Up to the first 0x1A, or the end of what the block holds.
    const std::size_t first_quote = quote_;
    std::vector<std::size_t> joined;
    const std::size_t whole = WholeRecords(one_record, joined);
    if (whole != pos_) {
      const char* begin = Data() + pos_;
      LineRun run({begin, whole - pos_}, BlockShare(current_->shares));
      run.quotes_ = first_quote < whole;
      if (!joined.empty()) {
        for (std::size_t& at : joined) at -= pos_;
        run.joined_ = std::make_shared<const std::vector<std::size_t>>(std::move(joined));
      }
      pos_ = whole;
      return run;
    }
    // The block holds only the start of a record. A short one moves to the start of the next
    // block and is handed out from there; a long one, or one that a 0x1A cuts, is put
    // together on its own.
    if (mark_ != end_ || eof_ || end_ - pos_ > block_ / 2) return GatherRecord();
    ReadNext();
  }
}

// Where the whole records from pos_ end, before the first 0x1A: after the last LF that ends a
// record (the first, for one record); pos_ when none does. A line with no '"' in it, started
// where a record starts, is a record; from a line that holds one, the quote rule finds the end.
// The LFs inside quoted fields on the way go to `joined`.
std::size_t LineReader::WholeRecords(bool one_record, std::vector<std::size_t>& joined) {
  const char* const data = Data();
  const char* const stop = data + mark_;
  // The first LF looked for first, so that a block inside one long line costs one memchr.
  const char* const first = Find(data + pos_, stop, '\n');
  if (first == nullptr) return pos_;
  const char* last = first;
  if (!one_record) {
    last += std::string_view(first, static_cast<std::size_t>(stop - first)).rfind('\n');
  }
  const auto after_last = static_cast<std::size_t>(last - data) + 1;
  if (quote_ >= after_last) return after_last;
  // The records before the line that holds the first '"' are lines.
  const char* line = LineStart(data + pos_, data + quote_);
  if (!one_record) {
    if (const std::size_t whole = WholeRecordsByParity(line, data + after_last, joined);
        whole != kStray) {
      FindQuote(whole);
      return whole;
    }
  }
  std::size_t at = static_cast<std::size_t>(line - data);  // where a record starts
  for (bool first_line = true;; first_line = false) {
    if (quote_ >= after_last) return after_last;
    if (!first_line) {
      line = LineStart(data + at, data + quote_);
    }
    fields::FieldScan scan;
    const char* const end = fields::RecordEnd(scan, line, stop);
    if (end == stop) return static_cast<std::size_t>(line - data);
    for (const char* lf = Find(line, end, '\n'); lf != nullptr; lf = Find(lf + 1, end, '\n')) {
      joined.push_back(static_cast<std::size_t>(lf - data));
    }
    at = static_cast<std::size_t>(end - data) + 1;
    FindQuote(at);
    if (one_record) return at;
  }
}

// The same from `line`, where a record starts, up to `stop` (just after an LF), 64 bytes at a
// time by the parity of the quotes: where the records end, and the LFs inside quotes before the
// last of those ends. kStray when a '"' opens a field where none starts, which the parity does
// not follow: the records are then walked one by one. When no record ends before `stop`, `line`.
std::size_t LineReader::WholeRecordsByParity(const char* line, const char* stop,
                                             std::vector<std::size_t>& joined) {
  const char* const data = Data();
  fields::QuoteParity parity;
  std::size_t whole = static_cast<std::size_t>(line - data);
  const std::size_t kept = joined.size();
  for (const char* p = line; p < stop; p += 64) {
    const auto size = static_cast<std::size_t>(stop - p < 64 ? stop - p : 64);
    const fields::QuoteMarks marks = fields::MarkQuotes(p, size);
    bool stray = false;
    const std::uint64_t inside = parity.Inside(marks, size, stray);
    if (stray) {
      joined.resize(kept);
      return kStray;
    }
    const auto base = static_cast<std::size_t>(p - data);
    for (std::uint64_t lf = marks.lf & inside; lf != 0; lf &= lf - 1) {
      joined.push_back(base + static_cast<std::size_t>(std::countr_zero(lf)));
    }
    if (const std::uint64_t ends = marks.lf & ~inside; ends != 0) {
      whole = base + 64 - static_cast<std::size_t>(std::countl_zero(ends));
    }
  }
  // The LFs after the last record end belong to a record that is not whole here.
  while (joined.size() > kept && joined.back() >= whole) joined.pop_back();
  return whole;
}

LineRun LineReader::TakeLines() {
  first_ = {};
  return Take(false);
}

std::string_view LineReader::FirstLine() {
  const LineRun run = Take(true);
  first_line_.clear();
  first_span_ = 0;
  if (!run.Empty()) {
    std::string gathered;
    const Line record = Records<true>(run.Lines(), gathered).Next();
    first_line_.assign(record.text);
    first_span_ = record.lines;
  }
  first_ = run;
  return first_line_;
}

void LineReader::RestartAtFirstLine() {
  if (source_.ReopensAtStart()) {
    if (const int code = source_.Reopen(); code != 0) ThrowIoFailure(code);
    pos_ = end_ = mark_ = quote_ = 0;
    eof_ = ended_ = false;
    first_ = {};
    SkipByteOrderMark();
  } else {
    // A pipe: what was read of it is gone, but for the first record, which is still held.
    again_ = std::exchange(first_, {});
  }
}

void LineReader::FindMark() {
  const char* mark = Find(Data() + pos_, Data() + end_, kEndOfFile);
  mark_ = mark == nullptr ? end_ : static_cast<std::size_t>(mark - Data());
}

void LineReader::FindQuote(std::size_t from) {
  const char* quote = Find(Data() + from, Data() + end_, '"');
  quote_ = quote == nullptr ? end_ : static_cast<std::size_t>(quote - Data());
}

// The rest of the physical line from pos_, read by read: each stretch of its bytes before its LF
// or a 0x1A goes to `take`. At its LF, pos_ is moved past it and its line end (CR LF when a CR
// stands right before the LF, else LF) is added to line_; at a 0x1A, pos_ is moved past the mark.
template <typename Stretch>
LineReader::LineStop LineReader::WalkLine(Stretch&& take) {
  bool cr = false;  // the byte before the next one is a CR
  for (;;) {
    if (pos_ == end_ && !ReadNext()) return LineStop::kInputEnd;
    const char* begin = Data() + pos_;
    const char* end = Data() + end_;
    const char* lf = Find(begin, end, '\n');
    const char* stop = lf != nullptr ? lf : end;
    if (const char* mark = Find(begin, stop, kEndOfFile); mark != nullptr) {
      take(begin, mark);
      pos_ = static_cast<std::size_t>(mark + 1 - Data());
      return LineStop::kMark;
    }
    take(begin, stop);
    if (stop != begin) cr = stop[-1] == '\r';
    pos_ = static_cast<std::size_t>(stop - Data());
    if (lf != nullptr) {
      ++pos_;
      line_.append(cr ? "\r\n" : "\n");
      return LineStop::kLineEnd;
    }
  }
}

bool LineReader::SkipRestOfLine() {
  switch (WalkLine([](const char*, const char*) {})) {
    case LineStop::kLineEnd:
      return true;
    case LineStop::kMark:
      ended_ = true;  // a second 0x1A met while skipping
      return false;
    case LineStop::kInputEnd:
      break;
  }
  return false;
}

LineRun LineReader::GatherRecord() {
  line_.clear();
  try {
    // Line by line, until a line end that no quoted field holds.
    fields::FieldScan scan;
    for (bool first = true;; first = false) {
      // A line that would go on a quoted field cannot begin where the input ends.
      if (!first && AtEnd()) ThrowUnclosedQuote();
      const std::size_t from = line_.size();
      const bool ended = GatherInto();
      const char* const end = line_.data() + line_.size();
      // The LF that ends the line ends the record.
      if (fields::RecordEnd(scan, line_.data() + from, end) != end) break;
      if (!ended) {
        if (scan.Open()) ThrowUnclosedQuote();
        line_.push_back('\n');  // the last line has no line end
        break;
      }
    }
  } catch (...) {
    // A record that outgrew memory, a read that failed or a quote never closed: what was put
    // together of it is given back at once, for the failure to be told with.
    line_ = std::string();
    throw;
  }
  LineRun run = LineRun::Holding(std::move(line_));
  const std::string_view bytes = run.Lines();
  run.quotes_ = bytes.find('"') != std::string_view::npos;
  if (run.quotes_) {
    // One record: it is never cut.
    std::vector<std::size_t> joined;
    for (std::size_t lf = bytes.find('\n'); lf + 1 < bytes.size();
         lf = bytes.find('\n', lf + 1)) {
      joined.push_back(lf);
    }
    if (!joined.empty()) {
      run.joined_ = std::make_shared<const std::vector<std::size_t>>(std::move(joined));
    }
  }
  return run;
}

bool LineReader::GatherInto() {
  const auto take = [this](const char* begin, const char* end) {
    AppendWithoutCr(line_, begin, end);
  };
  switch (WalkLine(take)) {
    case LineStop::kLineEnd:
      return true;
    case LineStop::kMark:
      return SkipRestOfLine();  // the line ends at the mark, its physical line goes on
    case LineStop::kInputEnd:
      break;
  }
  return false;  // the last line has no line end
}

}  // namespace talvo::driver
