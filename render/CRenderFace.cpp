/*
 * Point-in-triangle and behind-plane tests for a projected face. Containment compares the face's
 * screen area with the three sub-triangles a position forms with pairs of corners, which sum to
 * the whole only when the position lies within it. Depth is judged in world space by projecting
 * the eye, the position and the corners onto the face normal.
 */
#include "render/CRenderFace.h"

#include <cmath>

namespace {

// Area sums closer than this (square pixels) count as equal, and sub-areas
// below it as empty.
constexpr double kAreaEpsilon = 1e-7;
// A point closer to a face's plane than this lies in it.
constexpr double kPlaneEpsilon = 1e-7 * 100;
// Below this the eye and a point count as on opposite sides of a plane.
constexpr double kSideEpsilon = 1e-7;

// A sub-area below kAreaEpsilon means the position lies on the line through two corners, so it is
// rejected early; a position at a corner zeroes two sub-areas.
template <class P>
int StrictlyInside(const P& p, const CRenderVertex& a, const CRenderVertex& b,
                   const CRenderVertex& c) {
  const double s1 = TriangleArea2D(p.m_x, p.m_y, b.m_x, b.m_y, c.m_x, c.m_y);
  if (s1 < kAreaEpsilon) return 0;
  const double s2 = TriangleArea2D(a.m_x, a.m_y, p.m_x, p.m_y, c.m_x, c.m_y);
  if (s2 < kAreaEpsilon) return 0;
  const double s3 = TriangleArea2D(a.m_x, a.m_y, b.m_x, b.m_y, p.m_x, p.m_y);
  if (s3 < kAreaEpsilon) return 0;
  const double whole = TriangleArea2D(a.m_x, a.m_y, b.m_x, b.m_y, c.m_x, c.m_y);
  return std::fabs(whole - s1 - s2 - s3) < kAreaEpsilon ? 1 : 0;
}

template <class P>
double NormalDot(const CRenderFace& f, const P& p) {
  return f.m_normalX * p.m_worldX + f.m_normalY * p.m_worldY + f.m_normalZ * p.m_worldZ;
}

}  // namespace

double TriangleArea2D(double x1, double y1, double x2, double y2, double x3, double y3) {
  // Half the absolute cross product; e.g. (0,0), (2,0), (0,2) gives |4 - 0| * 0.5 = 2.
  return std::fabs(((x2 - x1) * (y3 - y1) - (x3 - x1) * (y2 - y1)) * 0.5);
}

int CRenderFace::ContainsInside(const CRenderVertex& v, const CRenderVertex& a,
                                const CRenderVertex& b, const CRenderVertex& c) const {
  return StrictlyInside(v, a, b, c);
}

int CRenderFace::ContainsInside(const CRenderPoint& p, const CRenderVertex& a,
                                const CRenderVertex& b, const CRenderVertex& c) const {
  return StrictlyInside(p, a, b, c);
}

// The same area sum without the sub-area checks, so positions on the border or at a corner count
// as inside.
int CRenderFace::Contains(const CRenderPoint& p, const CRenderVertex& a, const CRenderVertex& b,
                          const CRenderVertex& c) const {
  const double whole = TriangleArea2D(a.m_x, a.m_y, b.m_x, b.m_y, c.m_x, c.m_y);
  const double s1 = TriangleArea2D(p.m_x, p.m_y, b.m_x, b.m_y, c.m_x, c.m_y);
  const double s2 = TriangleArea2D(a.m_x, a.m_y, p.m_x, p.m_y, c.m_x, c.m_y);
  const double s3 = TriangleArea2D(a.m_x, a.m_y, b.m_x, b.m_y, p.m_x, p.m_y);
  return std::fabs(whole - s1 - s2 - s3) < kAreaEpsilon ? 1 : 0;
}

int CRenderFace::HidesBehind(const CRenderVertex& v, const CRenderVertex& v0,
                             const CRenderVertex& v1, const CRenderVertex& /*v2*/, double eyeX,
                             double eyeY, double eyeZ) const {
  // The vertex counts as visible only when it is strictly on the eye's side of both corners'
  // levels, so a vertex in the plane is hidden.
  const double e = m_normalX * eyeX + m_normalY * eyeY + m_normalZ * eyeZ;
  const double s = NormalDot(*this, v);
  const double c0 = NormalDot(*this, v0);
  const double c1 = NormalDot(*this, v1);
  // The eye and the vertex strictly on the same side of the plane.
  if ((e - c0) * (s - c0) > 0.0 && (e - c1) * (s - c1) > 0.0) return 0;
  return 1;
}

int CRenderFace::HidesBehind(const CRenderPoint& p, const CRenderVertex& v0,
                             const CRenderVertex& /*v1*/, const CRenderVertex& /*v2*/, double eyeX,
                             double eyeY, double eyeZ) const {
  const double c0 = NormalDot(*this, v0);
  const double d = NormalDot(*this, p) - c0;
  // A point within kPlaneEpsilon of the plane, such as one on this face, is never hidden.
  if (std::fabs(d) < kPlaneEpsilon) return 0;
  const double e = m_normalX * eyeX + m_normalY * eyeY + m_normalZ * eyeZ;
  return (e - c0) * d < kSideEpsilon ? 1 : 0;
}
