#include "model/IntersectGeometry.h"

#include <algorithm>
#include <cmath>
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

// Why the areas settle it. Let the triangle's plane lie at height h from X
// and P be X's foot on it. Seen from P the three angles sum to exactly 2 pi
// when P is inside or on the triangle; when P is outside, all corners lie on
// one side of a line through P, so the largest angle is the sum of the other
// two and the three sum to twice the largest. Seen from X instead of P, each
// direction to a corner turns by at most h / |X - corner|, so each angle by
// at most twice that and the sum by at most 6 h / min |X - corner|. With h
// at most kHeightShare of the least distance that is 6e-4, and the rounding
// of the sum (of three arc cosines in double precision) is below 1e-7:
// - P inside by a margin: the sum is within 6e-4 of 2 pi, the tolerance is
//   0.001: inside;
// - P outside by a margin and the largest angle at most acos(kFarCosine)
//   (below pi - 0.0447): the sum is below 2 pi - 0.089 + 6e-4: outside.
// The areas are those of P with each side, scaled alike: (di x dj) . N with
// N the sum of the three cross products (twice the triangle's area vector);
// the heights drop out of them. Their sign is taken only beyond kAreaSlack
// of the magnitudes that make them, far beyond the rounding of products of
// single-precision values in double precision. Anything else (a corner on X,
// a value not a number, a triangle of no area, a point near the border of
// the tolerance) is left to the angles.
namespace {
constexpr double kHeightShare = 1e-4;
constexpr double kFarCosine = -0.999;
constexpr double kAreaSlack = 1e-9;

struct Vec {
  double x, y, z;
};
Vec Of(const float d[3]) { return {d[0], d[1], d[2]}; }
Vec Cross(const Vec& a, const Vec& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(const Vec& a) { return std::sqrt(Dot(a, a)); }
}  // namespace

int InsideByAreas(const float d0[3], const float d1[3], const float d2[3]) {
  const Vec a = Of(d0), b = Of(d1), c = Of(d2);
  const double la = Length(a), lb = Length(b), lc = Length(c);
  const double nearest = std::min({la, lb, lc});
  // Also false for values that are not numbers.
  if (!(nearest > 0.0) || !std::isfinite(la + lb + lc)) return -1;
  const Vec ab = Cross(a, b), bc = Cross(b, c), ca = Cross(c, a);
  const Vec n = {ab.x + bc.x + ca.x, ab.y + bc.y + ca.y, ab.z + bc.z + ca.z};
  const double nn = Dot(n, n);
  const double lengthN = std::sqrt(nn);
  if (!(nn > 0.0) || !std::isfinite(nn)) return -1;
  // The height of X over the plane, with room for its rounding.
  const double height = std::fabs(Dot(n, a)) / lengthN + kAreaSlack * la;
  if (!(height <= kHeightShare * nearest)) return -1;
  const double magnitude = Length(ab) + Length(bc) + Length(ca);
  const double slack = kAreaSlack * magnitude * magnitude;
  const double areas[3] = {Dot(bc, n), Dot(ca, n), Dot(ab, n)};
  bool inside = true, outside = false;
  for (double area : areas) {
    if (!(area > slack)) inside = false;
    if (area < -slack) outside = true;
  }
  if (inside) return 1;
  if (!outside) return -1;
  // Outside: the largest angle tells, when it is clearly short of pi.
  const double cosines[3] = {Dot(a, b) / (la * lb), Dot(a, c) / (la * lc), Dot(b, c) / (lb * lc)};
  for (double cosine : cosines)
    if (!(cosine >= kFarCosine)) return -1;
  return 0;
}

int AngleSumInside(double sum) {
  // A point on a corner has no angle there; it counts as inside.
  if (std::isnan(sum)) return 1;
  return std::fabs(sum - kTwoPi) < kAngleSumTolerance ? 1 : 0;
}

}  // namespace intersect_detail
