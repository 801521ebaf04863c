// Palestine 1923 (Clarke 1880) to WGS 84 by the abridged Molodensky transformation, in the form published in
// "Department of Defense World Geodetic System 1984", NIMA TR 8350.2, with the three-parameter translation
// dX = -235 m, dY = -85 m, dZ = +264 m. As in that form, the radii, eccentricity and flattening are those of the
// source ellipsoid, and the shifts come out in arc-seconds.

#include "grid/grid.h"
#include "grid/grid_steps.h"

#include <cmath>

namespace kobu {
namespace {

constexpr double a = 6378300.789;           // Clarke 1880 semi-major axis as the shift uses it (metres)
constexpr double f = 0.0034075470435707697; // Clarke 1880 flattening, 1/293.46623457092454
constexpr double a_wgs84 = 6378137.0;       // metres
constexpr double f_wgs84 = 0.00335281066474897;
constexpr double dx = -235; // geocentric translation to WGS 84 (metres)
constexpr double dy = -85;
constexpr double dz = 264;
constexpr double rho = 4.848136811095356e-06; // one arc-second in radians
constexpr double pi = 3.1415926535897905;     // the grid's value, for degrees to radians
constexpr double seconds_per_degree = 3600.0000000000005;

grid_steps::ShiftConstants make_shift_constants() {
  grid_steps::ShiftConstants c{};
  // 2. Eccentricity from the flattening.
  c.e = std::sqrt(2 * f - std::pow(f, 2));
  c.e2 = c.e * c.e;
  // 4. Target minus source.
  c.delta_a = a_wgs84 - a;
  c.delta_f = f_wgs84 - f;
  c.f_term = a * c.delta_f + f * c.delta_a;
  c.sin_rho = std::sin(rho);
  return c;
}

const grid_steps::ShiftConstants constants = make_shift_constants();

} // namespace

const grid_steps::ShiftConstants& grid_steps::shift_constants() { return constants; }

grid_steps::DatumShift grid_steps::datum_shift_seconds(double latitude, double longitude) {
  // 1. Degrees to radians.
  const double phi = latitude * pi / 180;
  const double lambda = longitude * pi / 180;
  const double sin_phi = std::sin(phi);
  const double cos_phi = std::cos(phi);
  const double sin_lambda = std::sin(lambda);
  const double cos_lambda = std::cos(lambda);
  // 3. Radii of curvature of Clarke 1880 at phi.
  const double sin2_phi = std::pow(sin_phi, 2);
  const double rm = a * (1 - constants.e2) / std::pow(1 - constants.e2 * sin2_phi, 1.5);
  const double rn = a / std::sqrt(1 - constants.e2 * sin2_phi);
  // 5. and 6. The shifts in arc-seconds.
  DatumShift s{};
  s.delta_phi_seconds =
      (-dx * sin_phi * cos_lambda - dy * sin_phi * sin_lambda + dz * cos_phi + constants.f_term * std::sin(2 * phi)) /
      (rm * constants.sin_rho);
  s.delta_lambda_seconds = (-dx * sin_lambda + dy * cos_lambda) / (rn * cos_phi * constants.sin_rho);
  return s;
}

GeoPosition datum_shift_to_wgs84(double latitude, double longitude) {
  // 7. Add the shifts, in degrees.
  const auto s = grid_steps::datum_shift_seconds(latitude, longitude);
  return {latitude + s.delta_phi_seconds / seconds_per_degree, longitude + s.delta_lambda_seconds / seconds_per_degree};
}

} // namespace kobu
