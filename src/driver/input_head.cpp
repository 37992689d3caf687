/*
 * Peeks at the input's first bytes to recognise forms that are not text, then hands those bytes
 * out again ahead of the rest of the input. InputWithHead reads up to kHeadBytes in its
 * constructor, serves them from head_ before delegating reads, and on Reopen marks them as already
 * handed out.
 */
#include "driver/input_head.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "driver/failure.h"

namespace talvo::driver {

bool IsNotText(std::string_view head) noexcept {
  static constexpr std::array<std::string_view, 5> kSignatures = {
      std::string_view("\xFF\xFE"),                          // UTF-16 (and UTF-32) little-endian
      std::string_view("\xFE\xFF"),                          // UTF-16 big-endian
      std::string_view("\x00\x00\xFE\xFF", 4),               // UTF-32 big-endian
      std::string_view("PK\x03\x04"),                        // zip: .xlsx, .ods
      std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"),  // compound file: .xls
  };
  return std::any_of(kSignatures.begin(), kSignatures.end(),
                     [&](std::string_view signature) { return head.starts_with(signature); });
}

InputWithHead::InputWithHead(ByteSource& input) : input_(input) {
  // Keeps reading after short reads and stops only when 8 bytes are held or a read returns 0.
  while (size_ < head_.size()) {
    const platform::IoResult r = input_.Read(head_.data() + size_, head_.size() - size_);
    if (r.code != 0) ThrowIoFailure(r.code);
    if (r.bytes == 0) break;
    size_ += r.bytes;
  }
}

platform::IoResult InputWithHead::Read(char* data, std::size_t size) {
  if (handed_ < size_) {
    // With 8 bytes held, Read(5) returns 5, the next Read(5) returns 3, and later reads go to the
    // input.
    const std::size_t n = std::min(size, size_ - handed_);
    std::memcpy(data, head_.data() + handed_, n);
    handed_ += n;
    return {n, 0};
  }
  return input_.Read(data, size);
}

int InputWithHead::Reopen() {
  // Opened again at its start, the input gives its first bytes itself.
  handed_ = size_;
  return input_.Reopen();
}

}  // namespace talvo::driver
