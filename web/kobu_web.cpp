// Kobu in the browser: the tool's own conversion, run on a TWL file that the page holds in memory, with the outputs
// kept in memory for the page to offer as downloads. Reports go to standard output, as the tool prints them; the
// page shows them. What the page draws and lists comes as a small JSON document of the same run's printed values.

#include "run/outputs.h"
#include "run/problem_tally.h"
#include "run/report.h"
#include "twl/twl.h"
#include "writers/fields.h"
#include "writers/writers.h"

#include <emscripten/emscripten.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

// What the last conversion gave, for the page to read until it converts again: the page's one conversion at a time.
struct Conversion {
  std::string names[kobu::output_formats.size()];   // as the tool names the files; empty where switched off
  std::string outputs[kobu::output_formats.size()]; // their bytes
  std::string summary;                              // the JSON document of kobu_summary
};
Conversion last;

// Whole metres as the CSV table gives them; null where there is no such figure.
std::string whole_metres_json(double metres) {
  const auto whole = kobu::whole_metres(metres);
  return whole ? std::to_string(*whole) : "null";
}

std::string summary_of(int status, const kobu::ProblemTally& problems,
                       const std::vector<kobu::ConvertedWaypoint>& waypoints) {
  std::string json =
      "{\"status\":" + std::to_string(status) + ",\"cut\":" + (problems.cut ? "true" : "false") +
      ",\"goesOn\":" + (problems.goes_on ? "true" : "false") + ",\"offGrid\":" + std::to_string(problems.off_grid) +
      ",\"twl\":" + (kobu::is_twl_file(problems, waypoints.size()) ? "true" : "false") + ",\"waypoints\":[";
  for (const kobu::ConvertedWaypoint& w : waypoints) {
    json += &w == waypoints.data() ? "{" : ",{";
    json += "\"number\":" + std::to_string(w.number) + ",\"record\":" + std::to_string(w.record) + ",\"name\":";
    kobu::append_json_string(json, w.name);
    json += ",\"description\":";
    kobu::append_json_string(json, w.description);
    json += ",\"latitude\":\"" + w.latitude_text + "\",\"longitude\":\"" + w.longitude_text +
            "\",\"altitude\":" + (w.has_altitude ? std::to_string(w.altitude) : "null") +
            ",\"easting\":" + std::to_string(w.easting) + ",\"northing\":" + std::to_string(w.northing) +
            ",\"itmEasting\":" + whole_metres_json(w.itm_easting) +
            ",\"itmNorthing\":" + whole_metres_json(w.itm_northing) + "}";
  }
  return json + "]}";
}

} // namespace

extern "C" {

// Converts `size` bytes of a TWL file named `file_name` (UTF-8) with the given switches (each switch's bit as
// kobu_formats gives it). Gives the exit status the tool would give.
EMSCRIPTEN_KEEPALIVE int kobu_convert(const unsigned char* bytes, int size, const char* file_name, int switches) {
  last = Conversion{};
  const kobu::ConversionOptions options = kobu::options_of_bits(static_cast<unsigned>(switches));
  kobu::RunOutputs run;
  kobu::gather_outputs(file_name, options, run);
  const kobu::TwlInput input{{reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size)}, false};
  kobu::ProblemTally problems;
  std::vector<kobu::ConvertedWaypoint> waypoints;
  const kobu::RunListener listener{[&](kobu::Problem problem, std::string_view message) {
                                     kobu::count_problem(problems, problem);
                                     kobu::report_error(message);
                                   },
                                   &waypoints};
  const int status = kobu::convert_twl(kobu::split_path(file_name).base_name, input, run.outputs, options, listener);
  std::fflush(stdout);
  for (std::size_t i = 0; i < kobu::output_formats.size(); ++i) {
    if (kobu::writes_output(options, i)) {
      last.names[i] = run.paths[i];
      last.outputs[i] = run.bytes[i];
    }
  }
  last.summary = summary_of(status, problems, waypoints);
  return status;
}

// The switches and outputs, as JSON: {"outputs": [{"letter"}], "switches": [{"letter", "bit", "on", "words"}]}, the
// outputs in their order (the index of kobu_output_name) by their switch's letter, the switches in the usage text's,
// each with the tool's default and the usage text's words for it.
EMSCRIPTEN_KEEPALIVE const char* kobu_formats() {
  static const std::string json = [] {
    const kobu::ConversionOptions defaults;
    std::string all = "{\"outputs\":[";
    for (const kobu::OutputFormat& format : kobu::output_formats) {
      all += std::string(&format == kobu::output_formats.data() ? "{" : ",{") + "\"letter\":\"" + format.flag.letter +
             "\"}";
    }
    all += "],\"switches\":[";
    for (std::size_t i = 0; i < kobu::flags.size(); ++i) {
      const kobu::Flag& flag = kobu::flags[i];
      all += i == 0 ? "{" : ",{";
      all += std::string("\"letter\":\"") + flag.letter + "\",\"bit\":" + std::to_string(flag.bit) +
             ",\"on\":" + (kobu::switch_is_on(defaults, i) ? "true" : "false") + ",\"words\":";
      kobu::append_json_string(all, flag.stands_for);
      all += "}";
    }
    return all + "]}";
  }();
  return json.c_str();
}

// How many of a file's first bytes the conversion can ever look at: the page reads no more.
EMSCRIPTEN_KEEPALIVE int kobu_read_limit() { return static_cast<int>(kobu::twl_read_limit); }

// The file name of output `index` (in the order of kobu_formats' outputs), empty where it was switched off.
EMSCRIPTEN_KEEPALIVE const char* kobu_output_name(int index) {
  return last.names[static_cast<std::size_t>(index)].c_str();
}
EMSCRIPTEN_KEEPALIVE const char* kobu_output_bytes(int index) {
  return last.outputs[static_cast<std::size_t>(index)].data();
}
EMSCRIPTEN_KEEPALIVE int kobu_output_size(int index) {
  return static_cast<int>(last.outputs[static_cast<std::size_t>(index)].size());
}

// The last conversion for the page's summary, table and drawing, as JSON: {"status", "cut", "goesOn", "offGrid",
// "twl" (whether the file is a TWL file at all, by is_twl_file), "waypoints": [{"number", "record", "name",
// "description", "latitude", "longitude", "altitude", "easting", "northing", "itmEasting", "itmNorthing"}]}, the
// positions as the files print them, the altitude in metres or null where the files give none, the file's own grid
// position and the Israeli TM Grid in whole metres.
EMSCRIPTEN_KEEPALIVE const char* kobu_summary() { return last.summary.c_str(); }

} // extern "C"
