/*
 * Runs row processing and the method table over bytes held in memory, for tests. Settings are
 * settled first, then driver::RunRows reads from a source into a sink, and whatever exception ends
 * the run is sorted into a MemoryRun beside the sink's bytes.
 */
#include "memory_run.h"

#include "driver/methods.h"

#include <stdexcept>
#include <variant>

namespace talvo::test_support {

MemoryRun RunRows(const driver::RowSettings& settings, driver::ByteSource& source,
                  MemorySink& sink, const driver::RowOptions& options) {
  MemoryRun run;
  const auto settled = driver::RunSettings::Settle(settings);
  // Settings that would be refused never reach a run: a test that gives them is mistaken.
  if (std::holds_alternative<driver::Refusal>(settled)) {
    throw std::invalid_argument("settings that are refused");
  }
  // The exception is rethrown only to sort it: a driver::Failure goes to failure, and any other
  // exception is kept in other.
  if (const std::exception_ptr error =
          driver::RunRows(std::get<driver::RunSettings>(settled), source, sink, options)) {
    try {
      std::rethrow_exception(error);
    } catch (const driver::Failure& failure) {
      run.failure = failure;
    } catch (...) {
      run.other = std::current_exception();
    }
  }
  // The sink's bytes are copied even after a failure, so tests can see what was written before it.
  run.output = sink.bytes;
  return run;
}

MemoryRun ProcessRowsInMemory(const driver::RowSettings& settings, std::string_view input,
                              const driver::RowOptions& options) {
  MemorySource source(input);
  MemorySink sink;
  return RunRows(settings, source, sink, options);
}

bool RunMethod(std::int32_t code, std::string_view value, std::string& result) {
  // A negative code or one past the table's end returns false and leaves result untouched.
  if (code < 0 || static_cast<std::size_t>(code) >= driver::kMethods.size()) return false;
  driver::kMethods[static_cast<std::size_t>(code)](value, result);
  return true;
}

}  // namespace talvo::test_support
