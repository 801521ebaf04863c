// The TWL driver beside GDAL's GPX driver, inside one process: opening a file of 255 waypoints and reading every
// feature of every layer, the TWL file through the TWL driver and Kobu's own GPX of it through the GPX driver, both
// from GDAL's memory files. bench/compare checks the ratio.

#include "long_walk.h"
#include "run/outputs.h"
#include "twl_driver.h"

#include <benchmark/benchmark.h>
#include <gdal_priv.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::string walk_bytes() { return kobu::twl_builder::file_bytes(kobu::bench::long_walk()); }

// A memory file that GDAL reads as it reads a file on disk.
void put_in_memory(const std::string& path, std::string& bytes) {
  VSIFCloseL(VSIFileFromMemBuffer(path.c_str(), reinterpret_cast<GByte*>(bytes.data()), bytes.size(), FALSE));
}

struct Files {
  std::string twl = walk_bytes();
  std::string gpx;
  Files() {
    kobu::ConversionOptions options;
    options.outputs = kobu::outputs_of("G");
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
