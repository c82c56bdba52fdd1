#include "datum/datum_shift.h"

#include <cfenv>
#include <cmath>

#include "datum/datum_tables.h"

namespace zentrek {

namespace {
constexpr double pi = 3.141592653589793;
constexpr double wgs84_a = 6378137.0;
constexpr double wgs84_inverse_flattening = 298.257223563;

struct shift_constants {
  int datum = -1;  // none yet
  int mode = -1;
  // a and b, and the products and differences of them that the shift
  // takes, each grouped as the formulas below group them.
  long double a = 0, b = 0, aa = 0, bb = 0, ab = 0, aabb = 0, one_minus_es = 0, one_minus_et = 0;
};

// Those of the last shift in each direction (a conversion shifts from the
// file's datum and to the target's, line after line).
shift_constants last_constants[2];
}  // namespace

void datum_shift(shift_direction direction, int datum_index, double& latitude, double& longitude) {
  if (datum_index == wgs84_datum) return;  // the identity, bit for bit

  const datum& d = datum_table[static_cast<std::size_t>(datum_index)];
  // Intermediates in extended precision; only the results are rounded to
  // double.
  using real = long double;
  const real dx = d.dx, dy = d.dy, dz = d.dz;

  // The ellipsoid's constants are worked out once for the datum, the
  // direction and the rounding mode in force (they are the same steps, so
  // the same bits, as working them out at every call).
  shift_constants& c = last_constants[direction == shift_direction::from_wgs84 ? 0 : 1];
  const int mode = std::fegetround();
  if (c.datum != datum_index || c.mode != mode) {
    const ellipsoid& e = ellipsoid_table[static_cast<std::size_t>(d.ellipsoid)];
    real f_source, f_target;
    if (direction == shift_direction::from_wgs84) {
      c.a = wgs84_a;
      f_source = 1 / static_cast<real>(wgs84_inverse_flattening);
      f_target = 1 / static_cast<real>(e.inverse_flattening);
    } else {
      c.a = e.semi_major_axis;
      f_source = 1 / static_cast<real>(e.inverse_flattening);
      f_target = 1 / static_cast<real>(wgs84_inverse_flattening);
    }
    c.b = c.a * (1 - f_source);
    const real es = 2 * f_source - f_source * f_source;
    const real et = 2 * f_target - f_target * f_target;
    c.aa = c.a * c.a;
    c.bb = c.b * c.b;
    c.ab = c.a * c.b;
    c.aabb = c.aa * c.b * c.b;
    c.one_minus_es = 1 - es;
    c.one_minus_et = 1 - et;
    c.datum = datum_index;
    c.mode = mode;
  }
  const real b = c.b;

  const real phi = latitude * static_cast<real>(pi) / 180;
  const real lambda = longitude * static_cast<real>(pi) / 180;

  // Geocentric latitude; the tangent is not taken at the equator and poles,
  // which are tested on the degree values as passed in.
  const real psi = (latitude == 0 || latitude == 90 || latitude == -90)
                       ? phi
                       : std::atan(c.one_minus_es * std::tan(phi));
  const real tan_psi = std::tan(psi);
  const real q = c.bb + c.aa * tan_psi * tan_psi;

  real x, y;
  if (longitude == 90 || longitude == -90) {
    x = 0;  // tan(lambda) is not taken on the 90 degree meridians
    y = std::fabs(c.ab / std::sqrt(q));
  } else {
    const real tan_lambda = std::tan(lambda);
    x = std::fabs(c.ab / std::sqrt((1 + tan_lambda * tan_lambda) * q));
    y = std::fabs(x * tan_lambda);
  }
  if (longitude < -90 || longitude > 90) x = -x;
  if (longitude < 0) y = -y;

  real z;
  if (latitude == 90) z = b;
  else if (latitude == -90) z = -b;
  else z = tan_psi * std::sqrt(c.aabb / q);

  if (direction == shift_direction::from_wgs84) {
    x -= dx;
    y -= dy;
    z -= dz;
  } else {
    x += dx;
    y += dy;
    z += dz;
  }

  // The height change of the translation is dropped: the point is read as a
  // surface point of the target ellipsoid.
  const real p = std::sqrt(x * x + y * y);
  const real psi_new = std::atan(z / p);
  const real new_latitude = std::atan(std::tan(psi_new) / c.one_minus_et) * 180 / static_cast<real>(pi);

  real new_longitude;
  if (x == 0) {
    // On the plane of the 90 degree meridians the quotient is undefined: the
    // point lies on the meridian that the sign of Y' names, as the formula
    // gives it in the limit (0 on the axis itself, which only a pole can
    // reach).
    new_longitude = y > 0 ? 90 : (y < 0 ? -90 : 0);
  } else {
    new_longitude = std::atan(y / x) * 180 / static_cast<real>(pi);
    // West of the 90 degree meridians; Y' = 0 there gives -180, never 180.
    if (x < 0) new_longitude += (y > 0) ? 180 : -180;
  }

  latitude = static_cast<double>(new_latitude);
  longitude = static_cast<double>(new_longitude);
}

}  // namespace zentrek
