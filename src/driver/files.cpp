#include "driver/files.h"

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
    : handle_(handle), on_disk_(platform::IsDiskFile(handle)) {
  watched_.store(this);
  platform::SetInterruptionHook(CutWatched);
}

OutputFile::~OutputFile() {
  OutputFile* self = this;
  watched_.compare_exchange_strong(self, nullptr);
}

platform::IoResult OutputFile::Write(std::span<const std::string_view> pieces,
                                     std::uint64_t whole) {
  const std::lock_guard lock(mutex_);
  const platform::IoResult r = platform::Write(handle_, pieces);
  if (r.code == 0) complete_ = whole;
  return r;
}

void OutputFile::Truncate(std::uint64_t size) {
  const std::lock_guard lock(mutex_);
  platform::Truncate(handle_, size);
  complete_ = size;
}

int OutputFile::Close() {
  const std::lock_guard lock(mutex_);
  closed_ = true;
  return platform::Close(handle_);
}

void OutputFile::CutForInterruption() noexcept {
  if (!on_disk_) return;
  mutex_.lock();  // kept until the process ends
  if (!closed_) platform::Truncate(handle_, complete_);
}

void OutputFile::CutWatched() noexcept {
  if (OutputFile* const file = watched_.load()) file->CutForInterruption();
}

}  // namespace talvo::driver
