// Row processing: what every data line of a run turns into.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "driver/line_reader.h"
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

// An argument that is integer text yet can mean nothing, with the text that refuses it: r below
// 1, w other than 0 or 1, c outside 0 to 10. Only the first is told, taking r, then w, then c.
// Arguments that are not integer text are not refused here: they mark the lines, or fail at
// the first data line.
struct Refusal {
  std::string_view text;      // text::kColumnBelowOne, kWriteNotZeroOrOne or kCheckTypeOutOfRange
  std::string_view argument;  // as the user gave it
};
std::optional<Refusal> RefuseSettings(const RowSettings& settings);

// What every data line gets, fixed for the run: the target field r, the method of c, and
// whether the result overwrites field r or follows the line. No field of a line is lost: the
// result takes the place of field r only when w is 0 and the line has that field; otherwise it
// follows the line's own last field, after a comma. A line where r or c is not integer text
// gets the marker after it, and no method runs on it (its result stays empty).
class DataLineRule {
 public:
  // Throws Failure when w is not integer text, or r is not while w is 0; throws
  // std::invalid_argument for settings that RefuseSettings refuses.
  explicit DataLineRule(const RowSettings& settings);

  // Turns whole lines, each ending in LF, into output lines, each ending in CR LF, put after
  // those `out` holds. Throws nothing but std::bad_alloc.
  void TurnOut(const LineRun& lines, PieceOutput& out) const;

 private:
  std::int32_t column_;  // 0 (none sought) when r is not integer text
  int method_;           // c's index in kMethods; -1 (none runs) when the lines are marked
  bool overwrite_;       // w is 0
  bool validate_;        // the codes are validated (kValidations), not given check characters
  // The marker, or nothing; kept with room to spare, so that any piece of it can be read as a
  // wide word.
  std::array<char, 16 + text::kMarker.size()> suffix_{};
  std::size_t suffix_size_ = 0;
};

}  // namespace talvo::driver
