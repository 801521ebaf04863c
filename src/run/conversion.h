#pragma once

// The conversion of one TWL file: the switches, the outputs it writes and in which order, and the run that reads the
// file and drives the grid conversion and the writers. Every way into the conversion (the tool, the page, the GDAL
// driver, the fuzzers) calls convert_twl.

#include "platform/text_sink.h"
#include "twl/twl.h"
#include "writers/writers.h"

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kobu {

// A switch of the command line, the page and the fuzzer: its letter as the usage text spells it, its bit where
// switches travel as bits (the page, the fuzzer's first byte), and the usage text's words for it.
struct Flag {
  char letter;
  unsigned bit;
  const char* stands_for;
};

// The one registry of output formats, in the one order in which the outputs are opened, written and closed. Each
// row is all there is to know of a format: its switch and whether a run writes it unless told not to, the name it
// goes by in messages, its extension, the base name its document names (the OziExplorer files are read by programs
// of the system's code page), whether its writer needs the Israeli TM Grid, and its writer. Adding a format is a row
// here, its writer, its line in src/writers/CMakeLists.txt and its tests: the switches follow the rows.
struct OutputFormat {
  Flag flag;
  bool on_by_default;
  const char* label;
  const char* extension;
  bool names_in_system_code_page;
  bool needs_israeli_tm;
  std::unique_ptr<Writer> (*writer)(TextSink& out);
};

template <class FormatWriter> std::unique_ptr<Writer> new_writer(TextSink& out) {
  return std::make_unique<FormatWriter>(out);
}

// C came last of the bits, so that the bits of the others kept their meaning.
inline constexpr std::array<OutputFormat, 5> output_formats = {{
    {{'W', 0, "Oziexplorer waypoint file,"}, true, "WPT", ".wpt", true, false, &new_writer<WptWriter>},
    {{'R', 1, "Oziexplorer route file,"}, true, "RTE", ".rte", true, false, &new_writer<RteWriter>},
    {{'K', 2, "Google Earth KML."}, true, "KML", ".kml", false, false, &new_writer<KmlWriter>},
    {{'G', 3, "GPX 1.1 file (waypoints and route),"}, false, "GPX", ".gpx", false, false, &new_writer<GpxWriter>},
    {{'C', 6, "CSV table (with the Israeli TM Grid),"}, false, "CSV", ".csv", false, true, &new_writer<CsvWriter>},
}};

// The place in output_formats of the format of the flag letter given (its upper-case spelling), or the count of
// formats where no format has that letter.
constexpr std::size_t output_index(char letter) {
  std::size_t i = 0;
  while (i < output_formats.size() && output_formats[i].flag.letter != letter) {
    ++i;
  }
  return i;
}

// Which outputs a run writes: bit i for output_formats[i].
using OutputSet = std::bitset<output_formats.size()>;

// The outputs of the flag letters given, every other one off: outputs_of("WK") for the waypoint file and the KML
// document. A letter that is no output's stands for none.
constexpr OutputSet outputs_of(std::string_view letters) {
  unsigned long long bits = 0;
  for (const char letter : letters) {
    const std::size_t i = output_index(letter);
    bits |= i < output_formats.size() ? 1ULL << i : 0;
  }
  return OutputSet(bits);
}

// The outputs a run writes unless told otherwise.
constexpr OutputSet default_outputs() {
  unsigned long long bits = 0;
  for (std::size_t i = 0; i < output_formats.size(); ++i) {
    bits |= output_formats[i].on_by_default ? 1ULL << i : 0;
  }
  return OutputSet(bits);
}

// The switches: which files a run writes, and how every waypoint is converted.
struct ConversionOptions {
  OutputSet outputs = default_outputs(); // flags W, R, K, G, C: bit i for output_formats[i]
  bool with_altitude = true;             // flag h: altitudes in the waypoint file and the KML and GPX documents
  bool survey_of_israel = false;         // flag D: the Survey of Israel's datum transformation, not the built-in shift
};

// A switch of how every waypoint is converted, and the setting it turns on or off.
struct ConversionFlag {
  Flag flag;
  bool ConversionOptions::*setting;
};

// The switches of how every waypoint is converted, after those of the outputs.
inline constexpr std::array<ConversionFlag, 2> conversion_flags = {
    {{{'h', 4, "absolute height (altitude) generation"}, &ConversionOptions::with_altitude},
     {{'D', 5, "the Survey of Israel datum transformation"}, &ConversionOptions::survey_of_israel}}};

// Every switch, in the usage text's order: the outputs', then the conversion's.
inline constexpr std::array<Flag, output_formats.size() + conversion_flags.size()> flags = [] {
  std::array<Flag, output_formats.size() + conversion_flags.size()> all{};
  std::size_t i = 0;
  for (const OutputFormat& format : output_formats) {
    all[i++] = format.flag;
  }
  for (const ConversionFlag& flag : conversion_flags) {
    all[i++] = flag.flag;
  }
  return all;
}();

// Every letter and every bit of the switches is one switch's alone, and the bits are 0 up to their count.
constexpr bool flags_are_distinct() {
  unsigned bits = 0;
  for (std::size_t i = 0; i < flags.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (flags[i].letter == flags[j].letter || flags[i].letter - flags[j].letter == 'a' - 'A' ||
          flags[j].letter - flags[i].letter == 'a' - 'A') {
        return false;
      }
    }
    bits |= 1U << flags[i].bit;
  }
  return bits == (1U << flags.size()) - 1;
}
static_assert(flags_are_distinct(), "two switches share a letter or a bit, or a bit is missing");

// Whether switch `flags[index]` is on in the options given, and turning it on or off: an output's switch is its bit
// of the outputs, a conversion's its setting.
bool switch_is_on(const ConversionOptions& options, std::size_t index);
void set_switch(ConversionOptions& options, std::size_t index, bool on);

// The switches of the bits, bit b on for the flag whose bit is b.
ConversionOptions options_of_bits(unsigned bits);

// Whether the switches ask for output `index`, a place in output_formats.
inline bool writes_output(const ConversionOptions& options, std::size_t index) { return options.outputs.test(index); }

// The sinks of one run, in the order of output_formats: each open, or null where switched off.
using Outputs = std::array<TextSink*, output_formats.size()>;

// One waypoint as converted, for a caller that shows the waypoints rather than writing files: the page's table and
// drawing, a GIS layer.
struct ConvertedWaypoint {
  int record = 0;               // its place in the file, from 1
  int number = 0;               // as the files number it: from 1, consecutive among those written
  std::uint32_t easting = 0;    // metres, as stored
  std::uint32_t northing = 0;   // metres, as stored
  std::string name;             // UTF-8, as the KML and GPX documents hold it, without markup escapes
  std::string description;      // likewise
  double latitude = 0;          // WGS 84, degrees
  double longitude = 0;         // WGS 84, degrees
  std::string latitude_text;    // as every file prints it
  std::string longitude_text;   // as every file prints it
  double printed_latitude = 0;  // the value of latitude_text, as reading it back gives it
  double printed_longitude = 0; // likewise
  bool has_altitude = false;    // altitudes are on and this one is not 0
  std::int32_t altitude = 0;    // metres
  double itm_easting = 0;       // the Israeli TM Grid (metres, unrounded), not-a-number where it has no figure
  double itm_northing = 0;      // likewise
};

// The kinds of problem a run reports, for a caller that tells what became of a file by them rather than by the
// words, which are the tool's messages.
enum class Problem {
  cut_short, // the file ended inside a record, or its read failed: the waypoints read in full were written
  goes_on,   // bytes after the counted records, not read
  off_grid,  // a waypoint that gives no place on the earth, left out
};

// Where a run's reports and waypoints go besides the files. By default reports go to report_error and waypoints
// nowhere.
struct RunListener {
  std::function<void(Problem problem, std::string_view message)> report; // each message as report_error takes it
  std::vector<ConvertedWaypoint>* waypoints = nullptr;                   // every waypoint written, in file order
};

// Converts the TWL file's bytes: every waypoint, in file order, to each output given, then hands on every byte
// written; closing the outputs is the caller's (close_outputs for files). Gives 0, or -1 when the file was cut short,
// went on after its waypoints or could not be read (the outputs then hold every waypoint read in full), or when a
// waypoint lay off the grid (it is left out); each such problem has been reported.
int convert_twl(std::string_view base_name, const TwlInput& input, const Outputs& outputs,
                const ConversionOptions& options, const RunListener& listener = {});

// The waypoint file's altitude: metres in feet, truncated toward zero, -2147483648 when that does not fit.
std::int32_t altitude_feet_of(std::int32_t altitude_metres);

} // namespace kobu
