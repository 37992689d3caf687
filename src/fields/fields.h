// Comma-separated fields of one line.
//
// Every comma byte separates two fields. A comma is never the second byte of a character, so
// finding fields is a byte search, the same for code-page-932 text, UTF-8 text and plain ASCII.
// Double quotes and blanks mean nothing, nothing is trimmed, and an empty line is one empty
// field. A NUL byte is an ordinary byte, so lines from fixed-width exports padded with NULs keep
// all their fields.
//
// Every field is found through ForEachCommaMask and FieldSeeker: one rule, whatever the caller.
// Nothing here allocates.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/byte_words.h"

namespace talvo::fields {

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

}  // namespace talvo::fields
