#pragma once
// One triangle of a mesh: three indices into the owning object's vertex list
// (or into its world vertex list for a world face), the 3DS flags word, the
// triangle's bounds and its unit normal.

#include <memory>
#include <vector>

#include "platform/Archive.h"

class VMRVertex;

class VMRFace {
public:
  int m_a = 0;
  int m_b = 0;
  int m_c = 0;
  int m_flags = 0;
  double m_maxX = 0.0;
  double m_minX = 0.0;
  double m_maxY = 0.0;
  double m_minY = 0.0;
  double m_maxZ = 0.0;
  double m_minZ = 0.0;
  float m_nx = 0.0f;
  float m_ny = 0.0f;
  float m_nz = 0.0f;

  // True when all three corners index into `vertices`.
  bool HasValidIndices(size_t vertexCount) const;

  // Unit normal (B - A) x (C - B) and per-axis bounds of the triangle from the
  // given vertex list. A degenerate triangle gets the normal (0, 0, 0); a face
  // whose indices do not fit the list gets a zero normal and zero bounds.
  void ComputeNormalAndBounds(const std::vector<std::unique_ptr<VMRVertex>>& vertices);

  // Stored as int a, b, c, flags, float normal x, y, z (bounds are recomputed).
  void Serialize(platform::CArchive& ar);
};
