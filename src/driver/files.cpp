/*
 * Wraps the run's input and output handles for row processing, and adds a process-wide hook that
 * cuts the output when the run is interrupted. OutputFile puts every write, truncate and close
 * under one mutex and keeps complete_, the byte count the writer last reported as whole lines.
 * InterruptionWatch installs a static hook that calls CutForInterruption on the watched file,
 * which truncates a disk file to complete_ and sets cut_. Once cut_ is set, each later Use blocks.
 */
#include "driver/files.h"

#include <thread>

namespace talvo::driver {

platform::IoResult InputFile::Read(char* data, std::size_t size) {
  return platform::Read(handle_, data, size);
}

int InputFile::Reopen() {
  platform::Close(handle_);
  const platform::OpenResult r = platform::OpenInput(path_);
  handle_ = r.handle;
  return r.code;
}

bool InputFile::ReopensAtStart() const { return platform::IsDiskFile(handle_); }

int InputFile::Close() { return platform::Close(handle_); }

OutputFile::OutputFile(platform::Handle handle)
    : handle_(handle), on_disk_(platform::IsDiskFile(handle)) {}

std::unique_lock<std::mutex> OutputFile::Use() {
  std::unique_lock lock(mutex_);
  // never_ is never notified, so once cut_ is set a caller waits here until the process ends.
  never_.wait(lock, [this] { return !cut_; });
  return lock;
}

platform::IoResult OutputFile::Write(std::span<const std::string_view> pieces,
                                     std::uint64_t whole) {
  const std::unique_lock lock = Use();
  const platform::IoResult r = platform::Write(handle_, pieces);
  // complete_ moves only after a write that fully succeeded, so a failed write leaves the earlier
  // cut point.
  if (r.code == 0) complete_ = whole;
  return r;
}

void OutputFile::Truncate(std::uint64_t size) {
  const std::unique_lock lock = Use();
  platform::Truncate(handle_, size);
  complete_ = size;
}

int OutputFile::Close() {
  const std::unique_lock lock = Use();
  closed_ = true;
  return platform::Close(handle_);
}

void OutputFile::CutForInterruption() noexcept {
  if (!on_disk_) return;
  const std::lock_guard lock(mutex_);
  if (!closed_ && !cut_) platform::Truncate(handle_, complete_);
  cut_ = true;
}

InterruptionWatch::InterruptionWatch(OutputFile& file) noexcept {
  watched_.store(&file);
  platform::SetInterruptionHook(Cut);
}

InterruptionWatch::~InterruptionWatch() {
  platform::SetInterruptionHook(nullptr);
  watched_.store(nullptr);
  while (cutting_.load() != 0) std::this_thread::yield();
}

void InterruptionWatch::Cut() noexcept {
  // The count is raised before watched_ is read, so a destructor that has cleared watched_ either
  // sees this call in flight or this call sees nullptr.
  cutting_.fetch_add(1);
  if (OutputFile* const file = watched_.load()) file->CutForInterruption();
  cutting_.fetch_sub(1);
}

}  // namespace talvo::driver
