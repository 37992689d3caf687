// What a piece of lines turns into: output lines held in memory until they are written.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/line_run.h"

namespace talvo::driver {

// Output lines held in memory, each put in at once in room made for it; the storage is kept
// from piece to piece.
class LinesInMemory {
 public:
  LinesInMemory() = default;
  // Moved whole: the one moved from is left with no storage.
  LinesInMemory(LinesInMemory&& other) noexcept { *this = std::move(other); }
  LinesInMemory& operator=(LinesInMemory&& other) noexcept {
    data_ = std::move(other.data_);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    return *this;
  }

  void Clear() { size_ = 0; }
  std::size_t Capacity() const { return capacity_; }
  // Gives the storage back.
  void Release() {
    data_.reset();
    size_ = capacity_ = 0;
  }
  std::string_view View() const { return {data_.get(), size_}; }
  // Room for `most` bytes after those held, to be written there directly; Filled then counts
  // the bytes that were.
  char* Room(std::size_t most) {
    if (most > capacity_ - size_) Grow(most);
    return data_.get() + size_;
  }
  void Filled(std::size_t bytes) { size_ += bytes; }
  // Room for `bytes` in all, made at once rather than by doubling.
  void Reserve(std::size_t bytes) {
    if (bytes > capacity_) Grow(bytes - size_);
  }

 private:
  void Grow(std::size_t more) {
    const std::size_t capacity = std::max(2 * capacity_, size_ + more);
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ != 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// What a piece turns into, with the scratch its lines need on the way. The long parts of a long
// line are not copied: they are written from where they stand, each held by a run that keeps its
// bytes (a part of the piece's input, or a text set aside), so that a line of any length is held
// once as input and once as its check result, never a third time as output.
struct PieceOutput {
  // A part written from where it stands, before byte `at` of `lines`.
  struct Reference {
    std::size_t at;
    LineRun bytes;
  };

  LinesInMemory lines;
  std::string checked;   // the check result, its storage kept from line to line
  std::string gathered;  // a line put together without its CRs
  std::string value;     // the value of a quoted field
  std::vector<Reference> references;  // in the order they are written

  void Clear() {
    lines.Clear();
    references.clear();
  }
  // `bytes` go next.
  void Refer(LineRun bytes) { references.push_back({lines.View().size(), std::move(bytes)}); }
  // The output, in order, as pieces to write.
  void AppendViews(std::vector<std::string_view>& views) const {
    const std::string_view all = lines.View();
    std::size_t from = 0;
    for (const Reference& reference : references) {
      if (reference.at != from) views.push_back(all.substr(from, reference.at - from));
      views.push_back(reference.bytes.Lines());
      from = reference.at;
    }
    if (from != all.size()) views.push_back(all.substr(from));
  }
};

}  // namespace talvo::driver
