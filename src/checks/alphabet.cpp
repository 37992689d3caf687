#include "checks/alphabet.h"

#include <array>
#include <cstdint>
#include <utility>

#include "checks/check_result.h"
#include "text/literals.h"

namespace talvo::checks {
namespace {

// Characters in value order: a character's position is its value.
constexpr std::string_view kNw7 = "0123456789-$:/.+ABCD";
constexpr std::string_view kCode39 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";

// A byte outside the alphabet has this bit in its table entry; no value of a character does.
constexpr std::uint8_t kNotInAlphabet = 0x80;
using ValueTable = std::array<std::uint8_t, 256>;

// Byte-indexed reverse of an alphabet, so a lookup is one load.
constexpr ValueTable MakeValueTable(std::string_view alphabet) {
  ValueTable table{};
  table.fill(kNotInAlphabet);
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return table;
}

constexpr ValueTable kNw7Values = MakeValueTable(kNw7);
constexpr ValueTable kCode39Values = MakeValueTable(kCode39);

// Sum of the values of all bytes by modulus, or -1 when a byte is outside the alphabet. Every
// byte's entry is added and gathered into one mark, with no test per byte: a bad byte anywhere
// gives the same error word as the first bad one. The sum is reduced once at the end: no length
// that fits in memory overflows it. Four bytes a step: the loop's own count and compare cost as
// much as a look-up.
[[gnu::always_inline]] inline int SumMod(std::string_view value, const ValueTable& table,
                                         unsigned modulus) {
  std::uint64_t sum = 0;
  unsigned marks = 0;
#pragma GCC unroll 4
  for (const char c : value) {
    const unsigned v = table[static_cast<unsigned char>(c)];
    sum += v;
    marks |= v;
  }
  if ((marks & kNotInAlphabet) != 0) return -1;
  return static_cast<int>(sum % modulus);
}

}  // namespace

void CheckM16(std::string_view value, std::string& result) {
  constexpr unsigned kModulus = 16;
  const int sum = SumMod(value, kNw7Values, kModulus);
  if (sum < 0) {
    result.assign(text::kInputCharacterError);
    return;
  }
  const char check = kNw7[(kModulus - static_cast<unsigned>(sum)) % kModulus];

  // The check character goes before the stop letter, which stays last.
  if (value.empty()) {
    SetResult(result, {}, std::string_view(&check, 1));
  } else {
    SetResult(result, value, std::string_view(&check, 1));
    std::swap(result[value.size() - 1], result[value.size()]);
  }
}

void CheckM43(std::string_view value, std::string& result) {
  const int sum = SumMod(value, kCode39Values, 43u);
  if (sum < 0) {
    result.assign(text::kInputCharacterError);
    return;
  }
  SetResult(result, value, kCode39.substr(static_cast<std::size_t>(sum), 1));
}

}  // namespace talvo::checks
