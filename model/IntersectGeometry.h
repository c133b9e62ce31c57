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
// The answer of the angle sum for X seeing the corners at the differences
// d0 = X - V0, d1 = X - V1, d2 = X - V2 where it follows from the signs of
// the areas X makes with the sides (1 inside, 0 outside), or -1 where the
// sum itself must tell (the tolerance's border, degenerate input).
int InsideByAreas(const float d0[3], const float d1[3], const float d2[3]);

// True when X lies beyond all three corners on one axis, each difference
// along that axis at least kBeyondShare of its length: then the three
// directions lie within the cap of angular radius pi/2 - asin(kBeyondShare)
// around that axis, and the angles between them, the sides of a spherical
// triangle inside the cap, sum to at most its circumference 2 pi cos(asin(
// kBeyondShare)), below 2 pi - 0.0078: far outside the angle sum's
// tolerance of 0.001 and its rounding. Values that are not finite are left
// to the angles.
constexpr double kBeyondShare = 0.05;
inline bool BeyondCorners(const float d0[3], const float d1[3], const float d2[3]) {
  for (int a = 0; a < 3; ++a) {
    if (!((d0[a] > 0.0f && d1[a] > 0.0f && d2[a] > 0.0f) ||
          (d0[a] < 0.0f && d1[a] < 0.0f && d2[a] < 0.0f)))
      continue;
    const float* d[3] = {d0, d1, d2};
    bool far = true;
    for (const float* dk : d) {
      const double x = dk[0], y = dk[1], z = dk[2], along = dk[a];
      const double length2 = x * x + y * y + z * z;
      if (!(std::isfinite(length2) && along * along >= kBeyondShare * kBeyondShare * length2))
        far = false;
    }
    if (far) return true;
  }
  return false;
}
}  // namespace intersect_detail

// 1 when X, a point in the plane of V0, V1, V2, lies inside the triangle: the
// angles at which X sees the three sides sum to 2 pi, within 0.001. Corners
// and sides count as inside, and so do points that close to a side. Where
// X lies beyond all corners on an axis (BeyondCorners) or the areas that X
// makes with the sides settle the answer (InsideByAreas), the angles are not
// taken.
template <class PV, class PX>
int PointInTriangle(const PV& v0, const PV& v1, const PV& v2, const PX& x) {
  // The differences in single precision, as AngleBetween takes them.
  const float d0[3] = {x.m_x - v0.m_x, x.m_y - v0.m_y, x.m_z - v0.m_z};
  const float d1[3] = {x.m_x - v1.m_x, x.m_y - v1.m_y, x.m_z - v1.m_z};
  const float d2[3] = {x.m_x - v2.m_x, x.m_y - v2.m_y, x.m_z - v2.m_z};
  if (intersect_detail::BeyondCorners(d0, d1, d2)) return 0;
  const int settled = intersect_detail::InsideByAreas(d0, d1, d2);
  if (settled >= 0) return settled;
  const double sum = AngleBetween(x, v0, v1) + AngleBetween(x, v0, v2) + AngleBetween(x, v1, v2);
  return intersect_detail::AngleSumInside(sum);
}

// The signed distance of P from the plane of `face` (through V0, with the
// face's unit normal), as the crossing of a segment weighs its ends.
template <class F, class PV, class P>
double PlaneDistance(const F& face, const PV& v0, const P& p) {
  const double nx = face.m_nx, ny = face.m_ny, nz = face.m_nz;
  const double d = -(nx * v0.m_x + ny * v0.m_y + nz * v0.m_z);
  return nx * p.m_x + ny * p.m_y + nz * p.m_z + d;
}

// SegmentCrossesFace with the ends' distances from the face's plane given
// (PlaneDistance of P and of Q), for a caller that weighs each end once for
// several segments.
template <class F, class PV, class PQ, class Out>
int SegmentCrossesFaceAt(const F& face, const PV& v0, const PV& v1, const PV& v2, const PQ& p,
                         const PQ& q, double dP, double dQ, Out& out) {
  // Both ends beyond the same side of the face's bounds.
  if ((p.m_x < face.m_minX && q.m_x < face.m_minX) || (p.m_x > face.m_maxX && q.m_x > face.m_maxX))
    return 0;
  if ((p.m_y < face.m_minY && q.m_y < face.m_minY) || (p.m_y > face.m_maxY && q.m_y > face.m_maxY))
    return 0;
  if ((p.m_z < face.m_minZ && q.m_z < face.m_minZ) || (p.m_z > face.m_maxZ && q.m_z > face.m_maxZ))
    return 0;
  if (p.m_x == q.m_x && p.m_y == q.m_y && p.m_z == q.m_z) return 0;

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

// 1 when the segment P-Q crosses the triangle V0, V1, V2 of `face` inside it,
// with the crossing point written into out's m_x, m_y, m_z; 0 otherwise. The
// face is any record with world bounds (doubles) and a unit normal (floats).
template <class F, class PV, class PQ, class Out>
int SegmentCrossesFace(const F& face, const PV& v0, const PV& v1, const PV& v2, const PQ& p,
                       const PQ& q, Out& out) {
  return SegmentCrossesFaceAt(face, v0, v1, v2, p, q, PlaneDistance(face, v0, p),
                              PlaneDistance(face, v0, q), out);
}
