// The method table the program runs: check type k's entry gives that method's results, the
// table's own order and parameters included (a modulus or a weight swapped between entries shows
// here, not only end to end).
#include "driver/methods.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

// One input value and the result expected from each check type in a consecutive span; an empty
// expected result leaves that type unchecked for this value.
struct Row {
  std::string_view value;
  std::vector<std::string_view> results;  // for check types from..from + size - 1
};

// Runs each non-empty expectation through kMethods[from + m], so column m of a table checks type
// from + m; with from 7, the second column is type 8.
void ExpectTable(std::size_t from, const std::vector<Row>& rows) {
  std::string result;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    for (std::size_t m = 0; m < rows[k].results.size(); ++m) {
      if (rows[k].results[m].empty()) continue;
      const std::size_t type = from + m;
      // Reset before each call so that a method which writes nothing can pass neither on the
      // previous call's result nor on an empty string.
      result = "stale";
      talvo::driver::kMethods[type](rows[k].value, result);
      EXPECT_EQ(result, rows[k].results[m]) << "row " << k << " check type " << type;
    }
  }
}

// The result every method is expected to give for a value holding a character it does not accept,
// such as the letter in "12a" or the leading space in " 12".
constexpr std::string_view kChar = "Input Character Error";

// clang-format off
TEST(Methods, RemainderEntries) {
  // Columns are check types 0 to 3, in the table's order, so two entries swapped in the table fail
  // here.
  ExpectTable(0, {
      //           value                  7DR          7DSR         9DR          9DSR
      /*  0 */ {"123456",               {"1234564",   "1234563",   "1234563",   "1234566"}},
      /*  1 */ {"1234567",              {"12345675",  "12345672",  "12345671",  "12345678"}},
      /*  2 */ {"777",                  {"7770",      "7777",      "7773",      "7776"}},
      /*  3 */ {"999",                  {"9995",      "9992",      "9990",      "9999"}},
      /*  4 */ {"12",                   {"none",      "none",      "none",      "none"}},
      /*  5 */ {"-123",                 {"-123-4",    "-12311",    "-123-6",    "-12315"}},
      /*  6 */ {"12a",                  {kChar,       kChar,       kChar,       kChar}},
  });
}

TEST(Methods, Modulus10Entries) {
  // Columns are check types 4 to 6.
  ExpectTable(4, {
      //           value                  M10W2            Luhn M10W2       M10W3
      /*  0 */ {"7992739871",           {"79927398715",   "79927398713",   "79927398712"}},
      /*  1 */ {"12345678901",          {"123456789018",  "123456789015",  "123456789012"}},
      /*  2 */ {"5",                    {"50",            "59",            "55"}},
      /*  3 */ {"9",                    {"92",            "91",            "93"}},
      /*  4 */ {" 12",                  {kChar,           kChar,           kChar}},
  });
}

TEST(Methods, Modulus11Entries) {
  // Columns are check types 7 and 8; each row fills only one column and leaves the other empty, so
  // that type is skipped for it.
  ExpectTable(7, {
      //           value                  M11              weighted M11
      /*  0 */ {"654321",               {"6543219",       ""}},
      /*  1 */ {"000005",               {"0000051",       ""}},
      /*  2 */ {"12345",                {"none",          ""}},
      /*  3 */ {"1",                    {"",              "19"}},
      /*  4 */ {"123456789013",         {"",              "1234567890138"}},
      /*  5 */ {"6",                    {"",              "60"}},
      /*  6 */ {"12a456",               {kChar,           ""}},
  });
}

TEST(Methods, AlphabetEntries) {
  // Columns are check types 9 and 10; the empty value is checked too, and both give "0".
  ExpectTable(9, {
      //           value                  M16              M43
      /*  0 */ {"A12345A",              {"A123451A",      ""}},
      /*  1 */ {"12-34",                {"12-3:4",        ""}},
      /*  2 */ {"a1234b",               {kChar,           ""}},
      /*  3 */ {"ABC123",               {"",              "ABC123$"}},
      /*  4 */ {"A-1.$/+%",             {"",              "A-1.$/+%V"}},
      /*  5 */ {"abc",                  {"",              kChar}},
      /*  6 */ {"",                     {"0",             "0"}},
  });
}
// clang-format on

}  // namespace
