#pragma once
// World-space geometry of the intersection search: the angle at which a point
// sees two others, and whether a point in a triangle's plane lies inside it.
// Points are any records with float m_x, m_y, m_z (vertices, intersection
// points).

#include <cmath>

namespace intersect_detail {
// The arc cosine of (u . v) / (|u| |v|), or NaN when u or v has zero length.
// Rounding can push the cosine of two nearly parallel vectors just past -1 or
// 1; it is clamped so that such a point gets its true angle of pi or 0.
double AngleFromDifferences(float ux, float uy, float uz, float vx, float vy, float vz);
}  // namespace intersect_detail

// Angle in radians (0..pi) between X - A and X - B; NaN when X lies on A or B.
template <class PX, class PA, class PB>
double AngleBetween(const PX& x, const PA& a, const PB& b) {
  // The differences are kept in single precision, as the points are.
  const float ux = x.m_x - a.m_x, uy = x.m_y - a.m_y, uz = x.m_z - a.m_z;
  const float vx = x.m_x - b.m_x, vy = x.m_y - b.m_y, vz = x.m_z - b.m_z;
  return intersect_detail::AngleFromDifferences(ux, uy, uz, vx, vy, vz);
}

namespace intersect_detail {
int AngleSumInside(double sum);
}  // namespace intersect_detail

// 1 when X, a point in the plane of V0, V1, V2, lies inside the triangle: the
// angles at which X sees the three sides sum to 2 pi. Corners and sides count
// as inside.
template <class PV, class PX>
int PointInTriangle(const PV& v0, const PV& v1, const PV& v2, const PX& x) {
  const double sum = AngleBetween(x, v0, v1) + AngleBetween(x, v0, v2) + AngleBetween(x, v1, v2);
  return intersect_detail::AngleSumInside(sum);
}
