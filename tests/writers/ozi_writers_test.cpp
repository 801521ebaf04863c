#include "writers/writers.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kobu {
namespace {

using testing::crlf;
using testing::lines_of;
using testing::written_text;

std::size_t commas(const std::string& line) {
  return static_cast<std::size_t>(std::count(line.begin(), line.end(), ','));
}

TEST(WptWriter, WritesTheFourHeaderLines) {
  EXPECT_EQ(written_text([](TextFile& f) { write_wpt_header(f, "trip"); }),
            crlf("OziExplorer Waypoint File Version 1.1\n"
                 "WGS 84\n"
                 "Reserved 2\n"
                 "Reserved 3 - Generated from trip.TWL, (utility by Tavrin, Ver. 0.93)\n"));
}

TEST(WptWriter, WritesAWaypointLineOfTwentyFourFields) {
  const std::string line =
      written_text([](TextFile& f) { write_wpt_waypoint(f, 1, "A1", 31.778, 35.235, "Spring", 2624); });
  const std::string expected = "1, A1, 31.778000, 35.235000,,   0, 0, 3, 0, 65535,Spring, 0, 0, 0, 2624, 6, 0, 17, 0, "
                               "10.0 ,2,,,";
  EXPECT_EQ(expected.size(), 96u);
  EXPECT_EQ(line, expected + "\r\n");
  EXPECT_EQ(commas(line), 23u);
}

TEST(WptWriter, WritesAWaypointWithoutAltitudeOrTexts) {
  EXPECT_EQ(written_text([](TextFile& f) { write_wpt_waypoint(f, 255, "", -0.25, 31.5, "", -777); }),
            "255, , -0.250000, 31.500000,,   0, 0, 3, 0, 65535,, 0, 0, 0, -777, 6, 0, 17, 0, 10.0 ,2,,,\r\n");
}

TEST(WptWriter, KeepsTwentyFourFieldsWhenTextsHoldCommasAndLineEnds) {
  const std::string line =
      written_text([](TextFile& f) { write_wpt_waypoint(f, 2, "Tower, Citadel", 31.5, 35.0, "one,\r\ntwo", 100); });
  EXPECT_EQ(line, "2, Tower\xD1 Citadel, 31.500000, 35.000000,,   0, 0, 3, 0, 65535,one\xD1  two, 0, 0, 0, 100, 6, 0, "
                  "17, 0, 10.0 ,2,,,\r\n");
  EXPECT_EQ(commas(line), 23u);
}

TEST(RteWriter, WritesTheSixHeaderLinesWithTheDatumOfThePositions) {
  EXPECT_EQ(written_text([](TextFile& f) { write_rte_header(f, "trip"); }),
            crlf("OziExplorer Route File Version 1.0\n"
                 "WGS 84\n"
                 "Reserved 2\n"
                 "Reserved 3\n"
                 "R, 0 ,Not Used\n"
                 "R, 1 ,Route generated from trip.TWL, (utility by Tavrin, Ver: 0.93)\n"));
}

TEST(RteWriter, WritesARoutePointLineOfSixteenFields) {
  const std::string line = written_text([](TextFile& f) { write_rte_waypoint(f, 3, "A3", 31.778, 35.235, "Spring"); });
  const std::string expected = "W, 1, 3, 3,A3, 31.778000, 35.235000, ,   0, 0, 3, 0, 65535,Spring, 0, 0";
  EXPECT_EQ(expected.size(), 71u);
  EXPECT_EQ(line, expected + "\r\n");
  EXPECT_EQ(commas(line), 15u);
}

TEST(RteWriter, WritesAPointWithEmptyTextsAndKeepsCommasOutOfThem) {
  EXPECT_EQ(written_text([](TextFile& f) { write_rte_waypoint(f, 12, "", 34.0078125, -0.0, ""); }),
            "W, 1, 12, 12,, 34.007813, -0.000000, ,   0, 0, 3, 0, 65535,, 0, 0\r\n");
  const std::string line = written_text([](TextFile& f) { write_rte_waypoint(f, 1, "a,b", 1, 2, "c,d\ne"); });
  EXPECT_EQ(commas(line), 15u);
}

// A file name may hold a comma or a line break: in a header it takes the form of a name, so that it can make
// neither a field nor a line (a crafted name could otherwise add a waypoint).
TEST(OziWriters, PutTheBaseNameOfTheHeaderInTheFormOfAName) {
  const std::string base_name = "day 1, north\r\n1, X";
  const std::string wpt = written_text([&](TextFile& f) { write_wpt_header(f, base_name); });
  EXPECT_EQ(wpt, "OziExplorer Waypoint File Version 1.1\r\nWGS 84\r\nReserved 2\r\n"
                 "Reserved 3 - Generated from day 1\xD1 north  1\xD1 X.TWL, (utility by Tavrin, Ver. 0.93)\r\n");
  const std::string rte = written_text([&](TextFile& f) { write_rte_header(f, base_name); });
  EXPECT_EQ(lines_of(rte).back(),
            "R, 1 ,Route generated from day 1\xD1 north  1\xD1 X.TWL, (utility by Tavrin, Ver: 0.93)\r");
}

TEST(OziWriters, WriteLinesOfAnyLength) {
  const std::string name(255, 'n');
  const std::string description(255, 'd');
  const std::string line =
      written_text([&](TextFile& f) { write_wpt_waypoint(f, 1, name, 31.5, 35.5, description, 1); });
  EXPECT_EQ(line, "1, " + name + ", 31.500000, 35.500000,,   0, 0, 3, 0, 65535," + description +
                      ", 0, 0, 0, 1, 6, 0, 17, 0, 10.0 ,2,,,\r\n");
}

} // namespace
} // namespace kobu
