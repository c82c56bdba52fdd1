#include "datum/datum_shift.h"

#include <cmath>

#include "datum/datum_tables.h"

namespace zentrek {

namespace {
constexpr double pi = 3.141592653589793;
constexpr double wgs84_a = 6378137.0;
constexpr double wgs84_inverse_flattening = 298.257223563;
}  // namespace

void datum_shift(int direction, double& latitude, int datum_index, double& longitude) {
  if (datum_index == wgs84_datum) return;  // the identity, bit for bit

  const datum& d = datum_table[static_cast<std::size_t>(datum_index)];
  const ellipsoid& e = ellipsoid_table[static_cast<std::size_t>(d.ellipsoid)];
  const double dx = d.dx, dy = d.dy, dz = d.dz;

  double a, f_source, f_target;
  if (direction == 0) {
    a = wgs84_a;
    f_source = 1.0 / wgs84_inverse_flattening;
    f_target = 1.0 / e.inverse_flattening;
  } else {
    a = e.semi_major_axis;
    f_source = 1.0 / e.inverse_flattening;
    f_target = 1.0 / wgs84_inverse_flattening;
  }
  const double b = a * (1 - f_source);
  const double es = 2 * f_source - f_source * f_source;
  const double et = 2 * f_target - f_target * f_target;

  const double phi = latitude * pi / 180;
  const double lambda = longitude * pi / 180;

  // Geocentric latitude; the tangent is not taken at the equator and poles.
  const double psi = (latitude == 0 || latitude == 90 || latitude == -90)
                         ? phi
                         : std::atan((1 - es) * std::tan(phi));
  const double tan_psi = std::tan(psi);
  const double q = b * b + a * a * tan_psi * tan_psi;

  double x, y;
  if (longitude == 90 || longitude == -90) {
    x = 0;
    y = std::fabs(a * b / std::sqrt(q));
  } else {
    const double tan_lambda = std::tan(lambda);
    x = std::fabs(a * b / std::sqrt((1 + tan_lambda * tan_lambda) * q));
    y = std::fabs(x * tan_lambda);
  }
  if (longitude < -90 || longitude > 90) x = -x;
  if (longitude < 0) y = -y;

  double z;
  if (latitude == 90) z = b;
  else if (latitude == -90) z = -b;
  else z = tan_psi * std::sqrt(a * a * b * b / q);

  if (direction == 0) {
    x -= dx;
    y -= dy;
    z -= dz;
  } else {
    x += dx;
    y += dy;
    z += dz;
  }

  const double p = std::sqrt(x * x + y * y);
  const double psi_new = std::atan(z / p);
  const double new_latitude = std::atan(std::tan(psi_new) / (1 - et)) * 180 / pi;

  double new_longitude;
  if (x == 0) {
    // On the plane of the 90 degree meridians the quotient is undefined: the
    // point lies on the meridian that the sign of Y' names (0 on the axis).
    new_longitude = y > 0 ? 90 : (y < 0 ? -90 : 0);
  } else {
    new_longitude = std::atan(y / x) * 180 / pi;
    if (x < 0) new_longitude += (y > 0) ? 180 : -180;
  }

  latitude = new_latitude;
  longitude = new_longitude;
}

}  // namespace zentrek
