#pragma once

// The working quantities of the grid conversion, open to its tests so that each step can be checked on its own.

#include <cstdint>

namespace kobu::grid_steps {

// Terms of the inverse projection that depend on the grid constants alone, the same for every point.
struct ProjectionConstants {
  double e2, e4, e6;     // powers of the first eccentricity of Clarke 1880
  double a0;             // factor of the meridional arc
  double m0;             // meridional arc from the equator to the latitude of origin (metres)
  double e1;             // (1 - sqrt(1 - e2)) / (1 + sqrt(1 - e2))
  double ep2;            // second eccentricity squared
  double j1, j2, j3, j4; // the coefficients of sin 2mu, 4mu, 6mu and 8mu in the footpoint latitude
};
const ProjectionConstants& projection_constants();

// Step 7: the footpoint latitude of a rectifying latitude (both radians).
double footpoint_latitude(double mu);

// The quantities of one inverse projection, in the order they are computed. Angles in radians, lengths in metres.
struct InverseProjection {
  double x, y;           // offsets from the false origin
  double m, mu;          // meridional arc of the point and rectifying latitude
  double phi1;           // footpoint latitude
  double c1, t1, n1, r1; // terms at the footpoint latitude
  double d;              // x / (N1 k0)
  double phi, lambda;    // Clarke 1880 latitude and longitude
};
InverseProjection inverse_projection(std::uint32_t easting, std::uint32_t northing);

// Terms of the datum shift that depend on its constants alone.
struct ShiftConstants {
  double e, e2;   // first eccentricity of Clarke 1880 and its square, from the flattening
  double delta_a; // WGS 84 semi-major axis minus that of Clarke 1880 (metres)
  double delta_f; // WGS 84 flattening minus that of Clarke 1880
  double f_term;  // a * delta_f + f * delta_a (metres)
  double sin_rho; // the sine of one arc-second
};
const ShiftConstants& shift_constants();

// The two shifts of one position, in arc-seconds.
struct DatumShift {
  double delta_phi_seconds, delta_lambda_seconds;
};
DatumShift datum_shift_seconds(double latitude, double longitude);

} // namespace kobu::grid_steps
