// The two open files of a run, as row processing reads and writes them.
#pragma once

#include <atomic>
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
// writer tells it. Writing, cutting and closing it hold the lock; an interruption takes the lock
// and never gives it back, so that nothing is written after it cuts the file back to its whole
// lines. Only a file on a disk is cut, and only then is the lock waited for: a write to a pipe
// may block for as long as its reader does. The file opened last is the one an interruption
// cuts (platform::SetInterruptionHook).
class OutputFile final : public ByteSink {
 public:
  explicit OutputFile(platform::Handle handle);
  ~OutputFile() override;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  platform::IoResult Write(std::span<const std::string_view> pieces,
                           std::uint64_t whole) override;
  void Truncate(std::uint64_t size) override;
  // Once closed the output is whole, and its handle may be reused: nothing is cut after this.
  int Close();

  // What an interruption does: waits for a write under way, cuts a file on a disk back to its
  // whole lines, and keeps the lock, so that nothing more is written. Never returns the lock.
  void CutForInterruption() noexcept;

 private:
  static void CutWatched() noexcept;

  static inline std::atomic<OutputFile*> watched_{nullptr};
  std::mutex mutex_;
  platform::Handle handle_;
  bool on_disk_;
  std::uint64_t complete_ = 0;  // under mutex_: bytes that are whole lines
  bool closed_ = false;         // under mutex_
};

}  // namespace talvo::driver
