// The Helmert transformations of geocentric coordinates: a translation (EPSG method 9603), and the coordinate frame
// rotation (EPSG method 9607) in its linear form X' = T + (1 + s) R X with R = [[1, rZ, -rY], [-rZ, 1, rX],
// [rY, -rX, 1]], the rotations in radians.

#include "grid/grid_constants.h"
#include "grid/operations.h"

namespace kobu::operations {

Geocentric translated(const Geocentric& point, const double (&translation)[3]) {
  return {point.x + translation[0], point.y + translation[1], point.z + translation[2]};
}

Geocentric rotated(const Geocentric& point, const FrameRotation& parameters) {
  const double rx = parameters.rotation_seconds[0] * grid_constants::radians_per_second;
  const double ry = parameters.rotation_seconds[1] * grid_constants::radians_per_second;
  const double rz = parameters.rotation_seconds[2] * grid_constants::radians_per_second;
  const double scale = 1 + parameters.scale_ppm * 1e-6;
  const double x[3] = {point.x, point.y, point.z};
  const double rotation[3][3] = {{1, rz, -ry}, {-rz, 1, rx}, {ry, -rx, 1}};
  double out[3];
  for (int i = 0; i < 3; ++i) {
    out[i] =
        parameters.translation[i] + scale * (rotation[i][0] * x[0] + rotation[i][1] * x[1] + rotation[i][2] * x[2]);
  }
  return {out[0], out[1], out[2]};
}

} // namespace kobu::operations
