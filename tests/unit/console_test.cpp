// Console texts: which pieces are the program's own, how they are joined for the console, and
// where a failure report too long for the console is cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "driver/failure.h"
#include "driver/run.h"
#include "text/console_text.h"
#include "text/literals.h"

namespace talvo::driver {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;
using text::ConsoleText;

// Stands for the console's converter: it marks every own piece it is given, so that a joined
// text shows which bytes were the program's, and cannot take a piece holding '?'.
std::optional<std::string> Mark(std::string_view own) {
  if (own.find('?') != std::string_view::npos) return std::nullopt;
  std::string marked("[");
  marked.append(own).push_back(']');
  return marked;
}

TEST(ConsoleText, OwnPiecesAreConvertedTheUsersKeptAsGiven) {
  ConsoleText t;
  t.Own("a").Own("b").User("\x95\\").User("").Own("c?").User("d").Own("e");
  EXPECT_EQ(t.Bytes(), "ab\x95\\c?de");
  // "c?" cannot be converted and is kept as it was, not dropped.
  EXPECT_EQ(t.Join(Mark), "[ab]\x95\\c?d[e]");
  EXPECT_EQ(ConsoleText().Own("ab").User("x"), ConsoleText().Own("a").Own("b").User("x"));
  EXPECT_NE(ConsoleText().Own("ab"), ConsoleText().User("ab"));
}

Failure Caught(void (*raise)()) {
  try {
    raise();
  } catch (const Failure& failure) {
    return failure;
  }
  ADD_FAILURE() << "nothing was thrown";
  return {};
}

TEST(FailureReport, OnlyTheProgramNameAndTheArgumentAreTheUsers) {
  const Failure convert = Caught([] { ThrowConvertFailure("x\x95"); });
  EXPECT_EQ(FailureReport(convert, "bin\x95", 0xAB12).Join(Mark),
            "["s + std::string(text::kConvertErrorKind) + std::string(text::kReportRaisedIn) +
                "]bin\x95[" + std::string(text::kReportAt) + "0000AB12" +
                std::string(text::kReportOccurred) + "\r\n'" + "]x\x95[" +
                std::string(text::kNotIntegerTail) + ".\r\n]");

  const Failure io = Caught([] { ThrowIoFailure(5); });
  EXPECT_EQ(FailureReport(io, "talvo", 0).Join(Mark),
            "["s + std::string(text::kInOutErrorKind) + std::string(text::kReportRaisedIn) +
                "]talvo[" + std::string(text::kReportAt) + "00000000" +
                std::string(text::kReportOccurred) + "\r\n" + std::string(text::kIoAccessDenied) +
                ".\r\n]");
}

TEST(UsageText, IsAllTheProgramsOwn) {
  EXPECT_EQ(UsageText().Join(Mark), Mark(UsageText().Bytes()));
}

// A console that takes bytes as they are.
std::size_t OneByte(std::string_view) { return 1; }

// A UTF-8 console, as the C library steps it: a byte that starts no whole character is one.
std::size_t Utf8(std::string_view s) {
  const auto lead = static_cast<unsigned char>(s[0]);
  const std::size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (n > s.size()) return 1;
  for (std::size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(s[k]) & 0xC0) != 0x80) return 1;
  }
  return n;
}

TEST(CutReport, WithinTheLimitAtTheEndOfAWholeCharacter) {
  const std::string x1021(1021, 'x');
  const std::string ha_cp932 = "\x82\xCD";     // は
  const std::string ha_utf8 = "\xE3\x81\xAF";  // は
  struct Case {
    std::string bytes;
    CharacterLength length;
    std::size_t kept;  // bytes before the closing CR LF
  };
  // clang-format off
  const Case cases[] = {
      /*  0 */ {"short",                             OneByte, 5},
      /*  1 */ {std::string(1024, 'x'),              Utf8,    1024},  // at the limit: whole
      /*  2 */ {std::string(1025, 'x'),              OneByte, 1024},
      /*  3 */ {x1021 + "xx" + ha_cp932 + "y",       OneByte, 1024},  // inside a character
      /*  4 */ {x1021 + "x" + ha_utf8 + "y",         Utf8,    1022},  // before it
      /*  5 */ {x1021 + ha_utf8 + "yy",              Utf8,    1024},  // it ends at the limit
      /*  6 */ {x1021 + "xx" + std::string(5, '\x95'), Utf8,  1024},  // no characters: bytes
      /*  7 */ {std::string(2000, '\x95') + ha_utf8,  Utf8,   1024},
  };
  // clang-format on
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    EXPECT_EQ(CutReport(c.bytes, c.length), c.bytes.substr(0, c.kept) + "\r\n") << "row " << k;
  }
}

// --- the console's character set, by the locale's name ----------------------------------------

TEST(ConsoleCharset, FromTheFirstLocaleVariableSetAndNotEmpty) {
  EXPECT_EQ(text::DecidingLocaleName("a", "b", "c"), "a");
  EXPECT_EQ(text::DecidingLocaleName(nullptr, "b", "c"), "b");
  EXPECT_EQ(text::DecidingLocaleName("", "", "c"), "c");
  EXPECT_EQ(text::DecidingLocaleName("", nullptr, nullptr), "");
  EXPECT_EQ(text::DecidingLocaleName(nullptr, nullptr, nullptr), "");
}

TEST(ConsoleCharset, FromTheCodesetOfTheName) {
  using enum text::ConsoleCharset;
  struct Case {
    std::string_view name;
    text::ConsoleCharset charset;
  };
  // clang-format off
  const Case cases[] = {
      {"en_US.UTF-8", kUtf8}, {"C.utf8", kUtf8}, {"ja_JP.Utf-8", kUtf8}, {"de_DE.UTF8", kUtf8},
      {"ja_JP.UTF-8@cjknarrow", kUtf8},
      {"ja_JP.eucJP", kEucJp}, {"ja_JP.EUC-JP", kEucJp}, {"ja_JP.ujis", kEucJp},
      {"ja_JP.EUCJP@x", kEucJp},
      {"ja_JP.SJIS", kCp932}, {"ja_JP.Shift_JIS", kCp932}, {"ja_JP.CP932", kCp932},
      {"ja_JP.PCK", kCp932}, {"C", kCp932}, {"POSIX", kCp932}, {"", kCp932},
      // The set is the codeset's alone: a name that only looks like one is another name.
      {"UTF-8", kCp932}, {"ja_JP", kCp932}, {"en_US.UTF-16", kCp932}, {"x.utf-8x", kCp932},
      {"ja_JP.eucJP2", kCp932}, {"ja_JP.ISO-8859-1", kCp932}, {"utf8@x.y", kCp932},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(text::ConsoleCharsetOf(c.name), c.charset) << c.name;
}

// Every literal of text/literals.h, with the Japanese of its comment in UTF-8 and in EUC-JP
// (encoded by the build's own Python, apart from these tables), or null where it has none.
struct Literal {
  std::string_view name;
  std::string_view bytes;
  const char* utf8;
  const char* euc_jp;
};
constexpr Literal kLiterals[] = {
#include "text/literal_list.inc"
};

bool IsAscii(std::string_view s) {
  return std::ranges::all_of(s, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A text added to the literals is shown in each set with nothing else to edit: the table that
// converts them is made from the same file.
TEST(ConsoleCharset, EveryLiteralIsShownInEachSetAsItsCommentReads) {
  ASSERT_GE(std::size(kLiterals), 40u);
  std::size_t japanese = 0;
  for (const Literal& literal : kLiterals) {
    // The mark at the start of a UTF-8 file is no console text: it only passes to the output.
    if (literal.name == "kByteOrderMark") continue;
    SCOPED_TRACE(literal.name);
    EXPECT_EQ(text::FromCp932(literal.bytes, text::ConsoleCharset::kCp932), literal.bytes);
    const std::optional<std::string> utf8 =
        text::FromCp932(literal.bytes, text::ConsoleCharset::kUtf8);
    const std::optional<std::string> euc =
        text::FromCp932(literal.bytes, text::ConsoleCharset::kEucJp);
    if (literal.utf8 == nullptr) {
      // Only a text the console shows the same in every set may go without its Japanese.
      EXPECT_TRUE(IsAscii(literal.bytes)) << "no comment beside a text that is not ASCII";
      EXPECT_EQ(utf8, literal.bytes);
      EXPECT_EQ(euc, literal.bytes);
      continue;
    }
    if (!IsAscii(literal.bytes)) ++japanese;
    EXPECT_EQ(utf8, literal.utf8);
    ASSERT_NE(literal.euc_jp, nullptr) << "a character EUC-JP lacks";
    EXPECT_EQ(euc, literal.euc_jp);
  }
  EXPECT_GE(japanese, 20u);
}

TEST(ConsoleCharset, BytesOutsideTheProgramsTextsAreNotConverted) {
  using enum text::ConsoleCharset;
  // Half-width katakana are arithmetic in both sets: U+FF61 on, and 0x8E before the byte.
  EXPECT_EQ(text::FromCp932("a\xB1\xDF~", kUtf8), "a\xEF\xBD\xB1\xEF\xBE\x9F~");
  EXPECT_EQ(text::FromCp932("a\xB1\xDF~", kEucJp), "a\x8E\xB1\x8E\xDF~");
  // A lone lead byte, one that starts nothing, a double-byte character no text of the
  // program holds (鬱): the piece is left for the caller to keep as it is.
  for (const std::string_view bad : {"ab\x82"sv, "\x82,"sv, "\x80"sv, "\xA0"sv, "\xFD"sv,
                                     "\x9F\x54"sv}) {
    EXPECT_EQ(text::FromCp932(bad, kUtf8), std::nullopt) << testing::PrintToString(bad);
    EXPECT_EQ(text::FromCp932(bad, kEucJp), std::nullopt) << testing::PrintToString(bad);
    EXPECT_EQ(text::FromCp932(bad, kCp932), bad);
  }
}

TEST(ConsoleCharset, CharacterLengthInEachSet) {
  using enum text::ConsoleCharset;
  struct Case {
    std::string_view bytes;
    text::ConsoleCharset charset;
    std::size_t length;
  };
  // clang-format off
  const Case cases[] = {
      {"\x82\xCD", kCp932, 1},  // as Windows cuts: byte by byte
      {"a", kUtf8, 1}, {"\xC3\xA9", kUtf8, 2}, {"\xE3\x81\xAFx", kUtf8, 3},
      {"\xF0\x9F\x98\x80", kUtf8, 4}, {"\xF4\x8F\xBF\xBF", kUtf8, 4},
      {"\xE3\x81", kUtf8, 1},              // cut off by the end
      {"\xE3\x41\xAF", kUtf8, 1},          // not a continuation
      {"\xE3\x81\x41", kUtf8, 1},
      {"\xC0\xAF", kUtf8, 1}, {"\xC1\xBF", kUtf8, 1},  // overlong
      {"\xE0\x9F\xBF", kUtf8, 1}, {"\xE0\xA0\x80", kUtf8, 3},
      {"\xED\xA0\x80", kUtf8, 1}, {"\xED\x9F\xBF", kUtf8, 3},  // surrogates are none
      {"\xF0\x8F\xBF\xBF", kUtf8, 1}, {"\xF4\x90\x80\x80", kUtf8, 1},
      {"\xF5\x80\x80\x80", kUtf8, 1}, {"\x80", kUtf8, 1}, {"\x95\x5C", kUtf8, 1},
      {"a", kEucJp, 1}, {"\xA4\xCF", kEucJp, 2}, {"\x8E\xB1", kEucJp, 2},
      {"\x8F\xB0\xA1", kEucJp, 3}, {"\xA4", kEucJp, 1}, {"\xA4\x41", kEucJp, 1},
      {"\x8E\xE0", kEucJp, 1}, {"\x8F\xB0", kEucJp, 1}, {"\x8F\xB0\x41", kEucJp, 1},
      {"\xFF\xA1", kEucJp, 1}, {"\x95\x5C", kEucJp, 1},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(text::ConsoleCharacterLength(c.bytes, c.charset), c.length)
        << testing::PrintToString(c.bytes) << " in " << static_cast<int>(c.charset);
  }
}

}  // namespace
}  // namespace talvo::driver
