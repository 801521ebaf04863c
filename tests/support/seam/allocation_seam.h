#pragma once

// A program linked with allocation_seam.cpp counts its heap allocations and can be made to run out of memory.

namespace kobu::testing {

// Heap allocations made so far by the program.
long allocations_made();

} // namespace kobu::testing
