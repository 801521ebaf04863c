// Kobu in the browser: the tool's own conversion, run on a TWL file that the page holds in memory, with the outputs
// kept in memory for the page to offer as downloads. Reports go to standard output, as the tool prints them; the
// page shows them.

#include "run/run.h"

#include <emscripten/emscripten.h>

#include <cstdio>
#include <string>

namespace {

// What the last conversion gave, for the page to read until it converts again: the page's one conversion at a time.
struct Conversion {
  std::string names[kobu::output_formats.size()];   // as the tool names the files; empty where switched off
  std::string outputs[kobu::output_formats.size()]; // their bytes
  std::string waypoints;                            // the GPX document of every waypoint, for the table and drawing
  int status = 0;
};
Conversion last;

} // namespace

extern "C" {

// Converts `size` bytes of a TWL file named `file_name` (UTF-8) with the given switches (bit i for kobu::flags[i]:
// W R K G h D). Gives the exit status the tool would give.
EMSCRIPTEN_KEEPALIVE int kobu_convert(const unsigned char* bytes, int size, const char* file_name, int switches) {
  last = Conversion{};
  const kobu::ConversionOptions options = kobu::options_of_bits(static_cast<unsigned>(switches));
  kobu::RunOutputs run;
  kobu::gather_outputs(file_name, options, run);
  // The table and the drawing come from a GPX document of the same run, offered as a download only with G.
  if (!options.write_gpx) {
    run.files[kobu::gpx_output].gather_in(run.bytes[kobu::gpx_output]);
    run.outputs[kobu::gpx_output] = &run.files[kobu::gpx_output];
  }
  const kobu::TwlInput input{{reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size)}, false};
  last.status = kobu::convert_twl(kobu::split_path(file_name).base_name, input, run.outputs, options);
  std::fflush(stdout);
  for (std::size_t i = 0; i < kobu::output_formats.size(); ++i) {
    if (kobu::writes_output(options, i)) {
      last.names[i] = run.paths[i];
      last.outputs[i] = run.bytes[i];
    }
  }
  last.waypoints = run.bytes[kobu::gpx_output];
  return last.status;
}

// The flag letters in the order of the switches' bits.
EMSCRIPTEN_KEEPALIVE const char* kobu_flag_letters() {
  static const std::string letters = [] {
    std::string all;
    for (const kobu::Flag& flag : kobu::flags) {
      all.push_back(flag.letter);
    }
    return all;
  }();
  return letters.c_str();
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
