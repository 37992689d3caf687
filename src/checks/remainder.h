// Remainder methods 7DR, 7DSR, 9DR and 9DSR.
#pragma once

#include <string>
#include <string_view>

namespace talvo::checks {

// Each reads value as integer text (in two parts of up to 18 bytes when it is 19 to 36 bytes
// long) and appends its remainder by the modulus (7 or 9), or the modulus minus the remainder
// for the S forms. Gives "none" below 3 bytes, "Input Length Error" above 36 and
// "Input Character Error" when a part is not integer text. Never throws.
// Each writes its result into `result`, reusing its storage, so that a caller going from line to
// line does not allocate for every value; `value` must not view `result`.
void Check7DR(std::string_view value, std::string& result);
void Check7DSR(std::string_view value, std::string& result);
void Check9DR(std::string_view value, std::string& result);
void Check9DSR(std::string_view value, std::string& result);

}  // namespace talvo::checks
