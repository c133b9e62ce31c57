#include "IntersectReference.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "model/CVelmoraDoc.h"

namespace reference {
namespace {

bool FaceBoundsOverlap(const VMRFace& a, const VMRFace& b) {
  return a.m_maxX >= b.m_minX && b.m_maxX >= a.m_minX && a.m_maxY >= b.m_minY &&
         b.m_maxY >= a.m_minY && a.m_maxZ >= b.m_minZ && b.m_maxZ >= a.m_minZ;
}

bool SameFace(int sceneA, int objectA, int faceA, int sceneB, int objectB, int faceB) {
  return sceneA == sceneB && objectA == objectB && faceA == faceB;
}

bool CrossEachOther(const CIntersectPoint& p, const CIntersectPoint& q) {
  return SameFace(p.m_faceScene, p.m_faceObject, p.m_face, q.m_edgeScene, q.m_edgeObject,
                  q.m_edgeFace) &&
         SameFace(q.m_faceScene, q.m_faceObject, q.m_face, p.m_edgeScene, p.m_edgeObject,
                  p.m_edgeFace);
}

bool SameFacePair(const CIntersectPoint& p, const CIntersectPoint& q) {
  return SameFace(p.m_edgeScene, p.m_edgeObject, p.m_edgeFace, q.m_edgeScene, q.m_edgeObject,
                  q.m_edgeFace) &&
         SameFace(p.m_faceScene, p.m_faceObject, p.m_face, q.m_faceScene, q.m_faceObject,
                  q.m_face);
}

bool SameCrossing(const CIntersectPoint& p, const CIntersectPoint& q) {
  if (!SameFace(p.m_faceScene, p.m_faceObject, p.m_face, q.m_faceScene, q.m_faceObject, q.m_face))
    return false;
  if (p.m_edgeScene != q.m_edgeScene || p.m_edgeObject != q.m_edgeObject) return false;
  return (p.m_edgeVertex0 == q.m_edgeVertex0 && p.m_edgeVertex1 == q.m_edgeVertex1) ||
         (p.m_edgeVertex0 == q.m_edgeVertex1 && p.m_edgeVertex1 == q.m_edgeVertex0);
}

}  // namespace

void FindIntersectLinesAllPairs(CVelmoraDoc& doc) {
  auto& scenes = doc.m_scenes;
  for (size_t i = 0; i < scenes.size(); ++i) {
    for (size_t j = 0; j < scenes[i]->m_objects.size(); ++j) {
      VMRObject& a = *scenes[i]->m_objects[j];
      for (size_t l = 0; l < scenes.size(); ++l) {
        for (size_t m = 0; m < scenes[l]->m_objects.size(); ++m) {
          if (l == i && m == j) continue;
          VMRObject& b = *scenes[l]->m_objects[m];
          if (a.BoundsOverlap(b) == 1)
            IntersectObjectFacesAllPairs(doc, static_cast<int>(i), static_cast<int>(j), a,
                                         static_cast<int>(l), static_cast<int>(m), b);
        }
      }
    }
  }
  for (auto& scene : scenes) {
    for (auto& object : scene->m_objects) {
      LinkIntersectPointsAllPairs(*object);
      MergeIntersectPointsAllPairs(*object);
    }
  }
}

void IntersectObjectFacesAllPairs(CVelmoraDoc& doc, int sceneA, int objectA, VMRObject& a,
                                  int sceneB, int objectB, VMRObject& b) {
  if (a.BoundsOverlap(b) != 1) return;
  for (size_t fa = 0; fa < a.m_worldFaces.size(); ++fa) {
    const VMRFace& faceA = *a.m_worldFaces[fa];
    for (size_t fb = 0; fb < b.m_worldFaces.size(); ++fb) {
      const VMRFace& faceB = *b.m_worldFaces[fb];
      if (!FaceBoundsOverlap(faceA, faceB)) continue;
      const int ends[3][2] = {{faceB.m_a, faceB.m_b}, {faceB.m_a, faceB.m_c}, {faceB.m_b, faceB.m_c}};
      CIntersectPoint records[3];
      int hit[3];
      for (int e = 0; e < 3; ++e) {
        CIntersectPoint& record = records[e];
        record.m_edgeScene = sceneB;
        record.m_edgeObject = objectB;
        record.m_edgeFace = static_cast<int>(fb);
        record.m_edgeVertex0 = ends[e][0];
        record.m_edgeVertex1 = ends[e][1];
        record.m_faceScene = sceneA;
        record.m_faceObject = objectA;
        record.m_face = static_cast<int>(fa);
        hit[e] = doc.IntersectSegmentFace(a, faceA, *b.m_worldVertices[ends[e][0]],
                                          *b.m_worldVertices[ends[e][1]], record);
      }
      if (hit[0] && hit[1] && hit[2]) continue;
      for (int e = 0; e < 3; ++e) {
        if (!hit[e]) continue;
        auto copy = std::make_unique<CIntersectPoint>();
        records[e].CopyTo(*copy);
        a.m_intersectPoints.push_back(std::make_unique<CIntersectPoint>(records[e]));
        b.m_intersectPoints.push_back(std::move(copy));
      }
    }
  }
}

void LinkIntersectPointsAllPairs(VMRObject& object) {
  object.ClearIntersectLines();
  const auto& points = object.m_intersectPoints;
  for (size_t i = 0; i < points.size(); ++i) {
    for (size_t j = i + 1; j < points.size(); ++j) {
      if (CrossEachOther(*points[i], *points[j]) || SameFacePair(*points[i], *points[j])) {
        auto line = std::make_unique<CIntersectLine>();
        line->m_a = static_cast<int>(i);
        line->m_b = static_cast<int>(j);
        object.m_intersectLines.push_back(std::move(line));
      }
    }
  }
}

void MergeIntersectPointsAllPairs(VMRObject& object) {
  struct Renaming {
    int keep;
    int drop;
  };
  std::vector<Renaming> renamings;
  const auto& points = object.m_intersectPoints;
  for (size_t i = 0; i < points.size(); ++i)
    for (size_t j = 0; j < points.size(); ++j)
      if (i != j && SameCrossing(*points[i], *points[j]))
        renamings.push_back({static_cast<int>(i), static_cast<int>(j)});

  auto& lines = object.m_intersectLines;
  for (auto& line : lines) {
    for (const Renaming& r : renamings) {
      if (line->m_a == r.drop) line->m_a = r.keep;
      if (line->m_b == r.drop) line->m_b = r.keep;
    }
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    const int a = lines[i]->m_a, b = lines[i]->m_b;
    auto repeats = [a, b](const std::unique_ptr<CIntersectLine>& line) {
      return (line->m_a == a && line->m_b == b) || (line->m_a == b && line->m_b == a);
    };
    lines.erase(std::remove_if(lines.begin() + static_cast<std::ptrdiff_t>(i) + 1, lines.end(), repeats),
                lines.end());
  }
}

}  // namespace reference
