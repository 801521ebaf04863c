#pragma once

// Run control: the command line, the one error reporter, the names of the files written, and the conversion run
// that reads a TWL file and drives the grid conversion and the writers.

#include "platform/text_file.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kobu {

// The switches of the command line, each 1 (on) or 0 (off).
struct ConversionOptions {
  std::int32_t write_waypoints = 1;  // flag W: the OziExplorer waypoint file
  std::int32_t write_route = 1;      // flag R: the OziExplorer route file
  std::int32_t write_kml = 1;        // flag K: the KML document
  std::int32_t write_gpx = 0;        // flag G: the GPX 1.1 document
  std::int32_t with_altitude = 1;    // flag h: altitudes in the waypoint file and the KML and GPX documents
  std::int32_t survey_of_israel = 0; // flag D: the Survey of Israel's datum transformation, not the built-in shift
};

// Reads the command line (entry 0 is the program name) into the TWL file name and the switches, or, when there is
// nothing after the program name, asks for the file name at a prompt. Flags are "+" or "-" and W, R, K or H in
// either case, G and D; "--" ends the flags; any other argument is the file name. Gives 0 when the run may go on, and
// -1 after showing the usage text for a wrong flag or a second file name.
int parse_arguments(const std::vector<std::string>& words, std::string& twl_file_name, ConversionOptions& options);

// Shows the usage text, naming the program as it was invoked, and waits for one character.
void print_usage(std::string_view program_name);

// A file name taken apart; joined in field order the four give the name back.
struct PathParts {
  std::string drive;     // "C:" when the second character is a colon; else empty
  std::string directory; // up to and including the last "/" or "\"
  std::string base_name; // the final component without its extension
  std::string extension; // from the last "." of the final component, dot included
};

PathParts split_path(std::string_view name);

// The name of an output file: beside the input, under its base name, with the given extension (".wpt" and so on).
std::string output_path(const PathParts& input, std::string_view extension);

// Prints "** Kobu Error - <message> \n" on standard output, then the same on standard error. It never ends the run.
void report_error(std::string_view message);

// The outputs, in the one order in which they are opened, written and closed: the name each goes by in messages,
// and its extension.
struct OutputFormat {
  const char* label;
  const char* extension;
};
inline constexpr std::array<OutputFormat, 4> output_formats = {
    {{"WPT", ".wpt"}, {"RTE", ".rte"}, {"KML", ".kml"}, {"GPX", ".gpx"}}};
enum OutputIndex : std::size_t { wpt_output, rte_output, kml_output, gpx_output };

// The files of one run, in the order of output_formats: each open for writing, or null where switched off.
using Outputs = std::array<TextFile*, output_formats.size()>;

// How every waypoint is converted.
struct WaypointOptions {
  bool with_altitude = true;     // altitudes in the waypoint file and the KML and GPX documents
  bool survey_of_israel = false; // the Survey of Israel's datum transformation, not the built-in shift
};

// Converts the TWL file: every waypoint, in file order, to each output given, then completes and closes those
// outputs. The input stays open. Gives 0, or -1 when the file was cut short or could not be read (the outputs then
// hold every waypoint read in full), when a waypoint lay off the grid (it is left out), or when an output could
// not be written; each such problem has been reported.
int convert_twl(std::string_view base_name, std::FILE* input, const Outputs& outputs, const WaypointOptions& options);

// The waypoint file's altitude: metres in feet, truncated toward zero, -2147483648 when that does not fit.
std::int32_t altitude_feet_of(std::int32_t altitude_metres);

} // namespace kobu
