// Fuzzing the whole conversion. The first byte of an input holds the switches, bit b for the flag whose bit is b
// (kobu::flags: W R K G h D C), and in its top bit whether the read of the file fails after the bytes given; the rest
// is the TWL file. Whatever the bytes, the conversion must not crash or trip a sanitizer, and what it writes must hold
// together:
// - every KML and GPX document is well-formed XML in UTF-8;
// - every waypoint line of the waypoint file has 24 comma-separated fields, every point line of the route file 16;
// - neither file holds more waypoints than the header's count;
// - the CSV table, read back by RFC 4180's rules, is its header and a row per waypoint written, each of the header's
//   ten fields, each the run's own figures and texts; no text a spreadsheet would take for a formula, and no control
//   byte but the tab and the line ends;
// - a run that reports a problem ends -1, and one that reports none 0; a read that fails is told as a failure, never
//   as the file's end.

#include "run/outputs.h"
#include "xml_check.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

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

// The records of a CSV table read by RFC 4180's rules, after its byte order mark: fields divided by commas, every
// record ended by CR LF, a field in double quotes holding any byte, a quote in it doubled.
std::vector<std::vector<std::string>> csv_records(std::string_view text) {
  if (text.substr(0, 3) != "\xEF\xBB\xBF") {
    broken("the table starts with the byte order mark", text);
  }
  text.remove_prefix(3);
  std::vector<std::vector<std::string>> records(1);
  while (!text.empty()) {
    std::string field;
    if (text[0] == '"') {
      std::size_t i = 1;
      for (;; ++i) {
        if (i >= text.size()) {
          broken("every quoted field is closed", text);
        }
        if (text[i] == '"' && (i + 1 == text.size() || text[i + 1] != '"')) {
          break;
        }
        i += text[i] == '"' ? 1 : 0; // a doubled quote is one quote
        field.push_back(text[i]);
      }
      text.remove_prefix(i + 1);
    } else {
      const std::size_t end = std::min(text.find_first_of(",\r\n\""), text.size());
      if (end < text.size() && text[end] == '"') {
        broken("no quote inside a field without quotes", text);
      }
      field = text.substr(0, end);
      text.remove_prefix(end);
    }
    records.back().push_back(field);
    if (text.substr(0, 1) == ",") {
      text.remove_prefix(1);
    } else if (text.substr(0, 2) == "\r\n") {
      text.remove_prefix(2);
      records.emplace_back();
    } else {
      broken("every field ends at a comma or at the record's CR LF", text);
    }
  }
  records.pop_back(); // the one after the last CR LF, never begun
  return records;
}

// A text a spreadsheet would take for a formula, as its first character tells.
bool looks_like_a_formula(std::string_view text) {
  return !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
}

// Checks the CSV table against the waypoints the run wrote: its header and one row per waypoint, each row the
// header's fields, the texts and figures the run gave them.
void check_csv(const std::string& table, const std::vector<kobu::ConvertedWaypoint>& waypoints) {
  for (const char c : table) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n') || byte == 0x7F) {
      broken("no control byte but the tab and the line ends", table);
    }
  }
  const auto records = csv_records(table);
  if (records.size() != waypoints.size() + 1 || records[0].size() != 10 || records[0][0] != "Number") {
    broken("the header row and a row per waypoint written", table);
  }
  for (std::size_t i = 0; i < waypoints.size(); ++i) {
    const kobu::ConvertedWaypoint& w = waypoints[i];
    const auto text = [](const std::string& utf8) { return (looks_like_a_formula(utf8) ? "'" : "") + utf8; };
    const auto whole = [](double metres) {
      const auto rounded = kobu::whole_metres(metres);
      return rounded ? std::to_string(*rounded) : std::string();
    };
    const std::vector<std::string> expected = {
        std::to_string(w.number),  text(w.name),
        text(w.description),       w.latitude_text,
        w.longitude_text,          w.has_altitude ? std::to_string(w.altitude) : "",
        std::to_string(w.easting), std::to_string(w.northing),
        whole(w.itm_easting),      whole(w.itm_northing)};
    if (records[i + 1] != expected) {
      broken("every row the header's fields, the run's figures and texts", table);
    }
    if (looks_like_a_formula(records[i + 1][1]) || looks_like_a_formula(records[i + 1][2])) {
      broken("no text a spreadsheet would take for a formula", table);
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const kobu::ConversionOptions options = kobu::options_of_bits(data[0]);
  const bool read_fails = (data[0] & 0x80) != 0;
  const std::string twl(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t count = twl.empty() ? 0 : static_cast<unsigned char>(twl[0]);

  kobu::RunOutputs run;
  kobu::gather_outputs("fuzz.twl", options, run);
  std::vector<kobu::ConvertedWaypoint> waypoints;
  std::size_t problems = 0;
  const int status =
      kobu::convert_twl("fuzz", kobu::TwlInput{twl, read_fails}, run.outputs, options,
                        {[&](kobu::Problem problem, std::string_view message) {
                           ++problems;
                           const bool told_as_the_end = message.find("unexpected EOF") != std::string_view::npos;
                           if (problem == kobu::Problem::cut_short && told_as_the_end == read_fails) {
                             broken("a read that fails is told as a failure, the file's end as its end", message);
                           }
                         },
                         &waypoints});
  if (status != (problems == 0 ? 0 : -1)) {
    broken("a run ends -1 exactly when it reports a problem", twl);
  }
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
  if (kobu::writes_output(options, kobu::output_index('C'))) {
    check_csv(run.bytes[kobu::output_index('C')], waypoints);
  }
  return 0;
}
