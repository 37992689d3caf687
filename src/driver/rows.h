// Row processing: what every data line of a run turns into.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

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
std::optional<Refusal> RefuseSettings(const RowSettings& settings);

// What every data record gets, fixed for the run: the target field r, the method of c, and
// whether the result overwrites field r or follows the record. No field of a record is lost: the
// result takes the place of field r, quotes and all, only when w is 0 and the record has that
// field; otherwise it follows the record's own last field, after a comma. A result taken from a
// quoted field that holds a comma, '"', CR or LF is written quoted, so the record keeps its
// fields.
class DataLineRule {
 public:
  // Throws Failure when w is not integer text; throws std::invalid_argument for settings that
  // RefuseSettings refuses.
  explicit DataLineRule(const RowSettings& settings);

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
