#pragma once

// Run control: the command line, the one error reporter, the names of the files written, and the conversion run
// that reads a TWL file and drives the grid conversion and the writers.

#include "platform/text_file.h"
#include "twl/twl.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kobu {

// The switches of the command line: which files a run writes, and how every waypoint is converted.
struct ConversionOptions {
  bool write_waypoints = true;   // flag W: the OziExplorer waypoint file
  bool write_route = true;       // flag R: the OziExplorer route file
  bool write_kml = true;         // flag K: the KML document
  bool write_gpx = false;        // flag G: the GPX 1.1 document
  bool with_altitude = true;     // flag h: altitudes in the waypoint file and the KML and GPX documents
  bool survey_of_israel = false; // flag D: the Survey of Israel's datum transformation, not the built-in shift
};

// The flags, each with its letter as the usage text spells it. Where switches travel as bits (the page, the
// fuzzer's first byte), bit i is flags[i].
struct Flag {
  char letter;
  bool ConversionOptions::*option;
};
inline constexpr std::array<Flag, 6> flags = {{{'W', &ConversionOptions::write_waypoints},
                                               {'R', &ConversionOptions::write_route},
                                               {'K', &ConversionOptions::write_kml},
                                               {'G', &ConversionOptions::write_gpx},
                                               {'h', &ConversionOptions::with_altitude},
                                               {'D', &ConversionOptions::survey_of_israel}}};

// The switches of the bits, bit i on for flags[i].
ConversionOptions options_of_bits(unsigned bits);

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

// Whether the switches ask for output `index` (an OutputIndex).
bool writes_output(const ConversionOptions& options, std::size_t index);

// The outputs of one run, in the order of output_formats: their names beside the input, the files, and, for a run
// in memory, the bytes written.
struct RunOutputs {
  std::array<std::string, output_formats.size()> paths;
  std::array<TextFile, output_formats.size()> files;
  std::array<std::string, output_formats.size()> bytes;
  Outputs outputs{};
};

// Opens on disk every output the switches ask for, beside the TWL file. Nothing is made before every output is known
// to be possible: an output that is the input, two outputs that are one file and a file the user may not write are
// refused first. Gives 0, or -1 once the refusal or failure is reported; nothing on disk has then changed.
int open_outputs_beside(const std::string& twl_file_name, const ConversionOptions& options, RunOutputs& run);

// Gathers every output the switches ask for in memory, in `run.bytes`, named as on disk.
void gather_outputs(const std::string& twl_file_name, const ConversionOptions& options, RunOutputs& run);

// One waypoint as converted, for a caller that shows the waypoints rather than writing files: the page's table and
// drawing, a GIS layer.
struct ConvertedWaypoint {
  int record = 0;             // its place in the file, from 1
  int number = 0;             // as the files number it: from 1, consecutive among those written
  std::uint32_t easting = 0;  // metres, as stored
  std::uint32_t northing = 0; // metres, as stored
  std::string name;           // UTF-8, as the KML and GPX documents hold it, without markup escapes
  std::string description;    // likewise
  double latitude = 0;        // WGS 84, degrees
  double longitude = 0;       // WGS 84, degrees
  std::string latitude_text;  // as every file prints it
  std::string longitude_text; // as every file prints it
  bool has_altitude = false;  // altitudes are on and this one is not 0
  std::int32_t altitude = 0;  // metres
};

// Where a run's reports and waypoints go besides the files. By default reports go to report_error and waypoints
// nowhere.
struct RunListener {
  std::function<void(std::string_view message)> report; // each message as report_error takes it
  std::vector<ConvertedWaypoint>* waypoints = nullptr;  // every waypoint written, in file order
};

// Converts the TWL file's bytes: every waypoint, in file order, to each output given, then completes and closes
// those outputs. Gives 0, or -1 when the file was cut short, went on after its waypoints or could not be read (the
// outputs then hold every waypoint read in full), when a waypoint lay off the grid (it is left out), or when an
// output could not be written; each such problem has been reported.
int convert_twl(std::string_view base_name, const TwlInput& input, const Outputs& outputs,
                const ConversionOptions& options, const RunListener& listener = {});

// The waypoint file's altitude: metres in feet, truncated toward zero, -2147483648 when that does not fit.
std::int32_t altitude_feet_of(std::int32_t altitude_metres);

} // namespace kobu
