// The routines of the checks and the fields as functions of text that return text, for tests,
// fuzz targets and benchmarks. The program calls the forms that write into storage it keeps from
// line to line, and finds fields as spans; it never needs these. Every check goes through the
// method table that the program runs, so that a test of a method tests what ships.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "driver/methods.h"
#include "fields/fields.h"

namespace talvo::checks {

// The result of the method that check type `type` selects.
inline std::string RunMethod(int type, std::string_view value) {
  std::string result;
  driver::kMethods.at(static_cast<std::size_t>(type))(value, result);
  return result;
}

// The families by their parameters: 7DR, 7DSR, 9DR and 9DSR are check types 0 to 3.
inline std::string CheckDR(std::string_view value, int modulus, bool subtract) {
  if (modulus != 7 && modulus != 9) std::abort();  // no such method
  return RunMethod((modulus == 9 ? 2 : 0) + (subtract ? 1 : 0), value);
}
// M10W2, Luhn M10W2 and M10W3 are check types 4, 5 and 6.
inline std::string CheckM10(std::string_view value, int weight, bool digit_sum) {
  if (weight == 2) return RunMethod(digit_sum ? 5 : 4, value);
  if (weight != 3 || digit_sum) std::abort();  // no such method
  return RunMethod(6, value);
}
inline std::string CheckM11(std::string_view value) { return RunMethod(7, value); }
inline std::string CheckWeightedM11(std::string_view value) { return RunMethod(8, value); }
inline std::string CheckM16(std::string_view value) { return RunMethod(9, value); }
inline std::string CheckM43(std::string_view value) { return RunMethod(10, value); }

}  // namespace talvo::checks

namespace talvo::fields {

// The text of field n; empty when the line has no such field.
inline std::string_view GetField(std::string_view line, std::int32_t n) noexcept {
  return FindField(line, n).In(line);
}

}  // namespace talvo::fields
