// The Israeli Transverse Mercator Grid (EPSG:2039) on GRS 1980: the forward projection by Krüger's series in the
// third flattening n, to the fourth order (C. F. F. Karney, "Transverse Mercator with an accuracy of a few
// nanometers", J. Geodesy 85 (2011), equations 7 to 11 and 35, the coefficients to n^4), which PROJ's tmerc and
// GeographicLib use to higher orders: within a millimetre of them over the whole grid. In its steps:
//   1. the conformal latitude: tau' = tau sqrt(1 + sigma^2) - sigma sqrt(1 + tau^2), sigma = sinh(e atanh(e sin phi));
//   2. the spherical Transverse Mercator: xi' = atan2(tau', cos lambda), eta' = asinh(sin lambda / hypot(tau', cos));
//   3. the series: zeta = zeta' + sum over j of alpha_j sin(2 j zeta'), zeta = xi + i eta, by Clenshaw's sum;
//   4. easting = FE + k0 A eta, northing = FN + k0 A (xi - xi0), xi0 the same series at the latitude of origin.

#include "grid/angles.h"
#include "grid/grid.h"
#include "grid/grid_constants.h"

#include <cmath>

namespace kobu {
namespace {

using namespace grid_constants;

struct Constants {
  double e;        // first eccentricity of GRS 1980
  double a_k0;     // k0 A: A the rectifying radius (metres)
  double alpha[5]; // alpha_1 to alpha_4 of the series (alpha[0] unused)
  double lambda0;  // central meridian (radians)
  double xi0;      // the series' xi at the latitude of origin
};

// A complex number zeta = xi + i eta, in the plain arithmetic the series needs (std::complex's product guards against
// infinities and not-a-number at every step, which no value here can be).
struct Complex {
  double re = 0;
  double im = 0;
};
Complex operator*(Complex u, Complex v) { return {u.re * v.re - u.im * v.im, u.re * v.im + u.im * v.re}; }

// Steps 1 and 2 for a latitude and a longitude from the central meridian (radians): zeta' = xi' + i eta'. The
// square roots are written out: every value is far from where hypot's care against overflow matters.
Complex spherical(double phi, double lambda, double e) {
  const double sin_phi = std::sin(phi);
  const double tau = sin_phi / std::cos(phi);
  const double sigma = std::sinh(e * std::atanh(e * sin_phi));
  const double tau_conformal = tau * std::sqrt(1 + sigma * sigma) - sigma * std::sqrt(1 + tau * tau);
  const double cos_lambda = std::cos(lambda);
  return {std::atan2(tau_conformal, cos_lambda),
          std::asinh(std::sin(lambda) / std::sqrt(tau_conformal * tau_conformal + cos_lambda * cos_lambda))};
}

// Step 3: zeta' + sum of alpha_j sin(2 j zeta'), by Clenshaw's recurrence b_j = alpha_j + 2 cos(2 zeta') b_j+1 - b_j+2.
// sin and cos of 2 zeta' = 2 xi' + i 2 eta' from those of 2 xi' and the hyperbolic ones of 2 eta', both of the one
// expm1 (exact for the small eta' of a grid's area).
Complex series(Complex zeta, const double (&alpha)[5]) {
  const double sin_2xi = std::sin(2 * zeta.re);
  const double cos_2xi = std::cos(2 * zeta.re);
  const double m = std::expm1(2 * zeta.im); // e^(2 eta) - 1
  const double sinh_2eta = m * (m + 2) / (2 * (m + 1));
  const double cosh_2eta = 1 + m * m / (2 * (m + 1));
  const Complex sin_twice{sin_2xi * cosh_2eta, cos_2xi * sinh_2eta};
  const Complex two_cos{2 * cos_2xi * cosh_2eta, -2 * sin_2xi * sinh_2eta};
  Complex next;
  Complex after_next;
  for (int j = 4; j >= 1; --j) {
    const Complex product = two_cos * next;
    const Complex b{alpha[j] + product.re - after_next.re, product.im - after_next.im};
    after_next = next;
    next = b;
  }
  const Complex sum = sin_twice * next;
  return {zeta.re + sum.re, zeta.im + sum.im};
}

Constants make_constants() {
  Constants c{};
  const double n = grs80_f / (2 - grs80_f);
  const double n2 = n * n;
  const double n3 = n2 * n;
  const double n4 = n3 * n;
  c.e = std::sqrt(grs80_f * (2 - grs80_f));
  c.a_k0 = itm_k0 * grs80_a / (1 + n) * (1 + n2 / 4 + n4 / 64);
  c.alpha[1] = n / 2 - 2 * n2 / 3 + 5 * n3 / 16 + 41 * n4 / 180;
  c.alpha[2] = 13 * n2 / 48 - 3 * n3 / 5 + 557 * n4 / 1440;
  c.alpha[3] = 61 * n3 / 240 - 103 * n4 / 140;
  c.alpha[4] = 49561 * n4 / 161280;
  c.lambda0 = itm_lambda0_seconds * radians_per_second;
  c.xi0 = series(spherical(itm_phi0_seconds * radians_per_second, 0, c.e), c.alpha).re;
  return c;
}

const Constants constants = make_constants();

} // namespace

GridPosition israeli_tm_forward(double latitude, double longitude) {
  const Complex zeta =
      series(spherical(angles::radians_of(latitude), angles::radians_of(longitude) - constants.lambda0, constants.e),
             constants.alpha);
  return {itm_false_easting + constants.a_k0 * zeta.im,
          itm_false_northing + constants.a_k0 * (zeta.re - constants.xi0)};
}

} // namespace kobu
