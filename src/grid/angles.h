#pragma once

// Degrees and radians, for the grid's own files. Each is the one product and quotient, in this order, that every
// step has always computed, so that the results keep their last bit.

#include "grid/grid_constants.h"

namespace kobu::angles {

constexpr double radians_of(double degrees) { return degrees * grid_constants::pi / 180; }
constexpr double degrees_of(double radians) { return radians * 180 / grid_constants::pi; }

} // namespace kobu::angles
