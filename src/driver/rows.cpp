#include "driver/rows.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "driver/failure.h"
#include "driver/lines.h"
#include "driver/methods.h"
#include "fields/fields.h"
#include "text/byte_words.h"
#include "text/integer_text.h"

namespace talvo::driver {

namespace {

// The pieces of an output line are copied as fixed-width words where the bytes beyond them may
// be read and written over: up to kWideLine bytes of the line, up to kWideShort bytes of the
// check result and of the marker.
constexpr std::size_t kWideLine = 32;
constexpr std::size_t kWideShort = 16;
// A line no longer than kWideLine that NextLine looked at in one step can be copied from any
// position within it as one word.
static_assert(2 * kWideLine <= kLineLook);
// An output line is put together in room with kOverrun bytes to spare beyond it: the bytes a
// wide word copies past a piece's end land there, or where the next piece goes, and are written
// over.
constexpr std::size_t kOverrun = kWideLine;
static_assert(kOverrun >= kWideShort);

// Copies n bytes from `from` to `o`; where they end. With `wide`, n is at most Width and Width
// bytes at `from` may be read: they are copied as one word.
template <std::size_t Width>
[[gnu::always_inline]] inline char* Put(char* o, const char* from, std::size_t n, bool wide) {
  if (wide) {
    std::memcpy(o, from, Width);
  } else {
    text::words::CopyBytes(o, from, n);
  }
  return o + n;
}

// What a line runs when no method runs: the check result stays as it is, empty.
void KeepResult(std::string_view /*value*/, std::string& /*result*/) {}

// One data line: its check result by `method` into `checked`, and the line with that result
// into `out`. Inlined into the loop over a run's lines, which it is most of.
template <Method method>
[[gnu::always_inline]] inline void TurnOutLine(const Line& line, std::int32_t column,
                                               bool overwrite, std::string_view suffix,
                                               std::string& checked, LinesInMemory& out) {
  const std::string_view text = line.text;
  const fields::FieldSpan field = line.commas_known
                                      ? fields::FindField(text, line.commas, column)
                                      : fields::FindField(text, column);
  method(field.In(text), checked);

  char* const start =
      out.Room(text.size() + suffix.size() + 1 + checked.size() + text::kCrLf.size() + kOverrun);
  // Any piece of the line may be read as one word from where it starts.
  const bool wide = text.size() <= kWideLine && line.readable >= text.size() + kWideLine;
  // A string's storage holds its capacity and a terminating NUL.
  const bool checked_wide = checked.size() <= kWideShort && checked.capacity() + 1 >= kWideShort;
  char* o = start;
  if (overwrite && field.found) {
    o = Put<kWideLine>(o, text.data(), field.start, wide);
    o = Put<kWideShort>(o, checked.data(), checked.size(), checked_wide);
    o = Put<kWideLine>(o, text.data() + field.end, text.size() - field.end, wide);
    o = Put<kWideShort>(o, suffix.data(), suffix.size(), true);
  } else {
    o = Put<kWideLine>(o, text.data(), text.size(), wide);
    o = Put<kWideShort>(o, suffix.data(), suffix.size(), true);
    *o++ = ',';
    o = Put<kWideShort>(o, checked.data(), checked.size(), checked_wide);
  }
  std::memcpy(o, text::kCrLf.data(), text::kCrLf.size());
  o += text::kCrLf.size();
  out.Filled(static_cast<std::size_t>(o - start));
}

template <Method method>
void TurnOutLinesBy(std::string_view lines, std::int32_t column, bool overwrite,
                    std::string_view suffix, PieceOutput& out) {
  const char* p = lines.data();
  const char* const end = p + lines.size();
  while (p != end) {
    TurnOutLine<method>(NextLine(p, end, out.gathered), column, overwrite, suffix, out.checked,
                        out.lines);
  }
}

// Calls `f.template operator()<m>()` with m the method of index `index` in kMethods, or
// KeepResult for -1: a loop made for each method, with its call fixed in it.
template <typename F, std::size_t... k>
void ByMethod(int index, F&& f, std::index_sequence<k...>) {
  if (index < 0) {
    f.template operator()<KeepResult>();
    return;
  }
  (void)((static_cast<std::size_t>(index) == k && (f.template operator()<kMethods[k]>(), true)) ||
         ...);
}

}  // namespace

std::optional<Refusal> RefuseSettings(const RowSettings& settings) {
  if (const auto column = text::ParseInt(settings.column); column && *column < 1) {
    return Refusal{text::kColumnBelowOne, settings.column};
  }
  if (const auto write = text::ParseInt(settings.write); write && *write != 0 && *write != 1) {
    return Refusal{text::kWriteNotZeroOrOne, settings.write};
  }
  if (const auto check = text::ParseInt(settings.check);
      check && (*check < 0 || static_cast<std::size_t>(*check) >= kMethods.size())) {
    return Refusal{text::kCheckTypeOutOfRange, settings.check};
  }
  return std::nullopt;
}

DataLineRule::DataLineRule(const RowSettings& settings) {
  if (RefuseSettings(settings)) throw std::invalid_argument("refused settings");
  // r, w and c are the same texts on every line, so each converts (or fails) the same way
  // every time: converting once gives the same results at the same points.
  const std::optional<std::int32_t> column = text::ParseInt(settings.column);
  const std::optional<std::int32_t> write = text::ParseInt(settings.write);
  const std::optional<std::int32_t> check = text::ParseInt(settings.check);
  if (!write) ThrowConvertFailure(settings.write);
  if (*write == 0 && !column) ThrowConvertFailure(settings.column);
  const bool marked = !column || !check;
  column_ = column.value_or(0);
  method_ = marked ? -1 : static_cast<int>(*check);
  overwrite_ = *write == 0;
  if (marked) {
    std::memcpy(suffix_.data(), text::kMarker.data(), text::kMarker.size());
    suffix_size_ = text::kMarker.size();
  }
}

void DataLineRule::TurnOut(std::string_view lines, PieceOutput& out) const {
  // The rule in locals: the output is written through char pointers, which could alias it.
  const std::int32_t column = column_;
  const bool overwrite = overwrite_;
  const std::string_view suffix(suffix_.data(), suffix_size_);
  ByMethod(method_, [&]<Method method>() {
    TurnOutLinesBy<method>(lines, column, overwrite, suffix, out);
  }, std::make_index_sequence<kMethods.size()>());
}

}  // namespace talvo::driver
