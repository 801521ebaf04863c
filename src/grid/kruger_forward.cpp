// The Israeli Transverse Mercator Grid (EPSG:2039) on GRS 1980: the forward projection by Krüger's series in the
// third flattening n, to the fourth order (C. F. F. Karney, "Transverse Mercator with an accuracy of a few
// nanometers", J. Geodesy 85 (2011), equations 7 to 11 and 35, the coefficients to n^4), which PROJ's tmerc and
// GeographicLib use to higher orders: within a millimetre of them over the whole grid. In its steps:
//   1. the conformal latitude: tau' = tau sqrt(1 + sigma^2) - sigma sqrt(1 + tau^2), sigma = sinh(e atanh(e sin phi));
//   2. the spherical Transverse Mercator: xi' = atan2(tau', cos lambda), eta' = asinh(sin lambda / hypot(tau', cos));
//   3. the series: zeta = zeta' + sum over j of alpha_j sin(2 j zeta'), zeta = xi + i eta, by Clenshaw's sum;
//   4. easting = FE + k0 A eta, northing = FN + k0 A (xi - xi0), xi0 the same series at the latitude of origin.
// Where eta' passes asinh 1 the series no longer holds to a millimetre, and there is no figure.

#include "grid/angles.h"
#include "grid/grid.h"
#include "grid/grid_constants.h"
#include "grid/operations.h"

#include <cmath>
#include <limits>

namespace kobu {
namespace {

using namespace grid_constants;

struct Constants {
  double e;           // first eccentricity of GRS 1980
  double a_k0;        // k0 A: A the rectifying radius (metres)
  double alpha[5];    // alpha_1 to alpha_4 of the series (alpha[0] unused)
  double cos_lambda0; // of the central meridian
  double sin_lambda0;
  double xi0; // the series' xi at the latitude of origin
};

// A complex number zeta = xi + i eta, in the plain arithmetic the series needs (std::complex's product guards against
// infinities and not-a-number at every step, which no value here can be).
struct Complex {
  double re = 0;
  double im = 0;
};
Complex operator*(Complex u, Complex v) { return {u.re * v.re - u.im * v.im, u.re * v.im + u.im * v.re}; }

// sigma = sinh(e atanh(e sin phi)) by the two functions' series: e sin phi is at most e (0.082), and its atanh times
// e at most 0.0068, so that nine terms and three give the last bit, for a fraction of the calls' cost.
double sigma_of(double e_sin_phi, double e) {
  const double y2 = e_sin_phi * e_sin_phi;
  double sum = 1.0 / 17; // atanh y = y (1 + y^2/3 + y^4/5 + ... + y^16/17)
  for (int k = 15; k >= 1; k -= 2) {
    sum = sum * y2 + 1.0 / k;
  }
  const double x = e * e_sin_phi * sum;
  const double x2 = x * x;
  return x * (1 + x2 / 6 * (1 + x2 / 20)); // sinh x = x + x^3/6 + x^5/120
}

// Steps 1 and 2 for the tangent of a latitude and the cosine and sine of a longitude from the central meridian:
// zeta' = xi' + i eta', with the sine and cosine of 2 xi' and the hyperbolic ones of 2 eta' that the series needs,
// which follow from the same ratios with no further call: sin xi' = tau' / r and cos xi' = cos lambda / r, with
// r = hypot(tau', cos lambda); sinh eta' = q = sin lambda / r and cosh eta' = sqrt(1 + q^2). The square roots are
// written out: every value is far from where hypot's care against overflow matters.
struct Spherical {
  Complex zeta;
  double sin_2xi;
  double cos_2xi;
  double sinh_2eta;
  double cosh_2eta;
};
// asinh q, by its series where q is small, as it is within some two degrees of the central meridian (the grid's whole
// area): to q^11, the next term, 10395/599040 q^13, being there below 10^-20 of q.
double asinh_of(double q) {
  if (std::abs(q) > 0.03) {
    return std::asinh(q);
  }
  const double q2 = q * q;
  return q * (1 + q2 * (-1.0 / 6 + q2 * (3.0 / 40 + q2 * (-15.0 / 336 + q2 * (105.0 / 3456 + q2 * (-945.0 / 42240))))));
}

Spherical spherical(double tau, double cos_lambda, double sin_lambda, double e) {
  const double sin_phi = tau / std::sqrt(1 + tau * tau);
  const double sigma = sigma_of(e * sin_phi, e);
  const double tau_conformal = tau * std::sqrt(1 + sigma * sigma) - sigma * std::sqrt(1 + tau * tau);
  const double r2 = tau_conformal * tau_conformal + cos_lambda * cos_lambda;
  const double q = sin_lambda / std::sqrt(r2);
  // xi' by atan where its quotient is well defined, on the nearer half of the earth.
  const double xi = cos_lambda > 0 ? std::atan(tau_conformal / cos_lambda) : std::atan2(tau_conformal, cos_lambda);
  return {{xi, asinh_of(q)},
          2 * tau_conformal * cos_lambda / r2,
          (cos_lambda * cos_lambda - tau_conformal * tau_conformal) / r2,
          2 * q * std::sqrt(1 + q * q),
          1 + 2 * q * q};
}

// Step 3: zeta' + sum of alpha_j sin(2 j zeta'), by Clenshaw's recurrence b_j = alpha_j + 2 cos(2 zeta') b_j+1 - b_j+2,
// with sin and cos of 2 zeta' = 2 xi' + i 2 eta' from the circular ones of 2 xi' and the hyperbolic ones of 2 eta'.
Complex series(const Spherical& at, const double (&alpha)[5]) {
  const Complex sin_twice{at.sin_2xi * at.cosh_2eta, at.cos_2xi * at.sinh_2eta};
  const Complex two_cos{2 * at.cos_2xi * at.cosh_2eta, -2 * at.sin_2xi * at.sinh_2eta};
  Complex next;
  Complex after_next;
  for (int j = 4; j >= 1; --j) {
    const Complex product = two_cos * next;
    const Complex b{alpha[j] + product.re - after_next.re, product.im - after_next.im};
    after_next = next;
    next = b;
  }
  const Complex sum = sin_twice * next;
  return {at.zeta.re + sum.re, at.zeta.im + sum.im};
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
  c.cos_lambda0 = std::cos(itm_lambda0_seconds * radians_per_second);
  c.sin_lambda0 = std::sin(itm_lambda0_seconds * radians_per_second);
  c.xi0 = series(spherical(std::tan(itm_phi0_seconds * radians_per_second), 1, 0, c.e), c.alpha).re;
  return c;
}

const Constants constants = make_constants();

} // namespace

GridPosition operations::israeli_tm_forward(const operations::Tangents& position) {
  // The longitude from the central meridian by the difference of the angles.
  const double cos_lambda =
      position.cos_longitude * constants.cos_lambda0 + position.sin_longitude * constants.sin_lambda0;
  const double sin_lambda =
      position.sin_longitude * constants.cos_lambda0 - position.cos_longitude * constants.sin_lambda0;
  const Spherical at = spherical(position.tan_latitude, cos_lambda, sin_lambda, constants.e);
  // The series to n^4 holds to a millimetre while eta' is at most asinh 1 (45 degrees of longitude from the meridian
  // on the equator, some 5,600 km east or west of it), its terms growing as cosh(2 j eta') beyond: farther out there
  // is no figure, rather than one off by centimetres to thousands of kilometres.
  constexpr double largest_eta = 0.88137358701954302; // asinh 1 = ln(1 + sqrt 2)
  if (!(std::abs(at.zeta.im) <= largest_eta)) {
    return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
  }
  const Complex zeta = series(at, constants.alpha);
  return {itm_false_easting + constants.a_k0 * zeta.im,
          itm_false_northing + constants.a_k0 * (zeta.re - constants.xi0)};
}

GridPosition israeli_tm_forward(double latitude, double longitude) {
  const double phi = angles::radians_of(latitude);
  const double lambda = angles::radians_of(longitude);
  return operations::israeli_tm_forward({std::tan(phi), std::cos(lambda), std::sin(lambda)});
}

} // namespace kobu
