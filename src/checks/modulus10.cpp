#include "checks/modulus10.h"

#include <cstdint>

#include "checks/check_result.h"
#include "text/byte_words.h"
#include "text/literals.h"

namespace talvo::checks {

namespace {

// Inlined into each method with its weight and rule fixed, which the sums then fold in.
//
// The digits are taken sixteen at a time from the right end, so that the rightmost digit of
// each sixteen, and every second one before it, take the weight: the odd bytes of the sixteen.
// The first few digits are moved up to end at the top byte, as the rightmost digit of each
// sixteen does, and the bytes below them are '0', which add nothing. A bad byte anywhere gives
// the same error word as the first bad one would.
template <bool digitSum>
[[gnu::always_inline]] inline void M10(std::string_view value, unsigned weight,
                                        std::string& result) {
  namespace words = text::words;
  const std::size_t length = value.size();
  const char* const p = value.data();
  std::uint64_t weighted = 0;
  std::uint64_t plain = 0;
  std::uint64_t five_up = 0;  // weighted digits of 5 or more
  bool bad = false;
  const auto add = [&](std::uint64_t low, std::uint64_t high) {
    const words::DigitSums sums = words::SumDigits16<digitSum>(low, high);
    bad |= sums.bad;
    weighted += sums.odd;
    plain += sums.all - sums.odd;
    five_up += sums.odd_five_up;
  };
  // The word at the start of the value with its first `n` bytes (1 to 8) moved up to its top,
  // '0' below them; the bytes after them, summed elsewhere, fall off.
  const auto first_few = [&](std::size_t n) {
    const auto fill = static_cast<unsigned>(8 * (8 - n));
    return (words::LoadLowFirst(p) << fill) | (words::kDigitZeros >> (63 - fill) >> 1);
  };

  if (length - 8 <= 8) {
    // 8 to 16 digits, the common bar-code number: the last eight, and the few before them.
    add(length > 8 ? first_few(length - 8) : words::kDigitZeros,
        words::LoadLowFirst(p + length - 8));
  } else if (length > 16) {
    std::size_t n = length;
    for (; n > 16; n -= 16) add(words::LoadLowFirst(p + n - 16), words::LoadLowFirst(p + n - 8));
    if (n >= 8) {
      add(n > 8 ? first_few(n - 8) : words::kDigitZeros, words::LoadLowFirst(p + n - 8));
    } else {
      add(words::kDigitZeros, first_few(n));
    }
  } else {
    // A value shorter than a word, put at the top of a word of '0'.
    char padded[8] = {'0', '0', '0', '0', '0', '0', '0', '0'};
    words::CopyBytes(padded + 8 - length, p, length);
    add(words::kDigitZeros, words::LoadLowFirst(padded));
  }
  if (bad) {
    result.assign(text::kInputCharacterError);
    return;
  }
  // A weighted product summed by its digits (the Luhn rule, weight 2) is 2d, or 2d - 9 from 5.
  const std::uint64_t sum = weighted * weight + plain - (digitSum ? 9 * five_up : 0);
  const auto last = static_cast<unsigned>(sum % 10);
  const char check = static_cast<char>('0' + (last == 0 ? 0 : 10 - last));
  SetResult(result, value, std::string_view(&check, 1));
}

}  // namespace

void CheckM10W2(std::string_view value, std::string& result) { M10<false>(value, 2, result); }
void CheckLuhnM10W2(std::string_view value, std::string& result) { M10<true>(value, 2, result); }
void CheckM10W3(std::string_view value, std::string& result) { M10<false>(value, 3, result); }

}  // namespace talvo::checks
