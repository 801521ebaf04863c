// The single operations that the routes are made of, each on its own.

#include "grid/operations.h"

#include <gtest/gtest.h>

namespace kobu::operations {
namespace {

// Geographic to geocentric and back gives the position again, to the last micro-arc-second, on each ellipsoid of the
// routes and from the equator to near the pole.
TEST(Geocentric, GivesThePositionBackOnEveryEllipsoid) {
  const GeoPosition positions[] = {{0, 0}, {31.77, 35.21}, {-45.5, -120.25}, {89.9, 179.5}};
  for (const Ellipsoid& ellipsoid : {clarke_1880_benoit(), wgs84(), grs80()}) {
    for (const GeoPosition& position : positions) {
      const GeoPosition back = geographic_of(geocentric_of(position, ellipsoid), ellipsoid);
      EXPECT_NEAR(back.latitude, position.latitude, 1e-12) << position.latitude;
      EXPECT_NEAR(back.longitude, position.longitude, 1e-12) << position.longitude;
    }
  }
}

// On the equator at the prime meridian a point lies one semi-major axis from the centre; at 90° east on the Y axis.
TEST(Geocentric, PutsTheAxesWhereTheyBelong) {
  const Geocentric origin = geocentric_of({0, 0}, wgs84());
  EXPECT_DOUBLE_EQ(origin.x, 6378137.0);
  EXPECT_NEAR(origin.y, 0, 1e-9);
  EXPECT_NEAR(origin.z, 0, 1e-9);
  const Geocentric east = geocentric_of({0, 90}, wgs84());
  EXPECT_NEAR(east.x, 0, 1e-6);
  EXPECT_DOUBLE_EQ(east.y, 6378137.0);
}

// A point on the axis has no longitude to work out and no foot to iterate from: the poles.
TEST(Geocentric, GivesThePolesForPointsOnTheAxis) {
  const Ellipsoid ellipsoid = wgs84();
  EXPECT_EQ(geographic_of({0, 0, ellipsoid.b}, ellipsoid).latitude, 90);
  EXPECT_EQ(geographic_of({0, 0, -ellipsoid.b}, ellipsoid).latitude, -90);
}

// EPSG Guidance Note 7-2's example of the coordinate frame rotation (method 9607), WGS 72 to WGS 84: tZ = +4.5 m,
// rZ = -0.554", scale +0.219 ppm. The figures are PROJ's for the same point, `cct -d 4 +proj=helmert +z=4.5
// +rz=-0.554 +s=0.219 +convention=coordinate_frame`; EPSG prints 3657660.78, 255778.43, 5201387.75.
TEST(Helmert, RotatesTheFrameAsEpsgsExampleDoes) {
  const Geocentric wgs72{3657660.66, 255768.55, 5201382.11};
  const Geocentric moved = rotated(wgs72, {{0, 0, 4.5}, {0, 0, -0.554}, 0.219});
  EXPECT_NEAR(moved.x, 3657660.7741, 1e-4);
  EXPECT_NEAR(moved.y, 255778.4300, 1e-4);
  EXPECT_NEAR(moved.z, 5201387.7491, 1e-4);
}

TEST(Helmert, TranslatesByTheShiftGiven) {
  const Geocentric moved = translated({1, 2, 3}, {-181, -122, 225});
  EXPECT_EQ(moved.x, -180);
  EXPECT_EQ(moved.y, -120);
  EXPECT_EQ(moved.z, 228);
}

} // namespace
} // namespace kobu::operations
