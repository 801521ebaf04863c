// The Israeli TM Grid (EPSG:2039) from the Palestine Belt grid. The worked points are PROJ's, made with
//   projinfo -s EPSG:28192 -t EPSG:2039 -o PROJ -q --single-line, then cct -d 4 over "easting northing 0 0";
// the sweep over the whole grid is in proj_cross_check_test.cpp.

#include "grid/grid.h"

#include <gtest/gtest.h>

namespace kobu {
namespace {

constexpr double a_millimetre = 0.001;

TEST(IsraeliTm, ConvertsPROJsWorkedPoints) {
  const struct {
    std::uint32_t easting, northing;  // Palestine Belt (metres)
    double itm_easting, itm_northing; // PROJ's (metres)
  } points[] = {
      {170251, 1126868, 220250.4871, 626868.3859}, // by the Palestine Belt's false origin
      {200000, 1150000, 249998.0834, 650002.6186}, {150000, 950000, 200011.3581, 449997.8603},
      {100000, 900000, 150014.3561, 399994.2751},  // the grid's south-west corner
      {280000, 1350000, 329984.4026, 850009.9327}, // its north-east corner
      {220000, 1250000, 269991.1602, 750004.7738},
  };
  for (const auto& p : points) {
    const GridPosition itm = israeli_tm_of(p.easting, p.northing);
    EXPECT_NEAR(itm.easting, p.itm_easting, a_millimetre) << p.easting << " " << p.northing;
    EXPECT_NEAR(itm.northing, p.itm_northing, a_millimetre) << p.easting << " " << p.northing;
  }
}

// The projection alone puts its own origin on its false origin.
TEST(IsraeliTm, PutsItsOriginOnTheFalseOrigin) {
  const GridPosition origin = israeli_tm_forward(31 + 44 / 60.0 + 3.817 / 3600, 35 + 12 / 60.0 + 16.261 / 3600);
  EXPECT_NEAR(origin.easting, 219529.584, 1e-6);
  EXPECT_NEAR(origin.northing, 626907.390, 1e-6);
}

} // namespace
} // namespace kobu
