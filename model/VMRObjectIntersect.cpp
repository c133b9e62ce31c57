// The intersection data of a render job kept in an object: bounds test,
// clearing, linking points into lines and merging copies of one crossing.

#include <algorithm>
#include <vector>

#include "model/VMRObject.h"

namespace {

bool SameFace(int sceneA, int objectA, int faceA, int sceneB, int objectB, int faceB) {
  return sceneA == sceneB && objectA == objectB && faceA == faceB;
}

// The face whose edge crosses p equals the face that q lies on, and the other way round.
bool CrossEachOther(const CIntersectPoint& p, const CIntersectPoint& q) {
  return SameFace(p.m_faceScene, p.m_faceObject, p.m_face, q.m_edgeScene, q.m_edgeObject,
                  q.m_edgeFace) &&
         SameFace(q.m_faceScene, q.m_faceObject, q.m_face, p.m_edgeScene, p.m_edgeObject,
                  p.m_edgeFace);
}

// Two edges of one face cross the same face.
bool SameFacePair(const CIntersectPoint& p, const CIntersectPoint& q) {
  return SameFace(p.m_edgeScene, p.m_edgeObject, p.m_edgeFace, q.m_edgeScene, q.m_edgeObject,
                  q.m_edgeFace) &&
         SameFace(p.m_faceScene, p.m_faceObject, p.m_face, q.m_faceScene, q.m_faceObject,
                  q.m_face);
}

// The same edge of the same object crosses the same face: two copies of one
// crossing, made by the two faces that share the edge.
bool SameCrossing(const CIntersectPoint& p, const CIntersectPoint& q) {
  if (!SameFace(p.m_faceScene, p.m_faceObject, p.m_face, q.m_faceScene, q.m_faceObject, q.m_face))
    return false;
  if (p.m_edgeScene != q.m_edgeScene || p.m_edgeObject != q.m_edgeObject) return false;
  return (p.m_edgeVertex0 == q.m_edgeVertex0 && p.m_edgeVertex1 == q.m_edgeVertex1) ||
         (p.m_edgeVertex0 == q.m_edgeVertex1 && p.m_edgeVertex1 == q.m_edgeVertex0);
}

}  // namespace

int VMRObject::BoundsOverlap(const VMRObject& other) const {
  return other.m_worldMaxX >= m_worldMinX && other.m_worldMinX <= m_worldMaxX &&
                 other.m_worldMaxY >= m_worldMinY && other.m_worldMinY <= m_worldMaxY &&
                 other.m_worldMaxZ >= m_worldMinZ && other.m_worldMinZ <= m_worldMaxZ
             ? 1
             : 0;
}

void VMRObject::ClearIntersectPoints() { m_intersectPoints.clear(); }

void VMRObject::ClearIntersectLines() { m_intersectLines.clear(); }

void VMRObject::LinkIntersectPoints() {
  ClearIntersectLines();
  const size_t count = m_intersectPoints.size();
  for (size_t i = 0; i < count; ++i) {
    const CIntersectPoint& p = *m_intersectPoints[i];
    for (size_t j = i + 1; j < count; ++j) {
      const CIntersectPoint& q = *m_intersectPoints[j];
      if (CrossEachOther(p, q) || SameFacePair(p, q)) {
        auto line = std::make_unique<CIntersectLine>();
        line->m_a = static_cast<int>(i);
        line->m_b = static_cast<int>(j);
        m_intersectLines.push_back(std::move(line));
      }
    }
  }
}

void VMRObject::MergeIntersectPoints() {
  // Every ordered pair of copies of one crossing, as (keep, drop).
  struct Renaming {
    int keep;
    int drop;
  };
  std::vector<Renaming> renamings;
  const size_t count = m_intersectPoints.size();
  for (size_t i = 0; i < count; ++i) {
    for (size_t j = 0; j < count; ++j) {
      if (i != j && SameCrossing(*m_intersectPoints[i], *m_intersectPoints[j]))
        renamings.push_back({static_cast<int>(i), static_cast<int>(j)});
    }
  }

  // Rename the line ends in list order; since both (i, j) and (j, i) are in
  // the list, an end ends on the later copy.
  for (auto& line : m_intersectLines) {
    for (const Renaming& r : renamings) {
      if (line->m_a == r.drop) line->m_a = r.keep;
      if (line->m_b == r.drop) line->m_b = r.keep;
    }
  }

  // Drop the lines that now repeat an earlier one, in either direction.
  for (size_t i = 0; i < m_intersectLines.size(); ++i) {
    const CIntersectLine& kept = *m_intersectLines[i];
    const int a = kept.m_a, b = kept.m_b;
    auto repeats = [a, b](const std::unique_ptr<CIntersectLine>& line) {
      return (line->m_a == a && line->m_b == b) || (line->m_a == b && line->m_b == a);
    };
    m_intersectLines.erase(
        std::remove_if(m_intersectLines.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                       m_intersectLines.end(), repeats),
        m_intersectLines.end());
  }
}
