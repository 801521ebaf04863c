// Kobu converts one TWL waypoint file into an OziExplorer waypoint file, an OziExplorer route file, a KML document
// and, when asked, a GPX document and a CSV table, written beside it under its base name.

#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "run/command_line.h"
#include "run/outputs.h"
#include "run/report.h"

#include <cerrno>
#include <memory>
#include <new>
#include <string>

namespace {

// Memory that runs out, wherever it runs out: said in words that need no memory, what the run made removed, and the
// run ended -1, the earlier files kept or whole new ones in their place. At its limit a process may not even have
// the memory to throw an exception, so the run ends here rather than by unwinding.
[[noreturn]] void out_of_memory() {
  kobu::report_error("Out of memory\n");
  kobu::file_system::remove_listed_and_exit(-1);
}

int convert(int argc, char** argv) {
  kobu::ConversionOptions options;
  std::string twl_file_name;
  if (kobu::parse_arguments(kobu::command_line_words(argc, argv), twl_file_name, options) != 0) {
    return -1;
  }

  std::FILE* input = kobu::open_input_file(twl_file_name);
  if (input == nullptr && errno == ENOMEM) { // the system had no memory for the open
    out_of_memory();
  }
  if (input == nullptr) {
    kobu::report_error("Cannot open input TWL file.\n");
    return -1;
  }
  // An output left open when this returns early is discarded, so that a failed start changes nothing on disk.
  kobu::RunOutputs run;
  if (kobu::open_outputs_beside(twl_file_name, options, run) != 0) {
    std::fclose(input);
    return -1;
  }
  // Read only once every output could be opened: a refused output costs no read of a large or slow input.
  // Not cleared first: the read fills what the conversion looks at.
  const std::unique_ptr<char[]> buffer(new char[kobu::twl_read_limit]);
  std::size_t size = 0;
  const bool read = kobu::read_and_close(input, buffer.get(), kobu::twl_read_limit, size);

  const int converted =
      kobu::convert_twl(kobu::split_path(twl_file_name).base_name, {{buffer.get(), size}, !read}, run.outputs, options);
  const int closed = kobu::close_outputs(run);
  return converted == 0 && closed == 0 ? 0 : -1;
}

} // namespace

int main(int argc, char** argv) {
  kobu::set_up_process();
  std::set_new_handler(out_of_memory);
  return convert(argc, argv);
}
