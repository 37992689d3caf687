/*
 * Builds the driver's Failure reports and throws them: an I/O code turned into its text, a failed
 * integer conversion with the offending text, or a quoted field left open, each carrying the code
 * address where it arose.
 */
#include "driver/failure.h"

#include <string>
#include <utility>

#include "text/integer_text.h"
#include "text/literals.h"

namespace talvo::driver {

std::string IoText(int code) {
  switch (code) {
    case 2: return std::string(text::kIoFileNotFound);
    case 3: return std::string(text::kIoPathNotFound);
    case 4: return std::string(text::kIoTooManyOpenFiles);
    case 5: return std::string(text::kIoAccessDenied);
    // Any code outside 2 to 5 gets the generic wording around its number: code 32 gives
    // kIoErrorOpen, "32", then kIoErrorClose.
    default: {
      std::string s(text::kIoErrorOpen);
      s.append(std::to_string(code)).append(text::kIoErrorClose);
      return s;
    }
  }
}

// noinline keeps the return address that of the place that failed.
[[gnu::noinline]] void ThrowIoFailure(int code) {
  throw Failure{text::kInOutErrorKind, text::ConsoleText().Own(IoText(code)),
                reinterpret_cast<std::uintptr_t>(__builtin_return_address(0))};
}

[[gnu::noinline]] void ThrowConvertFailure(std::string_view s) {
  throw Failure{text::kConvertErrorKind, text::NotIntegerMessage(s),
                reinterpret_cast<std::uintptr_t>(__builtin_return_address(0))};
}

// Unlike the two above, the place is passed in by the caller rather than read from this function's
// return address.
void ThrowUnclosedQuoteFailure(std::uint64_t line, std::uintptr_t place) {
  text::ConsoleText message;
  message.Own(text::kUnclosedQuoteHead).Own(std::to_string(line)).Own(text::kUnclosedQuoteTail);
  throw Failure{text::kQuoteErrorKind, std::move(message), place};
}

}  // namespace talvo::driver
