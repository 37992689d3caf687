// Micro-benchmarks of the routines every data line goes through: the field routines, integer
// text, each family of check methods on typical values, the line reader, and row processing
// in memory (the whole per-line cost without the file system).
//
//   build-bench/bench/talvo_micro                       all of them
//   build-bench/bench/talvo_micro --benchmark_filter=Field
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "string_forms.h"
#include "checks/alphabet.h"
#include "checks/modulus10.h"
#include "checks/modulus11.h"
#include "checks/remainder.h"
#include "driver/line_reader.h"
#include "driver/lines.h"
#include "memory_run.h"
#include "memory_streams.h"
#include "driver/rows.h"
#include "fields/fields.h"
#include "text/cp932.h"
#include "text/integer_text.h"

namespace {

using namespace talvo;

// A line of the throughput file, one with Japanese text in the middle field, and a wide one.
constexpr std::string_view kLine = "623347347957,item0,0";
constexpr std::string_view kJapaneseLine =
    "4901234567894,\x8F\xA4\x95\x69\x96\xBC\x81\x40\x83\x5C\x83\x74\x83\x67,12";  // 商品名　ソフト
// Forty fields named field0 to field39, each with its comma, then "last": 41 fields in all, so
// field 41 lies at the far end of the line.
const std::string kWideLine = [] {
  std::string s;
  for (int k = 0; k < 40; ++k) s += "field" + std::to_string(k) + ",";
  return s + "last";
}();

// ---------------------------------------------------------------------------------------------
// Fields

void BM_GetField(benchmark::State& state, std::string_view line) {
  // The field number comes from Arg, so one function covers the first, a middle and the last
  // field.
  const auto n = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(line);
    benchmark::DoNotOptimize(fields::GetField(line, n));
  }
}
// kLine has three fields, so 1 and 3 are its first and its last.
BENCHMARK_CAPTURE(BM_GetField, ascii, kLine)->Arg(1)->Arg(3);
BENCHMARK_CAPTURE(BM_GetField, japanese, kJapaneseLine)->Arg(3);
// 41 is the last of kWideLine's fields, so every comma before it has to be passed.
BENCHMARK_CAPTURE(BM_GetField, wide, std::string_view(kWideLine))->Arg(41);

// What row processing asks of every line: where its target field lies.
void BM_FindField(benchmark::State& state, std::string_view line) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(line);
    benchmark::DoNotOptimize(fields::FindField(line, n));
  }
}
// Field 9 lies past kLine's three fields, which times the case where the line runs out first.
BENCHMARK_CAPTURE(BM_FindField, ascii, kLine)->Arg(1)->Arg(9);
// 2147483647 is the largest int32_t, a field no line has, so the whole wide line is scanned.
BENCHMARK_CAPTURE(BM_FindField, wide, std::string_view(kWideLine))->Arg(41)->Arg(2147483647);

// ---------------------------------------------------------------------------------------------
// Integer text

void BM_ParseInt(benchmark::State& state, std::string_view s) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(s);
    benchmark::DoNotOptimize(text::ParseInt(s));
  }
}
BENCHMARK_CAPTURE(BM_ParseInt, decimal, std::string_view("12345"));
BENCHMARK_CAPTURE(BM_ParseInt, hexadecimal, std::string_view("$7FFFFFFF"));
// A text that is not an integer, so the path that rejects it is timed too.
BENCHMARK_CAPTURE(BM_ParseInt, not_integer, std::string_view("12a"));

void BM_ParseInt64(benchmark::State& state, std::string_view s) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(s);
    benchmark::DoNotOptimize(text::ParseInt64(s));
  }
}
BENCHMARK_CAPTURE(BM_ParseInt64, eighteen_digits, std::string_view("123456789012345678"));

// ---------------------------------------------------------------------------------------------
// Check methods, one family at a time, into a result kept from call to call as row processing
// keeps it.

template <typename Method>
void RunCheck(benchmark::State& state, std::string_view value, Method method) {
  // Declared outside the loop, the result keeps its storage across iterations, so the timing
  // leaves out a fresh allocation per call.
  std::string result;
  for (auto _ : state) {
    // DoNotOptimize on the input keeps the compiler from treating the value as a constant and
    // lifting the work out of the loop.
    benchmark::DoNotOptimize(value);
    method(value, result);
    benchmark::DoNotOptimize(result.data());
  }
}

void BM_Remainder7DR(benchmark::State& state, std::string_view value) {
  RunCheck(state, value, checks::Check7DR);
}
BENCHMARK_CAPTURE(BM_Remainder7DR, twelve_digits, std::string_view("623347347957"));
BENCHMARK_CAPTURE(BM_Remainder7DR, thirty_digits,
                  std::string_view("623347347957123456789012345678"));

// The other forms of integer text: signed decimal, a hexadecimal low part, blanks in front.
void BM_Remainder9DSR(benchmark::State& state, std::string_view value) {
  RunCheck(state, value, checks::Check9DSR);
}
BENCHMARK_CAPTURE(BM_Remainder9DSR, signed_eighteen, std::string_view("-12345678901234567"));
BENCHMARK_CAPTURE(BM_Remainder9DSR, hexadecimal_low_part,
                  std::string_view("5336113666850x0288f8cb44d7f026"));
BENCHMARK_CAPTURE(BM_Remainder9DSR, blank_led, std::string_view("  175351713508"));

void BM_Modulus10(benchmark::State& state, std::string_view value) {
  // Arg(1) selects Luhn and Arg(0) selects M10W3, so one function serves both modulus-10 rows.
  RunCheck(state, value, state.range(0) == 1 ? checks::CheckLuhnM10W2 : checks::CheckM10W3);
}
BENCHMARK_CAPTURE(BM_Modulus10, m10w3_twelve_digits, std::string_view("623347347957"))->Arg(0);
BENCHMARK_CAPTURE(BM_Modulus10, luhn_sixteen_digits, std::string_view("4111111111111111"))->Arg(1);

void BM_Modulus11(benchmark::State& state, std::string_view value) {
  // The lambda hands on exactly a value and a result, the form RunCheck calls with.
  RunCheck(state, value, [](std::string_view v, std::string& r) { checks::CheckM11(v, r); });
}
BENCHMARK_CAPTURE(BM_Modulus11, m11, std::string_view("1234567"));

void BM_WeightedModulus11(benchmark::State& state, std::string_view value) {
  RunCheck(state, value,
           [](std::string_view v, std::string& r) { checks::CheckWeightedM11(v, r); });
}
BENCHMARK_CAPTURE(BM_WeightedModulus11, twelve_digits, std::string_view("123456789013"));

void BM_AlphabetM16(benchmark::State& state, std::string_view value) {
  RunCheck(state, value, [](std::string_view v, std::string& r) { checks::CheckM16(v, r); });
}
BENCHMARK_CAPTURE(BM_AlphabetM16, codabar, std::string_view("A1234567890B"));

void BM_AlphabetM43(benchmark::State& state, std::string_view value) {
  RunCheck(state, value, [](std::string_view v, std::string& r) { checks::CheckM43(v, r); });
}
BENCHMARK_CAPTURE(BM_AlphabetM43, code39, std::string_view("Q0Y7426V62WL"));

// ---------------------------------------------------------------------------------------------
// Lines: the reader alone, and row processing in memory, per line.

std::string ManyLines(std::size_t count) {
  // The header line comes first, as in a CSV file, and every data line ends in CR LF.
  std::string s = "code,name,qty\r\n";
  for (std::size_t k = 0; k < count; ++k) {
    // Each code is 100000000000 plus k times 7919, which stays twelve digits for every k below
    // kLines: k = 1 gives "100000007919,item1,1\r\n".
    s += std::to_string(100000000000u + k * 7919u) + ",item" + std::to_string(k) + "," +
         std::to_string(k % 10) + "\r\n";
  }
  return s;
}

constexpr std::size_t kLines = 100000;

void BM_LineReader(benchmark::State& state) {
  // Built before the timing loop, so only the reading is measured.
  const std::string input = ManyLines(kLines);
  for (auto _ : state) {
    // A fresh source and reader each iteration start again from the first byte.
    test_support::MemorySource source(input);
    driver::LineReader reader(source);
    std::string gathered;
    // TakeLines hands over runs of lines until it gives an empty one at the input's end, and
    // NextLine steps p through each run one line at a time.
    for (driver::LineRun run = reader.TakeLines(); !run.Empty(); run = reader.TakeLines()) {
      const char* p = run.Lines().data();
      const char* const end = p + run.Lines().size();
      while (p != end) benchmark::DoNotOptimize(driver::NextLine(p, end, gathered).text);
    }
  }
  // kLines + 1 counts the header line, which the reader passes like any other.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kLines + 1));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}
BENCHMARK(BM_LineReader)->Unit(benchmark::kMillisecond);

void BM_Rows(benchmark::State& state, driver::RowSettings settings) {
  const std::string input = ManyLines(kLines);
  for (auto _ : state) {
    benchmark::DoNotOptimize(test_support::ProcessRowsInMemory(settings, input).output.data());
  }
  // Only the data lines count here, without the header line.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kLines));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}
// The settings are f, r, w and c as the program's texts; c is 6, TALVO_M10W3, and this row and the
// next differ only in w.
BENCHMARK_CAPTURE(BM_Rows, m10w3_added_column, driver::RowSettings{"1", "1", "1", "6"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Rows, m10w3_overwrite, driver::RowSettings{"1", "1", "0", "6"})
    ->Unit(benchmark::kMillisecond);
// This row gives r as "x" instead of a field number.
BENCHMARK_CAPTURE(BM_Rows, marked, driver::RowSettings{"1", "x", "1", "6"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
