// Row processing: what every data line of a run turns into.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "driver/line_run.h"
#include "driver/piece_output.h"
#include "text/literals.h"

namespace talvo::driver {

// The four settings, as the texts the user gave: header flag f, target column r, write mode w
// and check type c.
struct RowSettings {
  std::string_view header;
  std::string_view column;
  std::string_view write;
  std::string_view check;
  // Each code in field r gets its verdict (kValidations) rather than its check result.
  bool validate = false;
};

// An argument that can mean nothing, with the text that refuses it: r that is not integer text
// or is below 1, w that is integer text other than 0 or 1, c that is not integer text or is
// outside 0 to 10. Only the first is told, taking r, then w, then c. A w that is not integer
// text is not refused here: it fails at the first data line.
struct Refusal {
  std::string_view text;      // text::kColumnBelowOne, kWriteNotZeroOrOne or kCheckTypeOutOfRange
  std::string_view argument;  // as the user gave it
};

// The settings of a run that can mean something, each read once, by its one rule: made only by
// Settle, so that no run starts on settings it would refuse.
class RunSettings {
 public:
  // The settings, or the refusal of the first that can mean nothing.
  static std::variant<RunSettings, Refusal> Settle(const RowSettings& settings);

  // f is the text "1": the first record is a header line, copied.
  bool Header() const noexcept { return header_; }
  // w is the text "1": the header line gets ",OutPut". The text is compared, not read as a
  // number: a w of "01" adds a column to the data records and leaves the header as it is.
  bool HeaderSuffix() const noexcept { return header_suffix_; }
  std::int32_t Column() const noexcept { return column_; }
  std::size_t Check() const noexcept { return check_; }
  // w as a number, when it is integer text; its text for the failure that tells when it is not.
  std::optional<std::int32_t> Write() const noexcept { return write_; }
  std::string_view WriteText() const noexcept { return write_text_; }
  bool Validate() const noexcept { return validate_; }

 private:
  RunSettings() = default;
  bool header_ = false;
  bool header_suffix_ = false;
  std::int32_t column_ = 1;
  std::size_t check_ = 0;
  std::optional<std::int32_t> write_;
  std::string_view write_text_;
  bool validate_ = false;
};

// The refusal of RunSettings::Settle, if any: for callers that only look.
std::optional<Refusal> RefuseSettings(const RowSettings& settings);

// What every data record gets, fixed for the run: the target field r, the method of c, and
// whether the result overwrites field r or follows the record. No field of a record is lost: the
// result takes the place of field r, quotes and all, only when w is 0 and the record has that
// field; otherwise it follows the record's own last field, after a comma. A result taken from a
// quoted field that holds a comma, '"', CR or LF is written quoted, so the record keeps its
// fields.
class DataLineRule {
 public:
  // Throws Failure when w is not integer text.
  explicit DataLineRule(const RunSettings& settings);

  // Turns whole records, each ending in LF, into output records, each ending in CR LF, put
  // after those `out` holds. Returns the number of input lines they span. Throws nothing but
  // std::bad_alloc.
  std::uint64_t TurnOut(const LineRun& lines, PieceOutput& out) const;

 private:
  std::int32_t column_;
  std::size_t method_;  // c's index in kMethods
  bool overwrite_;      // w is 0
  bool validate_;       // the codes are validated (kValidations), not given check characters
};

}  // namespace talvo::driver
