// make_twl, which makes the example walk and the benchmark's file from a text of "name | easting | northing |
// altitude | description" lines.

#include "test_support.h"
#include "twl_builder.h"

#include <gtest/gtest.h>

namespace kobu {
namespace {

#ifndef _WIN32 // the tool is run from a POSIX shell

// An empty description is the last field left blank; a line with a field too few or too many is refused.
TEST(MakeTwl, TakesAnEmptyDescriptionAndRefusesAMissingField) {
  const testing::ScratchFolder folder;
  testing::write_file(folder / "walk.txt", "# the walk\nSpring | 170251 | 1126868 | 850 | \n"
                                           "Well | 170300 | 1126900 | 0 | by the road\n");
  const auto run = testing::run_command(testing::shell_quoted(KOBU_MAKE_TWL) + " " +
                                        testing::shell_quoted((folder / "walk.txt").string()) + " " +
                                        testing::shell_quoted((folder / "walk.twl").string()));
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(
      testing::read_file(folder / "walk.twl"),
      twl_builder::file_bytes({{"Spring", 170251, 1126868, 850, ""}, {"Well", 170300, 1126900, 0, "by the road"}}));
  for (const char* line : {"Spring | 170251 | 1126868 | 850\n", "Spring | 170251 | 1126868 | 850 | a | b\n"}) {
    testing::write_file(folder / "bad.txt", line);
    EXPECT_EQ(testing::run_command(testing::shell_quoted(KOBU_MAKE_TWL) + " " +
                                   testing::shell_quoted((folder / "bad.txt").string()) + " /dev/null 2>&1")
                  .status,
              1)
        << line;
  }
}

#endif

} // namespace
} // namespace kobu
