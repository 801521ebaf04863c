// The Survey of Israel's route, EPSG:1071 then EPSG:9676, beside the built-in shift. PROJ's figures for a point of
// it are in reference_points.txt, and its check over the whole area in proj_cross_check_test.cpp.

#include "grid/grid.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kobu {
namespace {

// A grid position to WGS 84 by the Survey of Israel's route, as the run composes it (+D).
GeoPosition survey_of_israel_route(std::uint32_t easting, std::uint32_t northing) {
  const GeoPosition clarke = palestine_belt_to_clarke1880(easting, northing);
  return survey_of_israel_to_wgs84(clarke.latitude, clarke.longitude);
}

// The built-in shift lies some 6 m away in Jerusalem.
TEST(SurveyOfIsrael, LiesMetresFromTheBuiltInShift) {
  const GeoPosition route = survey_of_israel_route(170000, 1130000);
  const GeoPosition built_in = palestine_belt_inverse(170000, 1130000);
  const double metres_per_degree = 111195.0;
  const double north = (route.latitude - built_in.latitude) * metres_per_degree;
  const double east = (route.longitude - built_in.longitude) * metres_per_degree * std::cos(31.76 / 57.29578);
  const double apart = std::hypot(north, east);
  EXPECT_GT(apart, 4.0);
  EXPECT_LT(apart, 8.0);
}

} // namespace
} // namespace kobu
