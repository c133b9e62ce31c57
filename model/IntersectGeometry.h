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

// 1 when the segment P-Q crosses the triangle V0, V1, V2 of `face` inside it,
// with the crossing point written into out's m_x, m_y, m_z; 0 otherwise. The
// face is any record with world bounds (doubles) and a unit normal (floats).
template <class F, class PV, class PQ, class Out>
int SegmentCrossesFace(const F& face, const PV& v0, const PV& v1, const PV& v2, const PQ& p,
                       const PQ& q, Out& out) {
  // Both ends beyond the same side of the face's bounds.
  if ((p.m_x < face.m_minX && q.m_x < face.m_minX) || (p.m_x > face.m_maxX && q.m_x > face.m_maxX))
    return 0;
  if ((p.m_y < face.m_minY && q.m_y < face.m_minY) || (p.m_y > face.m_maxY && q.m_y > face.m_maxY))
    return 0;
  if ((p.m_z < face.m_minZ && q.m_z < face.m_minZ) || (p.m_z > face.m_maxZ && q.m_z > face.m_maxZ))
    return 0;
  if (p.m_x == q.m_x && p.m_y == q.m_y && p.m_z == q.m_z) return 0;

  const double nx = face.m_nx, ny = face.m_ny, nz = face.m_nz;
  const double d = -(nx * v0.m_x + ny * v0.m_y + nz * v0.m_z);
  const double dP = nx * p.m_x + ny * p.m_y + nz * p.m_z + d;
  const double dQ = nx * q.m_x + ny * q.m_y + nz * q.m_z + d;

  // Both ends on the same side of the plane.
  if ((dP > 0.0 && dQ > 0.0) || (dP < 0.0 && dQ < 0.0)) return 0;
  // The segment lies in the plane.
  const double s = std::fabs(dP) + std::fabs(dQ);
  if (s == 0.0) return 0;

  const double t = std::fabs(dP) / s;
  out.m_x = static_cast<float>(p.m_x + t * (double(q.m_x) - p.m_x));
  out.m_y = static_cast<float>(p.m_y + t * (double(q.m_y) - p.m_y));
  out.m_z = static_cast<float>(p.m_z + t * (double(q.m_z) - p.m_z));
  return PointInTriangle(v0, v1, v2, out);
}
