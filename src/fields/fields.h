// Comma-separated fields of one record, as spreadsheet programs write them.
//
// A field whose first byte is a double quote is quoted: it runs to the next '"' that is not
// followed by a second one (a doubled '""' stands for one '"'), and on from there to the next
// comma or line end. Commas and line ends inside the quotes belong to the field, so one record
// may span several lines. A '"' anywhere else is an ordinary byte. Every other comma separates
// two fields; blanks mean nothing, nothing is trimmed, and an empty record is one empty field. A
// NUL byte is an ordinary byte, so lines from fixed-width exports padded with NULs keep all their
// fields.
//
// None of '"', ',', CR or LF is ever the second byte of a code-page-932 character, so all of this
// is a byte search, the same for code-page-932 text, UTF-8 text and plain ASCII.
//
// The quote rule is FieldScan's alone: where a record ends, where its fields end and what a quoted
// field holds all come from it. A record with no '"' in it has only separating commas, which
// ForEachCommaMask and FieldSeeker find many at a time: the same rule, made fast for the common
// record. Nothing here allocates, except a quoted field's value.
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/byte_words.h"

namespace talvo::fields {

// Bit k set for byte k of a stretch of up to 64 bytes that is '"', a comma, LF or CR: what the
// quote rule looks at.
struct QuoteMarks {
  std::uint64_t quote = 0;
  std::uint64_t comma = 0;
  std::uint64_t lf = 0;
  std::uint64_t cr = 0;
};
// Reads only the m bytes at p.
inline QuoteMarks MarkQuotes(const char* p, std::size_t m) noexcept {
  QuoteMarks marks;
  std::size_t k = 0;
#if defined(__SSE2__)
  // One load and a compare for each byte sought.
  const auto mark16 = [&](std::size_t at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    const auto mask = [&](char c) {
      return std::uint64_t{static_cast<std::uint32_t>(
                 _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))))}
             << at;
    };
    marks.quote |= mask('"');
    marks.comma |= mask(',');
    marks.lf |= mask('\n');
    marks.cr |= mask('\r');
  };
  // The common stretch of 64 is one straight run.
  if (m == 64) {
    for (std::size_t at = 0; at < 64; at += 16) mark16(at);
    return marks;
  }
  for (; k + 16 <= m; k += 16) mark16(k);
#else
  if constexpr (text::words::kEnabled) {
    for (; k + 16 <= m; k += 16) {
      marks.quote |= std::uint64_t{text::words::Mask16(p + k, '"', '"')} << k;
      marks.comma |= std::uint64_t{text::words::Mask16(p + k, ',', ',')} << k;
      marks.lf |= std::uint64_t{text::words::Mask16(p + k, '\n', '\n')} << k;
      marks.cr |= std::uint64_t{text::words::Mask16(p + k, '\r', '\r')} << k;
    }
  }
#endif
  for (; k < m; ++k) {
    marks.quote |= std::uint64_t{p[k] == '"'} << k;
    marks.comma |= std::uint64_t{p[k] == ','} << k;
    marks.lf |= std::uint64_t{p[k] == '\n'} << k;
    marks.cr |= std::uint64_t{p[k] == '\r'} << k;
  }
  return marks;
}

// Steps through the bytes of records and stops at each comma or LF that ends a field: the quote
// rule. It may be told a record in several stretches; where it stands is kept between calls.
// CR bytes are passed over as if they were not there: a CR alone is no byte of a line, and one
// before an LF belongs to the line end, which ends a field only where the LF does.
class FieldScan {
 public:
  // The first comma or LF in [p, end) that ends a field, or end when the stretch ends inside
  // one. After a comma or LF it is at the start of the next field. With `value`, the field's
  // value is added to it on the way: the bytes of an unquoted field, and of a quoted one the bytes
  // between its quotes, each '""' as one '"', then any after the closing quote as they are. A
  // value is taken only from a record whose lone CRs are gone (a CR LF inside quotes is kept).
  const char* NextEnd(const char* p, const char* end, std::string* value = nullptr) {
    if (state_ == State::kStart) quoted_ = false;
    // Sixty-four bytes at a time: the bytes that matter here are marked once, and the scan
    // steps from one to the next, also from one call to the next.
    while (p != end) {
      const auto at_p = reinterpret_cast<std::uintptr_t>(p);
      const auto chunk = reinterpret_cast<std::uintptr_t>(chunk_);
      if (chunk_ == nullptr || at_p < chunk || at_p >= chunk + chunk_size_) {
        chunk_ = p;
        chunk_size_ = static_cast<std::size_t>(end - p < 64 ? end - p : 64);
        marks_ = MarkQuotes(p, chunk_size_);
      }
      const char* const base = chunk_;
      const QuoteMarks& marks = marks_;
      const std::uint64_t field_ends = marks.comma | marks.lf;
      const auto left = static_cast<std::size_t>(end - base);
      const std::size_t m = chunk_size_ < left ? chunk_size_ : left;
      const std::uint64_t in_chunk = m == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << m) - 1;
      std::size_t k = static_cast<std::size_t>(p - base);  // the next byte to look at
      p = base;
      while (k < m) {
        const std::uint64_t ahead = in_chunk & (~std::uint64_t{0} << k);
        switch (state_) {
          case State::kStart:
          case State::kQuote: {
            // The next byte that is not a CR decides.
            const std::uint64_t bytes = ahead & ~marks.cr;
            if (bytes == 0) {
              k = m;
              break;
            }
            const auto at = static_cast<std::size_t>(std::countr_zero(bytes));
            const std::uint64_t bit = std::uint64_t{1} << at;
            if ((marks.quote & bit) != 0) {
              // A field opens with it, or it is the second of a doubled pair.
              if (state_ == State::kStart) {
                quoted_ = true;
              } else if (value != nullptr) {
                value->push_back('"');
              }
              state_ = State::kQuoted;
              k = at + 1;
            } else if ((field_ends & bit) != 0) {
              state_ = State::kStart;
              return p + at;
            } else {
              state_ = State::kPlain;  // an ordinary byte: the field runs to its comma or LF
              k = at;
            }
            break;
          }
          case State::kPlain: {
            const std::uint64_t ends = field_ends & ahead;
            const std::size_t at = ends == 0 ? m : static_cast<std::size_t>(std::countr_zero(ends));
            if (value != nullptr) value->append(p + k, p + at);
            if (ends == 0) {
              k = m;
              break;
            }
            state_ = State::kStart;
            return p + at;
          }
          case State::kQuoted: {
            const std::uint64_t quotes = marks.quote & ahead;
            const std::size_t at =
                quotes == 0 ? m : static_cast<std::size_t>(std::countr_zero(quotes));
            if (value != nullptr) value->append(p + k, p + at);
            if (quotes == 0) {
              k = m;
              break;
            }
            state_ = State::kQuote;
            k = at + 1;
            break;
          }
        }
      }
      p += m;
    }
    return end;
  }
  // Whether the field that the last call ended, or stopped inside, starts with '"'.
  bool Quoted() const noexcept { return quoted_; }
  // Inside a quoted field whose closing quote has not come: a record cannot end here.
  bool Open() const noexcept { return state_ == State::kQuoted; }
  // The bytes told so far are gone, or may change where they lie: the next call looks at its
  // bytes afresh, from the state those left it in.
  void Forget() noexcept { chunk_ = nullptr; }

 private:
  enum class State : std::uint8_t { kStart, kPlain, kQuoted, kQuote };
  State state_ = State::kStart;
  bool quoted_ = false;
  // The marks of the stretch of bytes looked at last. The bytes a scan was told must stay as
  // they are while it is in use; a scan told bytes that have moved (a text that grew into new
  // storage) is told them at other addresses, which this stretch never holds.
  const char* chunk_ = nullptr;
  std::size_t chunk_size_ = 0;
  QuoteMarks marks_;
};

// The LF that ends the record the scan is in, from p, or end when none does before it: the
// first LF that no quoted field holds.
inline const char* RecordEnd(FieldScan& scan, const char* p, const char* end) {
  for (;; ++p) {
    p = scan.NextEnd(p, end);
    if (p == end || *p == '\n') return p;
  }
}

// The quote rule made fast for the common record, where no '"' opens a field anywhere but at
// the field's start: there, each '"' turns the state over (a doubled '""' turns it twice), so
// whether a byte lies inside quotes is the parity of the quotes before it, found for 64 bytes at
// once. A '"' that would open a field elsewhere (after an ordinary byte, or after a CR) is where
// the parity stops following the rule: it is told, and FieldScan takes over.
class QuoteParity {
 public:
  // Told the marks of the next `size` bytes (up to 64) of records, from a record's start;
  // returns bit k set for each byte k that lies inside quotes by the parity of those before it,
  // or sets `stray` when a '"' there opens where no field starts.
  std::uint64_t Inside(const QuoteMarks& m, std::size_t size, bool& stray) noexcept {
    // The parity of the quotes up to and including each byte, then before it.
    std::uint64_t upto = m.quote;
    for (int shift = 1; shift < 64; shift *= 2) upto ^= upto << shift;
    if (odd_) upto = ~upto;
    const std::uint64_t before = upto ^ m.quote;
    const std::uint64_t opening = m.quote & ~before;
    // A field starts after a comma or LF; a '"' right after a closing one is its double.
    const std::uint64_t after = (m.comma | m.lf | m.quote) << 1 | (may_open_ ? 1u : 0u);
    if ((opening & ~after) != 0) stray = true;
    if (size != 0) {
      odd_ = ((upto >> (size - 1)) & 1) != 0;
      may_open_ = (((m.comma | m.lf | m.quote) >> (size - 1)) & 1) != 0;
    }
    const std::uint64_t in_size = size == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << size) - 1;
    return before & in_size;
  }

 private:
  bool odd_ = false;      // inside quotes after the bytes told so far
  bool may_open_ = true;  // the last byte told lets a field start after it
};

// Calls `commas(mask, base)` for each stretch of 64 bytes of `bytes` in turn: bit k of mask is
// set for a comma at position base + k.
// Stops when it returns true, and returns whether it did. Sixteen bytes are looked at in one
// step, so a line of up to 64 bytes (the common line of an export) has all its commas from one
// mask.
template <typename Commas>
inline bool ForEachCommaMask(std::string_view bytes, Commas&& commas) {
  namespace words = text::words;
  const char* const p = bytes.data();
  const std::size_t n = bytes.size();
  for (std::size_t at = 0; at < n; at += 64) {
    const std::size_t m = n - at < 64 ? n - at : 64;
    std::uint64_t mask = 0;
    if constexpr (words::kEnabled) {
      mask = words::ByteMask64(p + at, m, ',');
    } else {
      for (std::size_t k = 0; k < m; ++k) mask |= std::uint64_t{p[at + k] == ','} << k;
    }
    if (commas(mask, at)) return true;
  }
  return false;
}

// Where field n of a line lies: bytes [start, end), when the line has that field.
struct FieldSpan {
  std::size_t start = 0;
  std::size_t end = 0;
  bool found = false;
  bool quoted = false;  // it starts with '"': its value is not its bytes
  std::string_view In(std::string_view line) const noexcept {
    return found ? line.substr(start, end - start) : std::string_view{};
  }
};

// Seeks field n among the separating commas of a line, told to it in order: where the field
// starts and the comma that ends it.
class FieldSeeker {
 public:
  explicit FieldSeeker(std::int32_t n) noexcept
      : left_(n < 1 ? 0 : static_cast<std::uint32_t>(n)), done_(n < 1) {}
  bool Done() const noexcept { return done_; }
  // Told the commas in order, a mask at a time (bit k for a comma at base + k); returns
  // Done(). Only as many commas are looked at as it takes to reach the field.
  [[gnu::always_inline]] bool Commas(std::uint64_t mask, std::size_t base) noexcept {
    if (done_) return true;
    // Each comma before the one that ends the field passes a field; the field starts after the
    // last one passed.
    std::uint64_t passed = 0;
    for (; left_ > 1 && mask != 0; --left_) {
      passed = mask;
      mask &= mask - 1;
    }
    if (passed != 0) start_ = base + static_cast<std::size_t>(std::countr_zero(passed)) + 1;
    if (mask == 0) return false;
    end_ = base + static_cast<std::size_t>(std::countr_zero(mask));
    done_ = true;
    return true;
  }
  // The field, once every comma of a line of `size` bytes is told: one not ended by a comma
  // ends with the line when it is the line's last field; beyond the last there is none.
  [[gnu::always_inline]] FieldSpan Span(std::size_t size) const noexcept {
    if (left_ == 0) return {};  // n < 1
    if (done_) return {start_, end_, true};
    if (left_ == 1) return {start_, size, true};
    return {};
  }

 private:
  std::uint32_t left_;     // fields still to reach, counting the one sought; 0 for n < 1
  bool done_;
  std::size_t start_ = 0;  // where the field being looked at begins
  std::size_t end_ = 0;    // the comma that ends the sought field, once done
};

// Field n of a line (from 1); none when n < 1 or the line has fewer than n fields. The cost
// does not grow with n beyond the line's last field, which a user can give as 2147483647.
[[gnu::always_inline]] inline FieldSpan FindField(std::string_view line, std::int32_t n) noexcept {
  FieldSeeker seeker(n);
  if (!seeker.Done()) {
    ForEachCommaMask(line, [&](std::uint64_t mask, std::size_t base) {
      return seeker.Commas(mask, base);
    });
  }
  return seeker.Span(line.size());
}

// The same for a line of at most 64 bytes whose commas are already known (bit k for a comma at
// byte k), from a look at its bytes made for another reason: row processing knows those of a
// short line from finding its end.
[[gnu::always_inline]] inline FieldSpan FindField(std::string_view line, std::uint64_t commas,
                                                  std::int32_t n) noexcept {
  FieldSeeker seeker(n);
  seeker.Commas(commas, 0);
  return seeker.Span(line.size());
}

// Field n of a record that may hold quoted fields (from 1), by the quote rule; none when n < 1 or
// the record has fewer than n fields. The record has no line end of its own, though its quoted
// fields may hold some.
inline FieldSpan FindQuotedField(std::string_view record, std::int32_t n) {
  if (n < 1) return {};
  const char* const begin = record.data();
  const char* const end = begin + record.size();
  FieldScan scan;
  const char* p = begin;
  for (std::int32_t k = 1; k < n; ++k) {
    p = scan.NextEnd(p, end);
    if (p == end) return {};
    ++p;
  }
  const char* stop = scan.NextEnd(p, end);
  return {static_cast<std::size_t>(p - begin), static_cast<std::size_t>(stop - begin), true,
          scan.Quoted()};
}

// The value of a quoted field, given whole (its first byte is '"'): the bytes between its quotes,
// each '""' as one '"', then any after the closing quote as they are. Where it stands when it is
// just the bytes between its quotes; otherwise put together in `scratch`. Taken only from a
// record whose lone CRs are gone.
inline std::string_view QuotedValue(std::string_view field, std::string& scratch) {
  if (field.size() >= 2 && field.back() == '"' &&
      field.substr(1, field.size() - 2).find('"') == std::string_view::npos) {
    return field.substr(1, field.size() - 2);
  }
  scratch.clear();
  FieldScan scan;
  scan.NextEnd(field.data(), field.data() + field.size(), &scratch);
  return scratch;
}

}  // namespace talvo::fields
