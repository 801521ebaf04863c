// Kobu in the browser: the tool's own conversion, run on a TWL file that the page holds in memory, with the outputs
// kept in memory for the page to offer as downloads. Reports go to standard output, as the tool prints them; the
// page shows them.

#include "run/run.h"

#include <emscripten/emscripten.h>

#include <cstdio>
#include <string>

namespace {

// Bits of the switches the page passes, one per flag of the command line.
enum Switch : int {
  waypoints_switch = 1, // W
  route_switch = 2,     // R
  kml_switch = 4,       // K
  gpx_switch = 8,       // G
  altitude_switch = 16, // h
  survey_switch = 32,   // D
};

// What the last conversion gave, for the page to read until it converts again: the page's one conversion at a time.
struct Conversion {
  std::string names[kobu::output_formats.size()];   // as the tool names the files; empty where switched off
  std::string outputs[kobu::output_formats.size()]; // their bytes
  std::string waypoints;                             // the GPX document of every waypoint, for the table and drawing
  int status = 0;
};
Conversion last;

} // namespace

extern "C" {

// Converts `size` bytes of a TWL file named `file_name` (UTF-8) with the given switches. Gives the exit status the
// tool would give.
EMSCRIPTEN_KEEPALIVE int kobu_convert(const unsigned char* bytes, int size, const char* file_name, int switches) {
  last = Conversion{};
  const kobu::PathParts parts = kobu::split_path(file_name);
  const bool enabled[] = {(switches & waypoints_switch) != 0, (switches & route_switch) != 0,
                          (switches & kml_switch) != 0, (switches & gpx_switch) != 0};
  kobu::TextFile files[kobu::output_formats.size()];
  kobu::Outputs outputs{};
  for (std::size_t i = 0; i < kobu::output_formats.size(); ++i) {
    if (enabled[i]) {
      last.names[i] = kobu::output_path(parts, kobu::output_formats[i].extension);
      files[i].gather_in(last.outputs[i]);
      outputs[i] = &files[i];
    }
  }
  // The table and the drawing come from a GPX document of the same run, offered as a download only with G.
  if (!enabled[kobu::gpx_output]) {
    files[kobu::gpx_output].gather_in(last.waypoints);
    outputs[kobu::gpx_output] = &files[kobu::gpx_output];
  }
  // A memory stream over the bytes; one of no bytes cannot be made, and the null device reads the same.
  std::FILE* input = size > 0 ? fmemopen(const_cast<unsigned char*>(bytes), static_cast<std::size_t>(size), "rb")
                              : std::fopen("/dev/null", "rb");
  last.status = kobu::convert_twl(parts.base_name, input, outputs,
                                  {(switches & altitude_switch) != 0, (switches & survey_switch) != 0});
  std::fclose(input);
  std::fflush(stdout);
  if (enabled[kobu::gpx_output]) {
    last.waypoints = last.outputs[kobu::gpx_output];
  }
  return last.status;
}

// The file name of output `index` (in the order WPT, RTE, KML, GPX), empty where it was switched off.
EMSCRIPTEN_KEEPALIVE const char* kobu_output_name(int index) {
  return last.names[static_cast<std::size_t>(index)].c_str();
}
EMSCRIPTEN_KEEPALIVE const char* kobu_output_bytes(int index) {
  return last.outputs[static_cast<std::size_t>(index)].data();
}
EMSCRIPTEN_KEEPALIVE int kobu_output_size(int index) {
  return static_cast<int>(last.outputs[static_cast<std::size_t>(index)].size());
}

// The GPX document of every waypoint converted, for the page's table and drawing.
EMSCRIPTEN_KEEPALIVE const char* kobu_waypoints() { return last.waypoints.c_str(); }

} // extern "C"
