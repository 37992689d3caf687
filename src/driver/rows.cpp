#include "driver/rows.h"

#include <cstring>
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
// check result.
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

// A line this long, with its check result, has its long parts written from where they stand
// rather than copied (PieceOutput): those of kReferAtLeast bytes or more.
constexpr std::size_t kLongLine = 64 * 1024;
constexpr std::size_t kReferAtLeast = 4096;

// The parts of one output line, in order, handed to `emit`: the line with the check result in
// place of its target field when it is to be overwritten and the line has it; otherwise the
// line, a comma and the check result. Then CR LF.
template <typename Emit>
[[gnu::always_inline]] inline void EmitLine(std::string_view text, fields::FieldSpan field,
                                            bool overwrite, std::string& checked, Emit& emit) {
  if (overwrite && field.found) {
    emit.Line(text.substr(0, field.start));
    emit.Checked(checked);
    emit.Line(text.substr(field.end));
  } else {
    emit.Line(text);
    emit.Comma();
    emit.Checked(checked);
  }
  emit.End();
}

// A check result taken from a quoted field that holds a byte which would end or split a field
// is written quoted in turn, each '"' doubled: the record keeps its fields. M11 keeps the bytes
// after its sixth character, so its result can hold them.
void QuoteWhereNeeded(std::string& checked) {
  if (checked.find_first_of(",\"\r\n") == std::string::npos) return;
  std::string quoted;
  quoted.reserve(checked.size() + 8);
  quoted.push_back('"');
  for (const char c : checked) {
    if (c == '"') quoted.push_back('"');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  checked = std::move(quoted);
}

// Puts the parts of a line into room made for all of them, each short one as one wide word
// where the bytes beyond it may be read.
struct CopyParts {
  char* o;
  bool wide_line;     // any piece of the line may be read as kWideLine bytes
  bool wide_checked;  // the check result may be read as kWideShort bytes
  [[gnu::always_inline]] void Line(std::string_view s) {
    o = Put<kWideLine>(o, s.data(), s.size(), wide_line);
  }
  [[gnu::always_inline]] void Checked(const std::string& c) {
    o = Put<kWideShort>(o, c.data(), c.size(), wide_checked);
  }
  [[gnu::always_inline]] void Comma() { *o++ = ','; }
  [[gnu::always_inline]] void End() {
    std::memcpy(o, text::kCrLf.data(), text::kCrLf.size());
    o += text::kCrLf.size();
  }
};

// The same for a long line: its long parts are referred to where they stand, held by `line`,
// the run they lie in (a part of the piece's input, or the line set aside when it was put
// together in `out.gathered`, which the next such line reuses), and the check result set aside;
// the rest copied.
struct ReferToLongParts {
  PieceOutput& out;
  LineRun line;  // holds the line's bytes; empty until needed when they are out.gathered
  void Copy(std::string_view s) {
    std::memcpy(out.lines.Room(s.size()), s.data(), s.size());
    out.lines.Filled(s.size());
  }
  void Line(std::string_view s) {
    if (s.size() < kReferAtLeast) return Copy(s);
    if (line.Empty()) {
      line = LineRun::Holding(std::move(out.gathered));  // its bytes stay where they are
      out.gathered = std::string();
    }
    out.Refer(line.Part(static_cast<std::size_t>(s.data() - line.Lines().data()), s.size()));
  }
  void Checked(std::string& c) {
    if (c.size() < kReferAtLeast) return Copy(c);
    out.Refer(LineRun::Holding(std::move(c)));
    c = std::string();
  }
  void Comma() { Copy(","); }
  void End() { Copy(text::kCrLf); }
};

// One data record: its check result by `method` into `out.checked`, and the record with that
// result into `out`. Inlined into the loop over a run's records, which it is most of.
template <Method method>
[[gnu::always_inline]] inline void TurnOutLine(const Line& line, const LineRun& run,
                                               std::int32_t column, bool overwrite,
                                               PieceOutput& out) {
  const std::string_view text = line.text;
  std::string& checked = out.checked;
  fields::FieldSpan field;
  if (line.quotes) [[unlikely]] {
    // The commas that separate fields are known when the record was looked at whole in one
    // step, and a field found among them is quoted when it starts with '"'; otherwise the quote
    // rule finds the field and says so.
    if (line.commas_known) {
      field = fields::FindField(text, line.commas, column);
      field.quoted = field.found && field.end != field.start && text[field.start] == '"';
    } else {
      field = fields::FindQuotedField(text, column);
    }
    if (field.quoted) {
      method(fields::QuotedValue(field.In(text), out.value), checked);
      QuoteWhereNeeded(checked);
    } else {
      method(field.In(text), checked);
    }
  } else {
    field = line.commas_known ? fields::FindField(text, line.commas, column)
                              : fields::FindField(text, column);
    method(field.In(text), checked);
  }

  const std::size_t most = text.size() + 1 + checked.size() + text::kCrLf.size();
  if (most >= kLongLine) [[unlikely]] {
    ReferToLongParts parts{out, text.data() == out.gathered.data() ? LineRun() : run};
    EmitLine(text, field, overwrite, checked, parts);
    return;
  }
  char* const start = out.lines.Room(most + kOverrun);
  CopyParts parts{
      start,
      text.size() <= kWideLine && line.readable >= text.size() + kWideLine,
      // A string's storage holds its capacity and a terminating NUL.
      checked.size() <= kWideShort && checked.capacity() + 1 >= kWideShort,
  };
  EmitLine(text, field, overwrite, checked, parts);
  out.lines.Filled(static_cast<std::size_t>(parts.o - start));
}

// Every record of a run; the number of input lines they span.
template <Method method, bool kQuotes>
std::uint64_t TurnOutLinesBy(const LineRun& lines, std::int32_t column, bool overwrite,
                             PieceOutput& out) {
  Records<kQuotes> records(lines.Lines(), out.gathered);
  std::uint64_t count = 0;
  while (!records.Done()) {
    const Line line = records.Next();
    count += line.lines;
    TurnOutLine<method>(line, lines, column, overwrite, out);
  }
  return count;
}

// Calls `f.template operator()<m>()` with m the method of index `index` in `table` (kMethods,
// or kValidations): a loop made for each method, with its call fixed in it.
template <const std::array<Method, 11>& table, typename F, std::size_t... k>
std::uint64_t ByMethod(std::size_t index, F&& f, std::index_sequence<k...>) {
  std::uint64_t count = 0;
  (void)((index == k && (count = f.template operator()<table[k]>(), true)) || ...);
  return count;
}

}  // namespace

std::variant<RunSettings, Refusal> RunSettings::Settle(const RowSettings& settings) {
  // r, w and c are the same texts on every record, so each converts (or fails) the same way
  // every time: converting once gives the same results at the same points.
  const std::optional<std::int32_t> column = text::ParseInt(settings.column);
  if (!column || *column < 1) return Refusal{text::kColumnBelowOne, settings.column};
  const std::optional<std::int32_t> write = text::ParseInt(settings.write);
  if (write && *write != 0 && *write != 1) {
    return Refusal{text::kWriteNotZeroOrOne, settings.write};
  }
  const std::optional<std::int32_t> check = text::ParseInt(settings.check);
  if (!check || *check < 0 || static_cast<std::size_t>(*check) >= kMethods.size()) {
    return Refusal{text::kCheckTypeOutOfRange, settings.check};
  }
  RunSettings run;
  run.header_ = settings.header == "1";
  run.header_suffix_ = settings.write == "1";
  run.column_ = *column;
  run.check_ = static_cast<std::size_t>(*check);
  run.write_ = write;
  run.write_text_ = settings.write;
  run.validate_ = settings.validate;
  return run;
}

std::optional<Refusal> RefuseSettings(const RowSettings& settings) {
  const std::variant<RunSettings, Refusal> settled = RunSettings::Settle(settings);
  if (const Refusal* refusal = std::get_if<Refusal>(&settled)) return *refusal;
  return std::nullopt;
}

DataLineRule::DataLineRule(const RunSettings& settings) {
  if (!settings.Write()) ThrowConvertFailure(settings.WriteText());
  column_ = settings.Column();
  method_ = settings.Check();
  overwrite_ = *settings.Write() == 0;
  validate_ = settings.Validate();
}

std::uint64_t DataLineRule::TurnOut(const LineRun& lines, PieceOutput& out) const {
  // The rule in locals: the output is written through char pointers, which could alias it.
  const std::int32_t column = column_;
  const bool overwrite = overwrite_;
  const auto turn_out = [&]<Method method>() {
    return lines.Quotes() ? TurnOutLinesBy<method, true>(lines, column, overwrite, out)
                          : TurnOutLinesBy<method, false>(lines, column, overwrite, out);
  };
  if (validate_) {
    return ByMethod<kValidations>(method_, turn_out,
                                  std::make_index_sequence<kValidations.size()>());
  }
  return ByMethod<kMethods>(method_, turn_out, std::make_index_sequence<kMethods.size()>());
}

}  // namespace talvo::driver
