// A text for the console, put together from pieces that are either the program's own (its
// code-page-932 literals and the numbers it formats) or the user's (an argument, the program's
// name). The console may show the program's own pieces in another character set; the user's
// bytes are shown exactly as they were given, since only the user knows what they stand for.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvo::text {

class ConsoleText {
 public:
  // Each appends a piece; an empty one adds nothing, and a piece of the same origin as the one
  // before it is joined to it, so that equal texts compare equal however they were built.
  ConsoleText& Own(std::string_view bytes);
  ConsoleText& User(std::string_view bytes);
  ConsoleText& Append(const ConsoleText& more);

  // Every piece as it was given: the text as a code-page-932 console shows it.
  std::string Bytes() const;

  // The pieces in order, each own piece through `convert`. An own piece that `convert` cannot
  // take (nullopt) is kept as it was rather than lost.
  using Converter = std::function<std::optional<std::string>(std::string_view)>;
  std::string Join(const Converter& convert) const;

  bool operator==(const ConsoleText&) const = default;

 private:
  struct Piece {
    std::string bytes;
    bool own;
    bool operator==(const Piece&) const = default;
  };
  ConsoleText& Add(std::string_view bytes, bool own);

  std::vector<Piece> pieces_;
};

// The character sets a POSIX console is given the program's own texts in. The program's texts
// are a fixed set (text/literals.h), and each of their characters is held here in all three, so
// no converter of the system and no installed locale is needed to show them.
enum class ConsoleCharset { kCp932, kUtf8, kEucJp };

// The locale name that decides the console's set: the first of LC_ALL, LC_CTYPE and LANG that
// is set and not empty (each null where unset), or an empty name.
std::string_view DecidingLocaleName(const char* lc_all, const char* lc_ctype, const char* lang);

// The set a locale's name stands for (language_territory.codeset@modifier), by the name alone,
// whether or not that locale is installed: a codeset of UTF-8 or utf8 gives UTF-8; eucJP,
// EUC-JP or ujis gives EUC-JP; anything else (SJIS, Shift_JIS, CP932, PCK, the C and POSIX
// locales, no name at all) gives code page 932, the bytes as they are. Codesets compare
// without regard to case.
ConsoleCharset ConsoleCharsetOf(std::string_view locale_name);

// `own`, code-page-932 text, in `charset`; nullopt where it holds a byte or character that
// has no place in that set or that the program's texts never use.
std::optional<std::string> FromCp932(std::string_view own, ConsoleCharset charset);

// Length in bytes of the `charset` character that `bytes` (not empty) starts with; a byte that
// starts no whole character is one, and so is every byte of code page 932, which the console
// takes as it is (as on Windows).
std::size_t ConsoleCharacterLength(std::string_view bytes, ConsoleCharset charset) noexcept;

}  // namespace talvo::text
