// The TWL driver beside GDAL's GPX driver, inside one process: opening a file of 255 waypoints and reading every
// feature of every layer, the TWL file through the TWL driver and Kobu's own GPX of it through the GPX driver, both
// from GDAL's memory files; once every feature alone, and once as a user reads a walk, the waypoints and the route
// with every field by its type and every coordinate of their geometries. bench/compare checks the ratios.

#include "long_walk.h"
#include "run/outputs.h"
#include "twl_driver.h"

#include <benchmark/benchmark.h>
#include <gdal_priv.h>

#include <cstring>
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

// A feature as a program reads it: every field by its type, every coordinate of its geometry.
double read_as_a_user(const OGRFeature& feature) {
  double sum = 0;
  const OGRFeatureDefn* fields = feature.GetDefnRef();
  for (int i = 0; i < fields->GetFieldCount(); ++i) {
    if (!feature.IsFieldSetAndNotNull(i)) {
      continue;
    }
    switch (fields->GetFieldDefn(i)->GetType()) {
    case OFTInteger:
    case OFTInteger64:
      sum += static_cast<double>(feature.GetFieldAsInteger64(i));
      break;
    case OFTReal:
      sum += feature.GetFieldAsDouble(i);
      break;
    default:
      sum += static_cast<double>(std::strlen(feature.GetFieldAsString(i)));
      break;
    }
  }
  if (const OGRGeometry* geometry = feature.GetGeometryRef()) {
    if (wkbFlatten(geometry->getGeometryType()) == wkbPoint) {
      sum += geometry->toPoint()->getX() + geometry->toPoint()->getY();
    } else if (wkbFlatten(geometry->getGeometryType()) == wkbLineString) {
      for (const OGRPoint& point : *geometry->toLineString()) {
        sum += point.getX() + point.getY();
      }
    }
  }
  return sum;
}

void open_and_read(benchmark::State& state, const char* path, const char* driver, bool fields) {
  files();
  const char* const drivers[] = {driver, nullptr};
  for (auto _ : state) {
    std::unique_ptr<GDALDataset> dataset(
        GDALDataset::Open(path, GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, nullptr, nullptr));
    GIntBig features = 0;
    double read = 0;
    for (auto* layer : dataset->GetLayers()) {
      // As a user reads a walk: its waypoints and its route, not the GPX driver's lists of their points again.
      if (fields && !EQUAL(layer->GetName(), "waypoints") && !EQUAL(layer->GetName(), "route") &&
          !EQUAL(layer->GetName(), "routes")) {
        continue;
      }
      for (auto& feature : *layer) {
        benchmark::DoNotOptimize(feature.get());
        read += fields ? read_as_a_user(*feature) : 0;
        ++features;
      }
    }
    benchmark::DoNotOptimize(features);
    benchmark::DoNotOptimize(read);
  }
  state.SetItemsProcessed(state.iterations() * 255);
}

BENCHMARK_CAPTURE(open_and_read, twl_driver, "/vsimem/walk.twl", "TWL", false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(open_and_read, gpx_driver, "/vsimem/walk.gpx", "GPX", false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(open_and_read, twl_driver_fields, "/vsimem/walk.twl", "TWL", true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(open_and_read, gpx_driver_fields, "/vsimem/walk.gpx", "GPX", true)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
