// Row processing in memory, driven by arbitrary file bytes and arbitrary argument texts.
//
// Input: the file's bytes; then f, r, w and c, each followed by its length byte; then two bytes
// of a fault position (high, low), a fault kind byte and a block-size byte. Checked for every
// run:
// - reading in blocks of 1 to 16 bytes gives what reading the whole file at once gives;
// - a run fails exactly when a data record meets a write mode that is not integer text (it then
//   holds the header alone), or a quoted field is still open where the input ends; records are
//   counted here apart from the line reader;
// - for a file without quotes: the output is whole lines only, each ended by CR LF, their number
//   follows from the line rules, and no output line is more than about twice the longest input
//   line, so memory follows the longest line and not the file;
// - when the output fills up at the fault position, it keeps exactly the whole records that fit;
//   when reading fails there, the run fails and the output holds whole lines of the full one.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include <cstring>
#include <optional>

#include "memory_run.h"
#include "memory_streams.h"
#include "driver/rows.h"
#include "fuzz_check.h"
#include "text/integer_text.h"

namespace {

using talvo::driver::RowSettings;
using talvo::test_support::MemoryRun;
using talvo::test_support::MemorySink;
using talvo::test_support::MemorySource;
using talvo::test_support::ProcessRowsInMemory;
using talvo::test_support::RunRows;
using talvo::test_support::SmallRuns;

// The whole lines at the start of `out` that lie within its first `size` bytes.
std::string_view WholeLinesWithin(std::string_view out, std::size_t size) {
  if (size >= out.size()) return out;
  const std::size_t lf = out.substr(0, size).rfind('\n');
  return out.substr(0, lf == std::string_view::npos ? 0 : lf + 1);
}

constexpr char kEndMark = '\x1A';

// Lines of the input by the line rules: LF ends a line; 0x1A where a line would begin ends the
// input; 0x1A inside a line ends it and the rest of that physical line is skipped, unless a
// second 0x1A is met there, which ends the input; the last line may lack its LF.
std::size_t CountLines(std::string_view in) {
  std::size_t lines = 0;
  std::size_t i = 0;
  const std::size_t n = in.size();
  for (;;) {
    if (i == n || in[i] == kEndMark) return lines;
    ++lines;
    while (i < n && in[i] != '\n' && in[i] != kEndMark) ++i;
    if (i == n) return lines;
    if (in[i] == kEndMark) {
      for (++i; i < n && in[i] != '\n'; ++i) {
        if (in[i] == kEndMark) return lines;
      }
      if (i == n) return lines;
    }
    ++i;  // the LF
  }
}

// The quote rule, byte by byte, written apart from the engine's: whether a quoted field is open.
// A lone CR is no byte of a line, and is not looked at.
struct QuoteState {
  bool inside = false;  // in a quoted field
  bool start = true;    // at a field's start
  bool quote = false;   // a '"' seen inside a quoted field

  void Take(char c) {
    if (c == '\r') return;
    if (inside) {
      if (!quote) {
        quote = c == '"';
        return;
      }
      quote = false;
      if (c == '"') return;
      inside = false;
    }
    if (start && c == '"') {
      inside = true;
      start = false;
      return;
    }
    start = c == ',';
  }
  // At a line's end: a '"' seen last inside closes its field, and unless a field is still open
  // the record ends and the next line starts a field.
  void EndLine() {
    if (quote) {
      quote = false;
      inside = false;
    }
    if (!inside) start = true;
  }
};

// Records of the input: its lines by the rules above, joined while a quoted field is open at a
// line's end. How many there are, and whether the last one is still open where the input ends.
struct Records {
  std::size_t count = 0;
  bool open = false;
};
Records CountRecords(std::string_view in) {
  Records records;
  QuoteState q;
  std::size_t i = 0;
  const std::size_t n = in.size();
  while (i < n && in[i] != kEndMark) {
    if (!q.inside) ++records.count;
    while (i < n && in[i] != '\n' && in[i] != kEndMark) q.Take(in[i++]);
    if (i < n && in[i] == kEndMark) {
      for (++i; i < n && in[i] != '\n'; ++i) {
        if (in[i] == kEndMark) break;
      }
    }
    const bool line_end = i < n && in[i] == '\n';
    q.EndLine();
    if (!line_end) break;
    ++i;
  }
  records.open = q.inside;
  return records;
}

// The whole records at the start of `out` that lie within its first `size` bytes: up to the
// last LF there that no quoted field holds (a byte-order mark first belongs to no field).
std::string_view WholeRecordsWithin(std::string_view out, std::size_t size) {
  if (size >= out.size()) return out;
  QuoteState q;
  std::size_t kept = 0;
  for (std::size_t i = out.starts_with("\xEF\xBB\xBF") ? 3 : 0; i < size; ++i) {
    if (out[i] != '\n') {
      q.Take(out[i]);
      continue;
    }
    q.EndLine();
    if (!q.inside) kept = i + 1;
  }
  return out.substr(0, kept);
}

std::size_t LongestPhysicalLine(std::string_view in) {
  std::size_t longest = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t lf = in.find('\n', start);
    const std::size_t end = lf == std::string_view::npos ? in.size() : lf;
    longest = std::max(longest, end - start);
    if (lf == std::string_view::npos) return longest;
    start = lf + 1;
  }
}

// Number of output lines when every one of them is ended by CR LF and no CR or LF stands
// alone; -1 otherwise.
long CompleteLines(std::string_view out, std::size_t longest_allowed) {
  long lines = 0;
  std::size_t start = 0;
  while (start < out.size()) {
    const std::size_t lf = out.find('\n', start);
    if (lf == std::string_view::npos || lf == start || out[lf - 1] != '\r') return -1;
    const std::string_view line = out.substr(start, lf - 1 - start);
    if (line.find('\r') != std::string_view::npos) return -1;
    FUZZ_CHECK(line.size() <= longest_allowed, "an output line outgrew its input line");
    ++lines;
    start = lf + 1;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  talvo::fuzz::TailReader input(data, size);
  const std::size_t block = 1 + input.Byte() % 16;
  const unsigned fault = input.Byte() % 3;
  std::size_t fault_at = input.Byte();
  fault_at |= std::size_t{input.Byte()} << 8;
  const std::string_view c = input.Text();
  const std::string_view w = input.Text();
  const std::string_view r = input.Text();
  const std::string_view f = input.Text();
  const std::string_view file = input.Rest();
  const RowSettings settings{f, r, w, c};
  // Refused before any file is opened: row processing never sees such settings.
  if (talvo::driver::RefuseSettings(settings)) return 0;

  // Small blocks cut into pieces of a few lines that a helper thread shares, against one
  // block and one piece turned out on this thread.
  const auto small_runs = SmallRuns(block, 1 + block * 3, 1);
  const MemoryRun small = ProcessRowsInMemory(settings, file, small_runs);
  const MemoryRun whole = ProcessRowsInMemory(settings, file, SmallRuns(1 << 16, 1 << 16, 0));
  FUZZ_CHECK(small.output == whole.output, "the block size changed the output");
  FUZZ_CHECK(small.failure.has_value() == whole.failure.has_value(),
             "the block size changed whether the run failed");
  if (small.failure) {
    FUZZ_CHECK(small.failure->kind == whole.failure->kind &&
                   small.failure->message == whole.failure->message,
               "the block size changed the failure");
  }

  // A UTF-8 byte-order mark at the start belongs to no line: the output's first line starts
  // with it, and the lines are those after it.
  const std::string_view mark = "\xEF\xBB\xBF";
  const std::string_view text = file.starts_with(mark) ? file.substr(mark.size()) : file;
  FUZZ_CHECK(text.size() == file.size() || small.output.empty() || small.output.starts_with(mark),
             "the byte-order mark is not the start of the output");
  const bool header = f == "1";
  const auto write = talvo::text::ParseInt(w);
  const Records records = CountRecords(text);
  const std::size_t whole_records = records.count - (records.open ? 1 : 0);
  const std::size_t data_records =
      header ? (whole_records == 0 ? 0 : whole_records - 1) : whole_records;
  const bool should_fail = records.open || (data_records > 0 && !write);
  FUZZ_CHECK(small.failure.has_value() == should_fail, "the run failed, or did not, wrongly");
  // An open quote is told, unless a write mode that is not integer text met a whole record first.
  if (records.open && (write || data_records == 0)) {
    FUZZ_CHECK(small.failure->kind == "EQuoteError", "an open quote is not what was told");
  }

  // Without quotes every record is one line.
  if (file.find('"') == std::string_view::npos) {
    const std::size_t lines = CountLines(text);
    const std::size_t data_lines = header ? (lines == 0 ? 0 : lines - 1) : lines;
    // A line grows at most by a comma and a check result no longer than its field plus two or
    // an error word.
    const std::size_t longest_allowed = 2 * LongestPhysicalLine(file) + 64 + mark.size();
    const long written = CompleteLines(small.output, longest_allowed);
    FUZZ_CHECK(written >= 0, "the output is not whole lines ended by CR LF");
    const std::size_t expected = (header ? 1 : 0) + (should_fail ? 0 : data_lines);
    FUZZ_CHECK(static_cast<std::size_t>(written) == expected, "wrong number of output lines");
  }

  if (fault == 1) {
    MemorySource source(file);
    MemorySink sink(fault_at);
    const MemoryRun full = RunRows(settings, source, sink, small_runs);
    FUZZ_CHECK(full.output == WholeRecordsWithin(small.output, fault_at),
               "a full device kept other than the whole records that fit");
    FUZZ_CHECK(full.failure.has_value() == (small.failure || small.output.size() > fault_at),
               "a full device was not reported, or reported when all fitted");
  } else if (fault == 2) {
    MemorySource source(file, fault_at);
    MemorySink sink;
    const MemoryRun broken = RunRows(settings, source, sink, small_runs);
    if (!source.tripped) {
      FUZZ_CHECK(broken.output == small.output && broken.failure.has_value() == should_fail,
                 "a read fault that never happened changed the run");
    } else {
      FUZZ_CHECK(broken.failure && broken.output.size() <= small.output.size() &&
                     WholeLinesWithin(small.output, broken.output.size()) == broken.output,
                 "a read fault left other than whole lines of the output");
      // Every line whose line end came in before the fault is written.
      const std::string_view read = file.substr(0, source.Delivered());
      const std::size_t lf = read.rfind('\n');
      // Without a header the file is read twice, and what came in counts both readings.
      if (header && lf != std::string_view::npos && !should_fail &&
          read.find('\x1A') == std::string_view::npos && read.find('"') == std::string_view::npos) {
        const MemoryRun before = ProcessRowsInMemory(settings, read.substr(0, lf + 1));
        FUZZ_CHECK(broken.output == before.output,
                   "a read fault lost lines that came in before it");
      }
    }
  }
  return 0;
}
