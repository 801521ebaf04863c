#include "platform/console.h"
#include "run/report.h"

namespace kobu {

void report_error(std::string_view message) {
  std::string report = "** Kobu Error - ";
  report.append(message);
  // Always a blank and a line end after the message, also after one that ends in a line of its own: those reports
  // are two lines, the second a lone blank. It is how the tool has always reported, and scripts that read the
  // reports count on it.
  report.append(" \n");
  write_stdout(report);
  write_stderr(report);
}

} // namespace kobu
