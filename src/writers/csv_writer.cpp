// The CSV table (RFC 4180): a byte order mark, so that every spreadsheet takes the UTF-8 (Excel reads Hebrew right
// only with it), a header row, then one row of ten fields per waypoint, every line ending in carriage return and line
// feed.

#include "writers/fields.h"
#include "writers/writers.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace kobu {
namespace {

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

// What most texts are: printable ASCII, the same in UTF-8, found with whether a comma or a double quote calls for
// quotes (a line end is not printable) in one look at every byte, sixteen at a time with no early way out and no
// branch: a block of fixed length in lanes of its own, which the compiler does in a few vector steps. The last block
// overlaps the one before it, and a text shorter than a block is looked at in a block of blanks.
struct Look {
  bool printable;
  bool quoted;
};
Look look_at(std::string_view text) {
  constexpr std::size_t block = 16;
  unsigned char padded[block];
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t size = text.size();
  if (size < block) {
    std::memset(padded, ' ', block);
    std::memcpy(padded, bytes, size);
    bytes = padded;
    size = block;
  }
  unsigned char care[block] = {};  // a byte below 0x20, or 0x7F and up
  unsigned char quote[block] = {}; // a comma or a double quote
  const auto look = [&](const unsigned char* at) {
    for (std::size_t i = 0; i < block; ++i) {
      care[i] |= static_cast<unsigned char>(static_cast<unsigned char>(at[i] - 0x20) >= 0x5F);
      quote[i] |= static_cast<unsigned char>((at[i] == ',') | (at[i] == '"'));
    }
  };
  for (std::size_t at = 0; at + block <= size; at += block) {
    look(bytes + at);
  }
  look(bytes + size - block);
  unsigned char any_care = 0;
  unsigned char any_quote = 0;
  for (std::size_t i = 0; i < block; ++i) {
    any_care |= care[i];
    any_quote |= quote[i];
  }
  return {any_care == 0, any_quote != 0};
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

void CsvWriter::write_field(std::string_view text) {
  Look look = look_at(text);
  if (!look.printable) {
    text_.clear();
    write_utf8_text(to_text_, text);
    to_text_.hand_on();
    text = text_;
    look.quoted = needs_quotes(text);
  }
  // The opening quote, the apostrophe before a formula, both or neither, in one write.
  const std::size_t quotes = look.quoted ? 1 : 0;
  const std::size_t apostrophes = looks_like_a_formula(text) ? 1 : 0;
  if (quotes + apostrophes != 0) {
    out_.write(std::string_view("\"'").substr(1 - quotes, quotes + apostrophes));
  }
  std::string_view rest = text;
  for (std::size_t quote = look.quoted ? rest.find('"') : rest.npos; quote != std::string_view::npos;
       quote = rest.find('"')) {
    out_.write(rest.substr(0, quote + 1));
    out_.write("\""); // a quote inside a quoted field is doubled
    rest.remove_prefix(quote + 1);
  }
  out_.write(rest);
  out_.write(look.quoted ? std::string_view("\",") : std::string_view(","));
}

// The row's figures after its texts, gathered and written at once: a write per figure costs more than the figure.
void CsvWriter::add(const PrintedWaypoint& waypoint) {
  char number[decimal_capacity + 1];
  const std::size_t digits = format_decimal(waypoint.number, number); // as the waypoint file numbers it
  number[digits] = ',';
  out_.write({number, digits + 1});
  write_field(waypoint.name);
  write_field(waypoint.description);
  // The seven figures with the commas between them, and the line end: the two positions as printed, the altitude,
  // the two whole numbers of the file and the two of the Israeli TM Grid (an int64's 20 characters at most).
  constexpr std::size_t whole_capacity = 20;
  std::array<char, 2 * fixed6_capacity + decimal_capacity + 4 * whole_capacity + 6 + 2> figures;
  std::size_t used = 0;
  const auto put = [&](std::string_view text) { used += text.copy(figures.data() + used, figures.size() - used); };
  const auto put_whole = [&](auto value) {
    used = static_cast<std::size_t>(std::to_chars(figures.data() + used, figures.data() + figures.size(), value).ptr -
                                    figures.data());
  };
  put(waypoint.latitude_text.text()); // WGS 84, as the waypoint file prints it
  put(",");
  put(waypoint.longitude_text.text());
  put(",");
  if (waypoint.has_altitude) {
    put_whole(waypoint.altitude); // metres; empty for none
  }
  put(",");
  put_whole(waypoint.easting); // the file's own grid position, as it holds it
  put(",");
  put_whole(waypoint.northing);
  for (const double metres : {waypoint.israeli_tm.easting, waypoint.israeli_tm.northing}) {
    put(",");
    if (const auto whole = whole_metres(metres)) {
      put_whole(*whole); // empty where the position has no such figure
    }
  }
  put("\r\n");
  out_.write({figures.data(), used});
}

} // namespace kobu
