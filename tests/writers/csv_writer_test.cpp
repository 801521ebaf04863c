// The CSV table as whole texts, written from RFC 4180 and the table's own rules: the byte order mark and header
// row, a row per waypoint, texts quoted where they hold a comma, a quote or a line end, and a leading apostrophe
// where a spreadsheet would take them for a formula.

#include "writers/writers.h"

#include "writer_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace kobu {
namespace {

const std::string header = "\xEF\xBB\xBF"
                           "Number,Name,Description,Latitude,Longitude,Altitude (m),Palestine Belt easting,"
                           "Palestine Belt northing,ITM easting,ITM northing\r\n";

PrintedWaypoint waypoint_of(std::string_view name, std::string_view description, std::int32_t altitude = 850) {
  PrintedWaypoint waypoint = testing::printed_waypoint(1, name, description, 31.734444, 35.212772, altitude);
  waypoint.easting = 170251;
  waypoint.northing = 1126868;
  waypoint.israeli_tm = {220250.4871, 626868.3859};
  return waypoint;
}

TEST(CsvWriter, WritesTheByteOrderMarkAndTheHeaderRowAlone) {
  EXPECT_EQ(testing::written_file<CsvWriter>("trip", {}), header);
}

TEST(CsvWriter, WritesARowPerWaypointInFileOrder) {
  PrintedWaypoint second = waypoint_of("B2", "", 0);
  second.number = 2;
  second.easting = 4294967295u; // as the file holds it, however large
  second.northing = 0;
  second.israeli_tm = {-0.5, 626907.5}; // half a metre away from zero
  EXPECT_EQ(testing::written_file<CsvWriter>("trip", {waypoint_of("A1", "Spring"), second}),
            header + "1,A1,Spring,31.734444,35.212772,850,170251,1126868,220250,626868\r\n"
                     "2,B2,,31.734444,35.212772,,4294967295,0,-1,626908\r\n");
}

struct TextCase {
  const char* what;
  const char* text;
  const char* field;
};

class CsvText : public ::testing::TestWithParam<TextCase> {};

TEST_P(CsvText, IsOneFieldThatEveryReaderTakesAsTheText) {
  const TextCase& c = GetParam();
  EXPECT_EQ(testing::written_file<CsvWriter>("trip", {waypoint_of(c.text, "")}),
            header + "1," + c.field + ",,31.734444,35.212772,850,170251,1126868,220250,626868\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CsvText,
    ::testing::Values(TextCase{"plain", "Jaffa Gate", "Jaffa Gate"},
                      TextCase{"a comma", "Tower of David, Citadel", "\"Tower of David, Citadel\""},
                      TextCase{"quotes, doubled", "The \"Old\" City", "\"The \"\"Old\"\" City\""},
                      TextCase{"a line end, carriage return and line feed", "a\nb", "\"a\r\nb\""},
                      TextCase{"Windows-1255 Hebrew as UTF-8", "\xF9\xF2\xF8", "\xD7\xA9\xD7\xA2\xD7\xA8"},
                      TextCase{"UTF-8 kept", "\xD7\xA9\xD7\xA2\xD7\xA8", "\xD7\xA9\xD7\xA2\xD7\xA8"},
                      TextCase{"a formula", "=1+2", "'=1+2"}, TextCase{"a plus", "+972", "'+972"},
                      TextCase{"a minus", "-209 m", "'-209 m"}, TextCase{"an at", "@home", "'@home"},
                      TextCase{"a tab", "\tx", "'\tx"}, TextCase{"a carriage return", "\rx", "\"'\r\nx\""},
                      TextCase{"a formula with a comma", "=SUM(A1,A2)", "\"'=SUM(A1,A2)\""},
                      TextCase{"a minus inside", "a-b", "a-b"}, TextCase{"control characters left out", "a\x01z", "az"},
                      // Texts are looked at sixteen bytes at a time: what calls for quotes or UTF-8 after the last
                      // whole sixteen counts too.
                      TextCase{"a comma after sixteen bytes", "Tower of David Citadel, west",
                               "\"Tower of David Citadel, west\""},
                      TextCase{"a quote after sixteen bytes", "Tower of David Citadel \"west\"",
                               "\"Tower of David Citadel \"\"west\"\"\""},
                      TextCase{"Hebrew after sixteen bytes", "Tower of David Citadel \xF9\xF2\xF8",
                               "Tower of David Citadel \xD7\xA9\xD7\xA2\xD7\xA8"},
                      // And in the first sixteen of a text of three blocks and more, which no later look overlaps.
                      TextCase{"a comma in the first sixteen bytes", "Tower, David's Citadel on the west wall",
                               "\"Tower, David's Citadel on the west wall\""},
                      TextCase{"a quote in the first sixteen bytes", "\"Old\" Tower of David on the west wall",
                               "\"\"\"Old\"\" Tower of David on the west wall\""},
                      TextCase{"a control byte in the first sixteen bytes", "a\x01 Tower of David on the west wall",
                               "a Tower of David on the west wall"},
                      TextCase{"Hebrew in the first sixteen bytes", "\xF9\xF2\xF8 Tower of David on the west wall",
                               "\xD7\xA9\xD7\xA2\xD7\xA8 Tower of David on the west wall"},
                      // DEL and the C1 controls are control characters too, left out as the GPX document leaves
                      // them out.
                      TextCase{"DEL left out", "del\x7F", "del"},
                      TextCase{"DEL left out of a long text", "Tower\x7F of David on the west wall of the city",
                               "Tower of David on the west wall of the city"},
                      TextCase{"a C1 control left out", "next\xC2\x85line", "nextline"}),
    [](const auto& test) {
      std::string name = test.param.what;
      for (char& c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      }
      return name;
    });

} // namespace
} // namespace kobu
