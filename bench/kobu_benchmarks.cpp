// The cost of each part of a conversion: the grid conversion per point, the number formatter per number, each
// writer per waypoint, and the whole conversion of a file of 255 waypoints.

#include "grid/grid.h"
#include "run/run.h"
#include "twl_builder.h"
#include "writers/writers.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>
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

// The walk as the run hands it to the writers.
std::vector<kobu::PrintedWaypoint> printed_walk(const std::vector<kobu::twl_builder::Record>& walk) {
  std::vector<kobu::PrintedWaypoint> printed;
  for (const auto& r : walk) {
    const kobu::GeoPosition p = kobu::palestine_belt_inverse(r.easting, r.northing);
    kobu::PrintedWaypoint w;
    w.number = static_cast<int>(printed.size() + 1);
    w.name = r.name;
    w.description = r.description;
    w.latitude = p.latitude;
    w.longitude = p.longitude;
    w.latitude_text = kobu::fixed6(p.latitude);
    w.longitude_text = kobu::fixed6(p.longitude);
    w.has_altitude = true;
    w.altitude = r.altitude;
    w.altitude_feet = kobu::altitude_feet_of(r.altitude);
    printed.push_back(w);
  }
  return printed;
}

// An output that goes nowhere, so that only the cost of the text is measured.
struct NullOutput {
  kobu::TextFile file;
  NullOutput() { file.open_output("/dev/null"); }
};

// One writer over the walk, a file's worth of waypoints at a time.
template <typename Writer> void writer_per_waypoint(benchmark::State& state) {
  const auto walk = long_walk();
  const auto printed = printed_walk(walk);
  NullOutput out;
  std::size_t i = 0;
  std::optional<Writer> writer;
  for (auto _ : state) {
    const std::size_t n = i++ % printed.size();
    if (n == 0) {
      writer.emplace(out.file);
      writer->start("walk");
    }
    writer->add(printed[n]);
  }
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
  for (const auto& w : printed_walk(long_walk())) {
    numbers.push_back(w.latitude);
    numbers.push_back(w.longitude);
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kobu::fixed6(numbers[i++ % numbers.size()]));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(fixed6_per_number);

BENCHMARK(writer_per_waypoint<kobu::WptWriter>)->Name("wpt_writer_per_waypoint");
BENCHMARK(writer_per_waypoint<kobu::RteWriter>)->Name("rte_writer_per_waypoint");
BENCHMARK(writer_per_waypoint<kobu::KmlWriter>)->Name("kml_writer_per_waypoint");

void convert_twl_of_255_waypoints(benchmark::State& state) {
  const kobu::TwlInput input{kobu::twl_builder::file_bytes(long_walk()), false};
  for (auto _ : state) {
    NullOutput wpt, rte, kml;
    benchmark::DoNotOptimize(
        kobu::convert_twl("walk", input, {&wpt.file, &rte.file, &kml.file, nullptr}, kobu::ConversionOptions{}));
  }
  state.SetItemsProcessed(state.iterations() * 255);
}
BENCHMARK(convert_twl_of_255_waypoints);

} // namespace

BENCHMARK_MAIN();
