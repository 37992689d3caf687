#include "fields/fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "string_forms.h"

namespace {

using namespace std::string_literals;
using talvo::fields::FindField;
using talvo::fields::GetField;

struct FieldRow {
  std::string line;
  int n;
  bool found;         // the line has field n
  std::string field;  // GetField(line, n)
};

// clang-format off
const FieldRow kFieldRows[] = {
    /*  0 */ {"a,b,c",         1,       true,  "a"},
    /*  1 */ {"a,b,c",         2,       true,  "b"},
    /*  2 */ {"a,b,c",         3,       true,  "c"},
    /*  3 */ {"a,b,c",         4,       false, ""},
    /*  4 */ {"a,b,c",         INT_MAX, false, ""},
    /*  5 */ {"a,b,c",         0,       false, ""},
    /*  6 */ {"a,b,c",         INT_MIN, false, ""},
    /*  7 */ {"a,,c",          2,       true,  ""},
    /*  8 */ {"a,b,",          3,       true,  ""},
    /*  9 */ {"a,b,c,d,",      4,       true,  "d"},
    /* 10 */ {"",              1,       true,  ""},
    /* 11 */ {"",              2,       false, ""},
    /* 12 */ {",",             2,       true,  ""},
    /* 13 */ {"\"a,b\",c",     2,       true,  "b\""},     // the comma rule alone, for records without '"' 
    /* 14 */ {" a , b ",       2,       true,  " b "},      // nothing is trimmed
    /* 15 */ {"a\0,b,c"s,      2,       true,  "b"},        // NUL is an ordinary byte
    /* 16 */ {"a\0b,c"s,       1,       true,  "a\0b"s},
    /* 17 */ {"\x81,b,c",      1,       true,  "\x81"},     // a lead byte never takes a comma
    /* 18 */ {"\x81,b,c",      2,       true,  "b"},
    /* 19 */ {"\x95\x5C,\x82",  2,      true,  "\x82"},     // 表 then a lead byte at the end
    /* 20 */ {"\xE0,\xFC,x,y", 2,       true,  "\xFC"},
    /* 21 */ {"\x80,\xA0,\xFD", 3,      true,  "\xFD"},     // 0x80, 0xA0, 0xFD are single bytes
    /* 22 */ {"\xE3\x82\x8A\xE3\x82\x93\xE3\x81\x94,4901", 2, true, "4901"},  // UTF-8 りんご
};
// clang-format on

// Fields by the quote rule: where field n lies, whether it is quoted, and its value.
struct QuotedRow {
  std::string record;
  int n;
  bool found;
  std::string bytes;  // the field as it stands
  bool quoted;
  std::string value;
};

// clang-format off
const QuotedRow kQuotedRows[] = {
    {"\"a,b\",c",             1, true,  "\"a,b\"",        true,  "a,b"},
    {"\"a,b\",c",             2, true,  "c",              false, "c"},
    {"\"a,b\",c",             3, false, "",               false, ""},
    {"x,\"1,280\",490",       3, true,  "490",            false, "490"},
    {"\"a\"\"b\"",             1, true,  "\"a\"\"b\"",      true,  "a\"b"},   // "" is one "
    {"\"\"\"\"",                1, true,  "\"\"\"\"",          true,  "\""},
    {"\"\"",                  1, true,  "\"\"",             true,  ""},
    {"\"\",",                 2, true,  "",               false, ""},     // after a quoted field
    {"\"ab\"cd,e",            1, true,  "\"ab\"cd",       true,  "abcd"},  // bytes after the quote
    {"\"ab\"c\"d,e",          1, true,  "\"ab\"c\"d",     true,  "abc\"d"},
    {"\"ab\"c\"d,e",          2, true,  "e",              false, "e"},
    {"12\",34",              1, true,  "12\"",           false, "12\""},  // " not at the start
    {"a\"b,\"c",             2, true,  "\"c",             true,  "c"},     // open to the end
    {"\"a\r\nb\nc\",d",        1, true,  "\"a\r\nb\nc\"",  true,  "a\r\nb\nc"},
    {"\"a\r\nb\nc\",d",        2, true,  "d",              false, "d"},
    {" \"a,b\"",             2, true,  "b\"",            false, "b\""},   // a blank first
    {"\"\x81\",\"x",          1, true,  "\"\x81\"",       true,  "\x81"},   // " is no second byte
    {"\"\x95\x5C\",y",        2, true,  "y",              false, "y"},
    {"\"a\0,b\",c"s,          2, true,  "c",              false, "c"},     // NUL is ordinary
    {"a,b",                  0, false, "",               false, ""},
    {"a,b",                  INT_MIN, false, "",         false, ""},
    {"",                     1, true,  "",               false, ""},
};
// clang-format on

TEST(Fields, FindQuotedTable) {
  for (std::size_t k = 0; k < std::size(kQuotedRows); ++k) {
    const QuotedRow& row = kQuotedRows[k];
    const talvo::fields::FieldSpan span = talvo::fields::FindQuotedField(row.record, row.n);
    EXPECT_EQ(span.found, row.found) << "row " << k;
    if (!span.found) continue;
    EXPECT_EQ(span.In(row.record), row.bytes) << "row " << k;
    EXPECT_EQ(span.quoted, row.quoted) << "row " << k;
    std::string scratch = "left over";
    const std::string_view value =
        row.quoted ? talvo::fields::QuotedValue(span.In(row.record), scratch) : span.In(row.record);
    EXPECT_EQ(value, row.value) << "row " << k;
  }
}

// Told a record in stretches of any size, the scan stops at the same field ends: the reader
// hands it a record as it comes in.
TEST(Fields, ScanInStretchesFindsTheSameEnds) {
  const std::string records = "a,\"b\nc\"\"d\",e\r\n\"x\"y,\"\"\n\"\"\"\"\n12\",\"\r\"\n";
  const auto ends = [&](std::size_t stretch) {
    std::vector<std::size_t> found;
    talvo::fields::FieldScan scan;
    for (std::size_t at = 0; at < records.size(); at += stretch) {
      const char* begin = records.data() + at;
      const char* end = records.data() + std::min(records.size(), at + stretch);
      for (const char* p = begin; (p = scan.NextEnd(p, end)) != end; ++p) {
        found.push_back(static_cast<std::size_t>(p - records.data()));
      }
    }
    return found;
  };
  // The commas and LFs outside quotes; the LF after "b" is inside quotes, and so is the CR
  // before the last '"'.
  const std::vector<std::size_t> expected = {1, 10, 13, 18, 21, 26, 30, 34};
  for (std::size_t stretch = 1; stretch <= records.size(); ++stretch) {
    EXPECT_EQ(ends(stretch), expected) << "stretch " << stretch;
  }
}

TEST(Fields, FindTable) {
  for (std::size_t k = 0; k < std::size(kFieldRows); ++k) {
    const FieldRow& row = kFieldRows[k];
    EXPECT_EQ(FindField(row.line, row.n).found, row.found) << "row " << k;
    EXPECT_EQ(GetField(row.line, row.n), row.field) << "row " << k;
  }
}

// The fields of a line tile it: each starts right after the comma that ends the one before, the
// last ends with the line, joining them with commas gives the line back, and there is no field
// after the last, however far beyond it. The short-line form, from the commas already known,
// finds the same fields.
TEST(Fields, FieldsTileTheLine) {
  const std::string lines[] = {"", ",,", "a,b,c", "\x82\xA0,\x82\xA2,x", "\x81,b,,c\x81",
                               "1,\"2,3\",4 ", "a\0,\0b"s, std::string(100, ','),
                               std::string(70, 'x') + ",y"};
  for (const std::string& line : lines) {
    const auto k = static_cast<int>(std::count(line.begin(), line.end(), ',')) + 1;
    std::uint64_t commas = 0;
    for (std::size_t at = 0; at < line.size() && at < 64; ++at) {
      commas |= std::uint64_t{line[at] == ','} << at;
    }
    std::string joined;
    std::size_t next = 0;
    for (int n = 1; n <= k; ++n) {
      const talvo::fields::FieldSpan span = FindField(line, n);
      ASSERT_TRUE(span.found) << line << " n=" << n;
      EXPECT_EQ(span.start, next) << line << " n=" << n;
      next = span.end + 1;
      if (n > 1) joined += ',';
      joined += span.In(line);
      if (line.size() <= 64) {
        const talvo::fields::FieldSpan known = FindField(line, commas, n);
        EXPECT_TRUE(known.found && known.start == span.start && known.end == span.end)
            << line << " n=" << n;
      }
    }
    EXPECT_EQ(next, line.size() + 1) << line;
    EXPECT_EQ(joined, line);
    for (const int n : {k + 1, k + 2, INT_MAX}) {
      EXPECT_FALSE(FindField(line, n).found) << line << " n=" << n;
      if (line.size() <= 64) {
        EXPECT_FALSE(FindField(line, commas, n).found) << line << " n=" << n;
      }
    }
  }
}

}  // namespace
