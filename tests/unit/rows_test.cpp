#include "driver/rows.h"

#include "memory_run.h"
#include "memory_streams.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

namespace {

using namespace std::string_literals;
using talvo::driver::RowSettings;
using talvo::test_support::MemoryRun;
using talvo::test_support::MemorySink;
using talvo::test_support::MemorySource;
using talvo::test_support::ProcessRowsInMemory;
using talvo::test_support::RunRows;
using talvo::test_support::SmallRuns;

// The block size of reading and writing is invisible in the result: the same bytes come out,
// and a failure leaves the same complete lines, whatever the block.
TEST(Rows, BlockSizeDoesNotChangeTheOutput) {
  const std::string inputs[] = {
      "code,name\r\n123456,x\r\n1234,y\r\n",
      "h1,h2\r\n5\r\n9,a,b\r\n\x1a" "ignored\r\n",
      "ABC\x1a" "DEF\r\nGHI\r\n12\r34\n\n\x81,1,2\r\n"s + "a\0,b,C"s,
      "",
      // A line longer than a small writer's buffer after a byte-order mark: its output goes
      // straight to the file, after the mark.
      "\xEF\xBB\xBF" + std::string(300, '7') + "\r\n12\r\n",
  };
  const RowSettings settings[] = {
      {"1", "1", "1", "6"}, {"0", "1", "0", "10"}, {"1", "2", "1", "0"}, {"0", "2", "1", "7"},
      {"1", "3", "0", "6"}, {"1", "1", "x", "6"},  {"0", "3", "0", "9"}, {"0", "1", "1", "8"},
  };
  for (const std::string& input : inputs) {
    for (const RowSettings& s : settings) {
      const auto whole = ProcessRowsInMemory(s, input);
      for (std::size_t block : {1u, 2u, 3u, 7u}) {
        const auto small = ProcessRowsInMemory(s, input, SmallRuns(block, block));
        EXPECT_EQ(small.output, whole.output) << input << " block " << block;
        EXPECT_EQ(small.failure.has_value(), whole.failure.has_value());
      }
    }
  }
}

TEST(Rows, FailureNamesTheTextThatDidNotConvert) {
  const auto bad_w = ProcessRowsInMemory({"1", "2", "w?", "6"}, "h\r\nd\r\n");
  ASSERT_TRUE(bad_w.failure);
  EXPECT_EQ(bad_w.failure->kind, "EConvertError");
  EXPECT_TRUE(bad_w.failure->message.Bytes().starts_with("'w?' ")) << bad_w.failure->message.Bytes();
  EXPECT_EQ(bad_w.output, "h\r\n");
}

// r and c that are not integer text, or are out of range, are refused before anything runs, as
// is a w that is integer text other than 0 or 1; only the first is told, taking r, w, c.
TEST(Rows, SettingsThatCanMeanNothingAreRefused) {
  const struct {
    RowSettings settings;
    std::string_view text;      // empty: taken
    std::string_view argument;
  } rows[] = {
      {{"1", "x", "1", "6"}, talvo::text::kColumnBelowOne, "x"},
      {{"1", "", "1", "6"}, talvo::text::kColumnBelowOne, ""},
      {{"1", "0", "1", "6"}, talvo::text::kColumnBelowOne, "0"},
      {{"1", "x", "2", "y"}, talvo::text::kColumnBelowOne, "x"},
      {{"1", "1", "2", "y"}, talvo::text::kWriteNotZeroOrOne, "2"},
      {{"1", "1", "1", "y"}, talvo::text::kCheckTypeOutOfRange, "y"},
      {{"1", "1", "1", "\x82\x55"}, talvo::text::kCheckTypeOutOfRange, "\x82\x55"},  // full-width 6
      {{"1", "1", "1", ""}, talvo::text::kCheckTypeOutOfRange, ""},
      {{"1", "1", "1", "M10W3"}, talvo::text::kCheckTypeOutOfRange, "M10W3"},
      {{"1", "1", "1", "11"}, talvo::text::kCheckTypeOutOfRange, "11"},
      {{"1", "1", "x", "6"}, "", ""},  // a w that is not integer text fails at the first data line
      {{"1", " 1", "01", "$A"}, "", ""},
  };
  for (const auto& row : rows) {
    const auto refusal = talvo::driver::RefuseSettings(row.settings);
    if (row.text.empty()) {
      EXPECT_FALSE(refusal) << row.settings.column << " " << row.settings.check;
      continue;
    }
    ASSERT_TRUE(refusal) << row.settings.column << " " << row.settings.check;
    EXPECT_EQ(refusal->text, row.text);
    EXPECT_EQ(refusal->argument, row.argument);
  }
}

// Without a header the first line is read again as data. A pipe cannot be opened again at its
// start: the first line is taken again from what is still held, whether it lay whole in the
// block or came in over several reads, with or without a byte-order mark before it.
TEST(Rows, PipeWithoutHeaderKeepsEveryLine) {
  const std::string bom = "\xEF\xBB\xBF";
  for (const std::string& start : {std::string(), bom}) {
    const std::string input = start + "123456\r\n1234\r\n";
    for (std::size_t block : {1u, 2u, 3u, 7u, 8u, 64u}) {
      MemorySource source(input);
      source.pipe = true;
      MemorySink sink;
      const MemoryRun run = RunRows({"0", "1", "1", "0"}, source, sink, SmallRuns(block));
      EXPECT_FALSE(run.Failed());
      EXPECT_EQ(run.output, start + "123456,1234564\r\n1234,12342\r\n") << block;
    }
  }
}

}  // namespace

namespace {

// Each setting read by its one rule, once: f and the header's ",OutPut" compare texts, while the
// data records read r, w and c as integer text.
TEST(Rows, SettledSettingsReadEachTextByItsRule) {
  const struct {
    talvo::driver::RowSettings settings;
    bool header;
    bool suffix;
    std::optional<std::int32_t> write;
    std::int32_t column;
    std::size_t check;
  } rows[] = {
      {{"1", "1", "1", "6"}, true, true, 1, 1, 6},
      {{"01", "$2", "01", "0x6"}, false, false, 1, 2, 6},
      {{" 1", " 3", "0", "10"}, false, false, 0, 3, 10},
      {{"1", "2147483647", "x", "0"}, true, false, std::nullopt, 2147483647, 0},
  };
  for (const auto& row : rows) {
    const auto settled = talvo::driver::RunSettings::Settle(row.settings);
    ASSERT_TRUE(std::holds_alternative<talvo::driver::RunSettings>(settled)) << row.settings.column;
    const auto& s = std::get<talvo::driver::RunSettings>(settled);
    EXPECT_EQ(s.Header(), row.header) << row.settings.header;
    EXPECT_EQ(s.HeaderSuffix(), row.suffix) << row.settings.write;
    EXPECT_EQ(s.Write(), row.write) << row.settings.write;
    EXPECT_EQ(s.WriteText(), row.settings.write);
    EXPECT_EQ(s.Column(), row.column) << row.settings.column;
    EXPECT_EQ(s.Check(), row.check) << row.settings.check;
  }
}

}  // namespace
