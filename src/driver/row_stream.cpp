#include "driver/row_stream.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>

#include "driver/failure.h"
#include "driver/line_reader.h"
#include "driver/line_writer.h"
#include "driver/pieces.h"
#include "text/literals.h"

namespace talvo::driver {
namespace {

class RowStream {
 public:
  RowStream(ByteSource& source, ByteSink& sink, const RowOptions& options)
      : reader_(source, options.block),
        queue_(
            [this](const LineRun& lines, PieceOutput& out) {
              lines_.fetch_add(rule_->TurnOut(lines, out), std::memory_order_relaxed);
            },
            sink, options.block, options.helpers, options.piece_bytes),
        writer_(queue_.Lead()) {}

  // Everything up to the last record; throws what ends the run early.
  void Run(const RunSettings& settings) {
    try {
      RunRecords(settings);
    } catch (const UnclosedQuote& quote) {
      // Told once every record before it is written, with the input line it starts on.
      queue_.Finish();
      ThrowUnclosedQuoteFailure(lines_.load(std::memory_order_relaxed) + 1, quote.place);
    }
  }

  void RunRecords(const RunSettings& settings) {
    // A byte-order mark at the start belongs to no field: it goes first to the output, at the
    // start of its first line, and the input is read as if it began after it.
    if (reader_.SkipByteOrderMark()) writer_.Append(text::kByteOrderMark);
    const std::string_view first = reader_.FirstLine();
    if (settings.Header()) {
      // The header record is copied whole, the line ends its quoted fields hold included.
      writer_.Append(first);
      if (settings.HeaderSuffix()) writer_.Append(text::kHeaderSuffix);
      writer_.EndLine();
      lines_.store(reader_.FirstLineSpan(), std::memory_order_relaxed);
    } else {
      reader_.RestartAtFirstLine();
    }
    for (LineRun run = reader_.TakeLines(); !run.Empty(); run = reader_.TakeLines()) {
      // A w that is not integer text fails at the first data record, once it is read whole
      // and before anything of it is written.
      if (!rule_) rule_.emplace(settings);
      queue_.Add(std::move(run));
    }
    queue_.Finish();
  }

  // However the run was left: every piece turned out before the failing point is written, in
  // order, then the output is cut back to its whole lines. A failure among those pieces lies
  // before `error` and is the one told.
  std::exception_ptr Drain(std::exception_ptr error) noexcept {
    return queue_.Abort(std::move(error));
  }

 private:
  // Declared in the order they are needed: the queue, which holds runs of the reader's blocks
  // and owns the writer, goes first.
  LineReader reader_;
  std::optional<DataLineRule> rule_;
  // The input lines of the records turned out so far, the header's included, on any thread.
  std::atomic<std::uint64_t> lines_{0};
  PieceQueue queue_;
  LineWriter& writer_;  // the queue's, for the byte-order mark and the header line
};

}  // namespace

std::exception_ptr RunRows(const RunSettings& settings, ByteSource& source, ByteSink& sink,
                           const RowOptions& options) noexcept {
  std::optional<RowStream> stream;
  try {
    stream.emplace(source, sink, options);
    stream->Run(settings);
    return nullptr;
  } catch (...) {
    std::exception_ptr error = std::current_exception();
    return stream ? stream->Drain(std::move(error)) : error;
  }
}

}  // namespace talvo::driver
