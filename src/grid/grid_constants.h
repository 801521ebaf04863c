#pragma once

// Every figure of the grid conversion, once, with its unit and source. For the grid's own files.
//
// Clarke 1880 comes in three forms, because each step was defined with figures of its own, and the files the tool
// writes depend on them to the last printed digit:
// - the inverse projection: a = 6378300.79 m and the first eccentricity e = 0.0824832268421125, the figures the
//   grid's tables were computed with (EPSG:7010 gives a = 6378300.789 m, b = 6356566.435 m);
// - the built-in shift: a = 6378300.789 m with the flattening 0.0034075470435707697 (1/293.4662346), and WGS 84's
//   flattening as 0.00335281066474897, as the shift was defined (EPSG's 1/293.4663155 would move some printed
//   positions by a digit; its worked examples are in the tests);
// - the Survey of Israel's route and the Israeli TM Grid: EPSG:7010, EPSG:7030 and EPSG:7019 as EPSG gives them.

namespace kobu::grid_constants {

constexpr double pi = 3.141592653589793;

// The Palestine Belt grid (EPSG:28192, Palestine 1923 / Palestine Belt): Transverse Mercator.
constexpr double projection_a = 6378300.79;         // semi-major axis of Clarke 1880 (metres)
constexpr double projection_e = 0.0824832268421125; // first eccentricity of Clarke 1880
constexpr double k0 = 1.0;                          // scale factor on the central meridian
constexpr double phi0 = 0.5538644768276264;         // latitude of origin, 31° 44′ 2.749″ N (radians)
// central meridian (radians): 35° 12′ 43.4900004″ E, the value the tool has always used, some 10 µm on the ground
// east of 35° 12′ 43.490″
constexpr double lambda0 = 0.6145667421738368;
constexpr double false_easting = 170251.555;   // metres
constexpr double false_northing = 1126867.909; // metres

// Clarke 1880 (Benoit), EPSG:7010, as EPSG gives it; the built-in shift's flattening.
constexpr double clarke_a = 6378300.789;                 // semi-major axis (metres)
constexpr double clarke_b = 6356566.435;                 // semi-minor axis (metres)
constexpr double shift_clarke_f = 0.0034075470435707697; // flattening, as the built-in shift uses it

// WGS 84, EPSG:7030; the built-in shift's flattening.
constexpr double wgs84_a = 6378137.0;                 // semi-major axis (metres)
constexpr double wgs84_f = 1 / 298.257223563;         // flattening
constexpr double shift_wgs84_f = 0.00335281066474897; // flattening, as the built-in shift uses it

// The built-in shift: Palestine 1923 to WGS 84 by three parameters, geocentric (metres).
constexpr double shift_dx = -235;
constexpr double shift_dy = -85;
constexpr double shift_dz = 264;

// GRS 1980, EPSG:7019, the ellipsoid of Israel 1993.
constexpr double grs80_a = 6378137.0;         // semi-major axis (metres)
constexpr double grs80_f = 1 / 298.257222101; // flattening

// The Israeli Transverse Mercator Grid (EPSG:2039, Israel 1993 / Israeli TM Grid, projection EPSG:18204).
constexpr double itm_phi0_seconds = 31 * 3600 + 44 * 60 + 3.817;     // latitude of origin, 31° 44′ 03.817″ N
constexpr double itm_lambda0_seconds = 35 * 3600 + 12 * 60 + 16.261; // central meridian, 35° 12′ 16.261″ E
constexpr double itm_k0 = 1.0000067;                                 // scale factor on the central meridian
constexpr double itm_false_easting = 219529.584;                     // metres
constexpr double itm_false_northing = 626907.390;                    // metres

// EPSG:1071, Palestine 1923 to Israel 1993: geocentric translation (metres).
constexpr double to_israel_1993[3] = {-181, -122, 225};
// EPSG:9676, Israel 1993 to WGS 84, coordinate frame rotation: translation (metres), rotations (arc-seconds),
// scale (parts per million).
constexpr double to_wgs84_translation[3] = {23.772, 17.49, 17.859};
constexpr double to_wgs84_rotation_seconds[3] = {0.3132, 1.85274, -1.67299};
constexpr double to_wgs84_scale_ppm = -5.4262;

constexpr double seconds_per_degree = 3600;
constexpr double radians_per_second = pi / 648000;

} // namespace kobu::grid_constants
