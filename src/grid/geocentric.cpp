// Geographic to geocentric coordinates and back by the closed formulas of the ellipsoid (EPSG Guidance Note 7-2,
// method 9602), the way back iterated on the latitude until it no longer changes, from B. R. Bowring's latitude
// ("Transformation from spatial to geographical coordinates", Survey Review 23 (1976)), which is within a fraction of
// a millimetre of it near the ground: two or three rounds then bring it to the last bit, where the geocentric latitude
// took six or seven.

#include "grid/angles.h"
#include "grid/grid_constants.h"
#include "grid/operations.h"

#include <cmath>

namespace kobu::operations {

Geocentric geocentric_of(const GeoPosition& position, const Ellipsoid& ellipsoid) {
  const double phi = angles::radians_of(position.latitude);
  const double lambda = angles::radians_of(position.longitude);
  const double n = ellipsoid.a / std::sqrt(1 - ellipsoid.e2 * std::sin(phi) * std::sin(phi));
  return {n * std::cos(phi) * std::cos(lambda), n * std::cos(phi) * std::sin(lambda),
          n * (1 - ellipsoid.e2) * std::sin(phi)};
}

// The latitude from Z = (N (1 - e2) + h) sin(phi) and p = (N + h) cos(phi), iterated from Bowring's on its tangent:
// tan(phi) = (Z + e2 N sin(phi)) / p, with sin(phi) and N from the tangent alone, so that no round needs a
// trigonometric call.
Tangents tangents_of(const Geocentric& point, const Ellipsoid& ellipsoid) {
  const double a = ellipsoid.a;
  const double e2 = ellipsoid.e2;
  const double b = ellipsoid.b;
  const double p = std::sqrt(point.x * point.x + point.y * point.y);
  if (p == 0) { // on the axis: a pole, or the centre
    return {point.z < 0 ? -HUGE_VAL : HUGE_VAL, 1, 0};
  }
  // Bowring: the parametric latitude theta of the point's foot, tan(theta) = z a / (p b), then the latitude
  // through it.
  const double tan_theta = point.z * a / (p * b);
  const double cos_theta = 1 / std::sqrt(1 + tan_theta * tan_theta);
  const double sin_theta = tan_theta * cos_theta;
  double tan_phi = (point.z + e2 / (1 - e2) * b * sin_theta * sin_theta * sin_theta) /
                   (p - e2 * a * cos_theta * cos_theta * cos_theta);
  for (int round = 0; round < 10; ++round) {
    const double sin_phi_squared = tan_phi * tan_phi / (1 + tan_phi * tan_phi);
    const double sin_phi = std::copysign(std::sqrt(sin_phi_squared), tan_phi);
    const double n = a / std::sqrt(1 - e2 * sin_phi_squared);
    const double next = (point.z + e2 * n * sin_phi) / p;
    if (next == tan_phi) {
      break;
    }
    tan_phi = next;
  }
  return {tan_phi, point.x / p, point.y / p};
}

GeoPosition geographic_of(const Geocentric& point, const Ellipsoid& ellipsoid) {
  if (point.x == 0 && point.y == 0) {
    return {point.z < 0 ? -90.0 : 90.0, 0};
  }
  return {angles::degrees_of(std::atan(tangents_of(point, ellipsoid).tan_latitude)),
          angles::degrees_of(std::atan2(point.y, point.x))};
}

namespace {

Ellipsoid with_e2(double a, double e2) { return {a, e2, a * std::sqrt(1 - e2)}; }

} // namespace

Ellipsoid clarke_1880_benoit() {
  using namespace grid_constants;
  return with_e2(clarke_a, 1 - (clarke_b * clarke_b) / (clarke_a * clarke_a));
}

Ellipsoid wgs84() { return with_e2(grid_constants::wgs84_a, grid_constants::wgs84_f * (2 - grid_constants::wgs84_f)); }

Ellipsoid grs80() { return with_e2(grid_constants::grs80_a, grid_constants::grs80_f * (2 - grid_constants::grs80_f)); }

} // namespace kobu::operations
