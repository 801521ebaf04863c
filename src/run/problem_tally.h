#pragma once

// What a run's reports say of its file as a whole, tallied by their kind, and the verdict the page and the GDAL
// driver give by it: whether the file is a TWL file at all, with or without problems.

#include "run/conversion.h"

#include <cstddef>

namespace kobu {

struct ProblemTally {
  bool cut = false;         // cut short, or its read failed
  bool goes_on = false;     // bytes after its counted records
  std::size_t off_grid = 0; // waypoints left out off the grid
};

// Adds one report of the kind given.
void count_problem(ProblemTally& tally, Problem problem);

// Whether a run's file is a TWL file, by what the run said of it and the waypoints it wrote: not one where it was
// cut short or went on after its records and nothing was written, or fewer waypoints than were left out off the grid
// (bytes of another kind read as records); a TWL file otherwise, with or without problems.
bool is_twl_file(const ProblemTally& tally, std::size_t written);

} // namespace kobu
