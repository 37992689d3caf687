// Finding fields over arbitrary lines, checked by what must hold rather than by how it works:
// the fields tile the line, so splitting it into its fields and joining them gives the line
// back; there is no field before the first or after the last; and a value put into a field's
// place can be found there again while the other fields stay. The same for a record read by the
// quote rule, where a value written quoted as a spreadsheet program writes it reads back as it
// was.
//
// Input: the line, then the replacement value and its length byte at the end.
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The fields of a record by the quote rule, in order.
std::vector<talvo::fields::FieldSpan> QuotedFields(std::string_view record) {
  std::vector<talvo::fields::FieldSpan> spans;
  for (std::int32_t n = 1;; ++n) {
    const talvo::fields::FieldSpan span = talvo::fields::FindQuotedField(record, n);
    if (!span.found) return spans;
    spans.push_back(span);
  }
}

std::string Quote(std::string_view value) {
  std::string quoted = "\"";
  for (const char c : value) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

void CheckQuotedFields(std::string_view record) {
  // A record's text holds no lone CR, and ends at the first LF outside quotes.
  std::string text;
  for (std::size_t k = 0; k < record.size(); ++k) {
    if (record[k] != '\r' || (k + 1 < record.size() && record[k + 1] == '\n')) text += record[k];
  }
  talvo::fields::FieldScan scan;
  const char* const record_end =
      talvo::fields::RecordEnd(scan, text.data(), text.data() + text.size());
  text.resize(static_cast<std::size_t>(record_end - text.data()));
  std::string value;
  const std::vector<talvo::fields::FieldSpan> spans = QuotedFields(text);
  FUZZ_CHECK(!spans.empty() && spans.front().start == 0, "a record has no first field");
  // The fields tile what the record holds up to its end, or to an LF that ends it.
  for (std::size_t k = 1; k < spans.size(); ++k) {
    FUZZ_CHECK(spans[k - 1].end + 1 == spans[k].start && text[spans[k - 1].end] == ',',
               "quoted fields do not follow one another across one comma");
  }
  const std::size_t end = spans.back().end;
  FUZZ_CHECK(end == text.size(), "a record's last field ends early");
  for (std::int32_t n : {0, -1, static_cast<std::int32_t>(spans.size()) + 1}) {
    FUZZ_CHECK(!talvo::fields::FindQuotedField(text, n).found, "a field outside is found");
  }
  // Each value, quoted anew and put in its field's place, reads back as the same value, and the
  // other fields stay.
  for (std::size_t k = 0; k < spans.size() && k < 4; ++k) {
    const auto n = static_cast<std::int32_t>(k + 1);
    const std::string was =
        spans[k].quoted ? std::string(talvo::fields::QuotedValue(spans[k].In(text), value))
                        : std::string(spans[k].In(text));
    const std::string put = text.substr(0, spans[k].start) + Quote(was) + text.substr(spans[k].end);
    std::string again;
    const talvo::fields::FieldSpan span = talvo::fields::FindQuotedField(put, n);
    FUZZ_CHECK(span.found && span.quoted && talvo::fields::QuotedValue(span.In(put), again) == was,
               "a quoted value does not read back");
    const std::vector<talvo::fields::FieldSpan> after = QuotedFields(put);
    FUZZ_CHECK(after.size() == spans.size(), "a quoted value changed the field count");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  talvo::fuzz::TailReader input(data, size);
  const std::string_view value = input.Text();
  const std::string_view line = input.Rest();

  CheckQuotedFields(line);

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
