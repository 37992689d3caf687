// Byte sources and sinks in memory, for tests, benchmarks and fuzzing: a source that can
// fail part of the way through, as a disk that goes away does, and a sink that can fill up, as
// a full disk does.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "driver/line_run.h"
#include "driver/piece_output.h"
#include "driver/streams.h"

namespace talvo::test_support {

class MemorySource final : public driver::ByteSource {
 public:
  static constexpr int kDeviceError = 1117;

  // The read that would take the bytes handed out past `fail_after` (counted over every
  // opening) fails instead.
  explicit MemorySource(std::string_view bytes,
                        std::size_t fail_after = std::numeric_limits<std::size_t>::max())
      : bytes_(bytes), fail_after_(fail_after) {}

  platform::IoResult Read(char* data, std::size_t size) override {
    const std::size_t n = std::min(size, bytes_.size() - pos_);
    if (n != 0 && n > fail_after_ - std::min(fail_after_, delivered_)) {
      tripped = true;
      if (out_of_memory) throw std::bad_alloc();
      return {0, kDeviceError};
    }
    if (n != 0) std::memcpy(data, bytes_.data() + pos_, n);
    pos_ += n;
    delivered_ += n;
    return {n, 0};
  }
  int Reopen() override {
    if (reopen_code != 0) return reopen_code;
    if (!pipe) pos_ = 0;
    return 0;
  }
  bool ReopensAtStart() const override { return !pipe; }

  // The bytes handed out by the reads that succeeded, over every opening.
  std::size_t Delivered() const { return delivered_; }

  bool tripped = false;        // a read has failed
  bool pipe = false;           // opening again goes on where reading stands, as a pipe does
  bool out_of_memory = false;  // the read that fails runs out of memory instead
  int reopen_code = 0;         // opening again fails with this code

 private:
  std::string_view bytes_;
  std::size_t fail_after_;
  std::size_t pos_ = 0;
  std::size_t delivered_ = 0;
};

// The I/O code of a full disk.
inline constexpr int kDiskFull = 112;

// Appends the pieces to `bytes` as a device that holds `room` bytes takes them: what still fits,
// then a failure as a full disk.
inline platform::IoResult AppendWithin(std::string& bytes, std::size_t room,
                                       std::span<const std::string_view> pieces) {
  std::size_t done = 0;
  for (const std::string_view piece : pieces) {
    const std::size_t n = std::min(piece.size(), room - std::min(room, bytes.size()));
    bytes.append(piece.data(), n);
    done += n;
    if (n != piece.size()) return {done, kDiskFull};
  }
  return {done, 0};
}

class MemorySink final : public driver::ByteSink {
 public:
  // Holds `room` bytes: a write takes what still fits and then fails.
  explicit MemorySink(std::size_t room = std::numeric_limits<std::size_t>::max()) : room_(room) {}

  platform::IoResult Write(std::span<const std::string_view> pieces,
                           std::uint64_t /*whole*/) override {
    return AppendWithin(bytes, room_, pieces);
  }
  // Cutting beyond what was written would be a fault of the writer's bookkeeping.
  void Truncate(std::uint64_t size) override {
    if (size > bytes.size()) std::abort();
    bytes.resize(static_cast<std::size_t>(size));
  }

  std::string bytes;

 private:
  std::size_t room_;
};

// Piece work that turns a piece's lines out as they are, for tests of the piece queue.
inline void Echo(const driver::LineRun& run, driver::PieceOutput& out) {
  const std::string_view lines = run.Lines();
  std::memcpy(out.lines.Room(lines.size()), lines.data(), lines.size());
  out.lines.Filled(lines.size());
}

}  // namespace talvo::test_support
