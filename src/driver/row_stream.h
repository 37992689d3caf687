// A run of lines from the input to the output: the one owner of the reader, the pieces in
// flight, the helper threads and the ordered writer.
#pragma once

#include <cstddef>
#include <exception>

#include "driver/line_reader.h"
#include "driver/line_writer.h"
#include "driver/pieces.h"
#include "driver/rows.h"
#include "driver/streams.h"

namespace talvo::driver {

// How a run is carried out; none of it shows in the output. Tests set small sizes so that
// their small inputs cross blocks and pieces.
struct RowOptions {
  std::size_t block = LineReader::kDefaultBlock;  // bytes read at once, and written at once
  std::size_t piece_bytes = PieceQueue::kPieceBytes;
  unsigned helpers = PieceQueue::DefaultHelpers();
};

// Row processing from `source` to `sink`: the byte-order mark and the header line, or the
// first line read again as data when there is no header, then every data line by its rule.
// Returns null once every line is written; otherwise what ended the run (Failure for what the
// failure report tells; std::bad_alloc or any other exception as it came), once every line
// completed before the failing point is written, in order, and the output is cut back to its
// whole lines. The settings must not be refused (RefuseSettings).
std::exception_ptr RunRows(const RowSettings& settings, ByteSource& source, ByteSink& sink,
                           const RowOptions& options = {}) noexcept;

}  // namespace talvo::driver
