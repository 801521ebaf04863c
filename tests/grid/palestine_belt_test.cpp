#include "grid/grid.h"
#include "grid/grid_steps.h"
#include "test_support.h"
#include "writers/writers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace kobu {
namespace {

// The worked examples below follow the steps of USGS PP 1395 exactly, worked out independently of this code:
// Clarke 1880 values to ten decimals, so they hold to half a unit there; WGS 84 values to the six decimals that the
// files carry, which must print exactly so. PROJ's check over the whole area is in proj_cross_check_test.cpp.
constexpr double ten_decimals = 0.5e-10 + 1e-12;

struct GridPoint {
  std::uint32_t easting, northing;
  double clarke_latitude, clarke_longitude;
  const char* wgs84_latitude;
  const char* wgs84_longitude;
};
void PrintTo(const GridPoint& p, std::ostream* os) { *os << "E " << p.easting << " N " << p.northing; }

class PalestineBelt : public ::testing::TestWithParam<GridPoint> {};

TEST_P(PalestineBelt, ConvertsTheWorkedExamples) {
  const GridPoint p = GetParam();
  const GeoPosition clarke = palestine_belt_to_clarke1880(p.easting, p.northing);
  EXPECT_NEAR(clarke.latitude, p.clarke_latitude, ten_decimals);
  EXPECT_NEAR(clarke.longitude, p.clarke_longitude, ten_decimals);
  const GeoPosition wgs84 = palestine_belt_inverse(p.easting, p.northing);
  EXPECT_EQ(std::string(fixed6(wgs84.latitude).text()), p.wgs84_latitude);
  EXPECT_EQ(std::string(fixed6(wgs84.longitude).text()), p.wgs84_longitude);
}

INSTANTIATE_TEST_SUITE_P(WorkedExamples, PalestineBelt,
                         ::testing::Values(
                             // The whole-metre point nearest the false origin: 0.555 m west of it and 0.091 m north.
                             GridPoint{170251, 1126868, 31.7340977648, 35.2120746993, "31.734444", "35.212772"},
                             GridPoint{200000, 1150000, 31.9423305314, 35.5266914017, "31.942667", "35.527404"},
                             // West of the central meridian and south of the origin: both offsets negative.
                             GridPoint{150000, 950000, 30.1385677120, 35.0019059522, "30.138981", "35.002582"},
                             // Far outside the grid's area, converted all the same.
                             GridPoint{0, 0, 21.5551668199, 33.5686457420, "21.556032", "33.569216"}));

// Each step of the inverse projection for a point north-east of the origin (E 200000, N 1150000), and the offsets
// and the longitude term of one west and south of it (E 150000, N 950000), whose signs must stay.
TEST(PalestineBelt, FollowsEachStepOfTheInverseProjection) {
  const auto north_east = grid_steps::inverse_projection(200000, 1150000);
  const auto south_west = grid_steps::inverse_projection(150000, 950000);
  const struct {
    const char* step;
    double value, expected, tolerance;
  } steps[] = {
      {"x", north_east.x, 29748.445, 1e-9},
      {"y", north_east.y, 23132.091, 1e-9},
      {"M", north_east.m, 3535259.7723696572, 1e-8},
      {"mu", north_east.mu, 0.5552091179, 0.5e-10},
      {"phi1", north_east.phi1, 0.5575056402, 0.5e-10},
      {"C1", north_east.c1, 0.0049326360, 0.5e-10},
      {"T1", north_east.t1, 0.3887274928, 0.5e-10},
      {"N1", north_east.n1, 6384382.9152, 0.5e-4},
      {"R1", north_east.r1, 6353045.6538, 0.5e-4},
      {"D", north_east.d, 0.0046595647, 0.5e-10},
      {"phi", north_east.phi, 0.5574988385, 0.5e-10},
      {"lambda", north_east.lambda, 0.6200577373, 0.5e-10},
      {"x west", south_west.x, -20251.555, 1e-9},
      {"y south", south_west.y, -176867.909, 1e-9},
      {"D west", south_west.d, -0.0031723465, 0.5e-10},
  };
  for (const auto& step : steps) {
    EXPECT_NEAR(step.value, step.expected, step.tolerance) << step.step;
  }
}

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
