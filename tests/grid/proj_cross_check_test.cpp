// Kobu's grid conversions against PROJ, the field's reference library, over the grid's whole area: easting 100 to
// 280 km and northing 900 to 1350 km, every 5 km (2.5 km for the Israeli TM Grid), its corners included. The
// built-in shift against cs2cs with the same three parameters, the Survey of Israel's route against cct with the
// pipeline of EPSG:1071 and EPSG:9676 written out, and the Israeli TM Grid against PROJ's own pipeline from EPSG:28192
// to EPSG:2039.

#include "grid/grid.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>
#include <sstream>
#include <vector>

namespace kobu {
namespace {

// A grid position to WGS 84 by the Survey of Israel's route, as the run composes it (+D).
GeoPosition survey_of_israel_route(std::uint32_t easting, std::uint32_t northing) {
  const GeoPosition clarke = palestine_belt_to_clarke1880(easting, northing);
  return survey_of_israel_to_wgs84(clarke.latitude, clarke.longitude);
}

struct GridPoint {
  std::uint32_t easting, northing;
};

std::vector<GridPoint> grid_area(std::uint32_t step = 5000) {
  std::vector<GridPoint> points;
  for (std::uint32_t easting = 100000; easting <= 280000; easting += step) {
    for (std::uint32_t northing = 900000; northing <= 1350000; northing += step) {
      points.push_back({easting, northing});
    }
  }
  return points;
}

// One PROJ program over lines of input on standard input: the columns it prints.
std::vector<std::vector<double>> proj_rows(const std::string& input, const std::string& command, std::size_t columns) {
  const testing::ScratchFolder folder;
  testing::write_file(folder / "points.txt", input);
  const auto run = testing::run_command(command + " < '" + (folder / "points.txt").string() + "'");
  EXPECT_EQ(run.status, 0);
  std::istringstream output(run.out);
  std::vector<std::vector<double>> rows;
  for (std::vector<double> row(columns); output >> row[0];) {
    for (std::size_t i = 1; i < columns; ++i) {
      output >> row[i];
    }
    rows.push_back(row);
  }
  return rows;
}

// The same over every point, given as "easting northing 0 0".
std::vector<std::vector<double>> proj_columns(const std::vector<GridPoint>& points, const std::string& command,
                                              std::size_t columns) {
  std::ostringstream input;
  for (const GridPoint& p : points) {
    input << p.easting << ' ' << p.northing << " 0 0\n";
  }
  auto rows = proj_rows(input.str(), command, columns);
  EXPECT_EQ(rows.size(), points.size());
  return rows;
}

// cs2cs over every point; it prints longitude, latitude and height, and passes the time through.
std::vector<GeoPosition> cs2cs(const std::vector<GridPoint>& points, const std::string& definition) {
  std::vector<GeoPosition> positions;
  for (const auto& row : proj_columns(points, "cs2cs -f %.12f " + definition, 4)) {
    positions.push_back({row[1], row[0]});
  }
  return positions;
}

// cct over every point, with an explicit pipeline that ends in latitude, longitude, height and time.
std::vector<GeoPosition> cct(const std::vector<GridPoint>& points, const std::string& pipeline) {
  std::vector<GeoPosition> positions;
  for (const auto& row : proj_columns(points, "cct -d 10 " + pipeline, 4)) {
    positions.push_back({row[0], row[1]});
  }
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
  double smallest = 0;   // metres
  double median = 0;     // metres
  double largest = 0;    // metres
  double mean = 0;       // metres
  double mean_north = 0; // metres, Kobu's position north of the reference
};
// How far each position lies from the reference position of the same point.
Agreement agreement_of(const std::vector<GeoPosition>& reference, const std::vector<GeoPosition>& positions) {
  Agreement agreement;
  const std::size_t count = std::min(positions.size(), reference.size());
  std::vector<double> lengths;
  for (std::size_t i = 0; i < count; ++i) {
    const Offset o = offset(reference[i], positions[i]);
    lengths.push_back(o.length());
    agreement.mean += o.length() / static_cast<double>(count);
    agreement.mean_north += o.north / static_cast<double>(count);
  }
  if (!lengths.empty()) {
    std::sort(lengths.begin(), lengths.end());
    agreement.smallest = lengths.front();
    agreement.median = lengths[lengths.size() / 2];
    agreement.largest = lengths.back();
  }
  return agreement;
}

// The points of the grid's area converted by Kobu.
template <typename Convert> std::vector<GeoPosition> converted(const std::vector<GridPoint>& points, Convert convert) {
  std::vector<GeoPosition> positions;
  for (const GridPoint& p : points) {
    positions.push_back(convert(p.easting, p.northing));
  }
  return positions;
}

template <typename Convert>
Agreement compare(const std::vector<GridPoint>& points, const std::vector<GeoPosition>& reference, Convert convert) {
  return agreement_of(reference, converted(points, convert));
}

const char* const palestine_belt_3_parameters =
    "+proj=tmerc +lat_0=31.7340969444444 +lon_0=35.2120805555556 +k=1 +x_0=170251.555 +y_0=1126867.909 "
    "+a=6378300.789 +b=6356566.435 +towgs84=-235,-85,264 +units=m +no_defs +to +proj=longlat +datum=WGS84 +no_defs";

// The projection alone, with the grid's own constants (origin in radians) and no change of datum.
const char* const palestine_belt_projection =
    "+proj=tmerc +lat_0=0.5538644768276264r +lon_0=0.6145667421738368r +k=1 +x_0=170251.554999999 "
    "+y_0=1126867.909 +a=6378300.79 +b=6356566.43 +units=m +no_defs +to +proj=longlat +a=6378300.79 "
    "+b=6356566.43 +no_defs";

// Kobu's conversion of every point of the grid's area against cs2cs with the given definition.
Agreement against_cs2cs(const std::vector<GridPoint>& points, const char* definition,
                        GeoPosition (*convert)(std::uint32_t, std::uint32_t)) {
  return compare(points, cs2cs(points, definition), convert);
}

TEST(ProjCrossCheck, AgreesWithTheSameThreeParameterShiftWithinSixtyCentimetres) {
  KOBU_REQUIRE_PROGRAM("cs2cs", "proj-bin");
  const auto points = grid_area();
  const Agreement shifted = against_cs2cs(points, palestine_belt_3_parameters, palestine_belt_inverse);
  const Agreement projected = against_cs2cs(points, palestine_belt_projection, palestine_belt_to_clarke1880);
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
  const Agreement epsg = against_cs2cs(points, palestine_belt_epsg_1074, palestine_belt_inverse);
  std::cout << "Over " << points.size() << " points: EPSG:1074 differs from the three-parameter shift by " << epsg.mean
            << " m on average and by up to " << epsg.largest << " m\n";
  // Metres apart, as two transformations of this datum with stated accuracies of some metres are.
  EXPECT_GT(epsg.mean, 1.0);
  EXPECT_LT(epsg.largest, 30.0);
}

// EPSG:1071 (Palestine 1923 to Israel 1993, a geocentric translation) and EPSG:9676 (Israel 1993 to WGS 84, seven
// parameters in the coordinate frame convention), on the ellipsoids' own constants: no database choice involved.
const char* const survey_of_israel_pipeline =
    "+proj=pipeline +step +inv +proj=tmerc +lat_0=31.7340969444444 +lon_0=35.2120805555556 +k=1 +x_0=170251.555 "
    "+y_0=1126867.909 +a=6378300.789 +b=6356566.435 +step +proj=cart +a=6378300.789 +b=6356566.435 +step "
    "+proj=helmert +x=-181 +y=-122 +z=225 +step +proj=helmert +x=23.772 +y=17.49 +z=17.859 +rx=0.3132 "
    "+ry=1.85274 +rz=-1.67299 +s=-5.4262 +convention=coordinate_frame +step +inv +proj=cart +ellps=WGS84 +step "
    "+proj=unitconvert +xy_in=rad +xy_out=deg +step +proj=axisswap +order=2,1";

TEST(ProjCrossCheck, FollowsTheSurveyOfIsraelRouteWithinAMillimetre) {
  KOBU_REQUIRE_PROGRAM("cct", "proj-bin");
  const auto points = grid_area();
  const auto reference = cct(points, survey_of_israel_pipeline);
  const Agreement route = compare(points, reference, survey_of_israel_route);
  std::cout << "Over " << points.size() << " points: +D agrees with cct's pipeline of EPSG:1071 and EPSG:9676 within "
            << route.largest * 1000 << " mm\n";
  EXPECT_LT(route.largest, 0.001);
}

// PROJ's pipeline from EPSG:28192 to EPSG:2039, as `projinfo -s EPSG:28192 -t EPSG:2039 -o PROJ` prints it: the
// inverse projection on EPSG's Clarke 1880 figures, EPSG:1071, and the Israeli TM projection on GRS 1980.
const char* const israeli_tm_pipeline =
    "+proj=pipeline +step +inv +proj=tmerc +lat_0=31.7340969444444 +lon_0=35.2120805555556 +k=1 +x_0=170251.555 "
    "+y_0=1126867.909 +a=6378300.789 +b=6356566.435 +step +proj=cart +a=6378300.789 +b=6356566.435 +step "
    "+proj=helmert +x=-181 +y=-122 +z=225 +step +inv +proj=cart +ellps=GRS80 +step +proj=tmerc "
    "+lat_0=31.7343936111111 +lon_0=35.2045169444444 +k=1.0000067 +x_0=219529.584 +y_0=626907.39 +ellps=GRS80";

TEST(ProjCrossCheck, FollowsPROJsRouteToTheIsraeliTmGridWithinAMillimetre) {
  KOBU_REQUIRE_PROGRAM("cct", "proj-bin");
  const auto points = grid_area(2500);
  const auto rows = proj_columns(points, std::string("cct -d 6 ") + israeli_tm_pipeline, 4);
  double largest = 0;
  for (std::size_t i = 0; i < std::min(rows.size(), points.size()); ++i) {
    const GridPosition itm = israeli_tm_of(points[i].easting, points[i].northing);
    largest = std::max(largest, std::hypot(itm.easting - rows[i][0], itm.northing - rows[i][1]));
  }
  std::cout << "Over " << points.size() << " points: the Israeli TM Grid agrees with PROJ's pipeline within "
            << largest * 1000 << " mm\n";
  EXPECT_LT(largest, 0.001);
}

// The Israeli TM projection alone beyond the grid, where the longitude from its meridian is no longer small: up to
// 8 degrees either side, from 20 to 45 degrees north, within a millimetre of PROJ's.
TEST(ProjCrossCheck, ProjectsOntoTheIsraeliTmGridFarFromItsMeridianAsPROJDoes) {
  KOBU_REQUIRE_PROGRAM("cct", "proj-bin");
  std::vector<GeoPosition> positions;
  std::ostringstream input;
  input.precision(17);
  for (double longitude = 27; longitude <= 43; longitude += 0.5) {
    for (double latitude = 20; latitude <= 45; latitude += 5) {
      positions.push_back({latitude, longitude});
      input << longitude << ' ' << latitude << " 0 0\n";
    }
  }
  const auto rows = proj_rows(input.str(),
                              "cct -d 6 +proj=tmerc +lat_0=31.7343936111111 +lon_0=35.2045169444444 +k=1.0000067 "
                              "+x_0=219529.584 +y_0=626907.39 +ellps=GRS80",
                              4);
  ASSERT_EQ(rows.size(), positions.size());
  double largest = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const GridPosition itm = israeli_tm_forward(positions[i].latitude, positions[i].longitude);
    largest = std::max(largest, std::hypot(itm.easting - rows[i][0], itm.northing - rows[i][1]));
  }
  std::cout << "Over " << positions.size() << " positions off the grid: within " << largest * 1000 << " mm\n";
  EXPECT_LT(largest, 0.001);
}

// cct's figures for each line of input, or nothing where it refuses the point (it says so in a line of its own,
// "# Record N TRANSFORMATION ERROR", N from 0, and the reason in the next).
std::vector<std::optional<GridPosition>> cct_figures(const std::string& input, const std::string& operation,
                                                     std::size_t count) {
  const testing::ScratchFolder folder;
  testing::write_file(folder / "points.txt", input);
  const auto run = testing::run_command("cct -d 6 " + operation + " < '" + (folder / "points.txt").string() + "'");
  EXPECT_EQ(run.status, 0);
  std::vector<std::optional<GridPosition>> figures;
  std::istringstream output(run.out);
  for (std::string line; std::getline(output, line);) {
    if (line.rfind("# Record ", 0) == 0) {
      figures.emplace_back();
      std::getline(output, line); // the reason
    } else {
      std::istringstream numbers(line);
      GridPosition figure;
      if (numbers >> figure.easting >> figure.northing) {
        figures.emplace_back(figure);
      }
    }
  }
  EXPECT_EQ(figures.size(), count);
  return figures;
}

// A waypoint of a file can lie anywhere on the earth: the grid's figures are four bytes each, and easting 13100000,
// northing 19900000 already gives a place some 180 degrees of longitude from the Israeli TM meridian. The projection
// over the whole earth, then, every 2.5 degrees of longitude and 4 of latitude: within a millimetre of PROJ's wherever
// it gives a figure, the far side's northings past the pole included, and no figure only more than 5,600 km east or
// west of the meridian, where the series of either program part by centimetres and more, and PROJ refuses the
// points nearest the projection's poles. Nearer than 45 degrees to the meridian, and past 135 degrees, every point
// has its figure.
TEST(ProjCrossCheck, ProjectsOntoTheIsraeliTmGridEverywhereAFileCanReachAsPROJDoes) {
  KOBU_REQUIRE_PROGRAM("cct", "proj-bin");
  const GeoPosition far_side = palestine_belt_inverse(13100000, 19900000);
  EXPECT_GT(std::abs(std::remainder(far_side.longitude - 35.2045169444444, 360.0)), 179.0);
  EXPECT_LE(std::abs(far_side.latitude), 90.0);
  struct Place {
    GeoPosition position;
    double from_meridian; // degrees of longitude
  };
  std::vector<Place> places;
  std::ostringstream input;
  input.precision(17);
  for (double from_meridian = -180; from_meridian <= 180; from_meridian += 2.5) {
    for (double latitude = -88; latitude <= 88; latitude += 4) {
      const double longitude = std::remainder(35.2045169444444 + from_meridian, 360.0);
      places.push_back({{latitude, longitude}, from_meridian});
      input << longitude << ' ' << latitude << " 0 0\n";
    }
  }
  const auto proj = cct_figures(input.str(),
                                "+proj=tmerc +lat_0=31.7343936111111 +lon_0=35.2045169444444 +k=1.0000067 "
                                "+x_0=219529.584 +y_0=626907.39 +ellps=GRS80",
                                places.size());
  ASSERT_EQ(proj.size(), places.size());
  double largest = 0;
  std::size_t without = 0;
  for (std::size_t i = 0; i < places.size(); ++i) {
    const GeoPosition& p = places[i].position;
    const GridPosition itm = israeli_tm_forward(p.latitude, p.longitude);
    const bool near = std::abs(places[i].from_meridian) < 45 || std::abs(places[i].from_meridian) > 135;
    if (std::isnan(itm.easting) || std::isnan(itm.northing)) {
      ++without;
      EXPECT_FALSE(near) << "no figure at " << p.latitude << ", " << p.longitude;
      EXPECT_TRUE(!proj[i] || std::abs(proj[i]->easting - 219529.584) > 5.6e6) << p.latitude << ", " << p.longitude;
    } else {
      ASSERT_TRUE(proj[i]) << "a figure where PROJ has none, at " << p.latitude << ", " << p.longitude;
      const double apart = std::hypot(itm.easting - proj[i]->easting, itm.northing - proj[i]->northing);
      EXPECT_LT(apart, 0.001) << "at " << p.latitude << ", " << p.longitude;
      largest = std::max(largest, apart);
    }
  }
  std::cout << "Over " << places.size() << " positions of the whole earth: within " << largest * 1000 << " mm of PROJ, "
            << without << " without a figure\n";
}

// How far the built-in shift and EPSG:1074 lie from the Survey of Israel's route: the figures of docs/accuracy.md and
// of the README's Accuracy section.
TEST(ProjCrossCheck, MeasuresTheOtherTransformationsAgainstTheSurveyOfIsraelRoute) {
  KOBU_REQUIRE_PROGRAM("cs2cs", "proj-bin");
  const auto points = grid_area();
  const auto route = converted(points, survey_of_israel_route);
  const Agreement built_in = compare(points, route, palestine_belt_inverse);
  const Agreement seven = agreement_of(route, cs2cs(points, palestine_belt_epsg_1074));
  std::cout << "Over " << points.size() << " points, from +D: the built-in shift " << built_in.smallest << " / "
            << built_in.median << " / " << built_in.largest << " m (least / median / greatest), EPSG:1074 "
            << seven.smallest << " / " << seven.median << " / " << seven.largest << " m\n";
  // Metres: a different side of a path, the reason for +D.
  EXPECT_GT(built_in.smallest, 2.0);
  EXPECT_LT(built_in.largest, 15.0);
  EXPECT_GT(seven.median, 1.0);
}

} // namespace
} // namespace kobu
