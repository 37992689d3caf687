// A run of whole records as the line reader hands it out, with what keeps its bytes: the reader
// is on one side of it, row processing and the writer on the other, and neither needs the
// other's header for it.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace talvo::driver {

class LineReader;

// A share in a block: the reader does not read into the block again while any share of it is
// held. Given back when it is destroyed, by whichever thread holds it then.
class BlockShare {
 public:
  BlockShare() = default;
  explicit BlockShare(std::atomic<int>& shares) noexcept : shares_(&shares) {
    shares_->fetch_add(1, std::memory_order_relaxed);
  }
  BlockShare(const BlockShare& other) noexcept : BlockShare() { *this = other; }
  BlockShare(BlockShare&& other) noexcept : shares_(std::exchange(other.shares_, nullptr)) {}
  BlockShare& operator=(const BlockShare& other) noexcept {
    if (other.shares_ != nullptr) other.shares_->fetch_add(1, std::memory_order_relaxed);
    Return();
    shares_ = other.shares_;
    return *this;
  }
  BlockShare& operator=(BlockShare&& other) noexcept {
    if (this != &other) {
      Return();
      shares_ = std::exchange(other.shares_, nullptr);
    }
    return *this;
  }
  ~BlockShare() { Return(); }

 private:
  void Return() noexcept {
    // Release: whatever the holder read of the block happens before the reader's next read
    // into it, which looks at the count with acquire.
    if (shares_ != nullptr) std::exchange(shares_, nullptr)->fetch_sub(1, std::memory_order_release);
  }
  std::atomic<int>* shares_ = nullptr;
};

// Whole lines, each ending in LF, as the reader hands them out, together with what keeps their
// bytes: a share in the block they lie in, or the line put together on its own. The bytes are
// reached only through the run, so they stay as they are for as long as it, or any part taken
// from it, is held, on whatever thread: the reader reads into another block meanwhile, and
// never waits for one. A run must not outlive its reader.
class LineRun {
 public:
  LineRun() = default;
  std::string_view Lines() const noexcept { return lines_; }
  bool Empty() const noexcept { return lines_.empty(); }
  // Whether a '"' is among its bytes: only then may a record span lines, or a comma belong to a
  // field.
  bool Quotes() const noexcept { return quotes_; }
  // Where the record that holds byte `pos` ends: its LF. A run is cut into parts there only.
  std::size_t RecordEnd(std::size_t pos) const {
    std::size_t lf = lines_.find('\n', pos);
    if (joined_) {
      // An LF inside a quoted field ends no record.
      auto inside = std::lower_bound(joined_->begin(), joined_->end(), lf);
      while (inside != joined_->end() && *inside == lf) {
        lf = lines_.find('\n', lf + 1);
        ++inside;
      }
    }
    return lf;
  }
  // Bytes [pos, pos + n) of the records, kept alive by a share of what keeps this run's; cut
  // where records end.
  LineRun Part(std::size_t pos, std::size_t n) const {
    LineRun part(*this);
    part.lines_ = lines_.substr(pos, n);
    part.joined_.reset();
    return part;
  }
  // A text of its own, as a run: for bytes that must stay where they are as long as a run's.
  static LineRun Holding(std::string&& text) {
    return LineRun(std::make_shared<const std::string>(std::move(text)));
  }

 private:
  friend class LineReader;
  LineRun(std::string_view lines, BlockShare share) : lines_(lines), share_(std::move(share)) {}
  explicit LineRun(std::shared_ptr<const std::string> own) : lines_(*own), own_(std::move(own)) {}

  std::string_view lines_;
  BlockShare share_;
  std::shared_ptr<const std::string> own_;
  bool quotes_ = false;
  // The LFs that quoted fields hold, by where they lie in the run, in order; none when no record
  // spans lines.
  std::shared_ptr<const std::vector<std::size_t>> joined_;
};

}  // namespace talvo::driver
