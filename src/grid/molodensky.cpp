// Palestine 1923 (Clarke 1880) to WGS 84 by the abridged Molodensky transformation, in the form published in
// "Department of Defense World Geodetic System 1984", NIMA TR 8350.2, with the three-parameter translation
// dX = -235 m, dY = -85 m, dZ = +264 m. As in that form, the radii, eccentricity and flattening are those of the
// source ellipsoid, and the shifts come out in arc-seconds.

#include "grid/angles.h"
#include "grid/grid.h"
#include "grid/grid_constants.h"
#include "grid/grid_steps.h"

#include <cmath>

namespace kobu {
namespace {

using namespace grid_constants;
constexpr double a = clarke_a;
constexpr double f = shift_clarke_f;
constexpr double dx = shift_dx;
constexpr double dy = shift_dy;
constexpr double dz = shift_dz;

grid_steps::ShiftConstants make_shift_constants() {
  grid_steps::ShiftConstants c{};
  // 2. Eccentricity from the flattening.
  c.e = std::sqrt(2 * f - f * f);
  c.e2 = c.e * c.e;
  // 4. Target minus source.
  c.delta_a = wgs84_a - a;
  c.delta_f = shift_wgs84_f - f;
  c.f_term = a * c.delta_f + f * c.delta_a;
  c.sin_rho = std::sin(radians_per_second);
  return c;
}

const grid_steps::ShiftConstants constants = make_shift_constants();

} // namespace

const grid_steps::ShiftConstants& grid_steps::shift_constants() { return constants; }

grid_steps::DatumShift grid_steps::datum_shift_seconds(double latitude, double longitude) {
  // 1. Degrees to radians.
  const double phi = angles::radians_of(latitude);
  const double lambda = angles::radians_of(longitude);
  const double sin_phi = std::sin(phi);
  const double cos_phi = std::cos(phi);
  const double sin_lambda = std::sin(lambda);
  const double cos_lambda = std::cos(lambda);
  // 3. Radii of curvature of Clarke 1880 at phi.
  const double w = 1 - constants.e2 * (sin_phi * sin_phi);
  const double rm = a * (1 - constants.e2) / (w * std::sqrt(w));
  const double rn = a / std::sqrt(w);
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
