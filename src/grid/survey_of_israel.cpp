// Palestine 1923 to WGS 84 by the route the Survey of Israel recognises, in two steps of EPSG's dataset:
//   EPSG:1071, Palestine 1923 to Israel 1993: geocentric translation dX = -181 m, dY = -122 m, dZ = +225 m;
//   EPSG:9676, Israel 1993 to WGS 84: coordinate frame rotation, tX = +23.772 m, tY = +17.49 m, tZ = +17.859 m,
//     rX = +0.3132", rY = +1.85274", rZ = -1.67299", scale -5.4262 ppm, in the linear form
//     X' = T + (1 + s) R X with R = [[1, rZ, -rY], [-rZ, 1, rX], [rY, -rX, 1]] (rotations in radians).
// Geographic to geocentric and back by the closed formulas of the ellipsoid (EPSG Guidance Note 7-2, method 9602),
// the way back iterated on the latitude until it no longer changes. The Israeli TM Grid takes the first step alone,
// ending on Israel 1993's own ellipsoid, GRS 1980.

#include "grid/grid.h"
#include "grid/grid_constants.h"

#include <cmath>

namespace kobu {
namespace {

using namespace grid_constants;

struct Constants {
  double clarke_e2;      // first eccentricity squared of Clarke 1880 (Benoit)
  double wgs84_e2;       // and of WGS 84
  double grs80_e2;       // and of GRS 1980
  double rotation[3][3]; // R of EPSG:9676, radians
  double scale;          // 1 + s
};

Constants make_constants() {
  Constants c{};
  c.clarke_e2 = 1 - (clarke_b * clarke_b) / (clarke_a * clarke_a);
  c.wgs84_e2 = wgs84_f * (2 - wgs84_f);
  c.grs80_e2 = grs80_f * (2 - grs80_f);
  const double rx = to_wgs84_rotation_seconds[0] * radians_per_second;
  const double ry = to_wgs84_rotation_seconds[1] * radians_per_second;
  const double rz = to_wgs84_rotation_seconds[2] * radians_per_second;
  const double rotation[3][3] = {{1, rz, -ry}, {-rz, 1, rx}, {ry, -rx, 1}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      c.rotation[i][j] = rotation[i][j];
    }
  }
  c.scale = 1 + to_wgs84_scale_ppm * 1e-6;
  return c;
}

const Constants constants = make_constants();

// 1. Geographic (height 0) to geocentric on Clarke 1880 (Benoit), then 2. EPSG:1071, to Israel 1993.
void israel_1993_geocentric(double latitude, double longitude, double (&x)[3]) {
  const double phi = latitude * pi / 180;
  const double lambda = longitude * pi / 180;
  const double n = clarke_a / std::sqrt(1 - constants.clarke_e2 * std::sin(phi) * std::sin(phi));
  x[0] = n * std::cos(phi) * std::cos(lambda);
  x[1] = n * std::cos(phi) * std::sin(lambda);
  x[2] = n * (1 - constants.clarke_e2) * std::sin(phi);
  for (int i = 0; i < 3; ++i) {
    x[i] += to_israel_1993[i];
  }
}

// 4. Geocentric to geographic on an ellipsoid: the latitude from Z = (N (1 - e2) + h) sin(phi) and p = (N + h)
// cos(phi), iterated from the geocentric latitude; a few rounds bring it to the last bit.
GeoPosition geographic(const double (&w)[3], double a, double e2) {
  const double p = std::hypot(w[0], w[1]);
  double phi = std::atan2(w[2], p * (1 - e2));
  for (int round = 0; round < 10; ++round) {
    const double sin_phi = std::sin(phi);
    const double n = a / std::sqrt(1 - e2 * sin_phi * sin_phi);
    const double next = std::atan2(w[2] + e2 * n * sin_phi, p);
    if (next == phi) {
      break;
    }
    phi = next;
  }
  return {phi * 180 / pi, std::atan2(w[1], w[0]) * 180 / pi};
}

} // namespace

GeoPosition survey_of_israel_to_wgs84(double latitude, double longitude) {
  double x[3];
  israel_1993_geocentric(latitude, longitude, x);
  // 3. EPSG:9676, to WGS 84.
  double w[3];
  for (int i = 0; i < 3; ++i) {
    w[i] = to_wgs84_translation[i] +
           constants.scale *
               (constants.rotation[i][0] * x[0] + constants.rotation[i][1] * x[1] + constants.rotation[i][2] * x[2]);
  }
  return geographic(w, wgs84_a, constants.wgs84_e2);
}

GeoPosition palestine_1923_to_israel_1993(double latitude, double longitude) {
  double x[3];
  israel_1993_geocentric(latitude, longitude, x);
  return geographic(x, grs80_a, constants.grs80_e2);
}

} // namespace kobu
