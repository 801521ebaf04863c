// Kobu converts one TWL waypoint file into an OziExplorer waypoint file, an OziExplorer route file, a KML document
// and, when asked, a GPX document, written beside it under its base name.

#include "platform/platform.h"
#include "run/run.h"

#include <string>

namespace {

// One of the outputs: the name it goes by in messages, its extension, its switch and its file.
struct Output {
  const char* label;
  const char* extension;
  std::int32_t enabled;
  std::string path;
  kobu::TextFile file;
};

int refuse(const Output& output, const char* why) {
  kobu::report_error(std::string("Cannot open ") + output.label + " file " + output.path + why + "\n");
  return -1;
}

} // namespace

int main(int argc, char** argv) {
  kobu::init_console();

  kobu::ConversionOptions options;
  std::string twl_file_name;
  if (kobu::parse_arguments(kobu::command_line_words(argc, argv), twl_file_name, options) != 0) {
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
                      {"KML", ".kml", options.write_kml, {}, {}},
                      {"GPX", ".gpx", options.write_gpx, {}, {}}};
  for (Output& output : outputs) {
    output.path = kobu::output_path(parts, output.extension);
  }
  // Nothing is created before every output is known to be possible: creating an output that is the input file
  // itself (trip.wpt, or TRIP.WPT where names are blind to case) would empty it before it is read, and a file the
  // user may not write is not to be replaced.
  for (const Output& output : outputs) {
    if (output.enabled && kobu::same_file(output.path, twl_file_name)) {
      return refuse(output, ": it is the input file");
    }
  }
  for (const Output& output : outputs) {
    if (output.enabled && kobu::is_write_protected(output.path)) {
      return refuse(output, "");
    }
  }
  for (Output& output : outputs) {
    if (output.enabled && !kobu::open_output_file(output.path, output.file)) {
      for (Output& opened : outputs) {
        kobu::discard_text_file(opened.file); // nothing on disk changes
      }
      return refuse(output, "");
    }
  }

  return kobu::convert_twl(parts.base_name, input, options.write_waypoints ? &outputs[0].file : nullptr,
                           options.write_route ? &outputs[1].file : nullptr,
                           options.write_kml ? &outputs[2].file : nullptr,
                           options.write_gpx ? &outputs[3].file : nullptr, options);
}
