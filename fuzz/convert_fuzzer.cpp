// Fuzzing the whole conversion. The first byte of an input holds the switches, bit b for the flag whose bit is b
// (kobu::flags: W R K G h D C); the rest is the TWL file. Whatever the bytes, the conversion must not crash or trip a
// sanitizer, and what it writes must hold together:
// - every KML and GPX document is well-formed XML in UTF-8;
// - every waypoint line of the waypoint file has 24 comma-separated fields, every point line of the route file 16;
// - neither file holds more waypoints than the header's count.

#include "run/outputs.h"
#include "xml_check.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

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
  const kobu::ConversionOptions options = kobu::options_of_bits(data[0]);
  const std::string twl(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t count = twl.empty() ? 0 : static_cast<unsigned char>(twl[0]);

  kobu::RunOutputs run;
  kobu::gather_outputs("fuzz.twl", options, run);
  kobu::convert_twl("fuzz", kobu::TwlInput{twl, false}, run.outputs, options,
                    {[](kobu::Problem, std::string_view) {}, nullptr});
  const std::string& wpt = run.bytes[kobu::output_index('W')];
  const std::string& rte = run.bytes[kobu::output_index('R')];

  if (kobu::writes_output(options, kobu::output_index('W'))) {
    check_ozi_lines(wpt, 4, 23, count);
  }
  if (kobu::writes_output(options, kobu::output_index('R'))) {
    check_ozi_lines(rte, 6, 15, count);
  }
  for (const std::size_t document : {kobu::output_index('K'), kobu::output_index('G')}) {
    std::string why;
    if (kobu::writes_output(options, document) && !kobu::testing::is_well_formed_xml(run.bytes[document], &why)) {
      broken(why.c_str(), run.bytes[document]);
    }
  }
  return 0;
}
