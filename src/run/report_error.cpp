#include "platform/console.h"
#include "run/run.h"

namespace kobu {

void report_error(std::string_view message) {
  std::string report = "** Kobu Error - ";
  report.append(message);
  report.append(" \n");
  write_stdout(report);
  write_stderr(report);
}

} // namespace kobu
