// The OziExplorer waypoint and route files, line by line, against the lines their format gives, the 96-character
// waypoint line and 71-character route line of the format's own examples among them.

#include "writers/writers.h"

#include "writer_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kobu {
namespace {

using testing::crlf;
using testing::lines_of;
using testing::printed_waypoint;
using testing::written_text;

std::size_t commas(const std::string& line) {
  return static_cast<std::size_t>(std::count(line.begin(), line.end(), ','));
}

TEST(WptWriter, WritesTheFourHeaderLines) {
  EXPECT_EQ(written_text([](TextSink& f) { WptWriter(f).start("trip"); }),
            crlf("OziExplorer Waypoint File Version 1.1\n"
                 "WGS 84\n"
                 "Reserved 2\n"
                 "Reserved 3 - Generated from trip.TWL, (utility by Tavrin, Ver. 0.93)\n"));
}

TEST(RteWriter, WritesTheSixHeaderLinesWithTheDatumOfThePositions) {
  EXPECT_EQ(written_text([](TextSink& f) { RteWriter(f).start("trip"); }),
            crlf("OziExplorer Route File Version 1.0\n"
                 "WGS 84\n"
                 "Reserved 2\n"
                 "Reserved 3\n"
                 "R, 0 ,Not Used\n"
                 "R, 1 ,Route generated from trip.TWL, (utility by Tavrin, Ver: 0.93)\n"));
}

// A file name may hold a comma or a line break: in a header it takes the form of a name, so that it can make
// neither a field nor a line (a crafted name could otherwise add a waypoint).
TEST(OziWriters, PutTheBaseNameOfTheHeaderInTheFormOfAName) {
  const std::string base_name = "day 1, north\r\n1, X";
  const std::string wpt = written_text([&](TextSink& f) { WptWriter(f).start(base_name); });
  EXPECT_EQ(lines_of(wpt).back(),
            "Reserved 3 - Generated from day 1\xD1 north  1\xD1 X.TWL, (utility by Tavrin, Ver. 0.93)\r");
  const std::string rte = written_text([&](TextSink& f) { RteWriter(f).start(base_name); });
  EXPECT_EQ(lines_of(rte).back(),
            "R, 1 ,Route generated from day 1\xD1 north  1\xD1 X.TWL, (utility by Tavrin, Ver: 0.93)\r");
}

struct LineCase {
  const char* what;
  PrintedWaypoint waypoint;
  std::string wpt_line; // without its CR LF
  std::string rte_line;
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.what; }

class OziLine : public ::testing::TestWithParam<LineCase> {};

// Every line keeps its 24 or 16 fields, whatever the texts hold.
TEST_P(OziLine, IsTheLineOfTheFormat) {
  const LineCase& c = GetParam();
  const std::string wpt = written_text([&](TextSink& f) { WptWriter(f).add(c.waypoint); });
  const std::string rte = written_text([&](TextSink& f) { RteWriter(f).add(c.waypoint); });
  EXPECT_EQ(wpt, c.wpt_line + "\r\n");
  EXPECT_EQ(rte, c.rte_line + "\r\n");
  EXPECT_EQ(commas(wpt), 23u);
  EXPECT_EQ(commas(rte), 15u);
}

const std::string long_name(255, 'n');
const std::string long_description(255, 'd');

INSTANTIATE_TEST_SUITE_P(
    Cases, OziLine,
    ::testing::Values(
        // The format's own examples: A1 with 2624 ft as waypoint 1, A3 as route point 3.
        LineCase{"the examples of the format", printed_waypoint(1, "A1", "Spring", 31.778, 35.235, 800, 2624),
                 "1, A1, 31.778000, 35.235000,,   0, 0, 3, 0, 65535,Spring, 0, 0, 0, 2624, 6, 0, 17, 0, 10.0 ,2,,,",
                 "W, 1, 1, 1,A1, 31.778000, 35.235000, ,   0, 0, 3, 0, 65535,Spring, 0, 0"},
        LineCase{"no altitude, empty texts, the last number", printed_waypoint(255, "", "", -0.25, 31.5),
                 "255, , -0.250000, 31.500000,,   0, 0, 3, 0, 65535,, 0, 0, 0, -777, 6, 0, 17, 0, 10.0 ,2,,,",
                 "W, 1, 255, 255,, -0.250000, 31.500000, ,   0, 0, 3, 0, 65535,, 0, 0"},
        LineCase{"commas and line ends in the texts",
                 printed_waypoint(2, "Tower, Citadel", "one,\r\ntwo", 31.5, 35.0, 30, 100),
                 "2, Tower\xD1 Citadel, 31.500000, 35.000000,,   0, 0, 3, 0, 65535,one\xD1  two, 0, 0, 0, 100, 6, 0, "
                 "17, 0, 10.0 ,2,,,",
                 "W, 1, 2, 2,Tower\xD1 Citadel, 31.500000, 35.000000, ,   0, 0, 3, 0, 65535,one\xD1  two, 0, 0"},
        LineCase{"half-way rounds away from zero, minus zero keeps its sign",
                 printed_waypoint(12, "x", "", 34.0078125, -0.0),
                 "12, x, 34.007813, -0.000000,,   0, 0, 3, 0, 65535,, 0, 0, 0, -777, 6, 0, 17, 0, 10.0 ,2,,,",
                 "W, 1, 12, 12,x, 34.007813, -0.000000, ,   0, 0, 3, 0, 65535,, 0, 0"},
        LineCase{"texts of any length", printed_waypoint(1, long_name, long_description, 31.5, 35.5, 1, 3),
                 "1, " + long_name + ", 31.500000, 35.500000,,   0, 0, 3, 0, 65535," + long_description +
                     ", 0, 0, 0, 3, 6, 0, 17, 0, 10.0 ,2,,,",
                 "W, 1, 1, 1," + long_name + ", 31.500000, 35.500000, ,   0, 0, 3, 0, 65535," + long_description +
                     ", 0, 0"}),
    [](const auto& test) { return "case_" + std::to_string(test.index); });

} // namespace
} // namespace kobu
