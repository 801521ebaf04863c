#pragma once

// The one error reporter.

#include <string_view>

namespace kobu {

// Prints "** Kobu Error - <message> \n" on standard output, then the same on standard error. It never ends the run.
void report_error(std::string_view message);

} // namespace kobu
