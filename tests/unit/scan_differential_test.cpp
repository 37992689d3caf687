// The word-at-a-time scans (character stepping, fields, line ends), the line writer's long
// lines and row processing without copying the line, each held against a plain step-by-step
// reference kept here, over many random texts. The texts are made of the bytes where the rules
// turn: commas, CR, LF, 0x1A, NUL, lead bytes (also right before a comma or a line end), high
// bytes that do not lead, and runs of plain bytes long enough to cross the 8-byte words.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "string_forms.h"
#include "checks/alphabet.h"
#include "checks/modulus10.h"
#include "driver/failure.h"
#include "driver/line_writer.h"
#include "memory_run.h"
#include "memory_streams.h"
#include "driver/methods.h"
#include "driver/rows.h"
#include "fields/fields.h"
#include "text/cp932.h"
#include "text/integer_text.h"
#include "text/literals.h"

namespace {

using namespace std::string_literals;
using namespace talvo;

// ---------------------------------------------------------------------------------------------
// The references: each rule done one byte at a time, as plainly as it is stated.

bool Lead(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool Second(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// The last `sought` that starts a character, stepping as the rule says: a lead byte takes the
// byte after it only when that byte can be a second byte.
std::size_t RefFindLastByte(std::string_view s, char sought) {
  std::size_t found = std::string_view::npos;
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == sought) found = i;
    i += Lead(s[i]) && i + 1 < s.size() && Second(s[i + 1]) ? 2u : 1u;
  }
  return found;
}

// Position from 1 of the first comma, 0 when there is none: every comma separates.
std::size_t FirstComma(std::string_view s) {
  const std::size_t p = s.find(',');
  return p == std::string_view::npos ? 0 : p + 1;
}

std::int32_t RefCountFields(std::string_view line) {
  std::int32_t count = 0;
  for (std::size_t p; (p = FirstComma(line)) != 0; line.remove_prefix(p)) ++count;
  return count + 1;
}

std::string RefGetField(std::string_view line, std::int32_t n) {
  std::string_view rest = line;
  std::string field;
  for (std::int32_t i = n; i > 0;) {
    const std::size_t p = FirstComma(rest);
    if (p == 0) {
      field = i == 1 ? std::string(rest) : "";
      break;
    }
    field = rest.substr(0, p - 1);
    rest.remove_prefix(p);
    --i;
  }
  return field;
}

std::string RefReplaceField(std::string_view line, std::int32_t n, std::string_view value) {
  std::string_view rest = line;
  std::size_t prefix = 0;
  std::size_t previous = 0;
  for (std::int32_t i = n; i > 0; --i) {
    const std::size_t p = FirstComma(rest);
    rest = p > 0 ? rest.substr(p) : std::string_view{};
    prefix += previous;
    previous = p;
    if (p == 0) break;  // every later pass adds nothing
  }
  std::string out(line.substr(0, prefix));
  out += value;
  if (previous != 0) out += ',';
  out += rest;
  return out;
}

// The line rules: LF ends a line, every CR is dropped from what a line holds, 0x1A at a line
// start ends the input and inside a line ends the line and skips the rest of it. Each line keeps
// the end of its physical line: CR LF when a CR stands right before its LF, LF, or none.
struct RefLine {
  std::string text;
  std::string end;
};
std::vector<RefLine> RefLines(std::string_view in) {
  std::vector<RefLine> lines;
  std::size_t pos = 0;
  bool ended = false;
  while (!ended && pos < in.size() && in[pos] != '\x1a') {
    RefLine line;
    while (pos < in.size()) {
      const char c = in[pos++];
      if (c == '\n') {
        line.end = pos >= 2 && in[pos - 2] == '\r' ? "\r\n" : "\n";
        break;
      }
      if (c == '\r') continue;
      if (c == '\x1a') {
        while (pos < in.size()) {
          const char skipped = in[pos];
          if (skipped == '\x1a') {
            ended = true;
            break;
          }
          ++pos;
          if (skipped == '\n') {
            line.end = in[pos - 2] == '\r' ? "\r\n" : "\n";
            break;
          }
        }
        break;
      }
      line.text += c;
    }
    lines.push_back(line);
  }
  return lines;
}

// A record: lines joined by their own line ends while a quoted field is open at a line's end.
struct RefRecord {
  std::string text;
  std::size_t first_line = 0;  // from 1
  bool open = false;           // a quoted field was still open where the input ended
};
std::vector<RefRecord> RefRecords(std::string_view in) {
  const std::vector<RefLine> lines = RefLines(in);
  std::vector<RefRecord> records;
  bool inside = false;  // in a quoted field
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (!inside) records.push_back({"", k + 1, false});
    RefRecord& record = records.back();
    // Walked byte by byte from the state the last line left.
    bool at_start = !inside;   // at the start of a field
    bool after_quote = false;  // a '"' seen inside a quoted field
    for (const char c : lines[k].text) {
      if (inside) {
        if (after_quote) {
          after_quote = false;
          if (c == '"') continue;  // doubled: one '"'
          inside = false;          // it was the closing one; c is looked at below
        } else {
          if (c == '"') after_quote = true;
          continue;
        }
      }
      if (at_start && c == '"') {
        inside = true;
        at_start = false;
        continue;
      }
      at_start = c == ',';
    }
    if (after_quote) inside = false;
    record.text += lines[k].text;
    if (inside) {
      if (k + 1 == lines.size() || lines[k].end.empty()) {
        record.open = true;
        break;
      }
      record.text += lines[k].end;
    }
  }
  return records;
}

// The fields of a record, as the quote rule reads them: each field's bytes as they stand, and its
// value.
struct RefField {
  std::string bytes;
  std::string value;
  bool quoted = false;
};
std::vector<RefField> RefFields(std::string_view record) {
  std::vector<RefField> fields(1);
  std::size_t k = 0;
  bool at_start = true;
  while (k < record.size()) {
    RefField& field = fields.back();
    const char c = record[k];
    if (at_start && c == '"') {
      field.quoted = true;
      field.bytes += c;
      ++k;
      while (k < record.size()) {
        const char q = record[k++];
        field.bytes += q;
        if (q != '"') {
          field.value += q;
        } else if (k < record.size() && record[k] == '"') {
          field.bytes += '"';
          field.value += '"';
          ++k;
        } else {
          break;
        }
      }
      at_start = false;
      continue;
    }
    at_start = false;
    ++k;
    if (c == ',') {
      fields.emplace_back();
      at_start = true;
    } else {
      field.bytes += c;
      field.value += c;
    }
  }
  return fields;
}

std::string RefQuoted(const std::string& result) {
  if (result.find_first_of(",\"\r\n") == std::string::npos) return result;
  std::string out = "\"";
  for (const char c : result) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

struct RefRun {
  std::string output;
  bool failed = false;
  std::size_t unclosed_at = 0;  // the line the open record starts on, when that ended the run
};

// Row processing with the record copied and extended as the rules say: the result takes the
// place of field r when w is 0 and the record has it, and otherwise follows the record after a
// comma; a result from a quoted field that would split it is quoted.
RefRun RefRows(const driver::RowSettings& s, std::string_view input) {
  const std::vector<RefRecord> records = RefRecords(input);
  RefRun run;
  const auto fail_if_open = [&](const RefRecord& record) {
    if (!record.open) return false;
    run.failed = true;
    run.unclosed_at = record.first_line;
    return true;
  };
  std::size_t data = 0;
  if (s.header == "1") {
    if (!records.empty() && fail_if_open(records[0])) return run;
    run.output += (records.empty() ? "" : records[0].text) + (s.write == "1" ? ",OutPut" : "") +
                  "\r\n";
    data = 1;
  }
  const std::int32_t column = *text::ParseInt(s.column);
  const auto write = text::ParseInt(s.write);
  const std::int32_t check = *text::ParseInt(s.check);
  std::string checked;
  for (std::size_t k = data; k < records.size(); ++k) {
    if (fail_if_open(records[k])) return run;
    if (!write) {
      run.failed = true;
      return run;
    }
    const std::vector<RefField> fields = RefFields(records[k].text);
    const bool has = static_cast<std::size_t>(column) <= fields.size();
    const RefField none;
    const RefField& target = has ? fields[static_cast<std::size_t>(column) - 1] : none;
    test_support::RunMethod(check, target.value, checked);
    const std::string result = target.quoted ? RefQuoted(checked) : checked;
    if (*write == 0 && has) {
      std::string line;
      for (std::size_t f = 0; f < fields.size(); ++f) {
        if (f != 0) line += ',';
        line += f + 1 == static_cast<std::size_t>(column) ? result : fields[f].bytes;
      }
      run.output += line + "\r\n";
    } else {
      run.output += records[k].text + "," + result + "\r\n";
    }
  }
  return run;
}

// ---------------------------------------------------------------------------------------------
// Random texts

class Texts {
 public:
  explicit Texts(std::uint32_t seed) : rng_(seed) {}

  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }

  // Up to max_pieces pieces; with line_ends, also CR, LF and 0x1A; plain, only bytes below 0x80;
  // with quotes, double quotes that may open a quoted field anywhere.
  std::string Make(std::size_t max_pieces, bool line_ends, bool plain = false, bool quotes = true) {
    static const std::array<std::string, 20> kPieces = {
        ",", ",", ",", "\x81", "\x9f", "\xe0", "\xfc", "\x81,", "\xfc,",
        "a", "7", std::string(1, '\0'), "\x80", "\xa0", "\xfd", "\x40", "plain123",
        ",\"", "\"", "\"\"",
    };
    static const std::array<std::string, 6> kLineEnds = {"\r\n", "\n", "\r", "\x1a", "\x81\r\n",
                                                         "\xe0\n"};
    std::string s;
    const std::size_t pieces = Below(max_pieces + 1);
    for (std::size_t k = 0; k < pieces; ++k) {
      std::size_t pick = Below(line_ends ? 27 : 23);
      if (!quotes && pick >= 17 && pick < 20) pick = 0;
      if (plain) {
        s += "a,,7\0 ,plain123"s.substr(Below(16), Below(9));
      } else if (pick < kPieces.size()) {
        s += kPieces[pick];
      } else if (pick < 23) {
        s += static_cast<char>(rng_());  // any byte at all
      } else {
        s += kLineEnds[Below(kLineEnds.size())];
      }
    }
    return s;
  }

 private:
  std::mt19937 rng_;
};

// Field numbers around a line's own: before the first, each field, beyond the last, the largest.
std::vector<std::int32_t> FieldNumbers(std::int32_t count) {
  std::vector<std::int32_t> ns = {std::numeric_limits<std::int32_t>::min(), -1, 0};
  for (std::int32_t n = 1; n <= count + 2; ++n) ns.push_back(n);
  ns.push_back(std::numeric_limits<std::int32_t>::max());
  return ns;
}

// ---------------------------------------------------------------------------------------------

TEST(ScanDifferential, CharacterSteppingMatchesTheReference) {
  Texts texts(1);
  for (int k = 0; k < 20000; ++k) {
    const std::string s = texts.Make(24, true);
    ASSERT_EQ(text::FindLastByte(s, '\\'), RefFindLastByte(s, '\\')) << testing::PrintToString(s);
    // A byte that can never be a second byte is found wherever it stands, whatever leads it.
    for (const char sought : {',', '/', '"', ' ', '\n', '\r', '\0', '7'}) {
      ASSERT_EQ(text::FindLastByte(s, sought), s.rfind(sought)) << testing::PrintToString(s);
    }
  }
}

TEST(ScanDifferential, FieldsMatchTheReference) {
  Texts texts(2);
  for (int k = 0; k < 8000; ++k) {
    // Every other line without high bytes, where a short line's commas are found all at once.
    const std::string line = texts.Make(20, false, k % 2 == 0);
    const std::int32_t count = RefCountFields(line);
    std::uint64_t commas = 0;
    for (std::size_t at = 0; at < line.size() && at < 64; ++at) {
      commas |= std::uint64_t{line[at] == ','} << at;
    }
    for (const std::int32_t n : FieldNumbers(count)) {
      const bool has = n >= 1 && n <= count;
      const fields::FieldSpan span = fields::FindField(line, n);
      ASSERT_EQ(span.found, has) << testing::PrintToString(line) << " n=" << n;
      ASSERT_EQ(span.In(line), RefGetField(line, n)) << testing::PrintToString(line) << " n=" << n;
      if (has) {
        // The span is where the field stands: putting a value there replaces that field.
        const std::string put = line.substr(0, span.start) + "<V>" + line.substr(span.end);
        ASSERT_EQ(put, RefReplaceField(line, n, "<V>")) << testing::PrintToString(line) << " n=" << n;
      }
      if (line.size() <= 64) {
        const fields::FieldSpan known = fields::FindField(line, commas, n);
        ASSERT_TRUE(known.found == span.found && known.In(line) == span.In(line) &&
                    (!has || (known.start == span.start && known.end == span.end)))
            << testing::PrintToString(line) << " n=" << n;
      }
    }
  }
}

// A line longer than the block and its slack goes to the sink in pieces; whatever the room, the
// sink ends up holding only whole lines, a prefix of everything, also when the last line was
// never ended.
TEST(ScanDifferential, WriterKeepsOnlyWholeLinesOfAnyLength) {
  Texts texts(3);
  for (int k = 0; k < 2000; ++k) {
    std::vector<std::string> lines(texts.Below(k % 2 == 0 ? 8 : 40) + 1);
    for (std::string& line : lines) {
      line = std::string(texts.Below(4) == 0 ? 300 + texts.Below(3000) : texts.Below(20), 'x');
    }
    const bool last_unfinished = texts.Below(3) == 0;
    std::string all;
    for (const std::string& line : lines) all += line + "\r\n";
    const std::size_t block = std::array<std::size_t, 4>{1, 7, 64, 1 << 20}[texts.Below(4)];
    const std::size_t room = texts.Below(all.size() + 2);

    test_support::MemorySink sink(room);
    driver::LineWriter writer(sink, block);
    bool failed = false;
    try {
      for (std::size_t j = 0; j < lines.size(); ++j) {
        if (k % 2 == 1 && j + 1 < lines.size() && texts.Below(2) == 0) {
          // Runs of ended lines handed over at once, as the pieces of row processing are, so
          // that a write that fails may end in any of them; long runs go straight to the file.
          std::vector<std::string> runs(1);
          for (const std::size_t stop = std::min(lines.size() - 1, j + texts.Below(30) + 1);
               j < stop; ++j) {
            if (texts.Below(4) == 0) runs.emplace_back();
            runs.back() += lines[j] + "\r\n";
          }
          const std::vector<std::string_view> views(runs.begin(), runs.end());
          writer.AppendLines(views);
          --j;
          continue;
        }
        // Each line in two pieces cut anywhere, so that a long one may start out in the buffer
        // or end there, with whole lines after it.
        const std::string_view line = lines[j];
        const std::size_t cut = texts.Below(line.size() + 1);
        writer.Append(line.substr(0, cut));
        writer.Append(line.substr(cut));
        if (j + 1 < lines.size() || !last_unfinished) writer.EndLine();
      }
      writer.Flush();
    } catch (const driver::Failure&) {
      failed = true;
    }
    writer.FlushCompleteLinesQuietly();

    std::string whole;  // the lines that were ended
    for (std::size_t j = 0; j < lines.size() - (last_unfinished ? 1 : 0); ++j) {
      whole += lines[j] + "\r\n";
    }
    const std::string context = "block " + std::to_string(block) + " room " +
                                std::to_string(room) + " of " + std::to_string(all.size());
    EXPECT_TRUE(whole.starts_with(sink.bytes)) << context;
    EXPECT_TRUE(sink.bytes.empty() || sink.bytes.ends_with("\r\n")) << context;
    if (room >= whole.size()) {
      EXPECT_EQ(sink.bytes, whole) << context;
    } else {
      EXPECT_TRUE(failed) << context;
    }
    if (room >= all.size()) {
      EXPECT_FALSE(failed) << context;
    }
  }
}

TEST(ScanDifferential, RowsMatchTheReferenceAtEveryBlockSize) {
  const driver::RowSettings settings[] = {
      {"1", "1", "1", "6"}, {"0", "2", "1", "10"}, {"1", "2", "0", "4"}, {"0", "3", "1", "7"},
      {"1", "1", "x", "6"}, {"0", "1", "0", "0"},  {"1", "3", "0", "9"}, {"0", "9", "0", "5"},
      {"1", "2", "0", "7"}, {"0", "2", "01", "8"}, {"0", "2147483647", "0", "7"},
  };
  Texts texts(4);
  for (int k = 0; k < 1500; ++k) {
    const std::string input = texts.Make(40, true);
    for (const driver::RowSettings& s : settings) {
      const RefRun expected = RefRows(s, input);
      for (const std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{3},
                                      std::size_t{7}, driver::kBlockBytes}) {
        // Pieces of a few lines, shared with a helper thread on every other input.
        const test_support::MemoryRun run = test_support::ProcessRowsInMemory(
            s, input, test_support::SmallRuns(block, 1 + texts.Below(40), k % 2 == 0 ? 0u : 1u));
        ASSERT_EQ(run.output, expected.output)
            << testing::PrintToString(input) << " block " << block << " f=" << s.header
            << " r=" << s.column << " w=" << s.write << " c=" << s.check;
        ASSERT_EQ(run.failure.has_value(), expected.failed) << testing::PrintToString(input);
        if (expected.unclosed_at != 0) {
          ASSERT_EQ(run.failure->kind, text::kQuoteErrorKind);
          ASSERT_EQ(run.failure->message.Bytes(),
                    std::string(text::kUnclosedQuoteHead) + std::to_string(expected.unclosed_at) +
                        std::string(text::kUnclosedQuoteTail))
              << testing::PrintToString(input) << " block " << block << " f=" << s.header;
        }
        ASSERT_FALSE(run.other);
      }
    }
  }
}

// Long runs of whole lines are shared out between two threads; the output must not show it,
// whether or not CRs, lead bytes before line ends or a late 0x1A come along.
TEST(ScanDifferential, RowsOfLongInputsMatchTheReference) {
  const driver::RowSettings settings[] = {
      {"1", "1", "1", "6"}, {"0", "2", "0", "10"}, {"1", "3", "1", "7"}, {"1", "5", "0", "8"}};
  const std::string ends[] = {"\r\n", "\r\n", "\n", "\r\r\n", "\x81\r\n", "a\rb\r\n"};
  Texts texts(6);
  for (int k = 0; k < 6; ++k) {
    std::string input;
    while (input.size() < 700000) {
      input += texts.Make(12, false, k % 2 == 0, false);
      if (k >= 2 && texts.Below(3) == 0) {
        // A quoted field, now and then with line ends inside, so that records span lines, blocks
        // and pieces.
        std::string inside = texts.Make(8, false, k % 2 == 0, false);
        if (texts.Below(2) == 0) inside += ends[texts.Below(3)] + texts.Make(8, false, true, false);
        std::string quoted = ",\"";
        for (const char c : inside) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        input += quoted + "\"";
      }
      input += ends[texts.Below(6)];
    }
    if (k >= 4) input.insert(600000 + texts.Below(1000), "\x1a");  // the rest of a line, or all
    if (k % 2 == 0) {
      // Long lines, whose long parts are written from where they stand: a long value, a long
      // rest after a short one, and a CR inside, so that the line is put together apart. (The
      // inputs of any bytes may hold a 0x1A that ends them early.)
      const std::string lines[] = {
          std::string(70000, '7') + "," + std::string(5000, 'A') + "\r\n",
          "5," + std::string(90000, 'B') + ",c\r\n",
          std::string(40000, '3') + "\r" + std::string(40000, '4') + ",Z\r\n",
      };
      for (const std::string& line : lines) {
        const std::size_t at = input.find('\n', texts.Below(500000)) + 1;
        input.insert(at, line);
      }
    }
    for (const driver::RowSettings& s : settings) {
      const RefRun expected = RefRows(s, input);
      for (const std::size_t block : {std::size_t{4093}, std::size_t{300007},
                                      driver::kBlockBytes}) {
        const test_support::MemoryRun run =
            test_support::ProcessRowsInMemory(s, input, {block, driver::kPieceBytes, 1});
        ASSERT_EQ(run.output, expected.output) << "input " << k << " block " << block;
        ASSERT_EQ(run.failure.has_value(), expected.failed) << "input " << k << " block " << block;
      }
    }
  }
}

// The whole lines at the start of `out` that lie within its first `size` bytes.
std::string_view WholeLinesWithin(std::string_view out, std::size_t size) {
  if (size >= out.size()) return out;
  const std::size_t lf = out.substr(0, size).rfind('\n');
  return out.substr(0, lf == std::string_view::npos ? 0 : lf + 1);
}

// A run that fails part of the way, with pieces in flight on no, one or four helper threads:
// the output holds exactly the lines that belong there. A read that fails, or runs out of
// memory, keeps every line whose line end came in before it, however far the helpers were; a
// device that fills up keeps the whole lines that fit; opening the input again fails before
// any line is read. The failure is the one that ended the run.
TEST(ScanDifferential, FailureMidRunKeepsExactlyTheLinesBeforeIt) {
  Texts texts(8);
  std::string input = "code,name\r\n";
  while (input.size() < 1500000) input += texts.Make(12, false, true) + "\r\n";
  // A long line across blocks, and one that a 0x1A cuts, whose rest is skipped across a block.
  input.insert(input.find('\n', 300000) + 1, std::string(2000000, '7') + ",x\r\n");
  input.insert(input.find('\n', 2600000) + 1, "12\x1a" + std::string(1500000, 'z') + "\r\n");
  enum Fault { kReadFails, kOutOfMemory, kDeviceFull, kReopenFails };
  for (int k = 0; k < 24; ++k) {
    const auto fault = static_cast<Fault>(k % 4);
    const unsigned helpers = std::array{0u, 1u, 4u}[static_cast<std::size_t>(k % 3)];
    const std::size_t piece = k % 2 == 0 ? driver::kPieceBytes : 700;
    const driver::RowSettings settings{fault == kReopenFails ? "0" : "1", "1", "1", "6"};
    const std::string full = RefRows(settings, input).output;
    // Reads fail past the first block, so that lines are in flight; every fourth time while the
    // rest of the line that a 0x1A cuts is skipped.
    const std::size_t cut = input.find('\x1a');
    const std::size_t at = fault == kDeviceFull ? 1000 + texts.Below(full.size() - 2000)
                           : k % 4 == 0 ? cut + 200000 + texts.Below(1000000)
                                        : driver::kBlockBytes +
                                              texts.Below(input.size() - 2000000);

    test_support::MemorySource source(input, fault == kReadFails || fault == kOutOfMemory
                                                 ? at
                                                 : std::numeric_limits<std::size_t>::max());
    source.out_of_memory = fault == kOutOfMemory;
    if (fault == kReopenFails) source.reopen_code = 5;
    test_support::MemorySink sink(fault == kDeviceFull ? at
                                                       : std::numeric_limits<std::size_t>::max());
    const test_support::MemoryRun run = test_support::RunRows(
        settings, source, sink, {driver::kBlockBytes, piece, helpers});

    std::string expected;
    switch (fault) {
      case kReadFails:
      case kOutOfMemory: {
        const std::string_view read = std::string_view(input).substr(0, source.Delivered());
        expected = RefRows(settings, read.substr(0, read.rfind('\n') + 1)).output;
        break;
      }
      case kDeviceFull: expected = WholeLinesWithin(full, at); break;
      case kReopenFails: break;
    }
    const std::string where = "fault " + std::to_string(fault) + " at " + std::to_string(at) +
                              " helpers " + std::to_string(helpers) + " piece " +
                              std::to_string(piece);
    EXPECT_EQ(run.output.size(), expected.size()) << where;
    EXPECT_TRUE(run.output == expected) << where;
    EXPECT_EQ(run.failure.has_value(), fault != kOutOfMemory) << where;
    EXPECT_EQ(run.other != nullptr, fault == kOutOfMemory) << where;
    if (run.failure) {
      EXPECT_EQ(run.failure->kind, "EInOutError") << where;
    }
  }
}

// Decimal integer text takes its first digits without a range check; held against the plain
// reading that checks every digit, on texts around the limits of both widths.
template <typename Signed>
std::optional<Signed> RefParseDecimal(std::string_view s) {
  using Unsigned = std::make_unsigned_t<Signed>;
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  const bool negative = i < s.size() && s[i] == '-';
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (i == s.size()) return std::nullopt;
  const Unsigned limit =
      static_cast<Unsigned>(std::numeric_limits<Signed>::max()) + (negative ? 1u : 0u);
  Unsigned value = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    const auto d = static_cast<Unsigned>(s[i] - '0');
    if (value > (limit - d) / 10) return std::nullopt;
    value = static_cast<Unsigned>(value * 10 + d);
  }
  if (negative) value = static_cast<Unsigned>(Unsigned{0} - value);
  return static_cast<Signed>(value);
}

TEST(ScanDifferential, DecimalIntegerTextMatchesTheReference) {
  Texts texts(7);
  const std::string edges[] = {"2147483647", "2147483648", "9223372036854775807",
                               "9223372036854775808", "99999999999999999999"};
  for (int k = 0; k < 20000; ++k) {
    std::string s = std::string(texts.Below(2), ' ') + std::string(texts.Below(2), "+-"[k % 2]);
    if (k % 3 == 0) {
      s += std::string(texts.Below(3), '0') + edges[texts.Below(std::size(edges))];
      if (texts.Below(2) == 0) s.back() = static_cast<char>('0' + texts.Below(10));
    } else {
      for (std::size_t d = texts.Below(22); d > 0; --d) s += static_cast<char>('0' + texts.Below(10));
    }
    if (texts.Below(8) == 0 && !s.empty()) s[texts.Below(s.size())] = "a \0+"[texts.Below(4)];
    ASSERT_EQ(text::ParseInt(s), RefParseDecimal<std::int32_t>(s)) << testing::PrintToString(s);
    ASSERT_EQ(text::ParseInt64(s), RefParseDecimal<std::int64_t>(s)) << testing::PrintToString(s);
  }
}

// The check methods sum their bytes in a different order from the rule's one-by-one walk; held
// against that walk over random values, bad bytes included.
TEST(ScanDifferential, SummingMethodsMatchTheReference) {
  const auto ref_m10 = [](std::string_view v, unsigned weight, bool digit_sum) -> std::string {
    unsigned sum = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (v[i] < '0' || v[i] > '9') return "Input Character Error";
      unsigned p = static_cast<unsigned>(v[i] - '0') * ((v.size() - 1 - i) % 2 == 0 ? weight : 1);
      if (digit_sum && p >= 10) p = p / 10 + p % 10;
      sum += p;
    }
    return std::string(v) + static_cast<char>('0' + (sum % 10 == 0 ? 0 : 10 - sum % 10));
  };
  const auto ref_alphabet = [](std::string_view v, std::string_view alphabet) -> int {
    int sum = 0;
    for (const char c : v) {
      const std::size_t at = alphabet.find(c);
      if (at == std::string_view::npos) return -1;
      sum += static_cast<int>(at);
    }
    return sum;
  };
  constexpr std::string_view kNw7 = "0123456789-$:/.+ABCD";
  constexpr std::string_view kCode39 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
  Texts texts(5);
  for (int k = 0; k < 5000; ++k) {
    std::string digits(texts.Below(40), '0');
    for (char& c : digits) c = static_cast<char>('0' + texts.Below(10));
    if (!digits.empty() && texts.Below(4) == 0) digits[texts.Below(digits.size())] = "a /:\x81\xff"[k % 6];
    ASSERT_EQ(checks::CheckM10(digits, 2, false), ref_m10(digits, 2, false)) << digits;
    ASSERT_EQ(checks::CheckM10(digits, 2, true), ref_m10(digits, 2, true)) << digits;
    ASSERT_EQ(checks::CheckM10(digits, 3, false), ref_m10(digits, 3, false)) << digits;

    std::string code(texts.Below(40), ' ');
    for (char& c : code) c = kCode39[texts.Below(kCode39.size())];
    // Bytes just outside each range of the alphabet, and beside its signs.
    constexpr std::string_view kNotCode39(":@[`az\x80\xff\0#*,\x1f!&", 15);
    if (!code.empty() && texts.Below(4) == 0) {
      code[texts.Below(code.size())] = kNotCode39[texts.Below(kNotCode39.size())];
    }
    const int sum43 = ref_alphabet(code, kCode39);
    ASSERT_EQ(checks::CheckM43(code),
              sum43 < 0 ? "Input Character Error" : code + kCode39[static_cast<std::size_t>(sum43 % 43)])
        << code;

    std::string codabar(texts.Below(40), ' ');
    for (char& c : codabar) c = kNw7[texts.Below(kNw7.size())];
    if (!codabar.empty() && texts.Below(4) == 0) codabar[texts.Below(codabar.size())] = 'E';
    const int sum16 = ref_alphabet(codabar, kNw7);
    std::string m16 = "Input Character Error";
    if (sum16 >= 0) {
      const char check = kNw7[static_cast<std::size_t>((16 - sum16 % 16) % 16)];
      m16 = codabar.empty() ? std::string(1, check)
                            : codabar.substr(0, codabar.size() - 1) + check + codabar.back();
    }
    ASSERT_EQ(checks::CheckM16(codabar), m16) << codabar;
  }
}

}  // namespace
