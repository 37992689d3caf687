// Where a line ends: at LF, which does not belong to the line. A CR standing alone is dropped,
// and so is the CR of the CR LF that ends a record, so a record's text never holds a CR but in
// a CR LF inside a quoted field. (The input's 0x1A end mark, which also ends lines, is the line
// reader's: it never hands out a 0x1A.)
//
// Where a record ends: at the first LF that no quoted field holds (fields/fields.h). A record
// is one line, or several where quoted fields hold line ends; those keep their LF or CR LF.
//
// These routines are that rule for every caller: the reader for the lines it puts together,
// and row processing, on either thread, for the runs of whole records it is handed.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "fields/fields.h"
#include "text/byte_words.h"

namespace talvo::driver {

// Appends the bytes of [begin, end) to `out` without their CRs.
inline void AppendWithoutCr(std::string& out, const char* begin, const char* end) {
  while (begin < end) {
    const void* cr = std::memchr(begin, '\r', static_cast<std::size_t>(end - begin));
    const char* stop = cr == nullptr ? end : static_cast<const char*>(cr);
    out.append(begin, stop);
    begin = stop + 1;
  }
}

// How many bytes from a line's start NextLine looks at in one step, where that many are at
// hand: the common line of an export is shorter.
inline constexpr std::size_t kLineLook = 64;

// A line as NextLine hands it out: its content; for a line that was looked at whole in one
// step, the commas that look found (bit k for byte k), so that its fields need not be sought in
// its bytes again; and how many bytes from its start may be read, which is more than the line
// when the look went beyond it.
struct Line {
  std::string_view text;
  std::uint64_t commas = 0;
  bool commas_known = false;
  std::size_t readable = text.size();
  bool quotes = false;       // it holds a '"': its fields are found by the quote rule
  std::uint32_t lines = 1;   // the input lines it spans
};

// The line that starts at `p` in [p, end), whose last byte is an LF: its content without CRs,
// and `p` moved past its LF. The common line, with no CR or only the one of its CR LF, is
// handed out where it stands; one with another CR is put together in `gathered`.
[[gnu::always_inline]] inline Line NextLine(const char*& p, const char* end,
                                            std::string& gathered) {
  const char* const begin = p;
  if constexpr (text::words::kEnabled) {
    // The common line of an export is shorter than 64 bytes: its end, its CR and its commas
    // from one look at the 32 or 64 bytes from its start, where that many are at hand.
    if (end - begin >= static_cast<std::ptrdiff_t>(kLineLook)) {
      text::words::LineMarks m = text::words::MarkLine<kLineLook / 32>(begin);
      if (m.lf == 0) m = text::words::MarkLine<kLineLook / 16>(begin);
      const std::uint64_t lf = m.lf & (0 - m.lf);  // the first LF alone
      const std::uint64_t before = lf - 1;         // the bytes before it
      const std::uint64_t cr = m.cr & before;
      if (lf != 0 && (cr == 0 || cr == lf >> 1)) {
        const auto size = static_cast<std::size_t>(std::countr_zero(lf));
        p = begin + size + 1;
        return {{begin, cr == 0 ? size : size - 1}, m.comma & before, true, kLineLook};
      }
    }
  }
  // Every line ends in LF and most in CR LF: both are sought in one pass.
  const char* brk = text::words::FindEither(begin, end, '\r', '\n');
  if (*brk == '\n' || brk[1] == '\n') {
    p = brk + (*brk == '\n' ? 1 : 2);
    return {{begin, static_cast<std::size_t>(brk - begin)}};
  }
  const char* lf =
      static_cast<const char*>(std::memchr(brk, '\n', static_cast<std::size_t>(end - brk)));
  gathered.clear();
  AppendWithoutCr(gathered, begin, lf);
  p = lf + 1;
  return {gathered};
}

// Appends the bytes of [begin, end) to `out` without the CRs that stand alone: a CR before an LF
// is kept, as the line end of a line inside a quoted field.
inline void AppendWithoutLoneCr(std::string& out, const char* begin, const char* end) {
  for (const char* c = begin; c != end; ++c) {
    if (*c != '\r' || (c + 1 != end && c[1] == '\n')) out.push_back(*c);
  }
}

// The marks of the bytes of records that follow one another, looked at 64 bytes at a time from
// the first: each byte is marked once, however the records fall.
class QuoteWindow {
 public:
  QuoteWindow(const char* begin, const char* end)
      : end_(end), base_(begin), low_(Mark(begin)), high_(Mark(begin + 64)) {}
  // The marks of the (up to) 64 bytes from p, which is not before the last p asked for.
  fields::QuoteMarks At(const char* p) {
    while (p - base_ >= 64) {
      base_ += 64;
      low_ = high_;
      high_ = Mark(base_ + 64);
    }
    const auto shift = static_cast<unsigned>(p - base_);
    if (shift == 0) return low_;
    const auto join = [shift](std::uint64_t low, std::uint64_t high) {
      return low >> shift | high << (64 - shift);
    };
    return {join(low_.quote, high_.quote), join(low_.comma, high_.comma),
            join(low_.lf, high_.lf), join(low_.cr, high_.cr)};
  }

 private:
  fields::QuoteMarks Mark(const char* p) const {
    if (p >= end_) return {};
    return fields::MarkQuotes(p, static_cast<std::size_t>(end_ - p < 64 ? end_ - p : 64));
  }
  const char* end_;
  const char* base_;
  fields::QuoteMarks low_;   // of the 64 bytes from base_
  fields::QuoteMarks high_;  // of the 64 after them
};

// The record that starts at `p` in [p, end), which holds whole records, by the quote rule, and
// `p` moved past the LF that ends it; `window` marks the bytes of [p, end). Its text is where it
// stands unless a CR stands alone in it, when it is put together in `gathered` without that CR.
inline Line NextQuotedRecord(const char*& p, const char* end, std::string& gathered,
                             QuoteWindow& window) {
  const char* const begin = p;
  {
    // The common record ends within 64 bytes, and its quotes follow their parity there: its end,
    // its lines and the commas that separate its fields from one look.
    const auto size = static_cast<std::size_t>(end - begin < 64 ? end - begin : 64);
    const fields::QuoteMarks marks = window.At(begin);
    bool stray = false;
    fields::QuoteParity parity;
    const std::uint64_t inside = parity.Inside(marks, size, stray);
    const std::uint64_t ends = marks.lf & ~inside;
    if (!stray && ends != 0) {
      const auto lf = static_cast<std::size_t>(std::countr_zero(ends));
      const std::uint64_t before = (std::uint64_t{1} << lf) - 1;
      // Only a CR right before an LF is kept.
      if ((marks.cr & before & ~(marks.lf >> 1)) == 0) {
        p = begin + lf + 1;
        const std::size_t text = lf != 0 && begin[lf - 1] == '\r' ? lf - 1 : lf;
        std::uint32_t lines = 1;
        // Without a popcount instruction to be had, the count is made only where there is one.
        if (const std::uint64_t inner = marks.lf & inside & before; inner != 0) {
          lines += static_cast<std::uint32_t>(std::popcount(inner));
        }
        return {{begin, text}, marks.comma & ~inside & before, true, text, true, lines};
      }
    }
  }
  fields::FieldScan scan;
  const char* lf = fields::RecordEnd(scan, begin, end);
  // The runs handed out hold whole records, each ending in an LF.
  if (lf == end) lf = end - 1;
  p = lf + 1;
  std::uint32_t lines = 1;
  for (const char* c = begin; (c = static_cast<const char*>(std::memchr(
                                   c, '\n', static_cast<std::size_t>(lf - c)))) != nullptr;
       ++c) {
    ++lines;
  }
  // A CR that is not the first byte of a CR LF stands alone.
  bool lone_cr = false;
  for (const char* c = begin; (c = static_cast<const char*>(std::memchr(
                                   c, '\r', static_cast<std::size_t>(lf - c)))) != nullptr;
       ++c) {
    if (c[1] != '\n') lone_cr = true;
  }
  const char* text_end = lf != begin && lf[-1] == '\r' ? lf - 1 : lf;
  if (!lone_cr) return {{begin, static_cast<std::size_t>(text_end - begin)}, 0, false,
                        static_cast<std::size_t>(text_end - begin), true, lines};
  gathered.clear();
  AppendWithoutLoneCr(gathered, begin, text_end);
  return {gathered, 0, false, gathered.size(), true, lines};
}

// The records of a run, one after another: with `kQuotes` (the run holds a '"' somewhere) by
// the quote rule; otherwise every record is one line.
template <bool kQuotes>
class Records {
 public:
  Records(std::string_view run, std::string& gathered)
      : p_(run.data()), end_(run.data() + run.size()), gathered_(gathered), window_(p_, end_) {}
  bool Done() const noexcept { return p_ == end_; }
  [[gnu::always_inline]] Line Next() {
    if constexpr (kQuotes) {
      return NextQuotedRecord(p_, end_, gathered_, window_);
    } else {
      return NextLine(p_, end_, gathered_);
    }
  }

 private:
  struct NoWindow {
    NoWindow(const char*, const char*) {}
  };
  const char* p_;
  const char* end_;
  std::string& gathered_;
  std::conditional_t<kQuotes, QuoteWindow, NoWindow> window_;
};

}  // namespace talvo::driver
