// The method table: check type 0 to 10 selects one of the eleven check methods.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "checks/alphabet.h"
#include "checks/check_part.h"
#include "checks/modulus10.h"
#include "checks/modulus11.h"
#include "checks/remainder.h"

namespace talvo::driver {

// A check method: the result for `value` into `result`, reusing its storage.
using Method = void (*)(std::string_view value, std::string& result);

// Check type k selects kMethods[k]; no other check type is taken. Row processing makes a loop
// for each entry, with the method's call fixed in it.
inline constexpr std::array<Method, 11> kMethods = {
    checks::Check7DR,          // 0: 7DR
    checks::Check7DSR,         // 1: 7DSR
    checks::Check9DR,          // 2: 9DR
    checks::Check9DSR,         // 3: 9DSR
    checks::CheckM10W2,        // 4: M10W2
    checks::CheckLuhnM10W2,    // 5: Luhn M10W2
    checks::CheckM10W3,        // 6: M10W3 (EAN/UPC)
    checks::CheckM11,          // 7: M11
    checks::CheckWeightedM11,  // 8: weighted M11
    checks::CheckM16,          // 9: M16 over NW-7
    checks::CheckM43,          // 10: M43 over Code 39
};

// A validating run (talvo-validate) writes, for the code in field r, its verdict by the method
// of check type c in place of the check result: "OK", the right code, or the error word.
template <int method>
void ValidateBy(std::string_view code, std::string& result) {
  std::string right;
  const checks::Verdict verdict = checks::ValidateCode(method, code, right);
  checks::VerdictText(verdict, right, result);
}
inline constexpr std::array<Method, 11> kValidations = {
    ValidateBy<0>, ValidateBy<1>, ValidateBy<2>, ValidateBy<3>, ValidateBy<4>, ValidateBy<5>,
    ValidateBy<6>, ValidateBy<7>, ValidateBy<8>, ValidateBy<9>, ValidateBy<10>,
};

}  // namespace talvo::driver
