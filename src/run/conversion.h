#pragma once

// The conversion of one TWL file: the switches, the outputs it writes and in which order, and the run that reads the
// file and drives the grid conversion and the writers. Every way into the conversion (the tool, the page, the GDAL
// driver, the fuzzers) calls convert_twl.

#include "twl/twl.h"
#include "writers/text_sink.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kobu {

// The switches: which files a run writes, and how every waypoint is converted.
struct ConversionOptions {
  bool write_waypoints = true;   // flag W: the OziExplorer waypoint file
  bool write_route = true;       // flag R: the OziExplorer route file
  bool write_kml = true;         // flag K: the KML document
  bool write_gpx = false;        // flag G: the GPX 1.1 document
  bool write_csv = false;        // flag C: the CSV table, with the Israeli TM Grid
  bool with_altitude = true;     // flag h: altitudes in the waypoint file and the KML and GPX documents
  bool survey_of_israel = false; // flag D: the Survey of Israel's datum transformation, not the built-in shift
};

// The flags, each with its letter as the usage text spells it. Where switches travel as bits (the page, the
// fuzzer's first byte), bit i is flags[i].
struct Flag {
  char letter;
  bool ConversionOptions::*option;
};
// C came last, so that the bits of the others kept their meaning.
inline constexpr std::array<Flag, 7> flags = {{{'W', &ConversionOptions::write_waypoints},
                                               {'R', &ConversionOptions::write_route},
                                               {'K', &ConversionOptions::write_kml},
                                               {'G', &ConversionOptions::write_gpx},
                                               {'h', &ConversionOptions::with_altitude},
                                               {'D', &ConversionOptions::survey_of_israel},
                                               {'C', &ConversionOptions::write_csv}}};

// The switches of the bits, bit i on for flags[i].
ConversionOptions options_of_bits(unsigned bits);

// The outputs, in the one order in which they are opened, written and closed: the name each goes by in messages,
// and its extension.
struct OutputFormat {
  const char* label;
  const char* extension;
};
inline constexpr std::array<OutputFormat, 5> output_formats = {
    {{"WPT", ".wpt"}, {"RTE", ".rte"}, {"KML", ".kml"}, {"GPX", ".gpx"}, {"CSV", ".csv"}}};
enum OutputIndex : std::size_t { wpt_output, rte_output, kml_output, gpx_output, csv_output };

// Whether the switches ask for output `index` (an OutputIndex).
bool writes_output(const ConversionOptions& options, std::size_t index);

// The sinks of one run, in the order of output_formats: each open, or null where switched off.
using Outputs = std::array<TextSink*, output_formats.size()>;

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
  double itm_easting = 0;     // the Israeli TM Grid (metres, unrounded)
  double itm_northing = 0;    // likewise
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
