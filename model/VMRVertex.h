#pragma once
// One mesh vertex: position and normal, in model space or, for an object's
// world copy, in world space at the current frame (millimetres, Z up).

#include "platform/Archive.h"

class VMRVertex {
public:
  float m_x = 0.0f;
  float m_y = 0.0f;
  float m_z = 0.0f;
  float m_nx = 0.0f;
  float m_ny = 0.0f;
  float m_nz = 0.0f;

  // Stored as float x, y, z, normal x, y, z.
  void Serialize(platform::CArchive& ar);
};
