// The TWL driver beside GDAL's GPX driver, inside one process: opening a file of 255 waypoints and reading every
// feature of every layer, the TWL file through the TWL driver and Kobu's own GPX of it through the GPX driver, both
// from GDAL's memory files. bench/compare checks the ratio.

#include "run/outputs.h"
#include "twl_builder.h"
#include "twl_driver.h"

#include <benchmark/benchmark.h>
#include <gdal_priv.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The walk of kobu_benchmarks.cpp: 255 waypoints with long names, descriptions with commas, and altitudes.
std::string walk_bytes() {
  std::vector<kobu::twl_builder::Record> walk;
  for (std::uint32_t i = 1; i <= 255; ++i) {
    const std::string number = std::to_string(1000 + i).substr(1);
    walk.push_back({"Waypoint number " + number + " on the long walk around the walls, north side", 150000 + i * 97,
                    1100000 + i * 131, static_cast<std::int32_t>(200 + i * 3),
                    "A long description of waypoint " + number +
                        ": springs, ruins, viewpoints, and the way down to the valley floor"});
  }
  return kobu::twl_builder::file_bytes(walk);
}

// A memory file that GDAL reads as it reads a file on disk.
void put_in_memory(const std::string& path, std::string& bytes) {
  VSIFCloseL(VSIFileFromMemBuffer(path.c_str(), reinterpret_cast<GByte*>(bytes.data()), bytes.size(), FALSE));
}

struct Files {
  std::string twl = walk_bytes();
  std::string gpx;
  Files() {
    kobu::ConversionOptions options;
    options.write_waypoints = options.write_route = options.write_kml = false;
    options.write_gpx = true;
    kobu::RunOutputs run;
    kobu::gather_outputs("walk.twl", options, run);
    kobu::convert_twl("walk", kobu::TwlInput{twl, false}, run.outputs, options);
    gpx = run.bytes[kobu::output_index('G')];
    GDALAllRegister();
    kobu::register_twl_driver();
    put_in_memory("/vsimem/walk.twl", twl);
    put_in_memory("/vsimem/walk.gpx", gpx);
  }
};

const Files& files() {
  static Files made;
  return made;
}

void open_and_read(benchmark::State& state, const char* path, const char* driver) {
  files();
  const char* const drivers[] = {driver, nullptr};
  for (auto _ : state) {
    std::unique_ptr<GDALDataset> dataset(
        GDALDataset::Open(path, GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, nullptr, nullptr));
    GIntBig features = 0;
    for (auto* layer : dataset->GetLayers()) {
      for (auto& feature : *layer) {
        benchmark::DoNotOptimize(feature.get());
        ++features;
      }
    }
    benchmark::DoNotOptimize(features);
  }
  state.SetItemsProcessed(state.iterations() * 255);
}

BENCHMARK_CAPTURE(open_and_read, twl_driver, "/vsimem/walk.twl", "TWL")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(open_and_read, gpx_driver, "/vsimem/walk.gpx", "GPX")->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
