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

// make_twl on a list: its status, the file it made, and what it said.
struct Made {
  int status;
  std::string bytes;
  std::string said;
};
Made made_from(const std::string& list) {
  const testing::ScratchFolder folder;
  testing::write_file(folder / "list.txt", list);
  const auto run = testing::run_command(testing::shell_quoted(KOBU_MAKE_TWL) + " " +
                                        testing::shell_quoted((folder / "list.txt").string()) + " " +
                                        testing::shell_quoted((folder / "list.twl").string()) + " 2>" +
                                        testing::shell_quoted((folder / "said.txt").string()));
  return {run.status, run.status == 0 ? testing::read_file(folder / "list.twl") : "",
          testing::read_file(folder / "said.txt")};
}

// What the list may hold: escapes wherever they stand, every easting and northing of four bytes, figures and nothing
// else, texts of up to 255 bytes, and up to 255 waypoints, the largest TWL file there is. Blanks and tabs around a
// field are not part of it; a tab that begins a name is written as an escape. A refused list is said so, with its
// line and the reason.
TEST(MakeTwl, TakesEveryListATwlFileCanHoldAndNoOther) {
  using twl_builder::Record;
  struct Case {
    const char* what;
    std::string list;
    std::vector<Record> records; // empty: refused
    const char* reason = "";     // what a refusal says, after the line's number
  };
  std::string largest;
  std::vector<Record> largest_records;
  for (std::uint32_t i = 0; i < 255; ++i) {
    largest += std::string(255, 'n') + " | " + std::to_string(i) + " | 1 | 2 | " + std::string(255, 'd') + "\n";
    largest_records.push_back({std::string(255, 'n'), i, 1, 2, std::string(255, 'd')});
  }
  const Case cases[] = {
      {"an escape at a field's end",
       "Gate \\xE1 | 1 | 2 | 3 | back\\\\slash\n",
       {{"Gate \xE1", 1, 2, 3, "back\\slash"}}},
      {"eastings and northings of 2^31 and more",
       "A | 2147483648 | 4294967295 | -2147483648 | \n",
       {{"A", 2147483648u, 4294967295u, -2147483647 - 1, ""}}},
      {"an easting past four bytes", "A | 4294967296 | 1 | 0 | \n", {}},
      {"a figure with trailing letters", "A | 171656m | 1131553 | 0 | \n", {}},
      {"an escape cut short", "A\\xE | 1 | 2 | 3 | \n", {}, ":1: an escape is"},
      {"an escape with one hexadecimal digit", "A\\xEg | 1 | 2 | 3 | \n", {}, ":1: an escape is"},
      {"an escape with a sign", "A\\x-1 | 1 | 2 | 3 | \n", {}, ":1: an escape is"},
      {"an escape with a blank", "A\\x 1 | 1 | 2 | 3 | \n", {}, ":1: an escape is"},
      {"tabs around the fields",
       "\tSpring\t|\t170251 |1126868\t| 850 |\tby the road\t\n",
       {{"Spring", 170251, 1126868, 850, "by the road"}}},
      {"a tab that begins a name, as an escape", "\\x09Spring | 1 | 2 | 3 | \n", {{"\tSpring", 1, 2, 3, ""}}},
      {"an empty easting", "A |  | 2 | 3 | \n", {}, ":1: easting and northing"},
      {"an empty altitude", "A | 1 | 2 |\t| \n", {}, ":1: easting and northing"},
      {"a figure with a blank inside", "A | 1 2 | 2 | 3 | \n", {}, ":1: easting and northing"},
      {"a name of 256 bytes",
       std::string(256, 'n') + " | 1 | 2 | 3 | \n",
       {},
       ":1: a text is at most 255 bytes, not 256"},
      {"a description of 256 bytes, by its escapes",
       "A | 1 | 2 | 3 | " + std::string(255, 'd') + "\\xE1\n",
       {},
       ":1: a text is at most 255 bytes, not 256"},
      {"the largest file", largest, largest_records},
      {"a waypoint more than a TWL file holds", largest + "Z | 1 | 2 | 3 | \n", {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const Made made = made_from(test.list);
    if (test.records.empty()) {
      EXPECT_EQ(made.status, 1);
      EXPECT_NE(made.said.find(test.reason), std::string::npos) << made.said;
    } else {
      EXPECT_EQ(made.status, 0);
      EXPECT_EQ(made.bytes, twl_builder::file_bytes(test.records));
    }
  }
}

#endif

} // namespace
} // namespace kobu
