// The check methods as their rules read, a byte at a time and with nothing made fast: the
// reference that the differential tests and the checks fuzz target hold the program's methods
// against. Nothing here is shared with the program's code but the texts of the error words.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "text/literals.h"

namespace talvo::test_support {

// Integer text by its rule: leading blanks, one sign, then either a hexadecimal prefix and hex
// digits, at most a quarter of the width of them significant, read as the two's complement of
// that width; or decimal digits whose value fits. For texts of at most 19 digits, whose
// magnitude 64 unsigned bits always hold.
template <typename Signed>
std::optional<Signed> PlainInteger(std::string_view s) {
  using Unsigned = std::make_unsigned_t<Signed>;
  const auto hex_value = [](char c) {
    const std::string_view kHex = "0123456789abcdef";
    const char lower = c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c;
    const std::size_t at = kHex.find(lower);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
  };
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  std::uint64_t magnitude = 0;
  if (s.starts_with('$') || s.starts_with('x') || s.starts_with('X') || s.starts_with("0x") ||
      s.starts_with("0X")) {
    s.remove_prefix(s.front() == '0' ? 2 : 1);
    if (s.empty()) return std::nullopt;
    while (s.size() > 1 && s.front() == '0') s.remove_prefix(1);
    if (s.size() > sizeof(Signed) * 2) return std::nullopt;
    for (const char c : s) {
      if (hex_value(c) < 0) return std::nullopt;
      magnitude = magnitude * 16 + static_cast<std::uint64_t>(hex_value(c));
    }
  } else {
    if (s.empty()) return std::nullopt;
    for (const char c : s) {
      if (c < '0' || c > '9') return std::nullopt;
      magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    }
    const std::uint64_t limit =
        static_cast<std::uint64_t>(std::numeric_limits<Signed>::max()) + (negative ? 1 : 0);
    if (magnitude > limit) return std::nullopt;
  }
  const auto value = static_cast<Unsigned>(magnitude);
  return static_cast<Signed>(negative ? static_cast<Unsigned>(Unsigned{0} - value) : value);
}

// The remainder methods: the value read as one part, or as a high part and the last 18 bytes;
// the high part's remainder times 10^18 plus the low part, wrapping around as 64-bit two's
// complement, then its remainder; the remainder keeps the dividend's sign.
inline std::string PlainRemainder(std::string_view value, std::int64_t modulus, bool subtract) {
  if (value.size() < 3) return std::string(text::kNone);
  if (value.size() > 36) return std::string(text::kInputLengthError);
  std::int64_t remainder = 0;
  if (value.size() <= 18) {
    const auto n = PlainInteger<std::int64_t>(value);
    if (!n) return std::string(text::kInputCharacterError);
    remainder = *n % modulus;
  } else {
    const auto high = PlainInteger<std::int64_t>(value.substr(0, value.size() - 18));
    const auto low = PlainInteger<std::int64_t>(value.substr(value.size() - 18));
    if (!high || !low) return std::string(text::kInputCharacterError);
    const std::uint64_t sum = static_cast<std::uint64_t>(*high % modulus) * 1'000'000'000'000'000'000u +
                              static_cast<std::uint64_t>(*low);
    remainder = static_cast<std::int64_t>(sum) % modulus;
  }
  return std::string(value) + std::to_string(subtract ? modulus - remainder : remainder);
}

// The modulus 10 methods: from the rightmost digit, weight and 1 by turns; a product summed by
// its digits for the Luhn rule.
inline std::string PlainModulus10(std::string_view value, int weight, bool digit_sum) {
  int sum = 0;
  for (std::size_t k = 0; k < value.size(); ++k) {  // k counts from the right
    const char c = value[value.size() - 1 - k];
    if (c < '0' || c > '9') return std::string(text::kInputCharacterError);
    int p = (c - '0') * (k % 2 == 0 ? weight : 1);
    if (digit_sum && p >= 10) p = p / 10 + p % 10;
    sum += p;
  }
  return std::string(value) + static_cast<char>('0' + (10 - sum % 10) % 10);
}

inline constexpr std::string_view kPlainNw7 = "0123456789-$:/.+ABCD";
inline constexpr std::string_view kPlainCode39 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";

// The sum of the characters' positions in the alphabet, or -1 at a byte outside it.
inline int PlainAlphabetSum(std::string_view value, std::string_view alphabet) {
  int sum = 0;
  for (const char c : value) {
    const std::size_t at = alphabet.find(c);
    if (at == std::string_view::npos) return -1;
    sum += static_cast<int>(at);
  }
  return sum;
}

// M16: the character that brings the sum to a multiple of 16, in front of the last character.
inline std::string PlainM16(std::string_view value) {
  const int sum = PlainAlphabetSum(value, kPlainNw7);
  if (sum < 0) return std::string(text::kInputCharacterError);
  const char check = kPlainNw7[static_cast<std::size_t>((16 - sum % 16) % 16)];
  if (value.empty()) return std::string(1, check);
  return std::string(value.substr(0, value.size() - 1)) + check + value.back();
}

// M43: the character of the sum by 43, appended.
inline std::string PlainM43(std::string_view value) {
  const int sum = PlainAlphabetSum(value, kPlainCode39);
  if (sum < 0) return std::string(text::kInputCharacterError);
  return std::string(value) + kPlainCode39[static_cast<std::size_t>(sum % 43)];
}

// The plain rule of check type `type`, for the types whose methods have a fast path; nullopt
// for the others.
inline std::optional<std::string> PlainMethod(int type, std::string_view value) {
  switch (type) {
    case 0: return PlainRemainder(value, 7, false);
    case 1: return PlainRemainder(value, 7, true);
    case 2: return PlainRemainder(value, 9, false);
    case 3: return PlainRemainder(value, 9, true);
    case 4: return PlainModulus10(value, 2, false);
    case 5: return PlainModulus10(value, 2, true);
    case 6: return PlainModulus10(value, 3, false);
    case 9: return PlainM16(value);
    case 10: return PlainM43(value);
    default: return std::nullopt;
  }
}

}  // namespace talvo::test_support
