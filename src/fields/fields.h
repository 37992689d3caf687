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
    while (p != end) {
      switch (state_) {
        case State::kStart:
          if (*p == '"') {
            state_ = State::kQuoted;
            quoted_ = true;
            ++p;
            break;
          }
          if (*p == '\r') {
            ++p;
            break;
          }
          if (*p == ',' || *p == '\n') return p;
          state_ = State::kPlain;
          break;
        case State::kPlain: {
          const char* stop = text::words::FindEither(p, end, ',', '\n');
          if (value != nullptr) value->append(p, stop);
          if (stop == end) return end;
          state_ = State::kStart;
          return stop;
        }
        case State::kQuoted: {
          const void* quote = std::memchr(p, '"', static_cast<std::size_t>(end - p));
          const char* stop = quote == nullptr ? end : static_cast<const char*>(quote);
          if (value != nullptr) value->append(p, stop);
          if (stop == end) return end;
          state_ = State::kQuote;
          p = stop + 1;
          break;
        }
        case State::kQuote:  // a '"' in a quoted field: doubled, or the closing one
          if (*p == '"') {
            if (value != nullptr) value->push_back('"');
            state_ = State::kQuoted;
            ++p;
            break;
          }
          if (*p == '\r') {
            ++p;
            break;
          }
          if (*p == ',' || *p == '\n') {
            state_ = State::kStart;
            return p;
          }
          state_ = State::kPlain;
          break;
      }
    }
    return end;
  }
  // Whether the field that the last call ended, or stopped inside, starts with '"'.
  bool Quoted() const noexcept { return quoted_; }
  // Inside a quoted field whose closing quote has not come: a record cannot end here.
  bool Open() const noexcept { return state_ == State::kQuoted; }

 private:
  enum class State : std::uint8_t { kStart, kPlain, kQuoted, kQuote };
  State state_ = State::kStart;
  bool quoted_ = false;
};

// Calls `commas(mask, base)` for each stretch of 64 bytes of `bytes` in turn: bit k of mask is
// set for a comma at position base + k, where positions count from `offset` at the first byte.
// Stops when it returns true, and returns whether it did. Sixteen bytes are looked at in one
// step, so a line of up to 64 bytes (the common line of an export) has all its commas from one
// mask.
template <typename Commas>
inline bool ForEachCommaMask(std::string_view bytes, std::size_t offset, Commas&& commas) {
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
    if (commas(mask, offset + at)) return true;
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
    ForEachCommaMask(line, 0, [&](std::uint64_t mask, std::size_t base) {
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
// the record has fewer than n fields. When the field is quoted, its value is put in `value`
// (emptied first); an unquoted field's value is its bytes. The record has no line end of its
// own, though its quoted fields may hold some.
inline FieldSpan FindQuotedField(std::string_view record, std::int32_t n, std::string& value) {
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
  value.clear();
  const char* stop = scan.NextEnd(p, end, &value);
  return {static_cast<std::size_t>(p - begin), static_cast<std::size_t>(stop - begin), true,
          scan.Quoted()};
}

}  // namespace talvo::fields
