// Fuzzing the GDAL driver as GDAL drives it: the bytes put in a memory file, identified and opened through GDAL's
// own calls with open options, every layer read. The first byte of an input holds the choices; the rest is the file.
//   bit 0: DATUM=SURVEY_OF_ISRAEL     bit 1: ALTITUDES=NO     bit 2: ELE_AS_25D=YES     bit 3: GRID_FIELDS=YES
//   bit 4: named fuzz.dat rather than fuzz.twl, so that only its bytes can make it a TWL file
//   bits 6 and 7 both: DATUM=ITRF, a value the driver refuses
// Whatever the bytes, nothing may crash or trip a sanitizer, and what GDAL shows must hold together with what the
// conversion makes of the same bytes:
// - a refused option value never opens; opened, the file was identified; by another name, identified only as the
//   driver's rule says (waypoints, no more off the grid than on, the count fitting the bytes) and then opened; by
//   its name, opened exactly where the page calls it a TWL file;
// - one point per waypoint, its feature id its number, 1, 2, 3 and on, read in turn and by id alike; every point on
//   the earth, its coordinates those the files print; names and descriptions valid UTF-8; the fields asked for;
// - the start, the end and the others each with its style; a route through every waypoint when there are two;
// - a problems layer exactly where there are reports, one row per report in the tool's words, its meaning the
//   report for a waypoint left out and the file's sentence otherwise; each layer's DESCRIPTION that sentence.

#include "twl_driver.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

[[noreturn]] void broken(const char* invariant) {
  std::fprintf(stderr, "invariant broken: %s\n", invariant);
  std::abort();
}

void require(bool holds, const char* invariant) {
  if (!holds) {
    broken(invariant);
  }
}

bool style_has(const OGRFeature& feature, const char* part) {
  const char* style = feature.GetStyleString();
  return style != nullptr && std::strstr(style, part) != nullptr;
}

void check_waypoints(OGRLayer& layer, const kobu::TwlLayers& layers, bool grid_fields) {
  require(layer.GetLayerDefn()->GetFieldCount() == (grid_fields ? 9 : 5), "the fields asked for");
  require(layer.GetFeatureCount() == static_cast<GIntBig>(layers.waypoints.size()), "one point per waypoint");
  GIntBig expected_id = 1;
  layer.ResetReading();
  for (const kobu::ConvertedWaypoint& waypoint : layers.waypoints) {
    std::unique_ptr<OGRFeature> feature(layer.GetNextFeature());
    require(feature != nullptr && feature->GetFID() == expected_id++, "feature ids are the waypoint numbers, from 1");
    std::unique_ptr<OGRFeature> by_id(layer.GetFeature(feature->GetFID()));
    require(by_id != nullptr && by_id->Equal(feature.get()), "a feature read by its id is the one read in turn");
    const auto* point = feature->GetGeometryRef()->toPoint();
    require(std::abs(point->getX()) <= 180 && std::abs(point->getY()) <= 90, "every point lies on the earth");
    require(point->getY() == CPLAtof(waypoint.latitude_text.c_str()) &&
                point->getX() == CPLAtof(waypoint.longitude_text.c_str()),
            "the coordinates are those the files print, to the last bit of reading them back");
    require(CPLIsUTF8(feature->GetFieldAsString("name"), -1) != FALSE &&
                CPLIsUTF8(feature->GetFieldAsString("desc"), -1) != FALSE,
            "texts are UTF-8");
    const bool first = &waypoint == &layers.waypoints.front();
    const bool last = &waypoint == &layers.waypoints.back() && !first;
    require(style_has(*feature, first ? "#1D7A3A" : last ? "#1D2A22" : "#F1C40F"), "the start, end and others drawn");
  }
  std::unique_ptr<OGRFeature> beyond(layer.GetNextFeature());
  require(beyond == nullptr, "no more points than waypoints");
}

void check_problems(GDALDataset& dataset, const kobu::TwlLayers& layers) {
  OGRLayer* problems = dataset.GetLayerByName("problems");
  require((problems != nullptr) == !layers.reports.empty(), "a problems layer exactly where there are reports");
  for (OGRLayer* layer : dataset.GetLayers()) {
    const char* description = layer->GetMetadataItem("DESCRIPTION");
    require(layers.reports.empty() ? description == nullptr : description != nullptr && layers.plainly == description,
            "each layer's DESCRIPTION the file's trouble in a sentence");
  }
  if (problems == nullptr) {
    return;
  }
  std::size_t row = 0;
  for (auto& feature : *problems) {
    require(row < layers.reports.size() && layers.reports[row] == feature->GetFieldAsString("report"),
            "one row per report, in the tool's words");
    const std::string meaning = feature->GetFieldAsString("meaning");
    require(meaning == (layers.kinds[row] == kobu::Problem::off_grid ? layers.reports[row] : layers.plainly),
            "a waypoint left out means its report, the file's trouble its sentence");
    ++row;
  }
  require(row == layers.reports.size(), "every report a row");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  static const bool registered = [] {
    kobu::register_twl_driver();
    CPLSetErrorHandler(CPLQuietErrorHandler); // the reports are checked in the layers, not printed
    return true;
  }();
  (void)registered;
  const unsigned choices = data[0];
  std::vector<std::string> options;
  kobu::ConversionOptions switches;
  const bool refused_option = (choices & 0xC0U) == 0xC0U;
  if (refused_option) {
    options.emplace_back("DATUM=ITRF");
  } else if ((choices & 1U) != 0) {
    options.emplace_back("DATUM=SURVEY_OF_ISRAEL");
    switches.survey_of_israel = true;
  }
  if ((choices & 2U) != 0) {
    options.emplace_back("ALTITUDES=NO");
    switches.with_altitude = false;
  }
  if ((choices & 4U) != 0) {
    options.emplace_back("ELE_AS_25D=YES");
  }
  const bool grid_fields = (choices & 8U) != 0;
  if (grid_fields) {
    options.emplace_back("GRID_FIELDS=YES");
  }
  const bool named_twl = (choices & 16U) == 0;
  std::vector<const char*> option_list;
  for (const std::string& option : options) {
    option_list.push_back(option.c_str());
  }
  option_list.push_back(nullptr);

  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string path = named_twl ? "/vsimem/fuzz.twl" : "/vsimem/fuzz.dat";
  VSIFCloseL(VSIFileFromMemBuffer(path.c_str(), reinterpret_cast<GByte*>(bytes.data()), bytes.size(), FALSE));
  const char* const drivers[] = {"TWL", nullptr};
  const bool identified = GDALIdentifyDriverEx(path.c_str(), GDAL_OF_VECTOR, drivers, nullptr) != nullptr;
  std::unique_ptr<GDALDataset> dataset(
      GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, option_list.data(), nullptr));
  const std::string_view input(bytes.data(), std::min(bytes.size(), kobu::twl_read_limit));
  const kobu::TwlLayers layers = kobu::twl_layers_of(kobu::TwlInput{input, false}, switches);
  const kobu::TwlShape shape = kobu::twl_shape_of(kobu::TwlInput{input, false});
  require(dataset == nullptr || identified, "an opened file was identified");
  if (refused_option) {
    require(dataset == nullptr, "a refused option value never opens");
  } else if (named_twl) {
    require((dataset != nullptr) == kobu::is_twl(layers), "by its name, opened where the page calls it a TWL file");
  } else {
    const bool fits = !shape.cut && !shape.goes_on && kobu::is_twl_by_its_bytes(layers);
    require((dataset != nullptr) == fits, "by another name, opened by its bytes alone");
    // Identified without open options, by the built-in datum.
    require(switches.survey_of_israel || identified == fits, "by another name, identified by its bytes alone");
  }
  if (dataset != nullptr) {
    check_waypoints(*dataset->GetLayerByName("waypoints"), layers, grid_fields);
    OGRLayer* route = dataset->GetLayerByName("route");
    const GIntBig route_points =
        route->GetFeatureCount() == 0
            ? 0
            : std::unique_ptr<OGRFeature>(route->GetFeature(1))->GetGeometryRef()->toLineString()->getNumPoints();
    require(route_points == (layers.waypoints.size() >= 2 ? static_cast<GIntBig>(layers.waypoints.size()) : 0),
            "a route through every waypoint, when there are two");
    check_problems(*dataset, layers);
  }
  dataset.reset();
  VSIUnlink(path.c_str());
  return 0;
}
