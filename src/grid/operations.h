#pragma once

// The single operations that the grid's routes (routes.cpp) are made of, one to a file, for the grid's own files and
// tests. Angles in degrees, lengths in metres.

#include "grid/grid.h"

namespace kobu::operations {

// Cartesian coordinates about the earth's centre (metres): X toward the prime meridian on the equator, Z toward the
// north pole.
struct Geocentric {
  double x = 0;
  double y = 0;
  double z = 0;
};

// An ellipsoid by its semi-major axis (metres) and first eccentricity squared, with its semi-minor axis.
struct Ellipsoid {
  double a;
  double e2;
  double b; // a sqrt(1 - e2)
};

// Geographic (height 0) to geocentric on an ellipsoid, and back (geocentric.cpp, EPSG method 9602).
Geocentric geocentric_of(const GeoPosition& position, const Ellipsoid& ellipsoid);
GeoPosition geographic_of(const Geocentric& point, const Ellipsoid& ellipsoid);

// The way back in the form a projection takes it, with no angle worked out: the tangent of the latitude (infinite at
// a pole), and the cosine and sine of the longitude (1 and 0 on the axis).
struct Tangents {
  double tan_latitude = 0;
  double cos_longitude = 1;
  double sin_longitude = 0;
};
Tangents tangents_of(const Geocentric& point, const Ellipsoid& ellipsoid);

// The Israeli TM projection of a position on Israel 1993 in that form (kruger_forward.cpp).
GridPosition israeli_tm_forward(const Tangents& position);

// The Helmert transformations (helmert.cpp): a geocentric translation (EPSG method 9603), and a coordinate frame
// rotation (EPSG method 9607) with the rotations in arc-seconds and the scale in parts per million.
Geocentric translated(const Geocentric& point, const double (&translation)[3]);
struct FrameRotation {
  double translation[3];      // metres
  double rotation_seconds[3]; // arc-seconds
  double scale_ppm;           // parts per million
};
Geocentric rotated(const Geocentric& point, const FrameRotation& parameters);

// The ellipsoids of the routes.
Ellipsoid clarke_1880_benoit();
Ellipsoid wgs84();
Ellipsoid grs80();

} // namespace kobu::operations
