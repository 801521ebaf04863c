// Kobu converts one TWL waypoint file into an OziExplorer waypoint file, an OziExplorer route file and a KML
// document, written beside it under its base name.

#include "platform/platform.h"
#include "run/run.h"

#include <string>

namespace {

// One of the three outputs: the name it goes by in messages, its extension, its switch and its file.
struct Output {
  const char* label;
  const char* extension;
  std::int32_t enabled;
  std::string path;
  kobu::TextFile file;
};

} // namespace

int main(int argc, char** argv) {
  kobu::init_console();

  kobu::ConversionOptions options;
  std::string twl_file_name;
  if (kobu::parse_arguments(argc, argv, twl_file_name, options) != 0) {
    return -1;
  }
  const kobu::PathParts parts = kobu::split_path(twl_file_name);

  std::FILE* input = kobu::open_input_file(twl_file_name);
  if (input == nullptr) {
    kobu::report_error("Cannot open input TWL file.\n");
    return -1;
  }

  Output outputs[] = {{"WPT", ".wpt", options.write_waypoints, {}, {}},
                      {"RTE", ".rte", options.write_route, {}, {}},
                      {"KML", ".kml", options.write_kml, {}, {}}};
  for (Output& output : outputs) {
    output.path = kobu::output_path(parts, output.extension);
  }
  // Creating an output that is the input file itself (trip.wpt, or TRIP.WPT where names are blind to case) would
  // empty it before it is read: refuse before anything is created.
  for (const Output& output : outputs) {
    if (output.enabled && kobu::same_file(output.path, twl_file_name)) {
      kobu::report_error(std::string("Cannot open ") + output.label + " file " + output.path +
                         ": it is the input file\n");
      return -1;
    }
  }
  for (Output& output : outputs) {
    if (output.enabled && !kobu::create_text_file(output.path, output.file)) {
      kobu::report_error(std::string("Cannot open ") + output.label + " file " + output.path + "\n");
      return -1;
    }
  }

  return kobu::convert_twl(parts.base_name, input, options.write_waypoints ? &outputs[0].file : nullptr,
                           options.write_route ? &outputs[1].file : nullptr,
                           options.write_kml ? &outputs[2].file : nullptr, options);
}
