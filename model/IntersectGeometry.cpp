#include "model/IntersectGeometry.h"

#include <limits>

namespace intersect_detail {

namespace {
constexpr double kTwoPi = 2.0 * 3.141592653589793;
constexpr double kAngleSumTolerance = 0.001;
}  // namespace

double AngleFromDifferences(float ux, float uy, float uz, float vx, float vy, float vz) {
  const double dot = double(ux) * vx + double(uy) * vy + double(uz) * vz;
  const double lengths = std::sqrt(double(ux) * ux + double(uy) * uy + double(uz) * uz) *
                         std::sqrt(double(vx) * vx + double(vy) * vy + double(vz) * vz);
  if (lengths == 0.0) return std::numeric_limits<double>::quiet_NaN();
  double cosine = dot / lengths;
  if (cosine > 1.0) cosine = 1.0;
  if (cosine < -1.0) cosine = -1.0;
  return std::acos(cosine);
}

int AngleSumInside(double sum) {
  // A point on a corner has no angle there; it counts as inside.
  if (std::isnan(sum)) return 1;
  return std::fabs(sum - kTwoPi) < kAngleSumTolerance ? 1 : 0;
}

}  // namespace intersect_detail
