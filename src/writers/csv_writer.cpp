// The CSV table (RFC 4180): a byte order mark, so that every spreadsheet takes the UTF-8 (Excel reads Hebrew right
// only with it), a header row, then one row of ten fields per waypoint, every line ending in carriage return and line
// feed.

#include "writers/fields.h"
#include "writers/writers.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace kobu {
namespace {

template <typename Whole> void write_whole(TextSink& out, Whole value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.write({digits, static_cast<std::size_t>(end - digits)});
}

// A text that must be quoted: one with a comma, a double quote or a line end. Four vectorised looks, each far
// cheaper than a look at every character for any of the four.
bool needs_quotes(std::string_view text) {
  for (const char c : {',', '"', '\r', '\n'}) {
    if (std::memchr(text.data(), c, text.size()) != nullptr) {
      return true;
    }
  }
  return false;
}

// What most texts are: printable ASCII, the same in UTF-8, found in one look at every byte with no early way out and
// no branch, so that the compiler takes sixteen at a time; with it whether a comma or a double quote calls for
// quotes (a line end is not printable).
struct Look {
  bool printable;
  bool quoted;
};
Look look_at(std::string_view text) {
  unsigned char care = 0;
  unsigned char quote = 0;
  for (const char byte : text) {
    const auto c = static_cast<unsigned char>(byte);
    care |= static_cast<unsigned char>((c < 0x20) | (c >= 0x7F));
    quote |= static_cast<unsigned char>((c == ',') | (c == '"'));
  }
  return {care == 0, quote != 0};
}

// A text that a spreadsheet would take for a formula: a shared file's name must never run in one.
bool looks_like_a_formula(std::string_view text) {
  return !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
}

} // namespace

CsvWriter::CsvWriter(TextSink& out) : Writer(out), to_text_(text_, {}, 1024) {
  text_.reserve(2048); // the longest text, 255 bytes of three-byte characters and their line ends, fits
}

void CsvWriter::start(std::string_view /*base_name*/) {
  out_.write("\xEF\xBB\xBF"); // the byte order mark
  out_.write("Number,Name,Description,Latitude,Longitude,Altitude (m),Palestine Belt easting,Palestine Belt "
             "northing,ITM easting,ITM northing\r\n");
}

void CsvWriter::write_text(std::string_view text) {
  Look look = look_at(text);
  if (!look.printable) {
    text_.clear();
    write_utf8_text(to_text_, text);
    to_text_.hand_on();
    text = text_;
    look.quoted = needs_quotes(text);
  }
  if (look.quoted) {
    out_.write("\"");
  }
  if (looks_like_a_formula(text)) {
    out_.write("'");
  }
  std::string_view rest = text;
  for (std::size_t quote = look.quoted ? rest.find('"') : rest.npos; quote != std::string_view::npos;
       quote = rest.find('"')) {
    out_.write(rest.substr(0, quote + 1));
    out_.write("\""); // a quote inside a quoted field is doubled
    rest.remove_prefix(quote + 1);
  }
  out_.write(rest);
  if (look.quoted) {
    out_.write("\"");
  }
}

void CsvWriter::add(const PrintedWaypoint& waypoint) {
  write_decimal(out_, waypoint.number); // as the waypoint file numbers it
  out_.write(",");
  write_text(waypoint.name);
  out_.write(",");
  write_text(waypoint.description);
  out_.write(",");
  out_.write(waypoint.latitude_text.text()); // WGS 84, as the waypoint file prints it
  out_.write(",");
  out_.write(waypoint.longitude_text.text());
  out_.write(",");
  if (waypoint.has_altitude) {
    write_decimal(out_, waypoint.altitude); // metres; empty for none
  }
  out_.write(",");
  write_whole(out_, waypoint.easting); // the file's own grid position, as it holds it
  out_.write(",");
  write_whole(out_, waypoint.northing);
  for (const double metres : {waypoint.israeli_tm.easting, waypoint.israeli_tm.northing}) {
    out_.write(",");
    if (const auto whole = whole_metres(metres)) {
      write_whole(out_, *whole); // empty where the position has no such figure
    }
  }
  out_.write("\r\n");
}

} // namespace kobu
