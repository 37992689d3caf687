// Where each method puts its check part in a code, and whether a code carries the right one:
// the one reading of a code that validating uses, whether through the C interface or over a
// file's column.
#pragma once

#include <string>
#include <string_view>

namespace talvo::checks {

enum class Verdict {
  kValid,           // one reading of the code gives the code back
  kWrongCheck,      // `right` holds the code as it should be
  kCharacterError,  // a character no reading can take
  kLengthError,     // no reading leaves a value of a length the method takes
};

// The verdict on `code` by method `method` (check type 0 to 10). A code is read as a value and
// a check part where the method puts it: the last byte; the last two as well for the remainder
// methods ('-' or a digit, then a digit) and weighted M11 ("10"); for M16 the byte before the
// last. The value is never empty. Readings are tried from the shortest check part; the first
// that gives the code back makes it valid. Otherwise the right code is that of the first
// reading whose value the method takes and whose result is as long as the code, else of the
// first whose value it takes; with none, a character error if a character refused a reading,
// else a length error. `right` is set only for kWrongCheck.
Verdict ValidateCode(int method, std::string_view code, std::string& right);

// The verdict as the output file shows it: "OK", the right code, or the error word.
void VerdictText(Verdict verdict, std::string_view right, std::string& result);

}  // namespace talvo::checks
