#include "text/console_text.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "text/cp932.h"

namespace talvo::text {

ConsoleText& ConsoleText::Own(std::string_view bytes) { return Add(bytes, true); }

ConsoleText& ConsoleText::User(std::string_view bytes) { return Add(bytes, false); }

ConsoleText& ConsoleText::Append(const ConsoleText& more) {
  for (const Piece& piece : more.pieces_) Add(piece.bytes, piece.own);
  return *this;
}

ConsoleText& ConsoleText::Add(std::string_view bytes, bool own) {
  if (bytes.empty()) return *this;
  if (!pieces_.empty() && pieces_.back().own == own) {
    pieces_.back().bytes.append(bytes);
  } else {
    pieces_.push_back({std::string(bytes), own});
  }
  return *this;
}

std::string ConsoleText::Bytes() const {
  std::string s;
  for (const Piece& piece : pieces_) s.append(piece.bytes);
  return s;
}

std::string ConsoleText::Join(const Converter& convert) const {
  std::string s;
  for (const Piece& piece : pieces_) {
    std::optional<std::string> converted;
    if (piece.own) converted = convert(piece.bytes);
    s.append(converted ? *converted : piece.bytes);
  }
  return s;
}

namespace {

struct TableEntry {
  std::uint16_t cp932;
  std::uint16_t unicode;
};

// Every double-byte character of the program's own texts, made from text/literals.h at build
// time, so that a text added there is covered with nothing else to edit.
constexpr TableEntry kDoubleByteTable[] = {
#include "text/console_table.inc"
};

// Plain std algorithms: the page's C++ library (libc++ 14) has no std::ranges ones.
constexpr bool ByCp932(const TableEntry& a, const TableEntry& b) { return a.cp932 < b.cp932; }
static_assert(std::is_sorted(std::begin(kDoubleByteTable), std::end(kDoubleByteTable), ByCp932));

std::optional<std::uint16_t> UnicodeOf(std::uint16_t cp932) {
  const auto at = std::lower_bound(std::begin(kDoubleByteTable), std::end(kDoubleByteTable),
                                   TableEntry{cp932, 0}, ByCp932);
  if (at == std::end(kDoubleByteTable) || at->cp932 != cp932) return std::nullopt;
  return at->unicode;
}

bool IsHalfWidthKatakana(unsigned char b) { return b >= 0xA1 && b <= 0xDF; }

void AppendUtf8(std::string& out, std::uint32_t code) {
  const auto put = [&](std::uint32_t b) { out.push_back(static_cast<char>(b)); };
  if (code < 0x80) {
    put(code);
  } else if (code < 0x800) {
    put(0xC0 | (code >> 6));
    put(0x80 | (code & 0x3F));
  } else {
    put(0xE0 | (code >> 12));
    put(0x80 | ((code >> 6) & 0x3F));
    put(0x80 | (code & 0x3F));
  }
}

// The JIS X 0208 row and cell (1-94 each) of a Shift-JIS double-byte code, and from them the
// two EUC-JP bytes. Only the rows of JIS X 0208 (1-8 symbols and kana, 16-84 kanji) have a place
// in EUC-JP; code page 932's own additions (row 13, rows 89 on) have none.
std::optional<std::string> EucJpOf(unsigned char lead, unsigned char second) {
  int row = (lead <= 0x9F ? lead - 0x81 : lead - 0xC1) * 2 + 1;
  int cell = 0;
  if (second >= 0x9F) {
    ++row;
    cell = second - 0x9E;
  } else {
    cell = second - (second >= 0x80 ? 0x40 : 0x3F);
  }
  if (!((row >= 1 && row <= 8) || (row >= 16 && row <= 84))) return std::nullopt;
  return std::string{static_cast<char>(row + 0xA0), static_cast<char>(cell + 0xA0)};
}

}  // namespace

std::string_view DecidingLocaleName(const char* lc_all, const char* lc_ctype, const char* lang) {
  for (const char* name : {lc_all, lc_ctype, lang}) {
    if (name != nullptr && *name != '\0') return name;
  }
  return {};
}

ConsoleCharset ConsoleCharsetOf(std::string_view locale_name) {
  std::string_view codeset;
  if (const std::size_t dot = locale_name.find('.'); dot != std::string_view::npos) {
    codeset = locale_name.substr(dot + 1);
    codeset = codeset.substr(0, codeset.find('@'));
  }
  const auto is = [codeset](std::string_view name) {
    return std::equal(codeset.begin(), codeset.end(), name.begin(), name.end(),
                      [](char c, char n) {
                        return (c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c) ==
                               n;
                      });
  };
  if (is("utf-8") || is("utf8")) return ConsoleCharset::kUtf8;
  if (is("eucjp") || is("euc-jp") || is("ujis")) return ConsoleCharset::kEucJp;
  return ConsoleCharset::kCp932;
}

std::optional<std::string> FromCp932(std::string_view own, ConsoleCharset charset) {
  if (charset == ConsoleCharset::kCp932) return std::string(own);
  std::string out;
  out.reserve(own.size() * 3 / 2);
  for (std::size_t i = 0; i < own.size();) {
    const auto b = static_cast<unsigned char>(own[i]);
    if (b < 0x80) {
      out.push_back(own[i]);
      ++i;
    } else if (IsHalfWidthKatakana(b)) {
      if (charset == ConsoleCharset::kUtf8) {
        AppendUtf8(out, 0xFF61u + (b - 0xA1u));
      } else {
        out.push_back('\x8E');
        out.push_back(own[i]);
      }
      ++i;
    } else if (CharacterWidth(own, i) == 2) {
      const auto second = static_cast<unsigned char>(own[i + 1]);
      const std::optional<std::uint16_t> unicode =
          UnicodeOf(static_cast<std::uint16_t>(b << 8 | second));
      if (!unicode) return std::nullopt;
      if (charset == ConsoleCharset::kUtf8) {
        AppendUtf8(out, *unicode);
      } else {
        const std::optional<std::string> euc = EucJpOf(b, second);
        if (!euc) return std::nullopt;
        out.append(*euc);
      }
      i += 2;
    } else {
      return std::nullopt;  // a lone lead byte, or one of the bytes code page 932 leaves unused
    }
  }
  return out;
}

std::size_t ConsoleCharacterLength(std::string_view bytes, ConsoleCharset charset) noexcept {
  const auto at = [bytes](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const auto in = [](unsigned char b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; };
  const unsigned char lead = at(0);
  switch (charset) {
    case ConsoleCharset::kCp932:
      return 1;
    case ConsoleCharset::kUtf8: {
      // The well-formed sequences of Unicode: no overlong form, no surrogate, none past U+10FFFF.
      std::size_t n = 1;
      unsigned lo = 0x80, hi = 0xBF;  // the range of the second byte
      if (in(lead, 0xC2, 0xDF)) {
        n = 2;
      } else if (in(lead, 0xE0, 0xEF)) {
        n = 3;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
      } else if (in(lead, 0xF0, 0xF4)) {
        n = 4;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
      }
      if (n == 1 || bytes.size() < n || !in(at(1), lo, hi)) return 1;
      for (std::size_t k = 2; k < n; ++k) {
        if (!in(at(k), 0x80, 0xBF)) return 1;
      }
      return n;
    }
    case ConsoleCharset::kEucJp: {
      // Two bytes of 0xA1-0xFE; 0x8E and a half-width katakana; 0x8F and two of 0xA1-0xFE.
      const std::size_t n = in(lead, 0xA1, 0xFE) || lead == 0x8E ? 2 : lead == 0x8F ? 3 : 1;
      if (n == 1 || bytes.size() < n) return 1;
      if (lead == 0x8E) return in(at(1), 0xA1, 0xDF) ? 2 : 1;
      for (std::size_t k = 1; k < n; ++k) {
        if (!in(at(k), 0xA1, 0xFE)) return 1;
      }
      return n;
    }
  }
  return 1;
}

}  // namespace talvo::text
