// Fuzzing the whole conversion. The first byte of an input holds the switches (bits 0 to 5: waypoints, route, KML,
// altitudes, GPX, the Survey of Israel's datum transformation); the rest is the TWL file. Whatever the bytes, the
// conversion must not crash or trip a sanitizer, and what it writes must hold together:
// - every KML and GPX document is well-formed XML in UTF-8;
// - every waypoint line of the waypoint file has 24 comma-separated fields, every point line of the route file 16;
// - neither file holds more waypoints than the header's count.

#include "run/run.h"
#include "xml_check.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// An output that collects its bytes in memory.
struct MemoryOutput {
  std::string bytes;
  kobu::TextFile file;
  MemoryOutput() { file.gather_in(bytes); }
  std::string_view text() const { return bytes; }
};

[[noreturn]] void broken(const char* invariant, std::string_view output) {
  std::fprintf(stderr, "invariant broken: %s\n%.*s\n", invariant, static_cast<int>(output.size()), output.data());
  std::abort();
}

// Checks the lines of an OziExplorer file after its header: each ends in CR LF and has `commas` commas.
void check_ozi_lines(std::string_view text, std::size_t header_lines, std::size_t commas, std::size_t count) {
  std::size_t line_number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find("\r\n");
    if (end == std::string_view::npos) {
      broken("every line ends in CR LF", text);
    }
    const std::string_view line = text.substr(0, end);
    if (line.find_first_of("\r\n") != std::string_view::npos) {
      broken("no line break inside a line", line);
    }
    if (++line_number > header_lines) {
      std::size_t found = 0;
      for (const char c : line) {
        found += c == ',' ? 1 : 0;
      }
      if (found != commas) {
        broken("every waypoint line has its fields", line);
      }
    }
    text.remove_prefix(end + 2);
  }
  if (line_number < header_lines || line_number - header_lines > count) {
    broken("the header is complete and no more waypoints than the count", text);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  kobu::ConversionOptions options;
  options.write_waypoints = data[0] & 1;
  options.write_route = data[0] >> 1 & 1;
  options.write_kml = data[0] >> 2 & 1;
  options.with_altitude = data[0] >> 3 & 1;
  options.write_gpx = data[0] >> 4 & 1;
  options.survey_of_israel = data[0] >> 5 & 1;
  const std::string twl(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t count = twl.empty() ? 0 : static_cast<unsigned char>(twl[0]);

  // A stream over the bytes (an empty one over /dev/null, since a memory stream of no bytes cannot be opened).
  std::FILE* input =
      twl.empty() ? std::fopen("/dev/null", "rb") : fmemopen(const_cast<char*>(twl.data()), twl.size(), "rb");
  MemoryOutput wpt, rte, kml, gpx;
  const kobu::Outputs outputs = {options.write_waypoints ? &wpt.file : nullptr,
                                 options.write_route ? &rte.file : nullptr, options.write_kml ? &kml.file : nullptr,
                                 options.write_gpx ? &gpx.file : nullptr};
  kobu::convert_twl("fuzz", input, outputs, {options.with_altitude != 0, options.survey_of_israel != 0});
  std::fclose(input);

  if (options.write_waypoints) {
    check_ozi_lines(wpt.text(), 4, 23, count);
  }
  if (options.write_route) {
    check_ozi_lines(rte.text(), 6, 15, count);
  }
  for (const MemoryOutput* document : {options.write_kml ? &kml : nullptr, options.write_gpx ? &gpx : nullptr}) {
    std::string why;
    if (document != nullptr && !kobu::testing::is_well_formed_xml(document->text(), &why)) {
      broken(why.c_str(), document->text());
    }
  }
  return 0;
}
