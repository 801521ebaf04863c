// The files read back by the programs people open them with: xmllint for the KML and GPX documents' well-formedness
// (and the GPX document against a schema of what Kobu writes), GPSBabel, which reads all four formats, for the
// points, names, positions and altitudes, and GDAL, whose GPX driver map programs build on.

#include "grid/grid.h"

#include "test_support.h"
#include "twl_builder.h"
#include "writers/writers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

namespace kobu {
namespace {

using testing::run_command;

const std::vector<twl_builder::Record> walk = {
    {"Jaffa Gate", 171656, 1131553, 772, "Start by the clock tower"},
    {"Tower of David, Citadel", 171731, 1131498, 770, "Museum & ramparts, <walk>"},
    {"Holy Sepulchre", 171845, 1131753, 0, ""},
    {"\xE1\xF8\xE9\xEB\xFA", 171599, 1131143, -3, "Windows-1255 Hebrew"},
};

// GPSBabel's names come back as UTF-8; the byte 0xD1 that stands for a comma in OziExplorer texts is U+00D1 there.
const std::vector<std::string> ozi_names = {"Jaffa Gate", "Tower of David\xC3\x91 Citadel", "Holy Sepulchre",
                                            "\xC3\xA1\xC3\xB8\xC3\xA9\xC3\xAB\xC3\xBA"};
// In XML the Windows-1255 bytes are expected as real Hebrew: E1 comes back as D7 91 (U+05D1),
// where the list above has the same byte as C3 A1 (U+00E1). The comma stays a comma, as it divides
// nothing there.
const std::vector<std::string> kml_names = {"Jaffa Gate", "Tower of David, Citadel", "Holy Sepulchre",
                                            "\xD7\x91\xD7\xA8\xD7\x99\xD7\x9B\xD7\xAA"};

struct Point {
  std::string name;
  double latitude, longitude;
};

// Reads GPSBabel's unicsv output: a header line naming the columns, then one line per point.
std::vector<Point> unicsv_points(const std::string& text) {
  // Columns are taken by position, latitude second, longitude third and the name fourth; the
  // header is passed over unchecked.
  std::vector<Point> points;
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (const char c : line) {
      if (c == '"') {
        // The quotes are dropped and only switch the meaning of a comma, so "Tower of David,
        // Citadel" in quotes stays one field.
        quoted = !quoted;
      } else if (c == ',' && !quoted) {
        fields.push_back(field);
        field.clear();
      } else {
        field += c;
      }
    }
    // The last field has no comma after it to close it.
    fields.push_back(field);
    // A line too short for a position throws from at(), and a position that is no number throws
    // from stod(), so bad output fails the test. A missing name is allowed.
    points.push_back({fields.size() > 3 ? fields[3] : "", std::stod(fields.at(1)), std::stod(fields.at(2))});
  }
  return points;
}

// A number of six decimals as GDAL prints it: without trailing zeros.
std::string as_gdal_prints(double degrees) {
  std::string text = std::string(fixed6(degrees).text());
  // The decimal point stops the stripping, so zeros of the whole part stay: "35.235000" becomes
  // "35.235", and "100.000000" becomes "100." and then loses its point below.
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') {
    text.pop_back();
  }
  return text;
}

class RealClients : public ::testing::Test {
protected:
  void SetUp() override {
    testing::write_file(folder / "walk.twl", twl_builder::file_bytes(walk));
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so no reader is
    // started on files that were not made.
    ASSERT_EQ(testing::run_kobu(folder.path(), {"+G", "walk.twl"}).status, 0);
  }

  // The quotes keep a folder name with spaces one argument when the shell splits the command.
  std::string path(const char* name) const { return "'" + (folder / name).string() + "'"; }

  // Converts one file to unicsv and compares it with positions computed afresh from the grid
  // coordinates. An empty list of names skips the name check, for points that carry none.
  void expect_points(const std::string& gpsbabel_arguments, const std::vector<std::string>& names) const {
    // Warnings go to a file of their own: they would spoil the CSV on standard output, and any
    // warning at all fails the check.
    const auto run = run_command("gpsbabel " + gpsbabel_arguments + " -o unicsv -F - 2>" + path("warnings"));
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(testing::read_file(folder / "warnings"), "") << gpsbabel_arguments;
    const auto points = unicsv_points(run.out);
    // Must be fatal, since the loop indexes points by the size of walk. It leaves only this
    // helper; the calling test goes on.
    ASSERT_EQ(points.size(), walk.size()) << run.out;
    for (std::size_t i = 0; i < walk.size(); ++i) {
      const GeoPosition expected = palestine_belt_inverse(walk[i].easting, walk[i].northing);
      if (!names.empty()) {
        EXPECT_EQ(points[i].name, names[i]);
      }
      // Six decimals put a written position at most 0.0000005 degrees off, so 1e-6 leaves as much
      // again for the reader's own rounding.
      EXPECT_NEAR(points[i].latitude, expected.latitude, 1e-6) << gpsbabel_arguments << " point " << i + 1;
      EXPECT_NEAR(points[i].longitude, expected.longitude, 1e-6) << gpsbabel_arguments << " point " << i + 1;
    }
  }

  testing::ScratchFolder folder;
};

TEST_F(RealClients, XmllintFindsTheKmlWellFormed) {
  KOBU_REQUIRE_PROGRAM("xmllint", "libxml2-utils");
  // With --noout xmllint is silent about a well-formed document, and its errors are joined to
  // standard output, so empty output is the pass.
  EXPECT_EQ(run_command("xmllint --noout " + path("walk.kml") + " 2>&1").out, "");
}

TEST_F(RealClients, GpsbabelReadsTheWaypointFile) {
  KOBU_REQUIRE_PROGRAM("gpsbabel", "gpsbabel");
  expect_points("-w -i ozi -f " + path("walk.wpt"), ozi_names);
}

TEST_F(RealClients, GpsbabelReadsTheRouteFile) {
  KOBU_REQUIRE_PROGRAM("gpsbabel", "gpsbabel");
  expect_points("-r -i ozi -f " + path("walk.rte"), ozi_names);
}

TEST_F(RealClients, GpsbabelReadsTheKmlPlacemarksAndPath) {
  KOBU_REQUIRE_PROGRAM("gpsbabel", "gpsbabel");
  expect_points("-w -i kml -f " + path("walk.kml"), kml_names);
  // The path is one tuple per waypoint, altitudes included.
  expect_points("-t -i kml -f " + path("walk.kml"), {});
  // expect_points compares no altitudes, so the raw track is searched for them. The patterns end
  // without a comma, as the altitude may be the last field of its line.
  const auto track = run_command("gpsbabel -t -i kml -f " + path("walk.kml") + " -o unicsv -F -");
  EXPECT_NE(track.out.find(",772.0"), std::string::npos) << track.out;
  EXPECT_NE(track.out.find(",-3.0"), std::string::npos) << track.out;
}

TEST_F(RealClients, XmllintFindsTheGpxWellFormedAndValid) {
  KOBU_REQUIRE_PROGRAM("xmllint", "libxml2-utils");
  EXPECT_EQ(run_command("xmllint --noout " + path("walk.gpx") + " 2>&1").out, "");
  const auto valid =
      run_command(std::string("xmllint --noout --relaxng '") + KOBU_GPX_SCHEMA + "' " + path("walk.gpx") + " 2>&1");
  // Validation prints a line even when it succeeds, so here the exit status decides.
  EXPECT_EQ(valid.status, 0) << valid.out;
}

TEST_F(RealClients, GpsbabelReadsTheGpxWaypointsAndRoute) {
  KOBU_REQUIRE_PROGRAM("gpsbabel", "gpsbabel");
  expect_points("-w -i gpx -f " + path("walk.gpx"), kml_names);
  expect_points("-r -i gpx -f " + path("walk.gpx"), kml_names);
  // Altitudes in metres; the waypoint at 0 m has none.
  for (const char* what : {"-w", "-r"}) {
    const auto lines = testing::lines_of(
        run_command(std::string("gpsbabel ") + what + " -i gpx -f " + path("walk.gpx") + " -o unicsv -F -").out);
    ASSERT_EQ(lines.size(), 1 + walk.size());
    EXPECT_NE(lines[0].find(",Altitude"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(",772.0,"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find(",770.0,"), std::string::npos) << lines[2];
    // Coordinates have more than one decimal, so ".0," could only come from an altitude.
    EXPECT_EQ(lines[3].find(".0,"), std::string::npos) << lines[3];
    EXPECT_NE(lines[4].find(",-3.0,"), std::string::npos) << lines[4];
  }
}

TEST_F(RealClients, GdalFindsTheWaypointsAndTheRoute) {
  KOBU_REQUIRE_PROGRAM("ogrinfo", "gdal-bin");
  const std::string waypoints = run_command("ogrinfo -ro -q " + path("walk.gpx") + " waypoints").out;
  std::string route_line = "LINESTRING (";
  for (std::size_t i = 0; i < walk.size(); ++i) {
    const GeoPosition p = palestine_belt_inverse(walk[i].easting, walk[i].northing);
    // GDAL puts longitude first. Going through fixed6 gives the digits the file holds, so the
    // points can be compared as text, without a tolerance.
    const std::string point = as_gdal_prints(p.longitude) + " " + as_gdal_prints(p.latitude);
    EXPECT_NE(waypoints.find("  name (String) = " + kml_names[i] + "\n"), std::string::npos) << kml_names[i];
    EXPECT_NE(waypoints.find("  POINT (" + point + ")\n"), std::string::npos) << point;
    route_line += (i == 0 ? "" : ",") + point;
  }
  // The searches above would not notice a surplus waypoint; the count does.
  EXPECT_EQ(testing::count_of(waypoints, "OGRFeature(waypoints)"), walk.size());
  const std::string routes = run_command("ogrinfo -ro -q " + path("walk.gpx") + " routes").out;
  EXPECT_NE(routes.find("  name (String) = walk\n"), std::string::npos) << routes;
  // The closing bracket rules out further points after the last one.
  EXPECT_NE(routes.find(route_line + ")\n"), std::string::npos) << routes;
}

} // namespace
} // namespace kobu
