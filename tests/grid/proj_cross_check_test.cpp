// Kobu's grid conversion against PROJ, the field's reference library, over the grid's whole area: easting 100 to
// 280 km and northing 900 to 1350 km, every 5 km.

#include "grid/grid.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <sstream>
#include <vector>

namespace kobu {
namespace {

struct GridPoint {
  std::uint32_t easting, northing;
};

std::vector<GridPoint> grid_area() {
  std::vector<GridPoint> points;
  for (std::uint32_t easting = 100000; easting <= 280000; easting += 5000) {
    for (std::uint32_t northing = 900000; northing <= 1350000; northing += 5000) {
      points.push_back({easting, northing});
    }
  }
  return points;
}

// cs2cs over every point, as latitude and longitude.
std::vector<GeoPosition> cs2cs(const std::vector<GridPoint>& points, const std::string& definition) {
  const testing::ScratchFolder folder;
  std::ostringstream input;
  for (const GridPoint& p : points) {
    input << p.easting << ' ' << p.northing << '\n';
  }
  testing::write_file(folder / "points.txt", input.str());
  const auto run =
      testing::run_command("cs2cs -f %.12f " + definition + " < '" + (folder / "points.txt").string() + "'");
  EXPECT_EQ(run.status, 0);
  std::istringstream output(run.out);
  std::vector<GeoPosition> positions;
  double first = 0, second = 0, height = 0;
  while (output >> first >> second >> height) {
    positions.push_back({second, first}); // longitude first
  }
  EXPECT_EQ(positions.size(), points.size());
  return positions;
}

// The distance between two nearby positions in metres, north and east, on a sphere of the Earth's mean radius:
// ample for differences of metres and less.
struct Offset {
  double north, east;
  double length() const { return std::hypot(north, east); }
};
Offset offset(const GeoPosition& from, const GeoPosition& to) {
  constexpr double metres_per_radian = 6371008.8;
  constexpr double radians_per_degree = 3.14159265358979323846 / 180;
  return {(to.latitude - from.latitude) * radians_per_degree * metres_per_radian,
          (to.longitude - from.longitude) * radians_per_degree * metres_per_radian *
              std::cos(from.latitude * radians_per_degree)};
}

struct Agreement {
  double largest = 0;    // metres
  double mean = 0;       // metres
  double mean_north = 0; // metres, Kobu's position north of the reference
};
template <typename Convert>
Agreement compare(const std::vector<GridPoint>& points, const std::vector<GeoPosition>& reference, Convert convert) {
  Agreement agreement;
  const std::size_t count = std::min(points.size(), reference.size());
  for (std::size_t i = 0; i < count; ++i) {
    const Offset o = offset(reference[i], convert(points[i].easting, points[i].northing));
    agreement.largest = std::max(agreement.largest, o.length());
    agreement.mean += o.length() / static_cast<double>(count);
    agreement.mean_north += o.north / static_cast<double>(count);
  }
  return agreement;
}

const char* const palestine_belt_3_parameters =
    "+proj=tmerc +lat_0=31.7340969444444 +lon_0=35.2120805555556 +k=1 +x_0=170251.555 +y_0=1126867.909 "
    "+a=6378300.789 +b=6356566.435 +towgs84=-235,-85,264 +units=m +no_defs +to +proj=longlat +datum=WGS84 +no_defs";

// The projection alone, with the grid's own constants (origin in radians) and no change of datum.
const char* const palestine_belt_projection =
    "+proj=tmerc +lat_0=0.5538644768276264r +lon_0=0.6145667421738368r +k=1 +x_0=170251.554999999 "
    "+y_0=1126867.909 +a=6378300.79 +b=6356566.43 +units=m +no_defs +to +proj=longlat +a=6378300.79 "
    "+b=6356566.43 +no_defs";

TEST(ProjCrossCheck, AgreesWithTheSameThreeParameterShiftWithinSixtyCentimetres) {
  KOBU_REQUIRE_PROGRAM("cs2cs", "proj-bin");
  const auto points = grid_area();
  const Agreement shifted = compare(points, cs2cs(points, palestine_belt_3_parameters), palestine_belt_inverse);
  const Agreement projected = compare(points, cs2cs(points, palestine_belt_projection), palestine_belt_to_clarke1880);
  std::cout << "Over " << points.size() << " points: the whole conversion agrees with cs2cs within " << shifted.largest
            << " m (on average " << -shifted.mean_north
            << " m south of it, the abridged form of the shift); the projection alone within "
            << projected.largest * 1000 << " mm\n";
  EXPECT_LT(shifted.largest, 0.6);
  EXPECT_LT(projected.largest, 0.001);
}

// EPSG:1074, "Palestine 1923 to WGS 84 (1)": seven parameters, position vector convention, stated accuracy 2 m. It
// is what PROJ applies for EPSG:28192 to EPSG:4326 inside its area of use; written out here so that the points
// outside that area get it too, rather than PROJ's fallback of no shift at all.
const char* const palestine_belt_epsg_1074 =
    "+proj=tmerc +lat_0=31.7340969444444 +lon_0=35.2120805555556 +k=1 +x_0=170251.555 +y_0=1126867.909 "
    "+a=6378300.789 +b=6356566.435 +towgs84=-275.7224,94.7824,340.8944,-8.001,-4.42,-11.821,1 +units=m +no_defs "
    "+to +proj=longlat +datum=WGS84 +no_defs";

TEST(ProjCrossCheck, DiffersFromTheSevenParameterTransformationOfEpsgBySeveralMetres) {
  KOBU_REQUIRE_PROGRAM("cs2cs", "proj-bin");
  const auto points = grid_area();
  const Agreement epsg = compare(points, cs2cs(points, palestine_belt_epsg_1074), palestine_belt_inverse);
  std::cout << "Over " << points.size() << " points: EPSG:1074 differs from the three-parameter shift by " << epsg.mean
            << " m on average and by up to " << epsg.largest << " m\n";
  // Metres apart, as two transformations of this datum with stated accuracies of some metres are.
  EXPECT_GT(epsg.mean, 1.0);
  EXPECT_LT(epsg.largest, 30.0);
}

} // namespace
} // namespace kobu
