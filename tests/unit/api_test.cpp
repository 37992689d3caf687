// The C interface: calculate as the program writes, validate by each method's split, the GS1
// keys' lengths, and a whole CSV in memory as the program runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "api/talvo.h"
#include "driver/failure.h"
#include "memory_run.h"
#include "text/literals.h"

namespace talvo::api {
namespace {

using namespace std::string_view_literals;

// One call's outcome code and the bytes it wrote; the helpers drop the text whenever the outcome
// is negative, so a row that expects an error compares against an empty string.
struct Result {
  int outcome;
  std::string text;
};

// The buffer is the value's size plus TALVO_RESULT_EXTRA, the least the tests treat as enough; one
// byte less is refused, as CallerMistakes shows. The text is cut to the reported size only for a
// non-negative outcome.
Result Calculate(int scheme, std::string_view value) {
  std::string out(value.size() + TALVO_RESULT_EXTRA, '\0');
  std::size_t size = 0;
  const int outcome = talvo_calculate(scheme, value.data(), value.size(), out.data(), out.size(),
                                      &size);
  out.resize(outcome < 0 ? 0 : size);
  return {outcome, out};
}

// Size starts at 99, not 0. A validate that returned a non-negative outcome without setting size
// would give 99 bytes of text, and no expected "" in the tables below would match it.
Result Validate(int scheme, std::string_view code) {
  std::string out(code.size() + TALVO_RESULT_EXTRA, '\0');
  std::size_t size = 99;
  const int outcome = talvo_validate(scheme, code.data(), code.size(), out.data(), out.size(),
                                     &size);
  out.resize(outcome < 0 ? 0 : size);
  return {outcome, out};
}

// The length is drawn uniformly from min_length to max_length inclusive, and each byte uniformly
// from the alphabet. The alphabet must not be empty, or alphabet.size() - 1 wraps around. A
// character listed twice is drawn twice as often.
std::string RandomText(std::mt19937& rng, std::string_view alphabet, std::size_t min_length,
                       std::size_t max_length) {
  std::uniform_int_distribution<std::size_t> length(min_length, max_length);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string s(length(rng), '\0');
  for (char& c : s) c = alphabet[pick(rng)];
  return s;
}

// ---------------------------------------------------------------------------------------------
// calculate

// Whatever the value, calculate gives the bytes the program writes for it, with the reason
// that its word names.
TEST(Calculate, GivesWhatTheProgramWritesWithItsReason) {
  // A fixed seed makes any failure repeat. The alphabet mixes bytes that every method takes with
  // ones that no method's alphabet holds, such as lowercase, '%' and two high bytes, so character
  // errors come up often.
  std::mt19937 rng(26);
  const std::string_view alphabet = "0123456789-$:/.+ABCDEFGHIJKLMNOPQRSTUVWXYZ %ax\x82\xA0";
  for (int method = 0; method <= 10; ++method) {
    for (int k = 0; k < 3000; ++k) {
      // One value in seven may run to 40 bytes, past the 36 bytes at which the plain remainder
      // rule gives the length error; the rest stay at 14 or fewer.
      const std::string value = RandomText(rng, alphabet, 0, k % 7 == 0 ? 40 : 14);
      std::string written;
      // The support form writes the program's line result into `written` and must report success
      // for every method from 0 to 10.
      ASSERT_TRUE(test_support::RunMethod(method, value, written));
      const Result got = Calculate(method, value);
      ASSERT_EQ(got.text, written) << "method " << method << " value " << value;
      // The outcome is read back from the written bytes. Only an exact match with one of the three
      // error words counts as that error, and anything else must be TALVO_OK.
      const int word_outcome = written == text::kNone                 ? TALVO_NONE
                               : written == text::kInputCharacterError ? TALVO_CHARACTER_ERROR
                               : written == text::kInputLengthError    ? TALVO_LENGTH_ERROR
                                                                       : TALVO_OK;
      ASSERT_EQ(got.outcome, word_outcome) << "method " << method << " value " << value;
    }
  }
}

TEST(Calculate, ReasonsAndTheirWords) {
  struct Case {
    int scheme;
    std::string_view value;
    int outcome;
    std::string_view text;
  };
  // Row 0 traced from the right with weights 3 and 1: 9·3+8+7·3+6+5·3+4+3·3+2+1·3+0+9·3+4 = 126,
  // and (10 − 6) % 10 = 4. Row 6: A(16)+1+2+3+4+B(17) = 43, 43 % 16 = 11, and 16 − 11 = 5, set
  // before the stop letter 'B'. Row 3 is under 3 bytes, and row 4 is 37 bytes, one over 36.
  const Case cases[] = {
      /* 0 */ {TALVO_M10W3, "490123456789", TALVO_OK, "4901234567894"},
      /* 1 */ {TALVO_M10W3, "", TALVO_OK, "0"},  // as the program writes it
      /* 2 */ {TALVO_M10W3, "12a", TALVO_CHARACTER_ERROR, "Input Character Error"},
      /* 3 */ {TALVO_7DR, "12", TALVO_NONE, "none"},
      /* 4 */ {TALVO_7DR, std::string_view("1234567890123456789012345678901234567"),
               TALVO_LENGTH_ERROR, "Input Length Error"},
      /* 5 */ {TALVO_WEIGHTED_M11, "6", TALVO_OK, "60"},
      /* 6 */ {TALVO_M16, "A1234B", TALVO_OK, "A12345B"},
  };
  for (std::size_t row = 0; row < std::size(cases); ++row) {
    const Case& c = cases[row];
    const Result got = Calculate(c.scheme, c.value);
    EXPECT_EQ(got.outcome, c.outcome) << "row " << row;
    EXPECT_EQ(got.text, c.text) << "row " << row;
    // For every outcome but OK, the word that talvo_reason_word gives must be byte for byte the
    // text that calculate wrote.
    if (c.outcome != TALVO_OK) {
      EXPECT_EQ(std::string(talvo_reason_word(c.outcome)), c.text) << "row " << row;
    }
  }
}

// A GS1 key is calculated from its digits without the check digit, and only at its length.
TEST(Calculate, Gs1KeysTakeTheirLengthWithoutTheCheckDigit) {
  struct Case {
    std::string_view name;
    std::size_t length;
    std::string_view value;
    std::string_view text;
  };
  // Row 0 traced from the right with weights 3 and 1: 7·3+0+5·3+8+3·3+6+9·3 = 86, so the check
  // digit is 4. The length column is the whole key, check digit included. "jan" is a second name
  // that finds a scheme with the same 13-digit rule.
  const Case cases[] = {
      /* 0 */ {"GTIN-8",  8,  "9638507",           "96385074"},
      /* 1 */ {"GTIN-12", 12, "03600029145",       "036000291452"},
      /* 2 */ {"GTIN-13", 13, "490123456789",      "4901234567894"},
      /* 3 */ {"jan",     13, "490123456789",      "4901234567894"},
      /* 4 */ {"GTIN-14", 14, "1490123456789",     "14901234567891"},
      /* 5 */ {"GLN",     13, "075432100000",      "0754321000002"},
      /* 6 */ {"SSCC",    18, "10614141192837465", "106141411928374657"},
  };
  for (std::size_t row = 0; row < std::size(cases); ++row) {
    const Case& c = cases[row];
    // Schemes are found by name. A negative result means the name is unknown, as the GTIN-15 line
    // at the end checks.
    const int scheme = talvo_scheme_by_name(std::string(c.name).c_str());
    ASSERT_GE(scheme, 0) << "row " << row;
    EXPECT_EQ(talvo_key_length(scheme), c.length) << "row " << row;
    const Result got = Calculate(scheme, c.value);
    EXPECT_EQ(got.outcome, TALVO_OK) << "row " << row;
    EXPECT_EQ(got.text, c.text) << "row " << row;
    // One digit short or over, and the whole key given with its digit, are length errors.
    for (const std::string& wrong : {std::string(c.value).substr(1), std::string(c.value) + "0",
                                     std::string(c.text)}) {
      EXPECT_EQ(Calculate(scheme, wrong).outcome, TALVO_LENGTH_ERROR) << "row " << row;
      EXPECT_EQ(Calculate(scheme, wrong).text, "Input Length Error") << "row " << row;
    }
  }
  // An unknown name gives -1, and a scheme that is not a GS1 key reports a key length of 0.
  EXPECT_EQ(talvo_scheme_by_name("GTIN-15"), -1);
  EXPECT_EQ(talvo_key_length(TALVO_M10W3), 0u);
}

// ---------------------------------------------------------------------------------------------
// validate

constexpr int kValid = TALVO_VALID;
// Short names for the validate outcomes, so the case tables stay in columns.
constexpr int kWrong = TALVO_WRONG_CHECK;
constexpr int kCharacter = TALVO_CHARACTER_ERROR;
constexpr int kLength = TALVO_LENGTH_ERROR;

// `right` is empty in every row whose outcome is not a wrong check.
struct ValidateCase {
  int scheme;
  std::string_view code;
  int outcome;
  std::string_view right;  // the code as it should be, for a wrong check
};

// The text is compared on every row, so a valid code or an error must report a size of 0, which
// the 99 that Validate starts with would expose.
void ExpectValidate(const ValidateCase* cases, std::size_t count) {
  for (std::size_t row = 0; row < count; ++row) {
    const ValidateCase& c = cases[row];
    const Result got = Validate(c.scheme, c.code);
    EXPECT_EQ(got.outcome, c.outcome) << "row " << row << ": " << c.code;
    EXPECT_EQ(got.text, c.right) << "row " << row << ": " << c.code;
  }
}

// The modulus 10 methods and M43: the last byte; the empty value is no value.
TEST(Validate, LastByteMethods) {
  // Row 6 traced: the value "5" gives 5·3 = 15, and (10 − 5) % 10 = 5, so "55" is valid. Rows 7
  // and 8 share the value 7992739871. Without the digit sum its doubled digits add 2+16+6+4+18,
  // for a total of 85 and check 5. With the digit sum 16 and 18 become 7 and 9, for a total of 67
  // and check 3. Row 10 traced: C12+O24+D13+E14+space38+3+9 = 113, and 113 % 43 = 27, which is
  // 'R'.
  const ValidateCase cases[] = {
      /*  0 */ {TALVO_M10W3,  "4901234567894",  kValid,     ""},
      /*  1 */ {TALVO_M10W3,  "4901234567895",  kWrong,     "4901234567894"},
      /*  2 */ {TALVO_M10W3,  "0",              kLength,    ""},  // "0" is the empty value's
      /*  3 */ {TALVO_M10W3,  "",               kLength,    ""},
      /*  4 */ {TALVO_M10W3,  "490123456789X",  kCharacter, ""},  // never a check digit
      /*  5 */ {TALVO_M10W3,  "49012345678a4",  kCharacter, ""},
      /*  6 */ {TALVO_M10W3,  "55",             kValid,     ""},
      /*  7 */ {TALVO_M10W2,  "79927398715",    kValid,     ""},
      /*  8 */ {TALVO_LUHN,   "79927398713",    kValid,     ""},
      /*  9 */ {TALVO_LUHN,   "79927398715",    kWrong,     "79927398713"},
      /* 10 */ {TALVO_M43,    "CODE 39R",       kValid,     ""},
      /* 11 */ {TALVO_M43,    "CODE 39S",       kWrong,     "CODE 39R"},
      /* 12 */ {TALVO_M43,    "CODE 39r",       kCharacter, ""},
      /* 13 */ {TALVO_M43,    "0",              kLength,    ""},
      /* 14 */ {TALVO_M43,    "A-1.$/+%V",      kValid,     ""},
  };
  ExpectValidate(cases, std::size(cases));
}

// M11: the last byte after a value of six bytes or more, read or not.
TEST(Validate, M11) {
  // Row 4 shows that a value which calculate answers with "none" is reported by validate as a
  // length error, not as a wrong check.
  const ValidateCase cases[] = {
      /* 0 */ {TALVO_M11, "1234561",    kValid,     ""},
      /* 1 */ {TALVO_M11, "0000060",    kValid,     ""},  // remainder 1 gives 0
      /* 2 */ {TALVO_M11, "123456xyz1", kValid,     ""},  // bytes after the sixth are carried
      /* 3 */ {TALVO_M11, "1234562",    kWrong,     "1234561"},
      /* 4 */ {TALVO_M11, "123451",     kLength,    ""},  // value of five bytes: "none"
      /* 5 */ {TALVO_M11, "12a4561",    kCharacter, ""},
  };
  ExpectValidate(cases, std::size(cases));
}

// Weighted M11: the last digit, or "10" from the second pass, after a value of 1 to 12 bytes.
TEST(Validate, WeightedM11TakesTenAsTwoCharacters) {
  // A code may end in a one-character check, or in the two characters "10". Row 6 traced: "6" +
  // "10" would need "60" (row 1), two bytes, while "61" + "0" needs "616", three bytes. Only the
  // second is as long as the code given, so it is the one told. In row 4 both right codes are 12
  // bytes, and the one-character check's is told.
  const ValidateCase cases[] = {
      /*  0 */ {TALVO_WEIGHTED_M11, "19",             kValid,     ""},
      /*  1 */ {TALVO_WEIGHTED_M11, "60",             kValid,     ""},
      /*  2 */ {TALVO_WEIGHTED_M11, "1234567890138",  kValid,     ""},  // value of 12 digits
      /*  3 */ {TALVO_WEIGHTED_M11, "195749005210",   kValid,     ""},  // check part "10"
      // Both splits take their values: the shorter check part's right code is as long.
      /*  4 */ {TALVO_WEIGHTED_M11, "195749005211",   kWrong,     "195749005215"},
      // Both splits give this code back ("52841304" + "10", "528413041" + "0"): valid.
      /*  5 */ {TALVO_WEIGHTED_M11, "5284130410",     kValid,     ""},
      // "6" + "10" and "61" + "0" are both wrong: the right code as long as the one given.
      /*  6 */ {TALVO_WEIGHTED_M11, "610",            kWrong,     "616"},
      /*  7 */ {TALVO_WEIGHTED_M11, "0",              kLength,    ""},
      /*  8 */ {TALVO_WEIGHTED_M11, "12345678901380", kLength,    ""},  // value of 13 bytes
      /*  9 */ {TALVO_WEIGHTED_M11, "1234567890121010", kLength,  ""},
      /* 10 */ {TALVO_WEIGHTED_M11, "12a0",           kCharacter, ""},
      /* 11 */ {TALVO_WEIGHTED_M11, "12-",            kCharacter, ""},
  };
  ExpectValidate(cases, std::size(cases));
}

// M16: the check character stands before the stop letter.
TEST(Validate, M16BeforeTheLastCharacter) {
  // The check is the next-to-last byte and the value is the rest. Row 2: the value "A" sums to 16,
  // so the check is index 0, '0'. Row 4: the value "A123B6" sums to 16+1+2+3+17+6 = 45, 45 % 16 =
  // 13, and 16 − 13 = 3, giving "A123B36". In row 5 the check place holds 'B', and in row 7 one
  // byte leaves no value.
  const ValidateCase cases[] = {
      /* 0 */ {TALVO_M16, "A12345B",  kValid,     ""},
      /* 1 */ {TALVO_M16, "D$:/.+-C", kValid,     ""},
      /* 2 */ {TALVO_M16, "0A",       kValid,     ""},  // a value of one character
      /* 3 */ {TALVO_M16, "A12346B",  kWrong,     "A12345B"},
      /* 4 */ {TALVO_M16, "A123B46",  kWrong,     "A123B36"},  // the last byte stays last, letter or not
      /* 5 */ {TALVO_M16, "A1234B5",  kCharacter, ""},  // a start letter is never a check
      /* 6 */ {TALVO_M16, "a12345b",  kCharacter, ""},
      /* 7 */ {TALVO_M16, "A",        kLength,    ""},
      /* 8 */ {TALVO_M16, "",         kLength,    ""},
  };
  ExpectValidate(cases, std::size(cases));
}

// The remainder methods: one digit, a sign and a digit, or the subtracting methods' two digits.
TEST(Validate, RemainderMethodsTakeSignAndTwoDigits) {
  // Row 0: 123456 % 7 = 4, so 7DSR writes 7 − 4 = 3. By 9 the remainder is 3, so 9DSR writes 6.
  // Row 4: −123 % 7 = −4, keeping the sign, and appending "-4" gives "-123-4". Row 5 writes 7 −
  // (−4) = 11, two digits. Row 6: −123 % 9 = −6, so 9 − (−6) = 15. Row 10's leading blank is
  // skipped, so 123 % 7 = 4.
  const ValidateCase cases[] = {
      /*  0 */ {TALVO_7DR,  "1234564",  kValid,     ""},
      /*  1 */ {TALVO_7DSR, "1234563",  kValid,     ""},
      /*  2 */ {TALVO_9DR,  "1234563",  kValid,     ""},
      /*  3 */ {TALVO_9DSR, "1234566",  kValid,     ""},
      /*  4 */ {TALVO_7DR,  "-123-4",   kValid,     ""},
      /*  5 */ {TALVO_7DSR, "-12311",   kValid,     ""},
      /*  6 */ {TALVO_9DSR, "-12315",   kValid,     ""},
      /*  7 */ {TALVO_7DSR, "-1234567890123456789" "11", kValid, ""},
      /*  8 */ {TALVO_9DSR, "80x7FFFFFFFFFFFFFFF" "10", kValid, ""},  // the wrapped sum
      /*  9 */ {TALVO_7DR,  "80x7FFFFFFFFFFFFFFF" "-1", kValid, ""},
      /* 10 */ {TALVO_7DR,  " 1234",    kValid,     ""},
      // "-123-" is no value, so the sign belongs to the check part.
      /* 11 */ {TALVO_7DR,  "-123-5",   kWrong,     "-123-4"},
      // Both splits take their values; the right code as long as the one given is told.
      /* 12 */ {TALVO_7DSR, "-12316",   kWrong,     "-12311"},
      /* 13 */ {TALVO_7DSR, "12312",    kWrong,     "12311"},
      // Both readings are as long as the code: the shorter check part's is told.
      /* 14 */ {TALVO_7DSR, "-1234567890123456789" "12", kWrong, "-1234567890123456789" "18"},
      /* 15 */ {TALVO_7DR,  "1235",     kWrong,     "1234"},
      /* 16 */ {TALVO_7DR,  "124",      kLength,    ""},  // values of 2 and 1 bytes: "none"
      /* 17 */ {TALVO_7DR,  "12a4",     kCharacter, ""},
      /* 18 */ {TALVO_7DR,  "12345-",   kCharacter, ""},
      // Values of 38 and 37 bytes: "Input Length Error".
      /* 19 */ {TALVO_9DR,  "1234567890123456789012345678901234567" "00", kLength, ""},
      // A 36-byte value with a two-digit check part: the longest a code can be.
      /* 20 */ {TALVO_9DR,  "123456789012345678901234567890123456" "70", kWrong,
                "123456789012345678901234567890123456" "3"},
  };
  ExpectValidate(cases, std::size(cases));
}

TEST(Validate, Gs1KeysCheckTheirLength) {
  // Row 7 is one digit short and also holds 'a', and it reports length, so the key length is
  // checked before the characters. Row 11 has the right length, so its 'a' is told.
  const ValidateCase cases[] = {
      /* 0 */ {TALVO_GTIN8,  "96385074",           kValid,  ""},
      /* 1 */ {TALVO_GTIN8,  "96385075",           kWrong,  "96385074"},
      /* 2 */ {TALVO_GTIN8,  "963850747",          kLength, ""},  // a JAN-8 given one more
      /* 3 */ {TALVO_GTIN12, "036000291452",       kValid,  ""},
      /* 4 */ {TALVO_GTIN13, "4901234567894",      kValid,  ""},
      /* 5 */ {TALVO_GTIN13, "490123456789",       kLength, ""},
      /* 6 */ {TALVO_GTIN13, "0",                  kLength, ""},
      /* 7 */ {TALVO_GTIN13, "49012345678a",       kLength, ""},  // the length is told first
      /* 8 */ {TALVO_GTIN14, "14901234567891",     kValid,  ""},
      /* 9 */ {TALVO_GLN,    "0754321000002",      kValid,  ""},
      /* 10 */ {TALVO_SSCC,  "106141411928374657", kValid,  ""},
      /* 11 */ {TALVO_SSCC,  "10614141192837465a", kCharacter, ""},
  };
  ExpectValidate(cases, std::size(cases));
}

// validate(calculate(v)) is valid for every value that calculate takes but the empty one.
TEST(Validate, WhatCalculateGivesIsValid) {
  // Each family pairs schemes with the bytes their calculate accepts. The first alphabet lists the
  // digits twice, so '-' is rarer. Lengths up to 38 reach the length limit of the remainder
  // methods.
  struct Family {
    std::vector<int> schemes;
    std::string_view alphabet;
    std::size_t max_length;
  };
  const Family families[] = {
      {{TALVO_7DR, TALVO_7DSR, TALVO_9DR, TALVO_9DSR}, "01234567890123456789-", 38},
      {{TALVO_7DR, TALVO_7DSR, TALVO_9DR, TALVO_9DSR}, "0123456789ABCDEF-+ $xX", 6},
      {{TALVO_M10W2, TALVO_LUHN, TALVO_M10W3, TALVO_M11, TALVO_WEIGHTED_M11}, "0123456789", 14},
      {{TALVO_M16}, "0123456789-$:/.+ABCD", 12},
      {{TALVO_M43}, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%", 12},
  };
  std::mt19937 rng(2026);
  for (const Family& family : families) {
    for (const int scheme : family.schemes) {
      int taken = 0;
      for (int k = 0; k < 20000; ++k) {
        // The minimum length of 1 leaves out the empty value, whose code "0" validate calls a
        // length error.
        const std::string value = RandomText(rng, family.alphabet, 1, family.max_length);
        const Result code = Calculate(scheme, value);
        // Refused values are skipped. The count of taken values must pass 1000 per scheme, so the
        // property is never checked on only a few codes.
        if (code.outcome != TALVO_OK) continue;
        ++taken;
        ASSERT_EQ(Validate(scheme, code.text).outcome, kValid)
            << "scheme " << scheme << " value " << value << " code " << code.text;
      }
      EXPECT_GT(taken, 1000) << "scheme " << scheme;
    }
  }
}

// Any one digit of a valid EAN-13 changed makes it invalid, and the right code is the one it
// came from only where the check digit was changed.
TEST(Validate, EveryOneDigitChangeOfAnEan13IsCaught) {
  // With weights 3 and 1, changing one digit by d changes the sum by d or 3d mod 10. Neither is 0
  // for d from 1 to 9, because 3 and 10 share no factor, so every change must read as wrong.
  std::mt19937 rng(13);
  for (int k = 0; k < 300; ++k) {
    const std::string code = Calculate(TALVO_GTIN13, RandomText(rng, "0123456789", 12, 12)).text;
    ASSERT_EQ(Validate(TALVO_GTIN13, code).outcome, kValid) << code;
    for (std::size_t at = 0; at < code.size(); ++at) {
      for (char digit = '0'; digit <= '9'; ++digit) {
        if (digit == code[at]) continue;
        std::string changed = code;
        changed[at] = digit;
        const Result got = Validate(TALVO_GTIN13, changed);
        ASSERT_EQ(got.outcome, kWrong) << changed;
        // Only when the check digit itself is changed is the value part unchanged, so only then
        // must the right code equal the original.
        if (at == code.size() - 1) {
          EXPECT_EQ(got.text, code) << changed;
        }
      }
    }
  }
}

// With no buffer and a capacity of 0, validate still gives the outcome of a wrong check and sets
// size to 0, and the size pointer may itself be null.
TEST(Validate, WithoutABufferGivesOnlyTheOutcome) {
  std::size_t size = 99;
  EXPECT_EQ(talvo_validate(TALVO_M10W3, "4901234567895", 13, nullptr, 0, &size), kWrong);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(talvo_validate(TALVO_M10W3, "4901234567894", 13, nullptr, 0, nullptr), kValid);
}

// ---------------------------------------------------------------------------------------------
// Many values in one call, and the caller's mistakes

TEST(Many, GiveWhatOneAtATimeGives) {
  // The values cover an empty value, a character error, a valid and a wrong 13-digit code, "0" and
  // an eight-digit key, so every outcome is mixed into one call.
  const std::vector<std::string> values = {"490123456789", "", "12a", "4901234567894",
                                           "4901234567895", "0", "96385074"};
  std::vector<const char*> pointers;
  std::vector<std::size_t> sizes;
  std::size_t capacity = 0;
  for (const std::string& v : values) {
    pointers.push_back(v.data());
    sizes.push_back(v.size());
    // The capacity is the sum of each value's size plus TALVO_RESULT_EXTRA, the same bound that
    // one call at a time needs.
    capacity += v.size() + TALVO_RESULT_EXTRA;
  }
  std::string out(capacity, '\0');
  std::vector<std::size_t> out_sizes(values.size());
  std::vector<int> outcomes(values.size());
  ASSERT_EQ(talvo_calculate_many(TALVO_M10W3, pointers.data(), sizes.data(), values.size(),
                                 out.data(), out.size(), out_sizes.data(), outcomes.data()),
            TALVO_OK);
  // The results lie back to back in `out`, so each is found by adding up the sizes before it.
  std::size_t at = 0;
  for (std::size_t k = 0; k < values.size(); ++k) {
    const Result one = Calculate(TALVO_M10W3, values[k]);
    EXPECT_EQ(outcomes[k], one.outcome) << k;
    EXPECT_EQ(out.substr(at, out_sizes[k]), one.text) << k;
    at += out_sizes[k];
  }
  ASSERT_EQ(talvo_validate_many(TALVO_M10W3, pointers.data(), sizes.data(), values.size(),
                                outcomes.data()),
            TALVO_OK);
  for (std::size_t k = 0; k < values.size(); ++k) {
    EXPECT_EQ(outcomes[k], Validate(TALVO_M10W3, values[k]).outcome) << k;
  }
  // One byte under the summed bound refuses the whole call.
  EXPECT_EQ(talvo_calculate_many(TALVO_M10W3, pointers.data(), sizes.data(), values.size(),
                                 out.data(), capacity - 1, out_sizes.data(), outcomes.data()),
            TALVO_BUFFER_TOO_SMALL);
}

TEST(CallerMistakes, AreToldAndNothingIsWritten) {
  // Each call below is a caller's mistake. The checks at the end show that none of them wrote into
  // `out` or changed `size`.
  char out[40] = "untouched";
  std::size_t size = 7;
  EXPECT_EQ(talvo_calculate(11, "1", 1, out, sizeof out, &size), TALVO_BAD_SCHEME);
  EXPECT_EQ(talvo_calculate(-1, "1", 1, out, sizeof out, &size), TALVO_BAD_SCHEME);
  EXPECT_EQ(talvo_validate(31, "12", 2, out, sizeof out, &size), TALVO_BAD_SCHEME);
  // The capacity is one byte under value size plus TALVO_RESULT_EXTRA, even though the result
  // "1236" would fit in fewer bytes.
  EXPECT_EQ(talvo_calculate(TALVO_M10W3, "123", 3, out, 3 + TALVO_RESULT_EXTRA - 1, &size),
            TALVO_BUFFER_TOO_SMALL);
  // A null value pointer with a non-zero size is a bad argument, not a character error.
  EXPECT_EQ(talvo_calculate(TALVO_M10W3, nullptr, 3, out, sizeof out, &size),
            TALVO_BAD_ARGUMENT);
  EXPECT_EQ(std::string_view(out), "untouched");
  EXPECT_EQ(size, 7u);
  // An outcome that is no check reason has no word, and the call gives nullptr.
  EXPECT_EQ(talvo_reason_word(TALVO_BAD_SCHEME), nullptr);
}

// ---------------------------------------------------------------------------------------------
// A whole CSV in memory

struct RunDeleter {
  // Lets unique_ptr free a run through talvo_run_free.
  void operator()(talvo_run* run) const { talvo_run_free(run); }
};
using RunPtr = std::unique_ptr<talvo_run, RunDeleter>;

// The four settings are passed as text, and "prog.exe" is the name that a failure report carries.
RunPtr RunCsv(std::string_view input, const char* f, const char* r, const char* w,
              const char* c) {
  return RunPtr(talvo_run_csv(input.data(), input.size(), f, r, w, c, "prog.exe"));
}

// Copies the run's output bytes and size into a string.
std::string Output(const RunPtr& run) {
  std::size_t size = 0;
  const char* bytes = talvo_run_output(run.get(), &size);
  return std::string(bytes, size);
}

std::string Message(const RunPtr& run) {
  std::size_t size = 0;
  const char* bytes = talvo_run_message(run.get(), &size);
  return std::string(bytes, size);
}

TEST(RunCsv, GivesTheBytesOfTheProgramsRun) {
  // The input mixes "\n" and "\r\n" line ends and holds an empty line, a character error and high
  // bytes, so every run shape is compared byte for byte with the in-memory run.
  const std::string input = "code,name\n490123456789,apple\r\n12a,pear\n,\n4901234567,\x82\xA0\n";
  for (const char* f : {"0", "1"}) {
    for (const char* w : {"0", "1"}) {
      for (const char* c : {"0", "6", "8", "9"}) {
        const RunPtr run = RunCsv(input, f, "1", w, c);
        ASSERT_NE(run, nullptr);
        const test_support::MemoryRun expected =
            test_support::ProcessRowsInMemory({f, "1", w, c}, input);
        ASSERT_FALSE(expected.Failed());
        EXPECT_EQ(Output(run), expected.output) << f << w << c;
        EXPECT_EQ(talvo_run_outcome(run.get()), TALVO_RUN_DONE);
        EXPECT_EQ(talvo_run_status(run.get()), 0);
        EXPECT_EQ(Message(run), "");
      }
    }
  }
}

TEST(RunCsv, ARefusedSettingWritesNothingAndTellsTheRefusal) {
  struct Case {
    const char* r;
    const char* w;
    const char* c;
    std::string_view text;
    std::string_view argument;
  };
  const Case cases[] = {
      /* 0 */ {"0", "1", "6", text::kColumnBelowOne, "0"},
      /* 1 */ {"1", "2", "6", text::kWriteNotZeroOrOne, "2"},
      /* 2 */ {"1", "1", "11", text::kCheckTypeOutOfRange, "11"},
  };
  for (std::size_t row = 0; row < std::size(cases); ++row) {
    const Case& c = cases[row];
    const RunPtr run = RunCsv("a,b\n1,2\n", "1", c.r, c.w, c.c);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(talvo_run_outcome(run.get()), TALVO_RUN_REFUSED) << "row " << row;
    EXPECT_EQ(talvo_run_status(run.get()), 1) << "row " << row;
    EXPECT_EQ(Output(run), "") << "row " << row;
    EXPECT_EQ(Message(run), std::string(c.text) + std::string(c.argument) + "\r\n")
        << "row " << row;
  }
}

// A failure keeps the lines finished before it, and its report names the module given.
TEST(RunCsv, AFailureTellsTheReportAndKeepsTheLinesBeforeIt) {
  const std::string input = "a,b\n1,2\n";
  // A write setting of "x" makes the in-memory run fail, and the test asserts that it does.
  const RunPtr run = RunCsv(input, "1", "1", "x", "6");
  ASSERT_NE(run, nullptr);
  const test_support::MemoryRun expected = test_support::ProcessRowsInMemory({"1", "1", "x", "6"},
                                                                             input);
  ASSERT_TRUE(expected.failure.has_value());
  EXPECT_EQ(talvo_run_outcome(run.get()), TALVO_RUN_FAILED);
  EXPECT_EQ(talvo_run_status(run.get()), 1);
  EXPECT_EQ(Output(run), expected.output);
  const std::string message = Message(run);
  const std::string head = std::string(expected.failure->kind) + std::string(text::kReportRaisedIn) +
                           "prog.exe" + std::string(text::kReportAt);
  EXPECT_EQ(message.substr(0, head.size()), head);
  const std::string tail = std::string(text::kReportOccurred) + "\r\n" +
                           expected.failure->message.Bytes() + ".\r\n\r\n";
  // Between the head and the tail lie exactly 8 bytes, whose content is not compared.
  ASSERT_GE(message.size(), head.size() + 8 + tail.size());
  EXPECT_EQ(message.size(), head.size() + 8 + tail.size());
  EXPECT_EQ(message.substr(message.size() - tail.size()), tail);
}

RunPtr ValidateCsv(std::string_view input, const char* f, const char* r, const char* w,
                   const char* c) {
  return RunPtr(talvo_validate_csv(input.data(), input.size(), f, r, w, c, "prog.exe"));
}

// The validating run: the program's lines, header and write position, with each code's verdict
// where the check result would go.
TEST(RunCsv, AValidatingRunWritesEachCodesVerdict) {
  // A 13-digit code reads as valid, as wrong, as "0" (a length error), and as 12 bytes ending in
  // 'X'. Check type 6 has no key length, so the last is a character error, not a length error.
  const std::string input = "code,name\n4901234567894,a\n4901234567895,b\n0,c\n49012345678X,d\n";
  const RunPtr appended = ValidateCsv(input, "1", "1", "1", "6");
  ASSERT_NE(appended, nullptr);
  EXPECT_EQ(talvo_run_outcome(appended.get()), TALVO_RUN_DONE);
  // The header gets "OutPut" appended, and each line ends in "\r\n" whatever its input ended in.
  EXPECT_EQ(Output(appended),
            "code,name,OutPut\r\n4901234567894,a,OK\r\n4901234567895,b,4901234567894\r\n"
            "0,c,Input Length Error\r\n49012345678X,d,Input Character Error\r\n");
  // With the first setting "0", the header line is read as data: "code" is a character error and
  // overwrites field 1.
  const RunPtr overwritten = ValidateCsv(input, "0", "1", "0", "6");
  ASSERT_NE(overwritten, nullptr);
  EXPECT_EQ(Output(overwritten),
            "Input Character Error,name\r\nOK,a\r\n4901234567894,b\r\nInput Length Error,c\r\n"
            "Input Character Error,d\r\n");
  const RunPtr refused = ValidateCsv(input, "1", "1", "1", "-1");
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(talvo_run_outcome(refused.get()), TALVO_RUN_REFUSED);
}

// Every method's validating run says "OK" to the codes its calculating run wrote.
TEST(RunCsv, AValidatingRunPassesWhatTheCalculatingRunWrote) {
  std::mt19937 rng(7);
  for (int method = 0; method <= 10; ++method) {
    // Each method draws only from bytes it accepts. Lengths of 6 to 12 keep every value clear of
    // "none" and the length errors, so every line gets a code.
    const std::string_view alphabet = method == TALVO_M16   ? "0123456789-$:/.+ABCD"
                                      : method == TALVO_M43 ? "0123456789ABCXYZ-. $/+%"
                                                            : "0123456789";
    std::string input;
    for (int k = 0; k < 200; ++k) input += RandomText(rng, alphabet, 6, 12) + "\n";
    const std::string c = std::to_string(method);
    const RunPtr calculated = RunCsv(input, "0", "1", "0", c.c_str());
    ASSERT_NE(calculated, nullptr);
    // The calculating run overwrote field 1 with the code. The validating run appends its verdict,
    // so each line must end in ",OK" right before its "\r\n".
    const RunPtr validated = ValidateCsv(Output(calculated), "0", "1", "1", c.c_str());
    ASSERT_NE(validated, nullptr);
    const std::string output = Output(validated);
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = output.find("\r\n", at)) != std::string::npos; at += 2) {
      ++lines;
      ASSERT_EQ(output.substr(at - 3, 3), ",OK") << "method " << method << " line " << lines;
    }
    EXPECT_EQ(lines, 200u) << "method " << method;
  }
}

// On the caller's thread alone the run gives the same bytes, for both runs.
TEST(RunCsv, OneThreadGivesTheSameBytes) {
  std::mt19937 rng(3);
  std::string input = "code,name\n";
  // Values of 0 to 13 digits give a mix of codes, and the 13-digit ones give character errors.
  // Every line grows by a field and a "\r" at least, so the output is longer than the input.
  for (int k = 0; k < 20000; ++k) input += RandomText(rng, "0123456789", 0, 13) + ",x\n";
  for (const int validate : {0, static_cast<int>(TALVO_RUN_VALIDATE)}) {
    const RunPtr threads(talvo_run_csv_flags(input.data(), input.size(), "1", "1", "1", "6",
                                             nullptr, validate));
    const RunPtr alone(talvo_run_csv_flags(input.data(), input.size(), "1", "1", "1", "6",
                                           nullptr, validate | TALVO_RUN_ONE_THREAD));
    ASSERT_NE(threads, nullptr);
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(Output(alone), Output(threads));
    EXPECT_GT(Output(alone).size(), input.size());
  }
  // A run given the validate flag must match talvo_validate_csv, and here a null program name is
  // also given.
  const RunPtr validated = ValidateCsv(input, "1", "1", "1", "6");
  const RunPtr flagged(talvo_run_csv_flags(input.data(), input.size(), "1", "1", "1", "6",
                                           "prog.exe", TALVO_RUN_VALIDATE));
  EXPECT_EQ(Output(flagged), Output(validated));
}

// A run through the caller's functions: an input read in small parts, an output that may fill.
struct Stream {
  // A read gives at most 7 bytes by default, so records straddle reads. An unlimited room (npos)
  // never fills.
  std::string input;
  std::size_t at = 0;
  std::size_t most = 7;  // bytes a read gives at most
  std::string output;
  std::size_t room = std::string::npos;
  int rewinds = 0;
};

int StreamRead(void* context, char* data, std::size_t size) {
  Stream& s = *static_cast<Stream*>(context);
  // Gives the least of the room asked for, the per-read cap and what is left. It returns 0 once
  // the input is spent.
  const std::size_t n = std::min({size, s.most, s.input.size() - s.at});
  std::memcpy(data, s.input.data() + s.at, n);
  s.at += n;
  return static_cast<int>(n);
}
int StreamRewind(void* context) {
  // Goes back to the start and counts each rewind.
  Stream& s = *static_cast<Stream*>(context);
  s.at = 0;
  ++s.rewinds;
  return 0;
}
// Takes all it is given, or nothing and tells a full disk.
int StreamWrite(void* context, const char* data, std::size_t size) {
  // The room is checked before appending, so a refused write adds nothing and the output stays a
  // prefix of the complete run.
  Stream& s = *static_cast<Stream*>(context);
  if (s.output.size() + size > s.room) return test_support::kDiskFull;
  s.output.append(data, size);
  return 0;
}
void StreamTruncate(void* context, unsigned long long size) {
  // The run calls this to cut the output back to a given size.
  static_cast<Stream*>(context)->output.resize(static_cast<std::size_t>(size));
}

RunPtr RunStream(Stream& s, talvo_rewind_fn rewind, const char* f, int flags = 0) {
  // The last three settings are fixed at "1", "1" and "6", and only the first setting and the
  // flags vary.
  return RunPtr(talvo_run_stream(StreamRead, rewind, StreamWrite, StreamTruncate, &s, f, "1",
                                 "1", "6", "prog.exe", flags));
}

TEST(RunStream, GivesTheBytesOfTheRunInMemory) {
  std::mt19937 rng(11);
  std::string input = "code,name\n";
  for (int k = 0; k < 3000; ++k) input += RandomText(rng, "0123456789", 0, 13) + ",x\r\n";
  for (const char* f : {"0", "1"}) {
    // Runs are made both with a rewind function and without one, and each must give the same bytes
    // as the run in memory.
    for (const talvo_rewind_fn rewind : {StreamRewind, static_cast<talvo_rewind_fn>(nullptr)}) {
      for (const int flags : {0, static_cast<int>(TALVO_RUN_ONE_THREAD | TALVO_RUN_VALIDATE)}) {
        Stream s;
        s.input = input;
        const RunPtr run = RunStream(s, rewind, f, flags);
        ASSERT_NE(run, nullptr);
        const RunPtr expected(talvo_run_csv_flags(input.data(), input.size(), f, "1", "1", "6",
                                                  nullptr, flags));
        EXPECT_EQ(talvo_run_outcome(run.get()), TALVO_RUN_DONE);
        EXPECT_EQ(s.output, Output(expected)) << f << (rewind != nullptr) << flags;
        // All output went through StreamWrite, so the run itself holds none.
        EXPECT_EQ(Output(run), "");
        // Without a header line the input is read again from its start, where it can be.
        EXPECT_EQ(s.rewinds, rewind != nullptr && std::string_view(f) == "0" ? 1 : 0);
      }
    }
  }
}

// A full disk: the program's failure report, and the output cut back to whole lines.
TEST(RunStream, AFullOutputKeepsWholeLinesAndTellsTheFailure) {
  std::string input = "code\n";
  // The input holds 200000 lines, and a read may give up to 1 MiB, so the output fills midway
  // through the run.
  for (int k = 0; k < 200000; ++k) input += "490123456789\n";
  const RunPtr complete(talvo_run_csv(input.data(), input.size(), "1", "1", "1", "6", nullptr));
  ASSERT_NE(complete, nullptr);
  Stream s;
  s.input = input;
  s.most = 1 << 20;
  // The room is half the complete output, so some write is refused partway.
  s.room = Output(complete).size() / 2;
  const RunPtr run = RunStream(s, StreamRewind, "1");
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(talvo_run_outcome(run.get()), TALVO_RUN_FAILED);
  EXPECT_EQ(talvo_run_status(run.get()), 1);
  ASSERT_FALSE(s.output.empty());
  // The output is cut back to a whole line, so it ends in '\n' and is a prefix of the complete
  // run's output.
  EXPECT_EQ(s.output.back(), '\n');
  EXPECT_EQ(Output(complete).substr(0, s.output.size()), s.output);
  const std::string message = Message(run);
  EXPECT_EQ(message.substr(0, text::kInOutErrorKind.size()), text::kInOutErrorKind) << message;
  // The message begins with the input/output error kind and names the disk-full code's text.
  EXPECT_NE(message.find(driver::IoText(test_support::kDiskFull)), std::string::npos) << message;
}

TEST(RunCsv, NullSettingsGiveNoRun) {
  // A null setting gives no run at all, while a null input of size 0 is an empty run that
  // finishes. Freeing a null run must be allowed.
  EXPECT_EQ(talvo_run_csv("a\n", 2, "1", nullptr, "1", "6", nullptr), nullptr);
  const RunPtr empty(talvo_run_csv(nullptr, 0, "1", "1", "1", "6", nullptr));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(talvo_run_outcome(empty.get()), TALVO_RUN_DONE);
  talvo_run_free(nullptr);
}

TEST(Version, MatchesTheHeader) {
  EXPECT_STREQ(talvo_version(), TALVO_VERSION_STRING);
  // The parts are packed as major·10000 + minor·100 + patch, so a version of 1.2.3 gives 10203.
  EXPECT_EQ(talvo_version_number(),
            TALVO_VERSION_MAJOR * 10000 + TALVO_VERSION_MINOR * 100 + TALVO_VERSION_PATCH);
}

}  // namespace
}  // namespace talvo::api

// The fields rule as a face that shows records reads it: where a record ends, how many fields it
// has and where each lies, quotes and line ends inside them included.
TEST(RecordFields, AsTheProgramReadsThem) {
  // The quoted second field holds a comma and a "\r\n", so the first record ends only at the
  // "\r\n" after "d". In "12\",x\n" the quote is not at the start of its field, so the record ends
  // at "\n". The unclosed "\"open" is no complete record, and its size is 0.
  const std::string bytes = "a,\"b,\r\nc\"\"\",d\r\n12\",x\n\"open";
  const std::size_t first = talvo_record_size(bytes.data(), bytes.size());
  EXPECT_EQ(first, bytes.find("\r\n12") + 2);
  const std::size_t second = talvo_record_size(bytes.data() + first, bytes.size() - first);
  EXPECT_EQ(second, std::string("12\",x\n").size());
  EXPECT_EQ(talvo_record_size(bytes.data() + first + second, bytes.size() - first - second), 0u);

  const std::string record = bytes.substr(0, first - 2);
  // Field 0 with null pointers only counts the fields. Fields come back raw, their quotes and
  // doubled quotes included.
  EXPECT_EQ(talvo_record_field(record.data(), record.size(), 0, nullptr, nullptr), 3);
  const std::string_view fields[] = {"a", "\"b,\r\nc\"\"\"", "d"};
  for (int n = 1; n <= 3; ++n) {
    std::size_t start = 99;
    std::size_t length = 99;
    EXPECT_EQ(talvo_record_field(record.data(), record.size(), n, &start, &length), 3);
    EXPECT_EQ(std::string_view(record).substr(start, length), fields[n - 1]) << n;
  }
  std::size_t untouched = 7;
  // A field past the count still returns the count and leaves start untouched. A null record of
  // size 0 counts as one field.
  EXPECT_EQ(talvo_record_field(record.data(), record.size(), 4, &untouched, nullptr), 3);
  EXPECT_EQ(untouched, 7u);
  EXPECT_EQ(talvo_record_field(nullptr, 0, 1, nullptr, nullptr), 1);
}
