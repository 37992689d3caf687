/*
 * Checks the two integer readers, ParseInt and ParseInt64, in three ways: against a table of texts
 * with the result expected of each, by writing sampled 32-bit values in decimal and reading them
 * back, and by comparing both readers with a byte-at-a-time reference on decimal texts where every
 * byte value is put at every place. In the table, an empty optional means the reader must fail.
 * The rows show that a hexadecimal text that fits 32 bits wraps into ParseInt's signed range:
 * "$FFFFFFFF" reads -1 there and 4294967295 in ParseInt64.
 */
#include "text/integer_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>

#include "plain_checks.h"

namespace {

using namespace std::string_literals;
using talvo::text::ParseInt;
using talvo::text::ParseInt64;

// Marks a row where that reader must return no value.
constexpr std::optional<std::int64_t> kFails = std::nullopt;

// Both expected columns are held as int64, so a single literal type carries ParseInt's results and
// ParseInt64's wider ones.
struct IntRow {
  std::string text;
  std::optional<std::int64_t> as32;  // ParseInt
  std::optional<std::int64_t> as64;  // ParseInt64
};

// clang-format off
const IntRow kRows[] = {
    /*  0 */ {"0",                     0,            0},
    /*  1 */ {"123",                   123,          123},
    /*  2 */ {"  -42",                 -42,          -42},
    /*  3 */ {"+7",                    7,            7},
    /*  4 */ {"0007",                  7,            7},
    /*  5 */ {"2147483647",            2147483647,   2147483647},
    /*  6 */ {"2147483648",            kFails,       2147483648},
    /*  7 */ {"-2147483648",           -2147483648LL, -2147483648LL},
    /*  8 */ {"-2147483649",           kFails,       -2147483649LL},
    /*  9 */ {"9223372036854775807",   kFails,       INT64_MAX},
    /* 10 */ {"-9223372036854775808",  kFails,       INT64_MIN},
    /* 11 */ {"9223372036854775808",   kFails,       kFails},
    /* 12 */ {"99999999999999999999",  kFails,       kFails},
    /* 13 */ {"$FF",                   255,          255},
    /* 14 */ {"x1f",                   31,           31},
    /* 15 */ {"X1F",                   31,           31},
    /* 16 */ {"0x10",                  16,           16},
    /* 17 */ {"0X10",                  16,           16},
    /* 18 */ {"-$10",                  -16,          -16},
    /* 19 */ {"$FFFFFFFF",             -1,           4294967295LL},
    /* 20 */ {"-$FFFFFFFF",            1,            -4294967295LL},
    /* 21 */ {"$80000000",             -2147483648LL, 2147483648LL},
    /* 22 */ {"$000000000FFFFFFFF",    -1,           4294967295LL},   // leading zeros are not significant
    /* 23 */ {"$100000000",            kFails,       4294967296LL},
    /* 24 */ {"$FFFFFFFFFFFFFFFF",     kFails,       -1},
    /* 25 */ {"$8000000000000000",     kFails,       INT64_MIN},
    /* 26 */ {"-$8000000000000000",    kFails,       INT64_MIN},
    /* 27 */ {"$10000000000000000",    kFails,       kFails},
    /* 28 */ {"",                      kFails,       kFails},
    /* 29 */ {" ",                     kFails,       kFails},
    /* 30 */ {"-",                     kFails,       kFails},
    /* 31 */ {"$",                     kFails,       kFails},
    /* 32 */ {"0x",                    kFails,       kFails},
    /* 33 */ {"-0x",                   kFails,       kFails},
    /* 34 */ {"1 ",                    kFails,       kFails},   // nothing may follow the digits
    /* 35 */ {"\t1",                   kFails,       kFails},   // only 0x20 is a blank
    /* 36 */ {"- 1",                   kFails,       kFails},
    /* 37 */ {"+-1",                   kFails,       kFails},
    /* 38 */ {"1.0",                   kFails,       kFails},
    /* 39 */ {"00x1",                  kFails,       kFails},
    /* 40 */ {"$G",                    kFails,       kFails},
    /* 41 */ {"1\0"s,                  kFails,       kFails},   // NUL is a non-digit, not an end
    /* 42 */ {"\0"s,                   kFails,       kFails},
    /* 43 */ {"\x82\x50",              kFails,       kFails},   // full-width 1
};
// clang-format on

TEST(IntegerText, Table) {
  // Presence is compared first and the values only when both sides have one, so a row whose reader
  // wrongly fails never dereferences an empty optional.
  for (std::size_t k = 0; k < std::size(kRows); ++k) {
    const IntRow& row = kRows[k];
    const auto as32 = ParseInt(row.text);
    const auto as64 = ParseInt64(row.text);
    EXPECT_EQ(as32.has_value(), row.as32.has_value()) << "row " << k;
    if (as32 && row.as32) {
      EXPECT_EQ(*as32, *row.as32) << "row " << k;
    }
    EXPECT_EQ(as64.has_value(), row.as64.has_value()) << "row " << k;
    if (as64 && row.as64) {
      EXPECT_EQ(*as64, *row.as64) << "row " << k;
    }
  }
}

// Every 32-bit value written in decimal reads back as itself.
TEST(IntegerText, DecimalRoundTrip) {
  // The step is 65537 * 97 = 6357089, which gives about 676 values from INT32_MIN upward. v is
  // 64-bit, so the step past INT32_MAX cannot overflow the loop.
  for (std::int64_t v = INT32_MIN; v <= INT32_MAX; v += 65537 * 97) {
    EXPECT_EQ(ParseInt(std::to_string(v)), v);
  }
  // The loop seldom lands on INT32_MAX, so both ends are checked by name.
  EXPECT_EQ(ParseInt(std::to_string(INT32_MIN)), INT32_MIN);
  EXPECT_EQ(ParseInt(std::to_string(INT32_MAX)), INT32_MAX);
}

// The rule as written, a byte at a time.
template <typename Signed>
std::optional<Signed> PlainParse(std::string_view s) {
  // The reference every fast path is compared with in the test below.
  return talvo::test_support::PlainInteger<Signed>(s);
}

// Decimal texts long enough for the steps that take eight digits at a time, with every byte
// value put in place of each digit and in front of each: a byte the rule does not take as a
// digit fails the text wherever it stands within a step, and the value of one it takes must
// come out whole.
TEST(IntegerText, EveryByteAtEveryPlaceOfALongDecimalText) {
  // A fixed seed gives the same digits on every run, so a failure can be reproduced.
  std::mt19937 rng(8418);
  std::uniform_int_distribution<int> digit('0', '9');
  int mismatches = 0;
  const auto check = [&](const std::string& text) {
    const auto as32 = ParseInt(text);
    const auto as64 = ParseInt64(text);
    const auto plain32 = PlainParse<std::int32_t>(text);
    const auto plain64 = PlainParse<std::int64_t>(text);
    // All mismatches are counted but only the first ten are reported, so one flaw does not flood
    // the log. The count is checked at the end.
    if ((as32 != plain32 || as64 != plain64) && ++mismatches <= 10) {
      ADD_FAILURE() << "text \"" << text << "\" reads " << (as32 ? std::to_string(*as32) : "-")
                    << " / " << (as64 ? std::to_string(*as64) : "-") << ", the rule gives "
                    << (plain32 ? std::to_string(*plain32) : "-") << " / "
                    << (plain64 ? std::to_string(*plain64) : "-");
    }
  };
  // Eighteen nines still fit int64, so one extra digit brings a text to 19 digits, at the edge of
  // int64 overflow.
  for (std::size_t length = 8; length <= 18; ++length) {
    std::string random_digits(length, '0');
    for (char& c : random_digits) c = static_cast<char>(digit(rng));
    // The all-nines base is the largest value of its length, which pushes inserted digits into
    // overflow.
    for (const std::string& base : {random_digits, std::string(length, '9')}) {
      // at runs to length inclusive, so a byte is also tried after the last digit.
      for (std::size_t at = 0; at <= length; ++at) {
        for (int b = 0; b < 256; ++b) {
          std::string text = base;
          text.insert(at, 1, static_cast<char>(b));
          check(text);
          if (at < length) {
            // Removing the digit that followed the inserted byte turns the insert into a
            // replacement. For example, "12345678" with 'x' at 2 becomes "12x345678", then
            // "12x45678".
            text.erase(at + 1, 1);
            check(text);
          }
        }
      }
    }
  }
  // Catches mismatches beyond the ten that were reported.
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
