// The first bytes of the input, looked at before anything is written: a file that a spreadsheet
// program saved in a form that is not text (UTF-16 or UTF-32 text, a zip such as .xlsx or .ods,
// an .xls) would otherwise be read as bytes and give plausible nonsense.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "driver/streams.h"

namespace talvo::driver {

// Whether `head`, the input's own first bytes (a UTF-8 byte-order mark included), starts with
// the signature of a form that is not text. Only a whole signature counts: an input shorter
// than one is text.
bool IsNotText(std::string_view head) noexcept;

// The input with its first bytes read ahead, for IsNotText: they are handed out again first, so
// that nothing read for the look is lost, from a pipe either.
class InputWithHead final : public ByteSource {
 public:
  static constexpr std::size_t kHeadBytes = 8;  // the longest signature

  // Reads the first bytes of `input`, as many reads as a pipe takes. Throws Failure on a read
  // failure.
  explicit InputWithHead(ByteSource& input);
  std::string_view Head() const noexcept { return {head_.data(), size_}; }

  platform::IoResult Read(char* data, std::size_t size) override;
  int Reopen() override;
  bool ReopensAtStart() const override { return input_.ReopensAtStart(); }

 private:
  ByteSource& input_;
  std::array<char, kHeadBytes> head_{};
  std::size_t size_ = 0;
  std::size_t handed_ = 0;  // of the head, handed out again
};

}  // namespace talvo::driver
