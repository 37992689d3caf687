#include "checks/check_part.h"

#include <array>
#include <cstddef>
#include <optional>

#include "driver/methods.h"
#include "text/literals.h"

namespace talvo::checks {
namespace {

// Method numbers, as the check types name them.
enum : int { k7DR = 0, k9DSR = 3, kWeightedM11 = 8, kM16 = 9, kM43 = 10 };

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether a check result is one of the error words: none is ever a value with its check part
// (each holds a lower-case letter, which no method that could end in it takes).
bool IsErrorWord(std::string_view result) {
  return result == text::kNone || result == text::kInputCharacterError ||
         result == text::kInputLengthError;
}

// Whether `part` can be the check part of some result of `method`, whatever the value.
bool CanBeCheckPart(int method, std::string_view part) {
  std::string alone;
  if (method >= k7DR && method <= k9DSR) {
    // A remainder, its sign, or the subtracting methods' two digits.
    return part.size() == 1 ? IsDigit(part[0])
                            : (part[0] == '-' || IsDigit(part[0])) && IsDigit(part[1]);
  }
  switch (method) {
    case kWeightedM11:  // only the second pass's "10" is two characters
      return part.size() == 1 ? IsDigit(part[0]) : part == "10";
    case kM16:
      // An NW-7 character that is not a start or stop letter: the check value is 0 to 15,
      // below the letters' 16 to 19.
      driver::kMethods[kM16](part, alone);
      return !IsErrorWord(alone) && !(part[0] >= 'A' && part[0] <= 'D');
    case kM43:  // any character of Code 39
      driver::kMethods[kM43](part, alone);
      return !IsErrorWord(alone);
    default:
      return IsDigit(part[0]);
  }
}

// Where a check part may sit in a code: `size` bytes from `at`.
struct Split {
  std::size_t at;
  std::size_t size;
};

// The splits of a code of `n` bytes, from the shortest check part to the longest, that leave a
// value of at least one byte; returns how many.
std::size_t SplitsOf(int method, std::size_t n, std::array<Split, 2>& splits) {
  std::size_t count = 0;
  if (method == kM16) {  // before the stop letter
    if (n >= 2) splits[count++] = {n - 2, 1};
    return count;
  }
  if (n >= 2) splits[count++] = {n - 1, 1};
  if ((method <= k9DSR || method == kWeightedM11) && n >= 3) splits[count++] = {n - 2, 2};
  return count;
}

}  // namespace

Verdict ValidateCode(int method, std::string_view code, std::string& right) {
  std::array<Split, 2> splits{};
  const std::size_t count = SplitsOf(method, code.size(), splits);
  std::optional<std::string> same_length;
  std::optional<std::string> first_taken;
  bool character_refused = false;
  std::string value;
  std::string result;
  for (std::size_t k = 0; k < count; ++k) {
    const Split split = splits[k];
    if (!CanBeCheckPart(method, code.substr(split.at, split.size))) {
      // Every code has a one-character check part, which is then a wrong character; a longer
      // one that has not the form of one is simply not where the check part is.
      if (split.size == 1) character_refused = true;
      continue;
    }
    value.assign(code.substr(0, split.at)).append(code.substr(split.at + split.size));
    driver::kMethods[static_cast<std::size_t>(method)](value, result);
    if (result == text::kInputCharacterError) character_refused = true;
    if (IsErrorWord(result)) continue;
    if (result == code) return Verdict::kValid;
    if (!same_length && result.size() == code.size()) same_length = result;
    if (!first_taken) first_taken = result;
  }
  if (same_length || first_taken) {
    right = same_length ? *same_length : *first_taken;
    return Verdict::kWrongCheck;
  }
  return character_refused ? Verdict::kCharacterError : Verdict::kLengthError;
}

void VerdictText(Verdict verdict, std::string_view right, std::string& result) {
  switch (verdict) {
    case Verdict::kValid:
      result.assign(text::kCodeValid);
      break;
    case Verdict::kWrongCheck:
      result.assign(right);
      break;
    case Verdict::kCharacterError:
      result.assign(text::kInputCharacterError);
      break;
    case Verdict::kLengthError:
      result.assign(text::kInputLengthError);
      break;
  }
}

}  // namespace talvo::checks
