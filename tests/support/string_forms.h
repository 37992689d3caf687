// The routines of the checks and the fields as functions of text that return text, for tests,
// fuzz targets and benchmarks. The program calls the forms that write into storage it keeps from
// line to line, and finds fields as spans; it never needs these.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "checks/alphabet.h"
#include "checks/modulus10.h"
#include "checks/modulus11.h"
#include "checks/remainder.h"
#include "fields/fields.h"

namespace talvo::checks {

inline std::string CheckDR(std::string_view value, int modulus, bool subtract) {
  std::string result;
  CheckDR(value, modulus, subtract, result);
  return result;
}
inline std::string CheckM10(std::string_view value, int weight, bool digit_sum) {
  std::string result;
  CheckM10(value, weight, digit_sum, result);
  return result;
}
inline std::string CheckM11(std::string_view value) {
  std::string result;
  CheckM11(value, result);
  return result;
}
inline std::string CheckWeightedM11(std::string_view value) {
  std::string result;
  CheckWeightedM11(value, result);
  return result;
}
inline std::string CheckM16(std::string_view value) {
  std::string result;
  CheckM16(value, result);
  return result;
}
inline std::string CheckM43(std::string_view value) {
  std::string result;
  CheckM43(value, result);
  return result;
}

}  // namespace talvo::checks

namespace talvo::fields {

// The text of field n; empty when the line has no such field.
inline std::string_view GetField(std::string_view line, std::int32_t n) noexcept {
  return FindField(line, n).In(line);
}

}  // namespace talvo::fields
