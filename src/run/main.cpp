// Kobu converts one TWL waypoint file into an OziExplorer waypoint file, an OziExplorer route file, a KML document
// and, when asked, a GPX document, written beside it under its base name.

#include "platform/console.h"
#include "platform/text_file.h"
#include "run/run.h"

#include <new>
#include <string>
#include <string_view>

namespace {

int refuse(const kobu::OutputFormat& format, const std::string& path, std::string_view why) {
  kobu::report_error(std::string("Cannot open ") + format.label + " file " + path + std::string(why) + "\n");
  return -1;
}

int convert(int argc, char** argv) {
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

  const bool enabled[] = {options.write_waypoints != 0, options.write_route != 0, options.write_kml != 0,
                          options.write_gpx != 0};
  std::string paths[kobu::output_formats.size()];
  for (std::size_t i = 0; i < kobu::output_formats.size(); ++i) {
    paths[i] = kobu::output_path(parts, kobu::output_formats[i].extension);
  }
  // Nothing is created before every output is known to be possible: creating an output that is the input file
  // itself (trip.wpt, or TRIP.WPT where names are blind to case) would empty it before it is read, and a file the
  // user may not write is not to be replaced.
  for (std::size_t i = 0; i < kobu::output_formats.size(); ++i) {
    if (enabled[i] && kobu::same_file(paths[i], twl_file_name)) {
      return refuse(kobu::output_formats[i], paths[i], ": it is the input file");
    }
  }
  // Two outputs that are one file (walk.kml a link to walk.wpt) would each overwrite the other.
  for (std::size_t i = 0; i < kobu::output_formats.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (enabled[i] && enabled[j] && kobu::same_output(paths[i], paths[j])) {
        return refuse(kobu::output_formats[i], paths[i],
                      std::string(": it is the ") + kobu::output_formats[j].label + " file");
      }
    }
  }
  for (std::size_t i = 0; i < kobu::output_formats.size(); ++i) {
    if (enabled[i] && kobu::is_write_protected(paths[i])) {
      return refuse(kobu::output_formats[i], paths[i], "");
    }
  }
  // An output left open when main returns early is discarded, so that a failed start changes nothing on disk.
  kobu::TextFile files[kobu::output_formats.size()];
  kobu::Outputs outputs{};
  for (std::size_t i = 0; i < kobu::output_formats.size(); ++i) {
    if (enabled[i]) {
      if (!files[i].open_output(paths[i])) {
        return refuse(kobu::output_formats[i], paths[i], "");
      }
      outputs[i] = &files[i];
    }
  }

  return kobu::convert_twl(parts.base_name, input, outputs,
                           {options.with_altitude != 0, options.survey_of_israel != 0});
}

} // namespace

int main(int argc, char** argv) {
  kobu::init_console();
  try {
    return convert(argc, argv);
  } catch (const std::bad_alloc&) {
    // The outputs of the run are discarded on the way here: nothing made for them stays.
    kobu::report_error("Out of memory\n");
    return -1;
  }
}
