#include "platform/console.h"
#include "run/report.h"

namespace kobu {

// Written in its three parts rather than joined, so that a report needs no memory: "Out of memory" is one.
void report_error(std::string_view message) {
  // Always a blank and a line end after the message, also after one that ends in a line of its own: those reports
  // are two lines, the second a lone blank. It is how the tool has always reported, and scripts that read the
  // reports count on it.
  for (const auto write : {write_stdout, write_stderr}) {
    write("** Kobu Error - ");
    write(message);
    write(" \n");
  }
}

} // namespace kobu
