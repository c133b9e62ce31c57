#pragma once
// A point where an edge of one object's face crosses a face of another
// object, in world millimetres, with the faces and edge that made it.

#include "platform/Archive.h"

class CIntersectPoint {
public:
  float m_x = 0.0f;
  float m_y = 0.0f;
  float m_z = 0.0f;
  // The object whose face edge crosses.
  int m_edgeScene = 0;
  int m_edgeObject = 0;
  int m_edgeFace = 0;
  int m_edgeVertex0 = 0;
  int m_edgeVertex1 = 0;
  // The crossed face.
  int m_faceScene = 0;
  int m_faceObject = 0;
  int m_face = 0;

  void CopyTo(CIntersectPoint& other) const { other = *this; }

  // Intersection data is never stored.
  void Serialize(platform::CArchive&) {}
};
