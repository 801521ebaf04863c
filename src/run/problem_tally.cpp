/*
 * Tallies a run's problem reports, from which the file is then judged.
 */
#include "run/problem_tally.h"

namespace kobu {

void count_problem(ProblemTally& tally, Problem problem) {
  switch (problem) {
  case Problem::cut_short:
    tally.cut = true;
    break;
  case Problem::goes_on:
    tally.goes_on = true;
    break;
  case Problem::off_grid:
    ++tally.off_grid;
    break;
  }
}

bool is_twl_file(const ProblemTally& tally, std::size_t written) {
  // A tie passes: a cut file with 3 written is accepted at 3 off the grid, refused at 4.
  return !((tally.cut || tally.goes_on) && (written == 0 || tally.off_grid > written));
}

} // namespace kobu
