// A run of lines from the input to the output: the one owner of the reader, the pieces in
// flight, the helper threads and the ordered writer.
#pragma once

#include <cstddef>
#include <exception>

#include "driver/row_options.h"
#include "driver/rows.h"
#include "driver/streams.h"

namespace talvo::driver {

// Row processing from `source` to `sink`: the byte-order mark and the header line, or the
// first line read again as data when there is no header, then every data line by its rule.
// Returns null once every line is written; otherwise what ended the run (Failure for what the
// failure report tells; std::bad_alloc or any other exception as it came), once every line
// completed before the failing point is written, in order, and the output is cut back to its
// whole lines.
std::exception_ptr RunRows(const RunSettings& settings, ByteSource& source, ByteSink& sink,
                           const RowOptions& options = {}) noexcept;

}  // namespace talvo::driver
