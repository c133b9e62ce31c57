#pragma once
// A projected vertex of a render mesh: window position (x right, y up, depth
// 0..1 as gluProject gives it), world position in millimetres, and whether any
// face hides it.

class CRenderVertex {
public:
  double m_x = 0.0;
  double m_y = 0.0;
  double m_depth = 0.0;
  double m_worldX = 0.0;
  double m_worldY = 0.0;
  double m_worldZ = 0.0;
  int m_visible = 1;

  // Used for split vertices and midpoints, whose fields are set afterwards.
  CRenderVertex() = default;
  CRenderVertex(double x, double y, double depth) : m_x(x), m_y(y), m_depth(depth) {}
};
