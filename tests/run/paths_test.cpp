/*
 * Checks how split_path cuts a file name into drive, directory, base name and extension, and how
 * output_path joins the first three to a new extension. A table of names drives the parameterised
 * test, and a separate test covers long names.
 */
#include "run/outputs.h"

#include <gtest/gtest.h>

namespace kobu {
namespace {

struct Split {
  const char* name;
  const char* drive;
  const char* directory;
  const char* base_name;
  const char* extension;
  const char* waypoint_path;
};
// GoogleTest finds this by argument-dependent lookup, so a failing case shows its quoted name.
void PrintTo(const Split& s, std::ostream* os) { *os << '"' << s.name << '"'; }

class SplitPath : public ::testing::TestWithParam<Split> {};

TEST_P(SplitPath, TakesTheNameApartAndPutsTheOutputsBesideIt) {
  const Split s = GetParam();
  const PathParts parts = split_path(s.name);
  EXPECT_EQ(parts.drive, s.drive);
  EXPECT_EQ(parts.directory, s.directory);
  EXPECT_EQ(parts.base_name, s.base_name);
  EXPECT_EQ(parts.extension, s.extension);
  // The four parts joined must give back the input exactly, so no separator, colon or dot may be
  // dropped or normalised.
  EXPECT_EQ(parts.drive + parts.directory + parts.base_name + parts.extension, s.name);
  EXPECT_EQ(output_path(parts, ".wpt"), s.waypoint_path);
}

// Only a dot after the last separator, slash or backslash, starts an extension: "old.maps/trip"
// has none, and "trip.day2.twl" loses just ".twl". A drive needs a character before its colon, so
// "9:x" has drive "9:" while ":" is all base name.
INSTANTIATE_TEST_SUITE_P(
    Names, SplitPath,
    ::testing::Values(Split{"C:/maps/trip.twl", "C:", "/maps/", "trip", ".twl", "C:/maps/trip.wpt"},
                      Split{"C:trip.twl", "C:", "", "trip", ".twl", "C:trip.wpt"},
                      Split{"trip", "", "", "trip", "", "trip.wpt"},
                      Split{"old.maps/trip", "", "old.maps/", "trip", "", "old.maps/trip.wpt"},
                      Split{"trip.day2.twl", "", "", "trip.day2", ".twl", "trip.day2.wpt"},
                      Split{"maps/.twl", "", "maps/", "", ".twl", "maps/.wpt"},
                      Split{"C:\\maps\\trip.TWL", "C:", "\\maps\\", "trip", ".TWL", "C:\\maps\\trip.wpt"},
                      Split{"a\\b/c.d\\e", "", "a\\b/c.d\\", "e", "", "a\\b/c.d\\e.wpt"},
                      Split{"9:x", "9:", "", "x", "", "9:x.wpt"}, Split{":", "", "", ":", "", ":.wpt"},
                      Split{"", "", "", "", "", ".wpt"}, Split{"trip.", "", "", "trip", ".", "trip.wpt"}));

TEST(SplitPath, KeepsNamesOfAnyLengthWhole) {
  // The directory is 301 characters with its slash, so a fixed buffer of 256 would cut both parts.
  const std::string directory = std::string(300, 'd') + "/";
  const std::string base_name(300, 'b');
  const PathParts parts = split_path(directory + base_name + ".twl");
  EXPECT_EQ(parts.directory, directory);
  EXPECT_EQ(parts.base_name, base_name);
  EXPECT_EQ(output_path(parts, ".kml"), directory + base_name + ".kml");
}

} // namespace
} // namespace kobu
