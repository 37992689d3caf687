// Finding fields over arbitrary lines, checked by what must hold rather than by how it works:
// the fields tile the line, so splitting it into its fields and joining them gives the line
// back; there is no field before the first or after the last; and a value put into a field's
// place can be found there again while the other fields stay.
//
// Input: the line, then the replacement value and its length byte at the end.
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

#include "string_forms.h"
#include "fields/fields.h"
#include "fuzz_check.h"

namespace {

using talvo::fields::FindField;
using talvo::fields::GetField;

// Every comma byte separates, whatever byte comes before it: a comma is never the second byte
// of a character.
std::int32_t SeparatingCommas(std::string_view line) {
  std::int32_t commas = 0;
  for (const char c : line) commas += c == ',' ? 1 : 0;
  return commas;
}

// The line with field n's bytes replaced by value, as the field's span places it.
std::string PutInto(std::string_view line, std::int32_t n, std::string_view value) {
  const talvo::fields::FieldSpan span = FindField(line, n);
  return std::string(line.substr(0, span.start)) + std::string(value) +
         std::string(line.substr(span.end));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  talvo::fuzz::TailReader input(data, size);
  const std::string_view value = input.Text();
  const std::string_view line = input.Rest();

  const std::int32_t k = SeparatingCommas(line) + 1;
  std::string joined;
  for (std::int32_t n = 1; n <= k; ++n) {
    FUZZ_CHECK(FindField(line, n).found, "a field up to the last is not found");
    if (n > 1) joined.push_back(',');
    joined.append(GetField(line, n));
  }
  FUZZ_CHECK(joined == line, "the fields joined with commas are not the line");

  for (const std::int32_t n : {0, -1, INT_MIN, k + 1, INT_MAX}) {
    FUZZ_CHECK(!FindField(line, n).found, "a field outside the line is found");
    FUZZ_CHECK(GetField(line, n).empty(), "a field outside the line is not empty");
  }

  // The value goes into field n and nowhere else.
  if (SeparatingCommas(value) == 0) {
    // The first, a middle and the last field: enough to see the fields kept apart without the
    // cost growing with the square of a long line's field count.
    for (const std::int32_t n : {1, (k + 1) / 2, k}) {
      const std::string replaced = PutInto(line, n, value);
      FUZZ_CHECK(SeparatingCommas(replaced) + 1 == k, "replacing a field changed the field count");
      for (std::int32_t m = 1; m <= k; ++m) {
        FUZZ_CHECK(GetField(replaced, m) == (m == n ? value : GetField(line, m)),
                   "replacing a field changed another one");
      }
    }
  }
  return 0;
}
