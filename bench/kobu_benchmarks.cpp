// The cost of each part of a conversion: the grid conversion per point, the number formatter per number, and the
// whole conversion of a file of 255 waypoints, with no output, with each output alone and with the default ones.

#include "grid/grid.h"
#include "long_walk.h"
#include "run/outputs.h"
#include "twl_builder.h"
#include "writers/writers.h"

#include <benchmark/benchmark.h>

#include <string>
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

kobu::ConversionOptions only(bool kobu::ConversionOptions::*output) {
  kobu::ConversionOptions options;
  options.write_waypoints = options.write_route = options.write_kml = options.write_gpx = false;
  if (output != nullptr) {
    options.*output = true;
  }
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

BENCHMARK_CAPTURE(convert_walk, no_output, only(nullptr));
BENCHMARK_CAPTURE(convert_walk, wpt_only, only(&kobu::ConversionOptions::write_waypoints));
BENCHMARK_CAPTURE(convert_walk, rte_only, only(&kobu::ConversionOptions::write_route));
BENCHMARK_CAPTURE(convert_walk, kml_only, only(&kobu::ConversionOptions::write_kml));
BENCHMARK_CAPTURE(convert_walk, gpx_only, only(&kobu::ConversionOptions::write_gpx));
BENCHMARK_CAPTURE(convert_walk, default_outputs, kobu::ConversionOptions{});

} // namespace

BENCHMARK_MAIN();
