#include "grid/grid.h"
#include "grid/grid_steps.h"
#include "test_support.h"
#include "writers/writers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kobu {
namespace {

// Worked examples of the abridged Molodensky formulas of TR 8350.2 with this shift, worked out independently of this
// code: the shifts to ten decimals of an arc-second, the results to the six decimals that the files print.
struct ShiftCase {
  double latitude, longitude;     // degrees, Palestine 1923
  double delta_phi, delta_lambda; // arc-seconds, given to ten decimals
  const char* wgs84_latitude;
  const char* wgs84_longitude;
};
void PrintTo(const ShiftCase& c, std::ostream* os) { *os << c.latitude << " " << c.longitude; }

class DatumShift : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(DatumShift, ShiftsTheWorkedExamples) {
  const ShiftCase c = GetParam();
  const auto s = grid_steps::datum_shift_seconds(c.latitude, c.longitude);
  EXPECT_NEAR(s.delta_phi_seconds, c.delta_phi, 0.5e-10 + 1e-12);
  EXPECT_NEAR(s.delta_lambda_seconds, c.delta_lambda, 0.5e-10 + 1e-12);
  const GeoPosition shifted = datum_shift_to_wgs84(c.latitude, c.longitude);
  EXPECT_EQ(std::string(fixed6(shifted.latitude).text()), c.wgs84_latitude);
  EXPECT_EQ(std::string(fixed6(shifted.longitude).text()), c.wgs84_longitude);
}

INSTANTIATE_TEST_SUITE_P(WorkedExamples, DatumShift,
                         ::testing::Values(
                             // The grid's latitude and longitude of origin: about 38.4 m north and 66.1 m east.
                             ShiftCase{31.7340969444, 35.2120805557, 1.2481278720, 2.5092500384, "31.734444",
                                       "35.212778"},
                             ShiftCase{30.0, 35.0, 1.5076972653, 2.4311841074, "30.000419", "35.000675"},
                             ShiftCase{0.0, 0.0, 8.5958509460, -2.7487741816, "0.002388", "-0.000764"}));

TEST(DatumShift, MovesThePointAtZeroZeroByDzNorthAndDyEast) {
  const auto& c = grid_steps::shift_constants();
  const double a = 6378300.789;
  const auto s = grid_steps::datum_shift_seconds(0, 0);
  EXPECT_DOUBLE_EQ(s.delta_phi_seconds, 264 / (a * (1 - c.e2) * c.sin_rho));
  EXPECT_DOUBLE_EQ(s.delta_lambda_seconds, -85 / (a * c.sin_rho));
}

TEST(DatumShift, DerivesItsConstantsOnce) {
  const auto& c = grid_steps::shift_constants();
  EXPECT_DOUBLE_EQ(c.e, 0.08248322684211253);
  EXPECT_DOUBLE_EQ(c.e2, 0.006803482710287392);
  EXPECT_NEAR(c.delta_a, -163.789, 1e-9);
  EXPECT_DOUBLE_EQ(c.delta_f, -5.473637882179956e-05);
  EXPECT_NEAR(c.f_term, -349.683206948806, 1e-9);
  EXPECT_DOUBLE_EQ(c.sin_rho, 4.848136811076368e-06); // sin(pi / 648000), to seventeen digits
}

TEST(DatumShift, GivesLatitudeFirst) {
  // North of the equator and east of Greenwich both shifts are small: a swap would move the point by degrees.
  const GeoPosition p = datum_shift_to_wgs84(31.0, 35.0);
  EXPECT_NEAR(p.latitude, 31.0, 0.001);
  EXPECT_NEAR(p.longitude, 35.0, 0.001);
}

} // namespace
} // namespace kobu
