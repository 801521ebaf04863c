// The GPX 1.1 document as whole texts, written from its description: header, metadata with the bounds, the
// waypoints, the route.

#include "writers/writers.h"

#include "writer_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace kobu {
namespace {

using testing::crlf;
using testing::written_text;

const std::string header =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx version=\"1.1\" creator=\"Kobu 0.93\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd\">\n";

using testing::printed_waypoint;

// The whole document of the given waypoints.
std::string document_of(const std::string& base_name, const std::vector<PrintedWaypoint>& waypoints) {
  return testing::written_file<GpxWriter>(base_name, waypoints);
}

TEST(GpxWriter, WritesNoBoundsAndNoRouteWithoutWaypoints) {
  EXPECT_EQ(document_of("trip", {}), crlf(header + "  <metadata>\n    <name>trip</name>\n  </metadata>\n</gpx>\n"));
}

// A route needs two points: one waypoint is in the list alone.
TEST(GpxWriter, PutsASingleWaypointInTheListWithoutARoute) {
  EXPECT_EQ(document_of("trip", {printed_waypoint(1, "A1", "Spring", 31.778, 35.235, 850)}),
            crlf(header +
                 "  <metadata>\n"
                 "    <name>trip</name>\n"
                 "    <bounds minlat=\"31.778000\" minlon=\"35.235000\" maxlat=\"31.778000\" maxlon=\"35.235000\"/>\n"
                 "  </metadata>\n"
                 "  <wpt lat=\"31.778000\" lon=\"35.235000\">\n"
                 "    <ele>850</ele>\n"
                 "    <name>A1</name>\n"
                 "    <desc>Spring</desc>\n"
                 "  </wpt>\n"
                 "</gpx>\n"));
}

// The bounds span every waypoint; ele is there only for a waypoint with an altitude (negative ones too), and an
// empty description leaves its element out.
TEST(GpxWriter, BoundsEveryWaypointAndGivesEachItsOwnAltitude) {
  const std::string document = document_of("walk", {printed_waypoint(1, "A", "", 31.5, 35.25),
                                                    printed_waypoint(2, "B", "low", 30.125, 35.75, -12),
                                                    printed_waypoint(3, "C", "", 31.0, 34.0078125)});
  EXPECT_NE(document.find("    <bounds minlat=\"30.125000\" minlon=\"34.007813\" maxlat=\"31.500000\" "
                          "maxlon=\"35.750000\"/>\r\n"),
            std::string::npos);
  EXPECT_NE(document.find("  <wpt lat=\"31.500000\" lon=\"35.250000\">\r\n    <name>A</name>\r\n  </wpt>\r\n"),
            std::string::npos);
  EXPECT_NE(document.find("  <wpt lat=\"30.125000\" lon=\"35.750000\">\r\n    <ele>-12</ele>\r\n    <name>B</name>\r\n"
                          "    <desc>low</desc>\r\n  </wpt>\r\n"),
            std::string::npos);
  EXPECT_NE(
      document.find("    <rtept lat=\"31.000000\" lon=\"34.007813\">\r\n      <name>C</name>\r\n    </rtept>\r\n"),
      std::string::npos);
  EXPECT_EQ(testing::count_of(document, "<ele>"), 2u); // B's, in the list and on the route
}

struct TextCase {
  const char* what;
  std::string text;
  std::string element; // the name element written for it, or nothing
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.what; }

class GpxText : public ::testing::TestWithParam<TextCase> {};

// Texts take the form of the KML document's; an element whose text comes to nothing is left out.
TEST_P(GpxText, TakesTheFormOfKmlTexts) {
  const std::string document = document_of("", {printed_waypoint(1, GetParam().text, "", 31.5, 35.5)});
  const std::string element = GetParam().element.empty() ? "" : "    <name>" + GetParam().element + "</name>\r\n";
  EXPECT_NE(document.find("  <wpt lat=\"31.500000\" lon=\"35.500000\">\r\n" + element + "  </wpt>\r\n"),
            std::string::npos)
      << document;
  EXPECT_EQ(document.find("<metadata>\r\n    <name>"), std::string::npos); // the empty base name
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GpxText,
    ::testing::Values(TextCase{"plain", "Spring", "Spring"},
                      TextCase{"markup escaped", "Tom & Jerry <3>", "Tom &amp; Jerry &lt;3&gt;"},
                      TextCase{"UTF-8 Hebrew kept", "\xD7\xA9\xD7\xA2\xD7\xA8", "\xD7\xA9\xD7\xA2\xD7\xA8"},
                      TextCase{"Windows-1255 Hebrew", "\xF9\xF2\xF8", "\xD7\xA9\xD7\xA2\xD7\xA8"},
                      TextCase{"CR LF one line end", "a\r\nb\rc", "a\r\nb\r\nc"}, TextCase{"empty", "", ""},
                      TextCase{"control characters only", "\x01\x02\x7F", ""},
                      TextCase{"a carriage return alone is not nothing", "\r", "\r\n"}),
    [](const auto& test) { return "case_" + std::to_string(test.index); });

} // namespace
} // namespace kobu
