// Fuzzing the GDAL driver's translation of a run into features. The first byte of an input holds the switches as
// in convert_fuzzer (only h and D matter here); the rest is the TWL file. Whatever the bytes, making the features
// must not crash or trip a sanitizer, and they must hold together:
// - one point per waypoint, its feature id its number, 1, 2, 3 and on;
// - every point on the earth, its coordinates those the files print;
// - names and descriptions valid UTF-8;
// - a route of as many points as there are waypoints, when there are two or more, and none otherwise.

#include "twl_driver.h"

#include <cpl_conv.h>
#include <cpl_string.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void broken(const char* invariant) {
  std::fprintf(stderr, "invariant broken: %s\n", invariant);
  std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const kobu::ConversionOptions options = kobu::options_of_bits(data[0]);
  const std::string_view twl(reinterpret_cast<const char*>(data + 1), size - 1);
  const kobu::TwlLayers layers = kobu::twl_layers_of(kobu::TwlInput{twl, false}, options);

  const bool altitude_as_z = (data[0] & 0x80) != 0; // the open option ELE_AS_25D
  OGRFeatureDefn* points = kobu::new_waypoint_definition(layers, altitude_as_z);
  GIntBig expected_id = 1;
  for (const kobu::ConvertedWaypoint& waypoint : layers.waypoints) {
    const auto feature = kobu::waypoint_feature(points, waypoint);
    if (feature->GetFID() != expected_id++) {
      broken("feature ids are the waypoint numbers, from 1");
    }
    const auto* point = feature->GetGeometryRef()->toPoint();
    if (!(std::abs(point->getX()) <= 180 && std::abs(point->getY()) <= 90)) {
      broken("every point lies on the earth");
    }
    if (point->getY() != CPLAtof(waypoint.latitude_text.c_str()) ||
        point->getX() != CPLAtof(waypoint.longitude_text.c_str())) {
      broken("the coordinates are those the files print, to the last bit of reading them back");
    }
    if (CPLIsUTF8(feature->GetFieldAsString("name"), -1) == FALSE ||
        CPLIsUTF8(feature->GetFieldAsString("desc"), -1) == FALSE) {
      broken("texts are UTF-8");
    }
  }
  points->Release();

  OGRFeatureDefn* routes = kobu::new_route_definition(altitude_as_z);
  const auto route = kobu::route_feature(routes, layers.waypoints, "fuzz");
  const std::size_t route_points =
      route == nullptr ? 0 : static_cast<std::size_t>(route->GetGeometryRef()->toLineString()->getNumPoints());
  if (route_points != (layers.waypoints.size() >= 2 ? layers.waypoints.size() : 0)) {
    broken("a route through every waypoint, when there are two");
  }
  routes->Release();
  return 0;
}
