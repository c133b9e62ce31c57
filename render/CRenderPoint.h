#pragma once
// A projected intersection point of a render mesh. Intersection points carry
// the ids of the edge and face that made them; split points and midpoints
// carry 0 there.

class CRenderPoint {
public:
  // The object whose face edge crosses, and that edge's two vertex indices.
  int m_edgeScene = 0;
  int m_edgeObject = 0;
  int m_edgeVertex0 = 0;
  int m_edgeVertex1 = 0;
  // The crossed face.
  int m_faceScene = 0;
  int m_faceObject = 0;
  int m_face = 0;
  // Window position (x right, y up, depth 0..1).
  double m_x = 0.0;
  double m_y = 0.0;
  double m_depth = 0.0;
  // World position in millimetres.
  double m_worldX = 0.0;
  double m_worldY = 0.0;
  double m_worldZ = 0.0;
  int m_visible = 1;
};
