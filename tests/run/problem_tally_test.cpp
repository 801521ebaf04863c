// The tally of a run's reports by kind, and the verdict the page and the GDAL driver give by it.

#include "run/problem_tally.h"

#include <gtest/gtest.h>

#include <vector>

namespace kobu {
namespace {

TEST(ProblemTally, CountsEachKindOfReport) {
  ProblemTally tally;
  for (const Problem problem : {Problem::off_grid, Problem::off_grid, Problem::goes_on, Problem::off_grid}) {
    count_problem(tally, problem);
  }
  EXPECT_FALSE(tally.cut);
  EXPECT_TRUE(tally.goes_on);
  EXPECT_EQ(tally.off_grid, 3u);
  count_problem(tally, Problem::cut_short);
  EXPECT_TRUE(tally.cut);
}

// A file is no TWL file only where it was cut or went on, and then gave no waypoint or more left out than written.
TEST(ProblemTally, TellsATwlFileWithProblemsFromBytesOfAnotherKind) {
  const struct {
    const char* what;
    std::vector<Problem> reports;
    std::size_t written;
    bool twl;
  } files[] = {
      {"whole", {}, 4, true},
      {"a list of none", {}, 0, true},
      {"cut inside its header", {Problem::cut_short}, 0, false},
      {"cut after two waypoints", {Problem::cut_short}, 2, true},
      {"going on after none", {Problem::goes_on}, 0, false},
      {"going on after three", {Problem::goes_on}, 3, true},
      {"as many off the grid as on, going on", {Problem::off_grid, Problem::off_grid, Problem::goes_on}, 2, true},
      {"more off the grid than on, going on", {Problem::off_grid, Problem::off_grid, Problem::goes_on}, 1, false},
      {"more off the grid than on, cut", {Problem::off_grid, Problem::off_grid, Problem::cut_short}, 1, false},
      {"every waypoint off the grid, whole", {Problem::off_grid, Problem::off_grid}, 0, true},
  };
  for (const auto& file : files) {
    ProblemTally tally;
    for (const Problem problem : file.reports) {
      count_problem(tally, problem);
    }
    EXPECT_EQ(is_twl_file(tally, file.written), file.twl) << file.what;
  }
}

} // namespace
} // namespace kobu
