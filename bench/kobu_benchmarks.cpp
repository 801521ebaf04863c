// The cost of each part of a conversion: the grid conversion per point, the number formatter per number, and the
// whole conversion of a file of 255 waypoints, with no output, with each output alone and with the default ones.

#include "grid/grid.h"
#include "long_walk.h"
#include "run/outputs.h"
#include "twl_builder.h"
#include "writers/writers.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using kobu::bench::long_walk;

const kobu::TwlInput& walk_file() {
  static const std::string bytes = kobu::twl_builder::file_bytes(long_walk());
  static const kobu::TwlInput input{bytes, false};
  return input;
}

// A whole conversion of the walk in memory, through the outputs the options ask for: with one output the cost of
// its writer is what the run costs beyond a run with none.
void convert_walk(benchmark::State& state, const kobu::ConversionOptions& options) {
  for (auto _ : state) {
    kobu::RunOutputs run;
    kobu::gather_outputs("walk.twl", options, run);
    benchmark::DoNotOptimize(kobu::convert_twl("walk", walk_file(), run.outputs, options));
  }
  state.SetItemsProcessed(state.iterations() * 255);
}

// The options of the outputs of the flag letters given alone.
kobu::ConversionOptions only(std::string_view letters) {
  kobu::ConversionOptions options;
  options.outputs = kobu::outputs_of(letters);
  return options;
}

void palestine_belt_inverse_per_point(benchmark::State& state) {
  const auto walk = long_walk();
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& r = walk[i++ % walk.size()];
    benchmark::DoNotOptimize(kobu::palestine_belt_inverse(r.easting, r.northing));
  }
}
BENCHMARK(palestine_belt_inverse_per_point);

void fixed6_per_number(benchmark::State& state) {
  std::vector<double> numbers;
  for (const auto& r : long_walk()) {
    const kobu::GeoPosition p = kobu::palestine_belt_inverse(r.easting, r.northing);
    numbers.push_back(p.latitude);
    numbers.push_back(p.longitude);
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kobu::fixed6(numbers[i++ % numbers.size()]));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(fixed6_per_number);

BENCHMARK_CAPTURE(convert_walk, no_output, only(""));

// One run per output alone, named by its extension: convert_walk/wpt_only and so on.
const bool each_output_alone = [] {
  for (const kobu::OutputFormat& format : kobu::output_formats) {
    const std::string name = std::string("convert_walk/") + (format.extension + 1) + "_only";
    benchmark::RegisterBenchmark(name.c_str(), convert_walk, only(std::string_view(&format.flag.letter, 1)));
  }
  return true;
}();

BENCHMARK_CAPTURE(convert_walk, default_outputs, kobu::ConversionOptions{});

} // namespace

BENCHMARK_MAIN();
