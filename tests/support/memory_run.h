// Row processing and the method table over values in memory, for tests, benchmarks and
// fuzzing. The program itself never links this: it runs rows over its open files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "driver/failure.h"
#include "driver/row_stream.h"
#include "driver/rows.h"
#include "memory_streams.h"

namespace talvo::test_support {

// What a run left: the output's bytes, and what ended it early, if anything did: the failure
// the report would tell, or another exception (running out of memory).
struct MemoryRun {
  std::string output;
  std::optional<driver::Failure> failure;
  std::exception_ptr other;
  bool Failed() const { return failure.has_value() || other != nullptr; }
};

// driver::RunRows from `source` into `sink`, with what ended it sorted out.
MemoryRun RunRows(const driver::RowSettings& settings, driver::ByteSource& source,
                  MemorySink& sink, const driver::RowOptions& options = {});

// The whole of row processing over bytes in memory.
MemoryRun ProcessRowsInMemory(const driver::RowSettings& settings, std::string_view input,
                              const driver::RowOptions& options = {});

// Options for small inputs: blocks of `block` bytes, pieces of about `piece_bytes`, and
// `helpers` helper threads.
inline driver::RowOptions SmallRuns(std::size_t block, std::size_t piece_bytes = 64,
                                    unsigned helpers = 1) {
  return {block, piece_bytes, helpers};
}

// Runs the method of `code` on value into `result` and returns true; for a code outside the
// table runs nothing, leaves `result` as it was and returns false.
bool RunMethod(std::int32_t code, std::string_view value, std::string& result);

}  // namespace talvo::test_support
