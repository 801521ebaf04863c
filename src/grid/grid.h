#pragma once

// Grid conversion: a position on the Palestine Belt grid (Transverse Mercator on the Palestine 1923 datum, Clarke
// 1880 ellipsoid) to latitude and longitude on WGS 84, and to today's Israeli TM Grid.

#include <cstdint>

namespace kobu {

// A geographic position in decimal degrees, north and east positive.
struct GeoPosition {
  double latitude = 0;  // degrees
  double longitude = 0; // degrees
};

// The operations are one to a file (the inverse projection, the Molodensky shift, geographic and geocentric
// coordinates, the Helmert steps, the Krüger series), and the routes through them are together in routes.cpp.

// Easting and northing (metres, whole) on the Palestine Belt grid to latitude and longitude (degrees) on WGS 84:
// the inverse projection onto Clarke 1880, then datum_shift_to_wgs84. Defined for every input, with no range test;
// far outside the grid's area the result has no geodetic meaning.
GeoPosition palestine_belt_inverse(std::uint32_t easting, std::uint32_t northing);

// The first stage alone: easting and northing (metres) to latitude and longitude (degrees) on Clarke 1880.
GeoPosition palestine_belt_to_clarke1880(std::uint32_t easting, std::uint32_t northing);

// Latitude and longitude (degrees) on the Palestine 1923 datum to WGS 84, by the abridged Molodensky transformation
// with the shift dX = -235 m, dY = -85 m, dZ = +264 m. Horizontal only: no height goes in or comes out.
GeoPosition datum_shift_to_wgs84(double latitude, double longitude);

// Latitude and longitude (degrees) on the Palestine 1923 datum to WGS 84 through Israel 1993: EPSG:1071, then
// EPSG:9676, on geocentric coordinates. Horizontal only: the height is taken as 0 and none comes out.
GeoPosition survey_of_israel_to_wgs84(double latitude, double longitude);

// Latitude and longitude (degrees) on the Palestine 1923 datum to Israel 1993 (on GRS 1980): EPSG:1071 on geocentric
// coordinates. Horizontal only.
GeoPosition palestine_1923_to_israel_1993(double latitude, double longitude);

// A position on a grid, in metres.
struct GridPosition {
  double easting = 0;  // metres
  double northing = 0; // metres
};

// Latitude and longitude (degrees) on Israel 1993 to the Israeli TM Grid (EPSG:2039): Transverse Mercator on GRS
// 1980 by Krüger's series to the fourth order in the third flattening. Not-a-number for both figures where the
// series does not hold to a millimetre: farther than some 5,600 km east or west of the central meridian (45 degrees
// of longitude on the equator, more toward the poles), where the grid has no figure to give.
GridPosition israeli_tm_forward(double latitude, double longitude);

// Easting and northing (metres, whole) on the Palestine Belt grid to the Israeli TM Grid by the Survey of Israel's
// route: the inverse projection onto Clarke 1880, EPSG:1071 to Israel 1993, then the Israeli TM projection. The same
// whichever datum transformation the WGS 84 positions take; not-a-number where the projection has no figure.
GridPosition israeli_tm_of(std::uint32_t easting, std::uint32_t northing);

// The same from latitude and longitude (degrees) on the Palestine 1923 datum, the inverse projection's result: for
// a caller that has it already.
GridPosition israeli_tm_of_palestine_1923(double latitude, double longitude);

} // namespace kobu
