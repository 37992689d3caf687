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

  // The four lanes of the word's digits, of which the `shift` lowest bytes have fallen off.
  const auto word_lanes = [&](std::uint64_t w, unsigned shift) {
    bad |= words::NotDigits(w) << shift;
    const std::uint64_t d = (w - words::kDigitZeros) << shift;
    const std::uint64_t weighted = (d >> 8) & kLanes;
    std::uint64_t lanes = weighted * weight + (d & kLanes);
    if constexpr (digitSum) {
      // A product of two digits is summed by its digits: 2d for d below 5, else 2d - 9. A lane
      // holds 5 or more exactly when adding 11 reaches its bit 4; no lane goes below 0.
      lanes -= 9 * (((weighted + 11 * kLaneOnes) >> 4) & kLaneOnes);
    }
    return lanes;
  };
  // The four lanes added up: at most 2 * 4 * 36 for two words, well within the top lane.
  const auto across = [](std::uint64_t lanes) { return (lanes * kLaneOnes) >> 48; };

  if (length >= 8) {
    // Words of eight from the right, while more than sixteen digits are left; then the last
    // eight of the rest and its first few, in the word at the start of the value moved up so
    // that they end at its top byte, as the rightmost digit of each word does, and the digits
    // summed in the other word fall off. Whatever a bad byte borrows or carries runs upwards,
    // into what falls off or into a value that is bad anyway. Eight digits left have no first
    // few: a word of '0' stands in. A value of 8 to 16 digits, the common bar-code number, is
    // the two words alone.
    std::size_t n = length;
    for (; n > 16; n -= 8) sum += across(word_lanes(words::LoadLowFirst(p + n - 8), 0));
    const std::uint64_t first = n > 8 ? words::LoadLowFirst(p) : words::kDigitZeros;
    sum += across(word_lanes(words::LoadLowFirst(p + n - 8), 0) +
                  word_lanes(first, 8 * ((16 - static_cast<unsigned>(n)) & 7)));
  } else {
    // A value shorter than a word, put at the top of a word of '0', which add nothing.
    char padded[8] = {'0', '0', '0', '0', '0', '0', '0', '0'};
    words::CopyBytes(padded + 8 - length, p, length);
    sum = across(word_lanes(words::LoadLowFirst(padded), 0));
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
