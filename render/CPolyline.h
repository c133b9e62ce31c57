#pragma once
// A chain of indices into one render mesh: its vertices for visible polylines,
// its intersection points for intersection polylines.

#include <cstdint>
#include <vector>

#include "render/EdgeKind.h"

class CPolyline {
public:
  std::vector<uint32_t> m_indices;  // in drawing order
  // Kind of the first edge (visible polylines) or EK_INTERSECTION_PIECE; 0 until set.
  EdgeKind m_kind = EdgeKind{0};
  int m_merged = 0;  // 1 once appended to another polyline

  // First and last index; the polyline must not be empty.
  uint32_t First() const { return m_indices.front(); }
  uint32_t Last() const { return m_indices.back(); }
  // 1 when the chain has at least 3 indices and ends where it starts.
  int IsClosed() const;
  // Appends `other` at this polyline's last index, forwards when other starts
  // there, backwards when it ends there. 1 when something was appended.
  int AppendPolyline(const CPolyline& other);
};
