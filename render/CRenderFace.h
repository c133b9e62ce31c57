#pragma once
// A projected triangle of a render mesh: corner indices into the mesh's
// vertices, screen bounds of the corners and the world normal, with the tests
// that decide whether the face hides a vertex or an intersection point.

#include "render/CRenderPoint.h"
#include "render/CRenderVertex.h"

// Twice-halved absolute area of the screen triangle, in square pixels.
double TriangleArea2D(double x1, double y1, double x2, double y2, double x3, double y3);

class CRenderFace {
public:
  int m_a = 0;
  int m_b = 0;
  int m_c = 0;
  // Screen bounds of the three corners (set by CRenderMesh::AddFace).
  double m_maxX = 0.0;
  double m_maxY = 0.0;
  double m_minX = 0.0;
  double m_minY = 0.0;
  // World-space face normal.
  double m_normalX = 0.0;
  double m_normalY = 0.0;
  double m_normalZ = 0.0;

  CRenderFace(int a, int b, int c) : m_a(a), m_b(b), m_c(c) {}

  // The ends of the face's edge e: 0 joins a and b, 1 a and c, 2 b and c.
  void EdgeEnds(int e, int& a, int& b) const {
    a = e == 2 ? m_b : m_a;
    b = e == 0 ? m_b : m_c;
  }

  // The window position lies within the face's screen bounds, borders included.
  int InScreenBounds(const CRenderVertex& v) const { return InBounds(v.m_x, v.m_y); }
  int InScreenBounds(const CRenderPoint& p) const { return InBounds(p.m_x, p.m_y); }

  // The window position lies strictly inside the screen triangle A, B, C:
  // a position on an edge or a corner is outside.
  int ContainsInside(const CRenderVertex& v, const CRenderVertex& a, const CRenderVertex& b,
                     const CRenderVertex& c) const;
  int ContainsInside(const CRenderPoint& p, const CRenderVertex& a, const CRenderVertex& b,
                     const CRenderVertex& c) const;
  // The window position lies inside the screen triangle, border included.
  int Contains(const CRenderPoint& p, const CRenderVertex& a, const CRenderVertex& b,
               const CRenderVertex& c) const;

  // The face's plane separates the world position from the eye, so that the
  // face, when it covers the position on screen, lies in front of it. A vertex
  // in the plane counts as hidden; a point within 1e-5 of the plane does not.
  int HidesBehind(const CRenderVertex& v, const CRenderVertex& v0, const CRenderVertex& v1,
                  const CRenderVertex& v2, double eyeX, double eyeY, double eyeZ) const;
  int HidesBehind(const CRenderPoint& p, const CRenderVertex& v0, const CRenderVertex& v1,
                  const CRenderVertex& v2, double eyeX, double eyeY, double eyeZ) const;

private:
  int InBounds(double x, double y) const {
    return x >= m_minX && y >= m_minY && x <= m_maxX && y <= m_maxY ? 1 : 0;
  }
};
