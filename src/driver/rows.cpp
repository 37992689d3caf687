#include "driver/rows.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <stdexcept>
#include <utility>

#include "driver/failure.h"
#include "driver/lines.h"
#include "driver/methods.h"
#include "driver/pieces.h"
#include "fields/fields.h"
#include "text/byte_words.h"
#include "text/integer_text.h"
#include "text/literals.h"

namespace talvo::driver {

namespace {

// What row processing does with every data line once w, and r where w needs it, are known to
// be integer text: nothing in it can fail then, and nothing in it changes from line to line.
struct DataLineRule {
  std::int32_t column;      // r, the target field; 0 (none sought) when r is not integer text
  int method;               // c's index in kMethods; -1 (none runs) when the line is marked
  bool overwrite;           // w is 0: the result takes the place of the target field
  std::string_view suffix;  // the marker, or nothing; 16 bytes may be read from its start
};

// An output line is put together in room with kOverrun bytes to spare beyond it, so that a
// short piece can be copied as one fixed-width word: the bytes copied past its end land in
// that spare room, or where the next piece goes, and are written over.
constexpr std::size_t kOverrun = 32;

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

// What a line runs when no method runs: the check result stays as it is.
void KeepResult(std::string_view /*value*/, std::string& /*result*/) {}

// One data line, once its target field is found: its check result by `method` into `checked`
// (kept from line to line, as a line where no method runs leaves it), and the line with that
// result into `out`. No field of the line is lost: the result takes the place of the target
// field only when it is to be overwritten and the line has it; otherwise it follows the line,
// and the marker when there is one, after a comma. Inlined into the loop over a piece's lines,
// which it is most of. With `wide`, 64 bytes from the line's start may be read.
template <Method method, typename Out>
[[gnu::always_inline]] inline void WriteFoundLine(std::string_view line, bool wide,
                                                  fields::FieldSpan field,
                                                  const DataLineRule& rule, std::string& checked,
                                                  Out& out) {
  method(field.In(line), checked);
  const bool in_place = rule.overwrite && field.found;
  const std::string_view suffix = rule.suffix;

  if constexpr (requires { out.Room(std::size_t{0}); }) {
    char* const start = out.Room(line.size() + suffix.size() + 1 + checked.size() +
                                 text::kCrLf.size() + kOverrun);
    // A string's storage holds its capacity and a terminating NUL.
    const bool checked_wide = checked.size() <= 16 && checked.capacity() >= 15;
    char* o = start;
    if (in_place) {
      o = Put<32>(o, line.data(), field.start, wide && line.size() <= 32);
      o = Put<16>(o, checked.data(), checked.size(), checked_wide);
      o = Put<32>(o, line.data() + field.end, line.size() - field.end, wide && line.size() <= 32);
      o = Put<16>(o, suffix.data(), suffix.size(), true);
    } else {
      o = Put<32>(o, line.data(), line.size(), wide && line.size() <= 32);
      o = Put<16>(o, suffix.data(), suffix.size(), true);
      *o++ = ',';
      o = Put<16>(o, checked.data(), checked.size(), checked_wide);
    }
    std::memcpy(o, text::kCrLf.data(), text::kCrLf.size());
    o += text::kCrLf.size();
    out.Filled(static_cast<std::size_t>(o - start));
  } else {
    if (in_place) {
      out.Append(line.substr(0, field.start));
      out.Append(checked);
      out.Append(line.substr(field.end));
      out.Append(suffix);
    } else {
      out.Append(line);
      out.Append(suffix);
      out.Append(',');
      out.Append(checked);
    }
    out.EndLine();
  }
}

// The same for a line as NextLine hands it out: the target field from the commas its end was
// found with, where they are known.
template <Method method, typename Out>
[[gnu::always_inline]] inline void WriteDataLine(const Line& line, const DataLineRule& rule,
                                                 std::string& checked, Out& out) {
  // A line whose commas are known was looked at in one 64-byte step: those 64 bytes from its
  // start can be read.
  const fields::FieldSpan field = line.commas_known
                                      ? fields::FindField(line.text, line.commas, rule.column)
                                      : fields::FindField(line.text, rule.column);
  WriteFoundLine<method>(line.text, line.commas_known, field, rule, checked, out);
}

// Runs of whole lines from LineReader::TakeLines, split as every line is; `gathered` holds a
// line that had a CR before its line end.
template <Method method, typename Out>
void WriteDataLinesBy(std::string_view lines, const DataLineRule& rule, std::string& checked,
                      Out& out, std::string& gathered) {
  // The rule in locals: the output is written through char pointers, which could alias it.
  const DataLineRule local = rule;
  const char* p = lines.data();
  const char* const end = p + lines.size();
  while (p != end) WriteDataLine<method>(NextLine(p, end, gathered), local, checked, out);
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
template <typename F>
void ByMethod(int index, F&& f) {
  ByMethod(index, f, std::make_index_sequence<kMethods.size()>());
}

template <typename Out>
void WriteDataLines(std::string_view lines, const DataLineRule& rule, std::string& checked,
                    Out& out, std::string& gathered) {
  ByMethod(rule.method, [&]<Method method>() {
    WriteDataLinesBy<method>(lines, rule, checked, out, gathered);
  });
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

void ProcessRows(const RowSettings& settings, ByteSource& source, LineReader& reader,
                 LineWriter& writer) {
  if (RefuseSettings(settings)) throw std::invalid_argument("refused settings");
  // r, w and c are the same texts on every line, so each converts (or fails) the same way
  // every time: converting once gives the same results at the same points.
  const std::optional<std::int32_t> column = text::ParseInt(settings.column);
  const std::optional<std::int32_t> write = text::ParseInt(settings.write);
  const std::optional<std::int32_t> check = text::ParseInt(settings.check);

  // A byte-order mark at the start belongs to no field: it goes first to the output, at the
  // start of its first line, and the input is read as if it began after it.
  if (reader.SkipByteOrderMark()) writer.Append(text::kByteOrderMark);
  const std::string_view first = reader.ReadLine();
  if (settings.header == "1") {
    writer.Append(first);
    if (settings.write == "1") writer.Append(text::kHeaderSuffix);
    writer.EndLine();
  } else if (source.ReopensAtStart()) {
    if (const int code = source.Reopen(); code != 0) ThrowIoFailure(code);
    reader.Restart();
    reader.SkipByteOrderMark();
  } else {
    // A pipe: what was read cannot be had again, but the first line is still held.
    reader.RewindHeld();
  }
  if (reader.AtEnd()) return;

  // A w that is not integer text, or an r that is not when w is 0, fails at the first data
  // line, once it is read and before anything of it is written.
  const std::string_view first_data = reader.ReadLine();
  if (!write) ThrowConvertFailure(settings.write);
  if (*write == 0 && !column) ThrowConvertFailure(settings.column);

  // A line where r or c is not integer text is marked, and no method runs on it. The marker
  // is the same on every line, so the line itself is never copied to append it.
  const bool marked = !column || !check;
  // Kept with room to spare, so that any piece of it can be read as 16 bytes.
  std::array<char, 16 + text::kMarker.size()> suffix_bytes{};
  if (marked) std::memcpy(suffix_bytes.data(), text::kMarker.data(), text::kMarker.size());
  const DataLineRule rule{
      column.value_or(0),
      marked ? -1 : static_cast<int>(*check),
      *write == 0,
      {suffix_bytes.data(), marked ? text::kMarker.size() : 0},
  };
  std::string checked;
  std::string gathered;
  ByMethod(rule.method, [&]<Method method>() {
    WriteDataLine<method>(Line{first_data}, rule, checked, writer);
  });

  // A long run of whole lines is shared out in pieces with helper threads. While they turn
  // out one run, this thread writes what the run before gave and reads the next block.
  PieceQueue queue(
      [&rule](std::string_view lines, PieceOutput& out) {
        WriteDataLines(lines, rule, out.checked, out.lines, out.gathered);
      },
      writer);
  std::uint64_t run_start = 0;  // the first piece of the last run added
  while (!reader.AtEnd()) {
    const std::string_view lines = reader.TakeLines();
    if (lines.size() < 2 * PieceQueue::kPieceBytes || !reader.CanLend()) {
      // A short run, or a line put together on its own: this thread alone, after everything
      // before it.
      queue.WriteAll();
      WriteDataLines(lines, rule, checked, writer, gathered);
      continue;
    }
    // The run before the last is written out first; the helpers meanwhile have the last one.
    queue.WriteUpTo(run_start);
    const std::uint64_t start = queue.Added();
    // Every line either sets the check result or leaves it as the first data line left it,
    // so each piece can start from the one held here.
    queue.Add(lines, reader.Lend(), checked);
    // The next block is read into the buffer that held the run before this one. The reader
    // waits for that run's pieces to give their shares back; this thread helps turn them out
    // rather than wait.
    queue.WaitTurnedOut(start);
    run_start = start;
    // A read that fails (or memory that runs out for the second buffer) is told once the
    // lines before it are written, as when it comes after them.
    try {
      reader.ReadAhead();
    } catch (...) {
      queue.WriteAll();
      throw;
    }
  }
  queue.WriteAll();
}

}  // namespace talvo::driver
