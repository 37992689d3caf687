// The two open files of a run, as row processing reads and writes them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <string_view>

#include "driver/streams.h"
#include "platform/platform.h"

namespace talvo::driver {

// The input, which a run without a header line opens again at its start.
class InputFile final : public ByteSource {
 public:
  InputFile(std::string_view path, platform::Handle handle) : path_(path), handle_(handle) {}
  platform::IoResult Read(char* data, std::size_t size) override;
  int Reopen() override;
  bool ReopensAtStart() const override;
  int Close();

 private:
  std::string_view path_;
  platform::Handle handle_;
};

// The output file as an interruption sees it: the length of its whole lines, kept as the
// writer tells it. Writing, cutting and closing it hold the lock. An interruption cuts a file on a
// disk back to its whole lines, once a write under way has ended, and from then on nothing is
// written, cut or closed: a thread that tries waits for the process to end. A file that is not
// on a disk is never cut, and its lock is never waited for: a write to a pipe may block for as
// long as its reader does.
class OutputFile final : public ByteSink {
 public:
  explicit OutputFile(platform::Handle handle);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  platform::IoResult Write(std::span<const std::string_view> pieces,
                           std::uint64_t whole) override;
  void Truncate(std::uint64_t size) override;
  // Once closed the output is whole, and its handle may be reused: nothing is cut after this.
  int Close();

  // What an interruption does: waits for a write under way, cuts a file on a disk back to its
  // whole lines, and leaves it so.
  void CutForInterruption() noexcept;

 private:
  // Taken by every use of the file; once it is cut, waits for the end of the process instead.
  std::unique_lock<std::mutex> Use();

  std::mutex mutex_;
  std::condition_variable never_;  // what a use after the cut waits on
  platform::Handle handle_;
  bool on_disk_;
  std::uint64_t complete_ = 0;  // under mutex_: bytes that are whole lines
  bool closed_ = false;         // under mutex_
  bool cut_ = false;            // under mutex_
};

// For as long as it lives, an interruption cuts `file` back to its whole lines before it ends
// the process; it covers the span from the output's opening to its closing. One at a time.
class InterruptionWatch {
 public:
  explicit InterruptionWatch(OutputFile& file) noexcept;
  // Waits for a cut under way on another thread, so that the file outlives it.
  ~InterruptionWatch();
  InterruptionWatch(const InterruptionWatch&) = delete;
  InterruptionWatch& operator=(const InterruptionWatch&) = delete;

 private:
  static void Cut() noexcept;

  static inline std::atomic<OutputFile*> watched_{nullptr};
  static inline std::atomic<int> cutting_{0};
};

}  // namespace talvo::driver
