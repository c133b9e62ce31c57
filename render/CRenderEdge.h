#pragma once
// An edge of a render mesh: a mesh edge (ends index the mesh's vertices) or an
// intersection edge (ends index the mesh's intersection points), with its kind
// and visibility.

#include "render/CRenderPoint.h"
#include "render/CRenderVertex.h"
#include "render/EdgeKind.h"
#include "render/SplitList.h"

class CRenderEdge {
public:
  int m_a = 0;
  int m_b = 0;
  int m_chained = 0;  // 1 once the edge is taken into a polyline
  EdgeKind m_kind = EK_BORDER;
  EdgeVisibility m_visibility = EV_UNTESTED;
  // View-facing value of the edge's face; 0 for intersection edges and pieces.
  double m_facing = 0.0;
  // Normal of the edge's face (0 for intersection edges); copied into pieces.
  double m_normalX = 0.0;
  double m_normalY = 0.0;
  double m_normalZ = 0.0;
  // Where the splitting steps cut the edge on screen: intersection points for
  // an intersection edge, vertices for a mesh edge. The splitting step moves
  // them into the mesh's arrays; empty lists hold no memory.
  SplitList<CRenderPoint> m_splitPoints;
  SplitList<CRenderVertex> m_splitVertices;

  // Used for pieces, whose ends are set afterwards.
  CRenderEdge() = default;
  CRenderEdge(int a, int b, double facing) : m_a(a), m_b(b), m_facing(facing) {}

  // True when the splitting steps cut this edge.
  bool HasSplitPoints() const { return !m_splitPoints.empty() || !m_splitVertices.empty(); }
  // True when both edges join the same two ends, in either order.
  bool SameEnds(const CRenderEdge& other) const {
    return (m_a == other.m_a && m_b == other.m_b) || (m_a == other.m_b && m_b == other.m_a);
  }
};
