// Inverse Transverse Mercator on the Palestine Belt grid, in the closed series of J. P. Snyder, "Map Projections:
// A Working Manual", U.S. Geological Survey Professional Paper 1395 (1987), formulas (3-21), (3-24), (3-26) and
// (8-17) to (8-25). The numbered steps below follow that procedure in its order. Each formula is evaluated as it is
// written, left to right, small powers as products, so that the last bit of the result is the same wherever the tool
// is built (the build also turns off fused multiply-add).

#include "grid/angles.h"
#include "grid/grid.h"
#include "grid/grid_constants.h"
#include "grid/grid_steps.h"

#include <cmath>

namespace kobu {
namespace {

using namespace grid_constants;
constexpr double a = projection_a;
constexpr double e = projection_e;

grid_steps::ProjectionConstants make_projection_constants() {
  grid_steps::ProjectionConstants c{};
  // 2. Ellipsoid terms.
  c.e2 = e * e;
  c.e4 = c.e2 * c.e2;
  c.e6 = c.e4 * c.e2;
  c.a0 = 1 - c.e2 / 4 - 3 * c.e4 / 64 - 5 * c.e6 / 256;
  // 3. Meridional arc at the latitude of origin.
  c.m0 = a * (c.a0 * phi0 - (3 * c.e2 / 8 + 3 * c.e4 / 32 + 45 * c.e6 / 1024) * std::sin(2 * phi0) +
              (15 * c.e4 / 256 + 45 * c.e6 / 1024) * std::sin(4 * phi0) - (35 * c.e6 / 3072) * std::sin(6 * phi0));
  // 6. and 8.
  c.e1 = (1 - std::sqrt(1 - c.e2)) / (1 + std::sqrt(1 - c.e2));
  c.ep2 = c.e2 / (1 - c.e2);
  // 7. The coefficients of the footpoint series.
  const double e1_2 = c.e1 * c.e1;
  const double e1_3 = e1_2 * c.e1;
  const double e1_4 = e1_2 * e1_2;
  c.j1 = 3 * c.e1 / 2 - 27 * e1_3 / 32;
  c.j2 = 21 * e1_2 / 16 - 55 * e1_4 / 32;
  c.j3 = 151 * e1_3 / 96;
  c.j4 = 1097 * e1_4 / 512;
  return c;
}

const grid_steps::ProjectionConstants constants = make_projection_constants();

} // namespace

const grid_steps::ProjectionConstants& grid_steps::projection_constants() { return constants; }

double grid_steps::footpoint_latitude(double mu) {
  // 7. Footpoint latitude.
  return mu + constants.j1 * std::sin(2 * mu) + constants.j2 * std::sin(4 * mu) + constants.j3 * std::sin(6 * mu) +
         constants.j4 * std::sin(8 * mu);
}

grid_steps::InverseProjection grid_steps::inverse_projection(std::uint32_t easting, std::uint32_t northing) {
  const double e2 = constants.e2;
  const double ep2 = constants.ep2;
  InverseProjection p{};
  // 1. Offsets from the false origin.
  p.x = static_cast<double>(easting) - false_easting;
  p.y = static_cast<double>(northing) - false_northing;
  // 4. and 5. Meridional arc of the point, rectifying latitude.
  p.m = constants.m0 + p.y / k0;
  p.mu = p.m / (a * constants.a0);
  p.phi1 = footpoint_latitude(p.mu);
  // 9. Terms at the footpoint latitude. A value that the formulas use more than once is worked out once: the
  // same operations on the same operands, so the same bits.
  const double cos_phi1 = std::cos(p.phi1);
  const double tan_phi1 = std::tan(p.phi1);
  const double sin_phi1 = std::sin(p.phi1);
  const double sin2_phi1 = sin_phi1 * sin_phi1;
  p.c1 = ep2 * (cos_phi1 * cos_phi1);
  p.t1 = tan_phi1 * tan_phi1;
  const double w = 1 - e2 * sin2_phi1;
  p.n1 = a / std::sqrt(w);
  p.r1 = a * (1 - e2) / (w * std::sqrt(w));
  p.d = p.x / (p.n1 * k0);
  const double c1_2 = p.c1 * p.c1;
  const double t1_2 = p.t1 * p.t1;
  const double d2 = p.d * p.d;
  const double d3 = d2 * p.d;
  const double d4 = d2 * d2;
  const double d5 = d4 * p.d;
  const double d6 = d4 * d2;
  // 10. Latitude.
  p.phi =
      p.phi1 - (p.n1 * tan_phi1 / p.r1) * (d2 / 2 - (5 + 3 * p.t1 + 10 * p.c1 - 4 * c1_2 - 9 * ep2) * d4 / 24 +
                                           (61 + 90 * p.t1 + 298 * p.c1 + 45 * t1_2 - 252 * ep2 - 3 * c1_2) * d6 / 720);
  // 11. Longitude.
  p.lambda = lambda0 + (p.d - (1 + 2 * p.t1 + p.c1) * d3 / 6 +
                        (5 - 2 * p.c1 + 28 * p.t1 - 3 * c1_2 + 8 * ep2 + 24 * t1_2) * d5 / 120) /
                           cos_phi1;
  return p;
}

GeoPosition palestine_belt_to_clarke1880(std::uint32_t easting, std::uint32_t northing) {
  const auto p = grid_steps::inverse_projection(easting, northing);
  // 12. Radians to degrees.
  return {angles::degrees_of(p.phi), angles::degrees_of(p.lambda)};
}

} // namespace kobu
