// The C interface's calls for EAN-13 over many values, in values per second (items_per_second),
// beside M10W3 called straight from the method table, the baseline that every row of a file
// costs: the ratio is what the interface adds.
//
//   build/bench/talvo_api_bench
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "api/talvo.h"
#include "driver/methods.h"

namespace {

// Every benchmark makes this many calls per iteration and reports kValues items per iteration, so
// that the rates of the rows compare directly.
constexpr std::size_t kValues = 4096;

// Twelve-digit values, and their codes with the right check digit for every other one.
struct Values {
  std::vector<std::string> values;
  std::vector<std::string> codes;
  std::vector<const char*> code_pointers;
  std::vector<std::size_t> code_sizes;
  // Built from a fixed seed, so every run of the benchmark sees the same digits.
  Values() {
    std::mt19937 rng(13);
    std::uniform_int_distribution<int> digit(0, 9);
    for (std::size_t k = 0; k < kValues; ++k) {
      std::string v(12, '0');
      for (char& c : v) c = static_cast<char>('0' + digit(rng));
      std::string code;
      // M10W3 is taken straight from the method table here, giving each twelve-digit value its
      // code with the check digit added.
      talvo::driver::kMethods[TALVO_M10W3](v, code);
      // For odd k the last byte is stepped up by one, with '9' wrapping to '0', so half the codes
      // carry a wrong check digit: a code ending in '7' becomes one ending in '8'.
      if (k % 2 == 1) code.back() = code.back() == '9' ? '0' : static_cast<char>(code.back() + 1);
      values.push_back(v);
      codes.push_back(code);
    }
    // Pointers are taken only after codes has stopped growing, since a push_back that moves the
    // strings could leave earlier pointers aimed at old storage.
    for (const std::string& c : codes) {
      code_pointers.push_back(c.data());
      code_sizes.push_back(c.size());
    }
  }
};
// The function-local static builds the values on first use and shares them with all four
// benchmarks.
const Values& TheValues() {
  static const Values values;
  return values;
}

void MethodTableM10W3(benchmark::State& state) {
  const Values& v = TheValues();
  // Kept outside the loop, so the string's storage is reused from call to call.
  std::string result;
  for (auto _ : state) {
    for (const std::string& value : v.values) {
      talvo::driver::kMethods[TALVO_M10W3](value, result);
      benchmark::DoNotOptimize(result.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kValues));
}
BENCHMARK(MethodTableM10W3);

void CalculateGtin13(benchmark::State& state) {
  const Values& v = TheValues();
  // talvo_calculate refuses a buffer smaller than the value's size plus TALVO_RESULT_EXTRA, and
  // every value is 12 digits long.
  char out[12 + TALVO_RESULT_EXTRA];
  std::size_t size = 0;
  for (auto _ : state) {
    for (const std::string& value : v.values) {
      benchmark::DoNotOptimize(
          talvo_calculate(TALVO_GTIN13, value.data(), value.size(), out, sizeof out, &size));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kValues));
}
BENCHMARK(CalculateGtin13);

void ValidateGtin13(benchmark::State& state) {
  const Values& v = TheValues();
  // The codes are one byte longer than the values, so the buffer grows by one to pass the same
  // capacity test.
  char out[13 + TALVO_RESULT_EXTRA];
  std::size_t size = 0;
  for (auto _ : state) {
    for (const std::string& code : v.codes) {
      benchmark::DoNotOptimize(
          talvo_validate(TALVO_GTIN13, code.data(), code.size(), out, sizeof out, &size));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kValues));
}
BENCHMARK(ValidateGtin13);

void ValidateManyGtin13(benchmark::State& state) {
  const Values& v = TheValues();
  // One slot per code: talvo_validate_many fills outcomes[k] for each of the kValues codes in a
  // single call.
  std::vector<int> outcomes(kValues);
  for (auto _ : state) {
    benchmark::DoNotOptimize(talvo_validate_many(TALVO_GTIN13, v.code_pointers.data(),
                                                 v.code_sizes.data(), kValues, outcomes.data()));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kValues));
}
BENCHMARK(ValidateManyGtin13);

}  // namespace
