// Geographic to geocentric coordinates and back by the closed formulas of the ellipsoid (EPSG Guidance Note 7-2,
// method 9602), the way back iterated on the latitude until it no longer changes.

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

// The latitude from Z = (N (1 - e2) + h) sin(phi) and p = (N + h) cos(phi), iterated from the geocentric latitude;
// a few rounds bring it to the last bit.
GeoPosition geographic_of(const Geocentric& point, const Ellipsoid& ellipsoid) {
  const double a = ellipsoid.a;
  const double e2 = ellipsoid.e2;
  const double p = std::hypot(point.x, point.y);
  double phi = std::atan2(point.z, p * (1 - e2));
  for (int round = 0; round < 10; ++round) {
    const double sin_phi = std::sin(phi);
    const double n = a / std::sqrt(1 - e2 * sin_phi * sin_phi);
    const double next = std::atan2(point.z + e2 * n * sin_phi, p);
    if (next == phi) {
      break;
    }
    phi = next;
  }
  return {angles::degrees_of(phi), angles::degrees_of(std::atan2(point.y, point.x))};
}

Ellipsoid clarke_1880_benoit() {
  using namespace grid_constants;
  return {clarke_a, 1 - (clarke_b * clarke_b) / (clarke_a * clarke_a)};
}

Ellipsoid wgs84() { return {grid_constants::wgs84_a, grid_constants::wgs84_f * (2 - grid_constants::wgs84_f)}; }

Ellipsoid grs80() { return {grid_constants::grs80_a, grid_constants::grs80_f * (2 - grid_constants::grs80_f)}; }

} // namespace kobu::operations
