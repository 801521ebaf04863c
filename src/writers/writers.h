#pragma once

// The files written for one TWL file: the OziExplorer waypoint file (.wpt, format 1.1), the OziExplorer route file
// (.rte, format 1.0), a KML 2.0 document (.kml) and a GPX 1.1 document (.gpx). Positions are WGS 84 latitude and
// longitude in decimal degrees; every line ends in carriage return and line feed.
//
// Each writer is an object over one text sink: `start` writes what comes before the first waypoint, `add` one
// waypoint, `finish` what comes after the last. None of them closes the sink.

#include "grid/grid.h"
#include "platform/text_sink.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kobu {

// --- Numbers ---------------------------------------------------------------------------------------------------

// The most characters fixed6 writes: a sign, the 309 digits of the largest double, the point and six decimals.
inline constexpr std::size_t fixed6_capacity = 317;

// A number in fixed notation with six decimals, rounded to the nearest and an exact half-way value away from zero
// (34.0078125 gives 34.007813): at least one digit before the point, a minus sign before any negative value, -0.0
// included, and "nan", "inf" or "-inf" for values that are not finite.
struct Fixed6 {
  char digits[fixed6_capacity];
  std::size_t size = 0;
  std::string_view text() const { return {digits, size}; }
  // The number the text stands for, the double nearest to it, as reading the text back gives it (locale apart):
  // its digits as one whole number of millionths, divided once by a million, exact for up to 15 digits (every
  // position's); `unprinted`, the value printed, for a longer text or one that is not finite.
  double value(double unprinted) const;
};
Fixed6 fixed6(double value);
// A whole number, such as an altitude in metres, in the same form: its digits and six zero decimals.
Fixed6 fixed6(std::int32_t whole);

// The most characters format_decimal writes: "-2147483648".
inline constexpr std::size_t decimal_capacity = 11;

// Writes a value in decimal, with a minus sign when negative. Gives the number of characters written.
std::size_t format_decimal(std::int32_t value, char* out);

// A grid position (metres) in whole metres, half a metre rounded away from zero; nothing where the position has no
// figure a grid could hold (not finite, or beyond 10^15 m), as far from the grid's area as a position can lie.
std::optional<std::int64_t> whole_metres(double metres);

// --- Texts ----------------------------------------------------------------------------------------------------

// A name or description as the KML and GPX documents hold it (UTF-8 kept, any other text read as Windows-1255,
// control characters left out, every line end CR LF), without the markup escapes: for a caller that shows the text
// itself.
std::string utf8_text(std::string_view text);

// --- The waypoint as the files print it -------------------------------------------------------------------------

// One waypoint, worked out once by the run for every file.
struct PrintedWaypoint {
  int number = 0;                    // from 1, consecutive in file order
  std::string_view name;             // as read, bytes of the TWL file
  std::string_view description;      // as read
  double latitude = 0;               // WGS 84, degrees
  double longitude = 0;              // WGS 84, degrees
  Fixed6 latitude_text;              // the latitude as every file prints it
  Fixed6 longitude_text;             // the longitude as every file prints it
  bool has_altitude = false;         // altitudes are on and this one is not 0
  std::int32_t altitude = 0;         // metres
  std::int32_t altitude_feet = -777; // the waypoint file's altitude; -777 stands for none
  std::uint32_t easting = 0;         // the file's own grid position, Palestine Belt (metres)
  std::uint32_t northing = 0;        // likewise
  GridPosition israeli_tm;           // the Israeli TM Grid (metres), where a writer or caller needs it
};

// --- Every writer ------------------------------------------------------------------------------------------------

class Writer {
public:
  explicit Writer(TextSink& out) : out_(out) {}
  virtual ~Writer() = default;
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // `base_name` names the TWL file in the document: its name without folder and extension.
  virtual void start(std::string_view base_name) = 0;
  virtual void add(const PrintedWaypoint& waypoint) = 0;
  virtual void finish() {}

protected:
  TextSink& out_;
};

// --- OziExplorer files -----------------------------------------------------------------------------------------

// What the two OziExplorer writers share: a header line that names the TWL file and the tool, and nothing to write
// after the last waypoint. Both take the base name in the system's code page, as OziExplorer reads it.
class OziWriter : public Writer {
public:
  using Writer::Writer;

protected:
  // `opening`, the base name with ".TWL", then the tool and its version after `version_label`, and the line end.
  void write_generated_from(std::string_view opening, std::string_view base_name, std::string_view version_label);
};

// The waypoint file: four header lines, then one line of 24 comma-separated fields per waypoint.
class WptWriter final : public OziWriter {
public:
  using OziWriter::OziWriter;
  void start(std::string_view base_name) override;
  void add(const PrintedWaypoint& waypoint) override;
};

// The route file: six header lines that open an empty route 0 and route 1, then one line of 16 fields per point of
// route 1.
class RteWriter final : public OziWriter {
public:
  using OziWriter::OziWriter;
  void start(std::string_view base_name) override;
  void add(const PrintedWaypoint& waypoint) override;
};

// --- KML document ----------------------------------------------------------------------------------------------

// A header; with the first waypoint the camera over it, the placemark style and the opening of the Waypoints
// folder; a placemark per waypoint; then the end of the folder and, where there are two waypoints or more, the
// path through every waypoint.
class KmlWriter final : public Writer {
public:
  using Writer::Writer;
  void start(std::string_view base_name) override;
  void add(const PrintedWaypoint& waypoint) override;
  void finish() override;

private:
  std::string path_;  // the path's coordinates, one item per waypoint, written whole by finish
  int waypoints_ = 0; // written so far
};

// --- GPX 1.1 document ------------------------------------------------------------------------------------------

// Metadata with the document's name and the bounds of its waypoints, a wpt element per waypoint, then, where there
// are two waypoints or more, one route through all of them. The metadata comes first, so the waypoints are gathered
// until finish writes the document.
class GpxWriter final : public Writer {
public:
  using Writer::Writer;
  void start(std::string_view base_name) override;
  void add(const PrintedWaypoint& waypoint) override;
  void finish() override;

private:
  std::string base_name_;
  std::string waypoints_;                   // the wpt elements
  std::string route_points_;                // the rtept elements
  std::optional<StringSink> waypoint_text_; // writes into waypoints_
  std::optional<StringSink> route_text_;    // writes into route_points_
  int count_ = 0;
  double min_latitude_ = 0, min_longitude_ = 0, max_latitude_ = 0, max_longitude_ = 0; // degrees
};

// --- CSV table ------------------------------------------------------------------------------------------------

// A table for spreadsheets and every CSV reader (RFC 4180): UTF-8 with a byte order mark, lines ending in carriage
// return and line feed, a header row, then a row per waypoint with its number, texts, position, altitude, the
// file's own grid position and the Israeli TM Grid. A text holding a comma, a double quote or a line end is quoted,
// its quotes doubled; one that a spreadsheet would take for a formula gets a leading apostrophe.
class CsvWriter final : public Writer {
public:
  explicit CsvWriter(TextSink& out);
  void start(std::string_view base_name) override;
  void add(const PrintedWaypoint& waypoint) override;

private:
  void write_field(std::string_view text); // a text and the comma after it

  std::string text_;   // a text as UTF-8, before it is quoted
  StringSink to_text_; // writes into text_
};

} // namespace kobu
