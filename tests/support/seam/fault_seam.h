#pragma once

// The fault seam's log of calls (KOBU_CALLS), for the seam's own parts.

namespace kobu::testing {

// Writes the call's name to the log, where there is one.
void log_call(const char* name);

} // namespace kobu::testing
