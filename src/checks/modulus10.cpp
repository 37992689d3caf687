#include "checks/modulus10.h"

#include <cstdint>

#include "checks/check_result.h"
#include "text/byte_words.h"
#include "text/literals.h"

namespace talvo::checks {

namespace {

// Inlined into each method with its weight and rule fixed, which the word step then folds in.
//
// The digits are taken eight at a time from the right end, as words whose top byte is the
// rightmost digit of the eight. Stepping by eight keeps that byte weighted, and with it the
// bytes two, four and six below it: bytes 7, 5, 3 and 1 take the weight, bytes 6, 4, 2 and 0
// do not. Each pair of bytes is one 16-bit lane that the weighted sum cannot overflow, and
// the four lanes are summed across the word in one multiplication. A word with any byte
// outside '0'-'9' is caught as a whole: a bad byte anywhere gives the same error word as the
// first bad one would.
template <bool digitSum>
[[gnu::always_inline]] inline void M10(std::string_view value, unsigned weight,
                                        std::string& result) {
  namespace words = text::words;
  constexpr std::uint64_t kLanes = 0x00FF00FF00FF00FFu;
  constexpr std::uint64_t kLaneOnes = 0x0001000100010001u;
  const std::size_t length = value.size();
  const char* const p = value.data();
  std::uint64_t sum = 0;
  std::uint64_t bad = 0;

  // Adds the word's digits, of which the `shift` lowest bytes have fallen off.
  const auto add_word = [&](std::uint64_t w, unsigned shift) {
    bad |= words::NotDigits(w) << shift;
    const std::uint64_t d = (w - words::kDigitZeros) << shift;
    const std::uint64_t weighted = (d >> 8) & kLanes;
    std::uint64_t lanes = weighted * weight + (d & kLanes);
    if constexpr (digitSum) {
      // A product of two digits is summed by its digits: 2d for d below 5, else 2d - 9. A lane
      // holds 5 or more exactly when adding 11 reaches its bit 4; no lane goes below 0.
      lanes -= 9 * (((weighted + 11 * kLaneOnes) >> 4) & kLaneOnes);
    }
    sum += (lanes * kLaneOnes) >> 48;
  };

  if (length >= 8) {
    std::size_t i = length;
    for (; i >= 8; i -= 8) add_word(words::LoadLowFirst(p + i - 8), 0);
    // The first few digits: the word at the start of the value, moved up so that they end at
    // its top byte, as the rightmost digit of each word above does, and the digits already
    // summed fall off. Whatever a bad byte borrows or carries runs upwards, into what falls off
    // or into a value that is bad anyway.
    if (i != 0) add_word(words::LoadLowFirst(p), 8 * (8 - static_cast<unsigned>(i)));
  } else {
    // A value shorter than a word, put at the top of a word of '0', which add nothing.
    char padded[8] = {'0', '0', '0', '0', '0', '0', '0', '0'};
    words::CopyBytes(padded + 8 - length, p, length);
    add_word(words::LoadLowFirst(padded), 0);
  }
  if (bad != 0) {
    result.assign(text::kInputCharacterError);
    return;
  }
  const auto last = static_cast<unsigned>(sum % 10);
  const char check = static_cast<char>('0' + (last == 0 ? 0 : 10 - last));
  SetResult(result, value, std::string_view(&check, 1));
}

}  // namespace

void CheckM10W2(std::string_view value, std::string& result) { M10<false>(value, 2, result); }
void CheckLuhnM10W2(std::string_view value, std::string& result) { M10<true>(value, 2, result); }
void CheckM10W3(std::string_view value, std::string& result) { M10<false>(value, 3, result); }

}  // namespace talvo::checks
