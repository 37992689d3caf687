// The C interface: translates its callers' calls into the core's and back. It holds no rule of
// its own about check characters or lines: every result comes from the method table and the
// run of lines that the program uses, and every text from the program's own.
#include "api/talvo.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "checks/check_part.h"
#include "driver/failure.h"
#include "driver/methods.h"
#include "driver/row_stream.h"
#include "driver/rows.h"
#include "driver/run.h"
#include "driver/streams.h"
#include "fields/fields.h"
#include "platform/platform.h"
#include "text/cp932.h"
#include "text/literals.h"

// The caller owns it once NewRun returns it and frees it with talvo_run_free; outcome starts as
// TALVO_RUN_DONE because RunCsv changes it only on a refusal or a failure.
struct talvo_run {
  int outcome = TALVO_RUN_DONE;
  // Filled only by in-memory runs; a stream run writes through the caller's functions and leaves
  // this empty.
  std::string output;
  // The refusal line or the failure report; empty when the run was done.
  std::string message;
};

namespace talvo::api {
namespace {

// A GS1 key: M10W3 over a fixed number of digits, the check digit last.
struct Key {
  int scheme;
  std::size_t length;  // with the check digit
};
constexpr std::array<Key, 6> kKeys = {{
    {TALVO_GTIN8, 8},
    {TALVO_GTIN12, 12},
    {TALVO_GTIN13, 13},
    {TALVO_GTIN14, 14},
    {TALVO_GLN, 13},
    {TALVO_SSCC, 18},
}};

// Gives 0 for any scheme not in kKeys, which is how callers tell a key from a method: TALVO_SSCC
// gives 18, TALVO_M11 gives 0.
std::size_t KeyLength(int scheme) {
  for (const Key& key : kKeys) {
    if (key.scheme == scheme) return key.length;
  }
  return 0;
}

bool IsMethod(int scheme) {
  // Schemes from 0 up to the table's size are indexes into the method table itself; the sign test
  // comes first, so a negative scheme is never converted to a huge size_t.
  return scheme >= 0 && static_cast<std::size_t>(scheme) < driver::kMethods.size();
}

// The method a scheme runs, or -1.
int MethodOf(int scheme) {
  if (IsMethod(scheme)) return scheme;
  // Every key runs M10W3: TALVO_GTIN13, 34, gives 6; a scheme that is neither a table index nor a
  // key gives -1, which every public call turns into TALVO_BAD_SCHEME.
  return KeyLength(scheme) != 0 ? TALVO_M10W3 : -1;
}

// The outcome of a check result: the error words are never a result of any method (each holds
// a lower-case letter, which no method that could end in it takes), so the word is the reason.
int OutcomeOf(std::string_view result) {
  if (result == text::kNone) return TALVO_NONE;
  if (result == text::kInputCharacterError) return TALVO_CHARACTER_ERROR;
  if (result == text::kInputLengthError) return TALVO_LENGTH_ERROR;
  return TALVO_OK;
}

// The check result of `value` by `scheme` (a valid one) into `result`; its outcome.
int Calculate(int scheme, std::string_view value, std::string& result) {
  // A key's value comes without its check digit, so it must be one byte shorter than the key:
  // GTIN-13 takes 12 digits, and 13 digits give the length-error word without running the method.
  if (const std::size_t length = KeyLength(scheme); length != 0 && value.size() != length - 1) {
    result.assign(text::kInputLengthError);
    return TALVO_LENGTH_ERROR;
  }
  // The index is never negative here, because both callers of Calculate have already refused any
  // scheme whose MethodOf is -1.
  driver::kMethods[static_cast<std::size_t>(MethodOf(scheme))](value, result);
  return OutcomeOf(result);
}

// validate: the outcome, and for a wrong check the right code in `right`.
int Validate(int scheme, std::string_view code, std::string& right) {
  // Here the code carries its check digit, so it must match the key length exactly; right is left
  // untouched on this path.
  if (const std::size_t length = KeyLength(scheme); length != 0 && code.size() != length) {
    return TALVO_LENGTH_ERROR;
  }
  switch (checks::ValidateCode(MethodOf(scheme), code, right)) {
    case checks::Verdict::kValid:
      return TALVO_VALID;
    case checks::Verdict::kWrongCheck:
      return TALVO_WRONG_CHECK;
    case checks::Verdict::kCharacterError:
      return TALVO_CHARACTER_ERROR;
    case checks::Verdict::kLengthError:
      // Falls through to the final return, which also stands for any verdict the switch does not
      // list.
      break;
  }
  return TALVO_LENGTH_ERROR;
}

// Copies a result into the caller's buffer.
void Give(std::string_view result, char* out, std::size_t* out_size) {
  // The caller has already checked out's capacity; out_size is set even when no byte is copied.
  if (!result.empty()) std::memcpy(out, result.data(), result.size());
  *out_size = result.size();
}

// The input file of a run in memory.
class InputBytes final : public driver::ByteSource {
 public:
  explicit InputBytes(std::string_view bytes) : bytes_(bytes) {}
  platform::IoResult Read(char* data, std::size_t size) override {
    // pos_ never passes bytes_.size(), so the subtraction cannot wrap; at the end n is 0, which
    // reads as the end of input.
    const std::size_t n = std::min(size, bytes_.size() - pos_);
    if (n != 0) std::memcpy(data, bytes_.data() + pos_, n);
    pos_ += n;
    return {n, 0};
  }
  int Reopen() override {
    // Rewinding memory only resets the position, so the input can be read again from its start and
    // the code is always 0.
    pos_ = 0;
    return 0;
  }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

// The output file of a run in memory; it never fills up.
class OutputBytes final : public driver::ByteSink {
 public:
  explicit OutputBytes(std::string& bytes) : bytes_(bytes) {}
  // Appending to a string never runs short of room, so every piece counts as done with code 0; a
  // failed allocation throws instead.
  platform::IoResult Write(std::span<const std::string_view> pieces,
                           std::uint64_t /*whole*/) override {
    std::size_t done = 0;
    for (const std::string_view piece : pieces) {
      bytes_.append(piece);
      done += piece.size();
    }
    return {done, 0};
  }
  void Truncate(std::uint64_t size) override {
    // Only ever shrinks: a size at or past the current length leaves the bytes as they are.
    if (size < bytes_.size()) bytes_.resize(static_cast<std::size_t>(size));
  }

 private:
  std::string& bytes_;
};

// The input of a run through the caller's functions.
class CallerInput final : public driver::ByteSource {
 public:
  CallerInput(talvo_read_fn read, talvo_rewind_fn rewind, void* context)
      : read_(read), rewind_(rewind), context_(context) {}
  platform::IoResult Read(char* data, std::size_t size) override {
    // The count comes back as an int: ask for no more than it holds.
    const int n = read_(context_, data, std::min<std::size_t>(size, std::size_t{1} << 30));
    // A negative count is the caller's I/O code with its sign flipped: -5 becomes error 5 with
    // nothing read.
    if (n < 0) return {0, -n};
    // A count larger than what was asked for is cut to size, so the reader never takes more bytes
    // than data holds.
    return {std::min(static_cast<std::size_t>(n), size), 0};
  }
  // Without a rewind function there is nothing to call, and ReopensAtStart tells the driver so.
  int Reopen() override { return rewind_ != nullptr ? rewind_(context_) : 0; }
  bool ReopensAtStart() const override { return rewind_ != nullptr; }

 private:
  talvo_read_fn read_;
  talvo_rewind_fn rewind_;
  void* context_;
};

// The output of a run through the caller's functions.
class CallerOutput final : public driver::ByteSink {
 public:
  CallerOutput(talvo_write_fn write, talvo_truncate_fn truncate, void* context)
      : write_(write), truncate_(truncate), context_(context) {}
  platform::IoResult Write(std::span<const std::string_view> pieces,
                           std::uint64_t /*whole*/) override {
    std::size_t done = 0;
    for (const std::string_view piece : pieces) {
      // Empty pieces are skipped, so write_ is never called with zero bytes.
      if (piece.empty()) continue;
      if (const int code = write_(context_, piece.data(), piece.size()); code != 0) {
        // done counts only the pieces before the failing one, since a failing write takes none of
        // its bytes.
        return {done, code};
      }
      done += piece.size();
    }
    return {done, 0};
  }
  void Truncate(std::uint64_t size) override {
    // With no truncate function the output stays as written.
    if (truncate_ != nullptr) truncate_(context_, size);
  }

 private:
  talvo_write_fn write_;
  talvo_truncate_fn truncate_;
  void* context_;
};

// Length of the code-page-932 character a text starts with: the report as a code-page-932
// console shows it.
std::size_t Cp932CharacterLength(std::string_view bytes) { return text::CharacterWidth(bytes, 0); }

// The place told for an exception that carries none: the caller's return address.
[[gnu::noinline]] std::uintptr_t CatchSite() {
  // noinline keeps this a real call, so the return address is a place inside ReportOf's catch
  // handler.
  return reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
}

// The failure report of what ended a run, as the program writes it.
std::string ReportOf(std::exception_ptr error, std::string_view module) {
  driver::Failure failure;
  try {
    // Rethrowing is the only way to see what the exception_ptr holds: a Failure keeps its own
    // place, and anything else is reported as unexpected at the catch site.
    std::rethrow_exception(error);
  } catch (const driver::Failure& raised) {
    failure = raised;
  } catch (...) {
    failure = driver::UnexpectedFailure(CatchSite());
  }
  const text::ConsoleText report =
      driver::FailureReport(failure, module, platform::ImageOffset(failure.place));
  // CutReport works on the report's bytes and gets each character's length from
  // Cp932CharacterLength.
  return driver::CutReport(report.Bytes(), Cp932CharacterLength);
}

void RunCsv(talvo_run& run, driver::ByteSource& source, driver::ByteSink& sink,
            const driver::RowSettings& settings, std::string_view module,
            const driver::RowOptions& options) {
  // Settling checks the setting texts before any byte is read, so a refusal means no line is run
  // and no output is made.
  const std::variant<driver::RunSettings, driver::Refusal> settled =
      driver::RunSettings::Settle(settings);
  if (const driver::Refusal* refusal = std::get_if<driver::Refusal>(&settled)) {
    run.outcome = TALVO_RUN_REFUSED;
    run.message = driver::RefusalLine(refusal->text, refusal->argument).Bytes();
    return;
  }
  // A null exception_ptr means every line went through and the outcome stays TALVO_RUN_DONE;
  // otherwise the output keeps what was written before the failure.
  if (const std::exception_ptr error =
          driver::RunRows(std::get<driver::RunSettings>(settled), source, sink, options)) {
    run.outcome = TALVO_RUN_FAILED;
    run.message = ReportOf(error, module);
  }
}

// A run from `source`, or from `input` in memory into the run's own output when it is null.
talvo_run* NewRun(driver::ByteSource* source, driver::ByteSink* sink, const char* input,
                  std::size_t size, const char* f, const char* r, const char* w, const char* c,
                  const char* module, int flags) {
  // Only talvo_run_stream passes a source, and it passes a sink with it, so a non-null source
  // means both are set.
  if ((input == nullptr && size != 0) || f == nullptr || r == nullptr || w == nullptr ||
      c == nullptr) {
    return nullptr;
  }
  // nothrow turns a failed allocation into NULL instead of an exception crossing the C boundary.
  talvo_run* run = new (std::nothrow) talvo_run;
  if (run == nullptr) return nullptr;
  try {
    driver::RowOptions options;
    // With no helper threads every line runs on the caller's thread.
    if ((flags & TALVO_RUN_ONE_THREAD) != 0) options.helpers = 0;
    // The last member comes from TALVO_RUN_VALIDATE and selects the validate run.
    const driver::RowSettings settings{f, r, w, c, (flags & TALVO_RUN_VALIDATE) != 0};
    const std::string_view name = module != nullptr ? module : "talvo";
    if (source != nullptr) {
      RunCsv(*run, *source, *sink, settings, name, options);
    } else {
      InputBytes bytes(std::string_view(input, size));
      // In-memory output goes straight into the run's own string, which talvo_run_output later
      // hands out.
      OutputBytes output(run->output);
      RunCsv(*run, bytes, output, settings, name, options);
    }
  } catch (...) {
    // Not even the report could be put together.
    delete run;
    return nullptr;
  }
  return run;
}

}  // namespace
}  // namespace talvo::api

using namespace talvo;

extern "C" {

const char* talvo_version(void) { return TALVO_VERSION_STRING; }

int talvo_version_number(void) {
  // For example, version 1.2.3 gives 10000 + 200 + 3 = 10203.
  return TALVO_VERSION_MAJOR * 10000 + TALVO_VERSION_MINOR * 100 + TALVO_VERSION_PATCH;
}

int talvo_scheme_by_name(const char* name) {
  if (name == nullptr) return -1;
  // Several names share a scheme: "JAN" and "EAN-13" both give TALVO_GTIN13, and "UPC-A" gives
  // TALVO_GTIN12.
  static constexpr std::array<std::pair<std::string_view, int>, 20> kNames = {{
      {"7DR", TALVO_7DR},       {"7DSR", TALVO_7DSR},         {"9DR", TALVO_9DR},
      {"9DSR", TALVO_9DSR},     {"M10W2", TALVO_M10W2},       {"LUHN", TALVO_LUHN},
      {"M10W3", TALVO_M10W3},   {"M11", TALVO_M11},           {"WM11", TALVO_WEIGHTED_M11},
      {"M16", TALVO_M16},       {"M43", TALVO_M43},           {"GTIN-8", TALVO_GTIN8},
      {"GTIN-12", TALVO_GTIN12}, {"GTIN-13", TALVO_GTIN13},   {"JAN", TALVO_GTIN13},
      {"EAN-13", TALVO_GTIN13}, {"GTIN-14", TALVO_GTIN14},    {"GLN", TALVO_GLN},
      {"SSCC", TALVO_SSCC},     {"UPC-A", TALVO_GTIN12},
  }};
  std::string upper(name);
  for (char& c : upper) {
    // Only ASCII letters are upper-cased, so "ean-13" matches "EAN-13", while every other byte
    // must match as it is.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  for (const auto& [known, scheme] : kNames) {
    if (upper == known) return scheme;
  }
  return -1;
}

size_t talvo_key_length(int scheme) { return api::KeyLength(scheme); }

const char* talvo_reason_word(int outcome) {
  switch (outcome) {
    // TALVO_OK has the same value, 0, so calculate's success also gives "valid".
    case TALVO_VALID:
      return "valid";
    case TALVO_CHARACTER_ERROR:
      return text::kInputCharacterError.data();
    case TALVO_LENGTH_ERROR:
      return text::kInputLengthError.data();
    case TALVO_NONE:
      return text::kNone.data();
    case TALVO_WRONG_CHECK:
      return "wrong check";
    default:
      return nullptr;
  }
}

int talvo_calculate(int scheme, const char* value, size_t size, char* out, size_t out_capacity,
                    size_t* out_size) {
  // The scheme is checked before the pointers, so an unknown scheme gives TALVO_BAD_SCHEME even
  // alongside bad arguments.
  if (api::MethodOf(scheme) < 0) return TALVO_BAD_SCHEME;
  if ((value == nullptr && size != 0) || out == nullptr || out_size == nullptr) {
    return TALVO_BAD_ARGUMENT;
  }
  // Written as two comparisons so that size + TALVO_RESULT_EXTRA is never formed and cannot wrap:
  // a 12-byte value needs at least 36 bytes, and 35 is too small.
  if (out_capacity < size || out_capacity - size < TALVO_RESULT_EXTRA) {
    return TALVO_BUFFER_TOO_SMALL;
  }
  try {
    std::string result;
    // Any exception, such as a failed allocation for result, is reported as TALVO_NO_MEMORY.
    const int outcome = api::Calculate(scheme, std::string_view(value, size), result);
    api::Give(result, out, out_size);
    return outcome;
  } catch (...) {
    return TALVO_NO_MEMORY;
  }
}

int talvo_validate(int scheme, const char* code, size_t size, char* out, size_t out_capacity,
                   size_t* out_size) {
  if (api::MethodOf(scheme) < 0) return TALVO_BAD_SCHEME;
  // out may be null only together with a zero capacity, the form for a caller that wants just the
  // outcome.
  if ((code == nullptr && size != 0) || (out == nullptr && out_capacity != 0)) {
    return TALVO_BAD_ARGUMENT;
  }
  // The capacity test applies only when out is given, and it avoids overflow in the same way as
  // calculate's.
  if (out != nullptr && (out_capacity < size || out_capacity - size < TALVO_RESULT_EXTRA)) {
    return TALVO_BUFFER_TOO_SMALL;
  }
  try {
    std::string right;
    const int outcome = api::Validate(scheme, std::string_view(code, size), right);
    // Cleared first, so that out_size reads 0 when out is null, whatever the outcome.
    if (out_size != nullptr) *out_size = 0;
    if (out != nullptr && out_size != nullptr) api::Give(right, out, out_size);
    return outcome;
  } catch (...) {
    return TALVO_NO_MEMORY;
  }
}

int talvo_calculate_many(int scheme, const char* const* values, const size_t* sizes, size_t count,
                         char* out, size_t out_capacity, size_t* out_sizes, int* outcomes) {
  if (api::MethodOf(scheme) < 0) return TALVO_BAD_SCHEME;
  if (count != 0 && (values == nullptr || sizes == nullptr || out == nullptr ||
                     out_sizes == nullptr || outcomes == nullptr)) {
    return TALVO_BAD_ARGUMENT;
  }
  // Every pointer and size is checked and the capacity summed before any outcome or result is
  // written, so a caller's mistake leaves all outputs untouched.
  std::size_t needed = 0;
  for (std::size_t k = 0; k < count; ++k) {
    if (values[k] == nullptr && sizes[k] != 0) return TALVO_BAD_ARGUMENT;
    // Each value reserves its size plus TALVO_RESULT_EXTRA: two values of 12 bytes need 72.
    needed += sizes[k] + TALVO_RESULT_EXTRA;
  }
  if (out_capacity < needed) return TALVO_BUFFER_TOO_SMALL;
  try {
    std::string result;  // one for every value, as row processing keeps one from line to line
    for (std::size_t k = 0; k < count; ++k) {
      outcomes[k] = api::Calculate(scheme, std::string_view(values[k], sizes[k]), result);
      api::Give(result, out, &out_sizes[k]);
      // Results are packed back to back, and out_sizes tells the caller where each one ends.
      out += result.size();
    }
    return TALVO_OK;
  } catch (...) {
    return TALVO_NO_MEMORY;
  }
}

int talvo_validate_many(int scheme, const char* const* values, const size_t* sizes, size_t count,
                        int* outcomes) {
  if (api::MethodOf(scheme) < 0) return TALVO_BAD_SCHEME;
  if (count != 0 && (values == nullptr || sizes == nullptr || outcomes == nullptr)) {
    return TALVO_BAD_ARGUMENT;
  }
  for (std::size_t k = 0; k < count; ++k) {
    // As in calculate_many, every pointer is checked before the first outcome is written.
    if (values[k] == nullptr && sizes[k] != 0) return TALVO_BAD_ARGUMENT;
  }
  try {
    // Validate needs somewhere to put the correct code, but none is handed back here.
    std::string right;
    for (std::size_t k = 0; k < count; ++k) {
      outcomes[k] = api::Validate(scheme, std::string_view(values[k], sizes[k]), right);
    }
    return TALVO_OK;
  } catch (...) {
    return TALVO_NO_MEMORY;
  }
}

talvo_run* talvo_run_csv(const char* input, size_t size, const char* f, const char* r,
                         const char* w, const char* c, const char* module) {
  // Flags 0 gives the calculating run, with helper threads allowed.
  return api::NewRun(nullptr, nullptr, input, size, f, r, w, c, module, 0);
}

talvo_run* talvo_validate_csv(const char* input, size_t size, const char* f, const char* r,
                              const char* w, const char* c, const char* module) {
  return api::NewRun(nullptr, nullptr, input, size, f, r, w, c, module, TALVO_RUN_VALIDATE);
}

talvo_run* talvo_run_csv_flags(const char* input, size_t size, const char* f, const char* r,
                               const char* w, const char* c, const char* module, int flags) {
  return api::NewRun(nullptr, nullptr, input, size, f, r, w, c, module, flags);
}

talvo_run* talvo_run_stream(talvo_read_fn read, talvo_rewind_fn rewind, talvo_write_fn write,
                            talvo_truncate_fn truncate, void* context, const char* f,
                            const char* r, const char* w, const char* c, const char* module,
                            int flags) {
  // read and write are required; rewind and truncate may be null.
  if (read == nullptr || write == nullptr) return nullptr;
  // The source and sink live only in this call; NewRun finishes the run before returning, and the
  // run keeps only its outcome, output and message.
  api::CallerInput source(read, rewind, context);
  api::CallerOutput sink(write, truncate, context);
  return api::NewRun(&source, &sink, nullptr, 0, f, r, w, c, module, flags);
}

int talvo_run_outcome(const talvo_run* run) { return run->outcome; }

// Status is 0 only for a done run; refused and failed runs both give 1, as the program's exit
// status does.
int talvo_run_status(const talvo_run* run) { return run->outcome == TALVO_RUN_DONE ? 0 : 1; }

const char* talvo_run_output(const talvo_run* run, size_t* size) {
  // size may be null when only the pointer is wanted.
  if (size != nullptr) *size = run->output.size();
  return run->output.data();
}

const char* talvo_run_message(const talvo_run* run, size_t* size) {
  if (size != nullptr) *size = run->message.size();
  return run->message.data();
}

void talvo_run_free(talvo_run* run) { delete run; }

size_t talvo_record_size(const char* bytes, size_t size) {
  if (bytes == nullptr) return 0;
  fields::FieldScan scan;
  const char* const end = bytes + size;
  // A fresh scan starts outside any quoted field, and RecordEnd gives end when no LF closes the
  // record.
  const char* const lf = fields::RecordEnd(scan, bytes, end);
  // The size includes the LF: for "a,b\nc" with size 5 the LF sits at 3, giving 4.
  return lf == end ? 0 : static_cast<size_t>(lf - bytes) + 1;
}

int talvo_record_field(const char* record, size_t size, int n, size_t* start, size_t* length) {
  // A null record is read as empty, which still counts as one field.
  if (record == nullptr) size = 0;
  const std::string_view text(record == nullptr ? "" : record, size);
  int count = 1;
  fields::FieldScan scan;
  const char* const end = text.data() + text.size();
  // Each separator that NextEnd finds adds a field to the initial 1; ++p steps past it to look for
  // the next, and reaching end stops the count.
  for (const char* p = text.data();; ++p) {
    p = scan.NextEnd(p, end);
    if (p == end) break;
    ++count;
  }
  // For n outside 1 to count, start and length are left untouched and only the count is returned.
  if (n >= 1 && n <= count) {
    const fields::FieldSpan span = fields::FindQuotedField(text, n);
    if (start != nullptr) *start = span.start;
    if (length != nullptr) *length = span.end - span.start;
  }
  return count;
}

int talvo_console_main(int argc, char** argv) { return driver::Main(argc, argv); }

int talvo_console_validate_main(int argc, char** argv) {
  // The third argument true makes this the talvo-validate program.
  return driver::Main(argc, argv, true);
}

}  // extern "C"
