#pragma once

// The fault seam's log of calls (KOBU_CALLS) and its faults (KOBU_FAIL), for the seam's own parts.

namespace kobu::testing {

// Writes the call's name to the log, where there is one, and gives the error with which that call is to fail, or 0.
int injected_error(const char* name);

} // namespace kobu::testing
