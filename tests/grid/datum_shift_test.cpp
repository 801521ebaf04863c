#include "grid/grid.h"
#include "grid/grid_steps.h"

#include <gtest/gtest.h>

namespace kobu {
namespace {

// The built-in shift's constants and what its formulas give at the equator; its worked examples are in
// reference_points.txt.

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
