// The routes from the Palestine Belt grid, each a pipeline of the single operations:
//   the built-in route to WGS 84: the inverse projection onto Clarke 1880 (snyder_inverse.cpp), then the abridged
//     Molodensky shift (molodensky.cpp);
//   the Survey of Israel's route to WGS 84, in two steps of EPSG's dataset, on geocentric coordinates
//     (geocentric.cpp, helmert.cpp):
//     EPSG:1071, Palestine 1923 to Israel 1993: geocentric translation dX = -181 m, dY = -122 m, dZ = +225 m;
//     EPSG:9676, Israel 1993 to WGS 84: coordinate frame rotation, tX = +23.772 m, tY = +17.49 m, tZ = +17.859 m,
//       rX = +0.3132", rY = +1.85274", rZ = -1.67299", scale -5.4262 ppm;
//   the Israeli TM Grid: EPSG:1071 alone, ending on Israel 1993's own ellipsoid, GRS 1980, then the Israeli TM
//     projection (kruger_forward.cpp).

#include "grid/grid.h"
#include "grid/grid_constants.h"
#include "grid/operations.h"

namespace kobu {
namespace {

using namespace operations;

const Ellipsoid clarke = clarke_1880_benoit();
const Ellipsoid on_wgs84 = wgs84();
const Ellipsoid on_grs80 = grs80();
const FrameRotation israel_1993_to_wgs84 = {
    {grid_constants::to_wgs84_translation[0], grid_constants::to_wgs84_translation[1],
     grid_constants::to_wgs84_translation[2]},
    {grid_constants::to_wgs84_rotation_seconds[0], grid_constants::to_wgs84_rotation_seconds[1],
     grid_constants::to_wgs84_rotation_seconds[2]},
    grid_constants::to_wgs84_scale_ppm};

// EPSG:1071: geographic on Palestine 1923 (height 0) to geocentric on Israel 1993.
Geocentric israel_1993_geocentric(double latitude, double longitude) {
  return translated(geocentric_of({latitude, longitude}, clarke), grid_constants::to_israel_1993);
}

} // namespace

GeoPosition palestine_belt_inverse(std::uint32_t easting, std::uint32_t northing) {
  const GeoPosition clarke_position = palestine_belt_to_clarke1880(easting, northing);
  return datum_shift_to_wgs84(clarke_position.latitude, clarke_position.longitude);
}

GeoPosition survey_of_israel_to_wgs84(double latitude, double longitude) {
  return geographic_of(rotated(israel_1993_geocentric(latitude, longitude), israel_1993_to_wgs84), on_wgs84);
}

GeoPosition palestine_1923_to_israel_1993(double latitude, double longitude) {
  return geographic_of(israel_1993_geocentric(latitude, longitude), on_grs80);
}

GridPosition israeli_tm_of_palestine_1923(double latitude, double longitude) {
  return operations::israeli_tm_forward(tangents_of(israel_1993_geocentric(latitude, longitude), on_grs80));
}

GridPosition israeli_tm_of(std::uint32_t easting, std::uint32_t northing) {
  const GeoPosition clarke_position = palestine_belt_to_clarke1880(easting, northing);
  return israeli_tm_of_palestine_1923(clarke_position.latitude, clarke_position.longitude);
}

} // namespace kobu
