#include "grid/grid.h"
#include "grid/grid_steps.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kobu {
namespace {

// The inverse projection's constants and the properties no single figure shows. Its worked points, and each step
// of its working for two of them, are in reference_points.txt; PROJ's check over the whole area is in
// proj_cross_check_test.cpp.

TEST(PalestineBelt, DerivesItsConstantsOnce) {
  const auto& c = grid_steps::projection_constants();
  EXPECT_DOUBLE_EQ(c.e2, 0.0068034827102873875);
  EXPECT_DOUBLE_EQ(c.e4, 4.6287376989179415e-05);
  EXPECT_DOUBLE_EQ(c.e6, 3.149153690504364e-07);
  EXPECT_DOUBLE_EQ(c.a0, 0.9982969534509409);
  EXPECT_DOUBLE_EQ(c.m0, 3512127.681369657);
  EXPECT_DOUBLE_EQ(c.e1, 0.001706681320228944);
  EXPECT_DOUBLE_EQ(c.ep2, 0.006850087159843344);
}

TEST(PalestineBelt, PutsTheFootpointOfTheOriginArcOnTheLatitudeOfOrigin) {
  const auto& c = grid_steps::projection_constants();
  const double mu = c.m0 / (6378300.79 * c.a0); // y = 0, so M = M0
  EXPECT_NEAR(grid_steps::footpoint_latitude(mu), 0.5538644768276264, 1e-11);
}

TEST(PalestineBelt, PutsTheOriginPointJustNorthAndWestOfTheGridOrigin) {
  const GeoPosition p = palestine_belt_to_clarke1880(170251, 1126868);
  EXPECT_GT(p.latitude, 31.7340969444);
  EXPECT_LT(p.longitude, 35.2120805557);
}

TEST(PalestineBelt, GivesTheSameBitsForTheSameInputWhateverCameBetween) {
  const GeoPosition first = palestine_belt_inverse(200000, 1150000);
  palestine_belt_inverse(0, 0);
  palestine_belt_inverse(4294967295u, 4294967295u);
  const GeoPosition again = palestine_belt_inverse(200000, 1150000);
  EXPECT_EQ(std::memcmp(&first, &again, sizeof first), 0);
}

} // namespace
} // namespace kobu
