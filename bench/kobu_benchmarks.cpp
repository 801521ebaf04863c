// The cost of each part of a conversion: the grid conversion per point, the number formatter per number, each
// writer per waypoint, and the whole conversion of a file of 255 waypoints.

#include "grid/grid.h"
#include "run/run.h"
#include "twl_builder.h"
#include "writers/writers.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// 255 waypoints of a long walk, with long names and descriptions, commas in them, and altitudes.
std::vector<kobu::twl_builder::Record> long_walk() {
  std::vector<kobu::twl_builder::Record> walk;
  for (std::uint32_t i = 1; i <= 255; ++i) {
    const std::string number = std::to_string(1000 + i).substr(1);
    walk.push_back({"Waypoint number " + number + " on the long walk around the walls, north side", 150000 + i * 97,
                    1100000 + i * 131, static_cast<std::int32_t>(200 + i * 3),
                    "A long description of waypoint " + number +
                        ": springs, ruins, viewpoints, and the way down to the valley floor"});
  }
  return walk;
}

struct Position {
  double latitude, longitude;
};

std::vector<Position> walk_positions() {
  std::vector<Position> positions;
  for (const auto& r : long_walk()) {
    const kobu::GeoPosition p = kobu::palestine_belt_inverse(r.easting, r.northing);
    positions.push_back({p.latitude, p.longitude});
  }
  return positions;
}

// An output that goes nowhere, so that only the cost of the text is measured.
struct NullOutput {
  kobu::TextFile file;
  NullOutput() {
    std::FILE* stream = std::fopen("/dev/null", "wb");
    std::setvbuf(stream, nullptr, _IONBF, 0); // as the tool's own outputs
    kobu::attach_text_file(stream, file);
  }
  ~NullOutput() { kobu::close_text_file(file); }
  NullOutput(const NullOutput&) = delete;
  NullOutput& operator=(const NullOutput&) = delete;
};

void palestine_belt_inverse_per_point(benchmark::State& state) {
  const auto walk = long_walk();
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& r = walk[i++ % walk.size()];
    benchmark::DoNotOptimize(kobu::palestine_belt_inverse(r.easting, r.northing));
  }
}
BENCHMARK(palestine_belt_inverse_per_point);

void format_fixed6_per_number(benchmark::State& state) {
  std::vector<double> numbers;
  for (const Position& p : walk_positions()) {
    numbers.push_back(p.latitude);
    numbers.push_back(p.longitude);
  }
  char digits[kobu::fixed6_capacity];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kobu::format_fixed6(numbers[i++ % numbers.size()], digits));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(format_fixed6_per_number);

void wpt_writer_per_waypoint(benchmark::State& state) {
  const auto walk = long_walk();
  const auto positions = walk_positions();
  NullOutput out;
  std::size_t i = 0;
  for (auto _ : state) {
    const std::size_t n = i++ % walk.size();
    kobu::write_wpt_waypoint(out.file, static_cast<int>(n + 1), walk[n].name, positions[n].latitude,
                             positions[n].longitude, walk[n].description, walk[n].altitude);
  }
}
BENCHMARK(wpt_writer_per_waypoint);

void rte_writer_per_waypoint(benchmark::State& state) {
  const auto walk = long_walk();
  const auto positions = walk_positions();
  NullOutput out;
  std::size_t i = 0;
  for (auto _ : state) {
    const std::size_t n = i++ % walk.size();
    kobu::write_rte_waypoint(out.file, static_cast<int>(n + 1), walk[n].name, positions[n].latitude,
                             positions[n].longitude, walk[n].description);
  }
}
BENCHMARK(rte_writer_per_waypoint);

void kml_writer_per_waypoint(benchmark::State& state) {
  const auto walk = long_walk();
  const auto positions = walk_positions();
  NullOutput out;
  kobu::PathText path;
  std::size_t i = 0;
  for (auto _ : state) {
    const std::size_t n = i++ % walk.size();
    if (n == 0) {
      kobu::empty_path_text(path); // a path holds one file's waypoints
    }
    kobu::write_kml_waypoint(out.file, n == 0, walk[n].name, walk[n].description, positions[n].latitude,
                             positions[n].longitude, true, walk[n].altitude, path);
  }
}
BENCHMARK(kml_writer_per_waypoint);

void convert_twl_of_255_waypoints(benchmark::State& state) {
  const std::string twl = kobu::twl_builder::file_bytes(long_walk());
  std::FILE* input = std::tmpfile();
  std::fwrite(twl.data(), 1, twl.size(), input);
  const kobu::ConversionOptions options;
  for (auto _ : state) {
    std::rewind(input);
    NullOutput wpt, rte, kml;
    benchmark::DoNotOptimize(kobu::convert_twl("walk", input, &wpt.file, &rte.file, &kml.file, nullptr, options));
  }
  std::fclose(input);
  state.SetItemsProcessed(state.iterations() * 255);
}
BENCHMARK(convert_twl_of_255_waypoints);

} // namespace

BENCHMARK_MAIN();
