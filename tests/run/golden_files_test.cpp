// A small TWL file converted end to end and compared byte for byte, CR LF included, with the expected files in
// tests/golden. The three waypoints sit on grid points whose WGS 84 positions are known: the whole-metre point
// nearest the false origin, one north-east and one south-west of it. A1 has 850 m (2788 ft), B2 no altitude and
// C3 -12 m (-39 ft).

#include "test_support.h"
#include "twl_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>

namespace kobu {
namespace {

// Whatever the input's extension, or none, the outputs are named and headed by its base name with ".TWL".
TEST(GoldenFiles, ConvertsASmallWalkExactly) {
  for (const char* input : {"trip.twl", "trip.dat", "trip"}) {
    const testing::ScratchFolder folder;
    testing::write_file(folder / input, testing::three_waypoint_trip());
    const auto run = testing::run_kobu(folder.path(), {input});
    EXPECT_EQ(run.status, 0) << input;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    for (const char* name : {"trip.wpt", "trip.rte", "trip.kml"}) {
      EXPECT_EQ(testing::read_file(folder / name), testing::read_file(std::string(KOBU_GOLDEN_DIR) + "/" + name))
          << name << " from " << input;
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "trip.gpx")) << "GPX is off by default";
  }
}

// +G adds the GPX document and changes nothing in the other three.
TEST(GoldenFiles, AddsTheGpxDocumentWithG) {
  const testing::ScratchFolder folder;
  testing::write_file(folder / "trip.twl", testing::three_waypoint_trip());
  const auto run = testing::run_kobu(folder.path(), {"+G", "trip.twl"});
  EXPECT_EQ(run.status, 0);
  for (const char* name : {"trip.wpt", "trip.rte", "trip.kml", "trip.gpx"}) {
    EXPECT_EQ(testing::read_file(folder / name), testing::read_file(std::string(KOBU_GOLDEN_DIR) + "/" + name)) << name;
  }
}

// The text with every number of six decimals (a latitude or longitude) taken out.
std::string without_positions(const std::string& text) {
  return std::regex_replace(text, std::regex("-?[0-9]+\\.[0-9]{6}"), "#");
}

// +D moves every position, by some 6 m around Jerusalem, and nothing else.
TEST(GoldenFiles, MovesOnlyThePositionsWithD) {
  const testing::ScratchFolder folder;
  testing::write_file(folder / "trip.twl", testing::three_waypoint_trip());
  ASSERT_EQ(testing::run_kobu(folder.path(), {"+D", "+G", "trip.twl"}).status, 0);
  for (const char* name : {"trip.wpt", "trip.rte", "trip.kml", "trip.gpx"}) {
    const std::string moved = testing::read_file(folder / name);
    const std::string golden = testing::read_file(std::string(KOBU_GOLDEN_DIR) + "/" + name);
    EXPECT_NE(moved, golden) << name;
    EXPECT_EQ(without_positions(moved), without_positions(golden)) << name;
  }
  // A1, by the false origin: "1, A1, <latitude>, <longitude>,," in the waypoint file.
  const std::string line = testing::lines_of(testing::read_file(folder / "trip.wpt"))[4];
  const double latitude = std::stod(line.substr(7, 9));
  const double longitude = std::stod(line.substr(18, 9));
  const double north = (latitude - 31.734444) * 111195.0;
  const double east = (longitude - 35.212772) * 111195.0 * std::cos(31.73 / 57.29578);
  EXPECT_NEAR(std::hypot(north, east), 6.0, 1.5) << line;
}

} // namespace
} // namespace kobu
