#pragma once

// The files written for one TWL file: the OziExplorer waypoint file (.wpt, format 1.1), the OziExplorer route file
// (.rte, format 1.0), a KML 2.0 document (.kml) and a GPX 1.1 document (.gpx). Positions are WGS 84 latitude and
// longitude in decimal degrees; every line ends in carriage return and line feed (the text file sees to that).

#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kobu {

// --- Numbers ---------------------------------------------------------------------------------------------------

// The most characters format_fixed6 writes: a sign, the 309 digits of the largest double, the point and six decimals.
inline constexpr std::size_t fixed6_capacity = 317;

// Writes a value in fixed notation with six decimals, rounded to the nearest and an exact half-way value away from
// zero (34.0078125 gives 34.007813): at least one digit before the point, a minus sign before any negative value,
// -0.0 included, and "nan", "inf" or "-inf" for values that are not finite. Gives the number of characters written.
std::size_t format_fixed6(double value, char* out);

// The most characters format_decimal writes: "-2147483648".
inline constexpr std::size_t decimal_capacity = 11;

// Writes a value in decimal, with a minus sign when negative. Gives the number of characters written.
std::size_t format_decimal(std::int32_t value, char* out);

// --- Waypoint file ---------------------------------------------------------------------------------------------

void write_wpt_header(TextFile& out, std::string_view base_name);

// One waypoint line: number n (from 1), name, position (degrees), description and altitude in feet, -777 for none.
void write_wpt_waypoint(TextFile& out, int n, std::string_view name, double latitude, double longitude,
                        std::string_view description, std::int32_t altitude_feet);

// --- Route file ------------------------------------------------------------------------------------------------

void write_rte_header(TextFile& out, std::string_view base_name);

// One point of route 1: waypoint number n (from 1), name, position (degrees) and description.
void write_rte_waypoint(TextFile& out, int n, std::string_view name, double latitude, double longitude,
                        std::string_view description);

// --- KML document ----------------------------------------------------------------------------------------------

// The path through all waypoints, one coordinate item appended per waypoint, written whole by the trailer.
struct PathText {
  std::string text;
};

// Empties the path and makes room for a full file of waypoints, so that appending to it does not allocate.
void empty_path_text(PathText& path);

void write_kml_header(TextFile& out, std::string_view base_name);

// One placemark, preceded for the first waypoint by the camera position over it, the placemark style and the opening
// of the Waypoints folder; appends the waypoint's item to the path. Position in degrees, altitude in metres, used
// only when has_altitude is on.
void write_kml_waypoint(TextFile& out, bool first_waypoint, std::string_view name, std::string_view description,
                        double latitude, double longitude, bool has_altitude, double altitude, PathText& path);

// The end of the Waypoints folder and the path (when first_waypoint is off, that is, when a waypoint was written),
// then the ends of the document.
void write_kml_trailer(TextFile& out, const PathText& path, bool first_waypoint);

// --- GPX 1.1 document ------------------------------------------------------------------------------------------

// The document's waypoints and route, gathered until the end: its metadata, which comes first, holds their bounds.
struct GpxDocument {
  std::string waypoints;                                                           // the wpt elements, in file form
  std::string route_points;                                                        // the rtept elements, in file form
  TextFile waypoint_text;                                                          // writes into `waypoints`
  TextFile route_text;                                                             // writes into `route_points`
  int count = 0;                                                                   // waypoints added
  double min_latitude = 0, min_longitude = 0, max_latitude = 0, max_longitude = 0; // degrees
};

void start_gpx_document(GpxDocument& document);

// One waypoint, as a wpt element and as a point of the route. Position in degrees; the altitude, in metres, is
// written only when has_altitude is on.
void add_gpx_waypoint(GpxDocument& document, std::string_view name, std::string_view description, double latitude,
                      double longitude, bool has_altitude, std::int32_t altitude);

// The whole document: header and metadata with the bounds, every waypoint, then the route (when there is a waypoint).
void write_gpx_document(TextFile& out, std::string_view base_name, GpxDocument& document);

} // namespace kobu
