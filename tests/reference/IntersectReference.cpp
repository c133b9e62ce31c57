/*
 * Finds where the triangles of different objects in a document cross each other and joins the
 * crossing points into lines. FindIntersectLinesAllPairs drives it: for each ordered pair of
 * distinct objects whose bounds overlap, IntersectObjectFacesAllPairs tests each edge of the
 * second object's faces against the first object's faces and stores every crossing in both
 * objects' point lists. Then, per object, LinkIntersectPointsAllPairs builds lines from pairs of
 * matching points. MergeIntersectPointsAllPairs must run after it, because it rewrites those
 * lines' point indices so that repeated crossings of one edge become one point, then drops
 * repeated lines.
 */
#include "IntersectReference.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "model/CVelmoraDoc.h"

namespace reference {

// The angle between u and v; no value when either has no length. A cosine
// that rounding puts beyond -1 or 1 is taken as -1 or 1.
static double AngleSeenFrom(float ux, float uy, float uz, float vx, float vy, float vz) {
  // Products are taken in double so that float coordinates lose no precision before the square
  // roots and the division.
  const double dot = double(ux) * vx + double(uy) * vy + double(uz) * vz;
  const double lengths = std::sqrt(double(ux) * ux + double(uy) * uy + double(uz) * uz) *
                         std::sqrt(double(vx) * vx + double(vy) * vy + double(vz) * vz);
  // A NaN result makes the caller's sum NaN, which is how a point lying exactly on a corner is
  // recognised.
  if (lengths == 0.0) return std::nan("");
  const double cosine = std::clamp(dot / lengths, -1.0, 1.0);
  return std::acos(cosine);
}

// Sums the angles at which x sees each side. For a point inside the triangle and in its plane they
// add up to a full turn; for a point outside they add up to less.
int PointInTriangleByAngles(const float v0[3], const float v1[3], const float v2[3],
                            const float x[3]) {
  const float* corners[3] = {v0, v1, v2};
  const int sides[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  double sum = 0.0;
  for (const auto& side : sides) {
    const float* a = corners[side[0]];
    const float* b = corners[side[1]];
    const float u[3] = {x[0] - a[0], x[1] - a[1], x[2] - a[2]};
    const float v[3] = {x[0] - b[0], x[1] - b[1], x[2] - b[2]};
    sum += AngleSeenFrom(u[0], u[1], u[2], v[0], v[1], v[2]);
  }
  // x sits on a corner, so it counts as on the triangle.
  if (std::isnan(sum)) return 1;
  // The 0.001 radian tolerance accepts points on an edge and points that float rounding moves
  // slightly off the plane.
  return std::fabs(sum - 2.0 * 3.141592653589793) < 0.001 ? 1 : 0;
}

namespace {

// The crossing of segment P-Q with face F of object A, as the search makes
// it: rejected by the face's bounds, for a segment of no length, for ends on
// one side of the plane and for a segment in the plane; else the crossing
// point, inside or on the triangle by the sum of the angles it sees the
// sides at.
int CrossesFace(const VMRObject& a, const VMRFace& f, const VMRVertex& p, const VMRVertex& q,
                CIntersectPoint& out) {
  // True when both ends lie on the same outer side of one axis of the face's box. In that case the
  // segment cannot reach the face along that axis.
  auto beyond = [](double pv, double qv, double lo, double hi) {
    return (pv < lo && qv < lo) || (pv > hi && qv > hi);
  };
  if (beyond(p.m_x, q.m_x, f.m_minX, f.m_maxX) || beyond(p.m_y, q.m_y, f.m_minY, f.m_maxY) ||
      beyond(p.m_z, q.m_z, f.m_minZ, f.m_maxZ))
    return 0;
  // A zero-length segment has no direction, so it cannot cross the plane.
  if (p.m_x == q.m_x && p.m_y == q.m_y && p.m_z == q.m_z) return 0;
  const VMRVertex& c0 = *a.m_worldVertices[size_t(f.m_a)];
  const VMRVertex& c1 = *a.m_worldVertices[size_t(f.m_b)];
  const VMRVertex& c2 = *a.m_worldVertices[size_t(f.m_c)];
  const double nx = f.m_nx, ny = f.m_ny, nz = f.m_nz;
  // d puts the plane through corner c0, so dp and dq are the signed distances of the ends, scaled
  // by the normal's length.
  const double d = -(nx * c0.m_x + ny * c0.m_y + nz * c0.m_z);
  const double dp = nx * p.m_x + ny * p.m_y + nz * p.m_z + d;
  const double dq = nx * q.m_x + ny * q.m_y + nz * q.m_z + d;
  // A zero on either side is allowed, so an end lying on the plane still counts as a crossing.
  if ((dp > 0.0 && dq > 0.0) || (dp < 0.0 && dq < 0.0)) return 0;
  const double s = std::fabs(dp) + std::fabs(dq);
  // Both ends lie in the plane. There is no single crossing point, so nothing is reported.
  if (s == 0.0) return 0;
  // This is the fraction of the way from p to q. For example, dp = -1 and dq = 3 give t = 0.25.
  const double t = std::fabs(dp) / s;
  out.m_x = static_cast<float>(p.m_x + t * (double(q.m_x) - p.m_x));
  out.m_y = static_cast<float>(p.m_y + t * (double(q.m_y) - p.m_y));
  out.m_z = static_cast<float>(p.m_z + t * (double(q.m_z) - p.m_z));
  const float v0[3] = {c0.m_x, c0.m_y, c0.m_z}, v1[3] = {c1.m_x, c1.m_y, c1.m_z},
              v2[3] = {c2.m_x, c2.m_y, c2.m_z}, x[3] = {out.m_x, out.m_y, out.m_z};
  return PointInTriangleByAngles(v0, v1, v2, x);
}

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

// Both orders of each object pair are visited, so the edges of a are tested against the faces of
// b, and the edges of b against the faces of a. Objects in the same scene are paired too.
void FindIntersectLinesAllPairs(CVelmoraDoc& doc) {
  auto& scenes = doc.m_scenes;
  for (size_t i = 0; i < scenes.size(); ++i) {
    for (size_t j = 0; j < scenes[i]->m_objects.size(); ++j) {
      VMRObject& a = *scenes[i]->m_objects[j];
      for (size_t l = 0; l < scenes.size(); ++l) {
        for (size_t m = 0; m < scenes[l]->m_objects.size(); ++m) {
          // An object is never tested against itself.
          if (l == i && m == j) continue;
          VMRObject& b = *scenes[l]->m_objects[m];
          if (a.BoundsOverlap(b) == 1)
            IntersectObjectFacesAllPairs(doc, static_cast<int>(i), static_cast<int>(j), a,
                                         static_cast<int>(l), static_cast<int>(m), b);
        }
      }
    }
  }
  // Linking runs only after every pair has added its points. Merging must follow linking, because
  // it renames the indices the lines hold.
  for (auto& scene : scenes) {
    for (auto& object : scene->m_objects) {
      LinkIntersectPointsAllPairs(*object);
      MergeIntersectPointsAllPairs(*object);
    }
  }
}

void IntersectObjectFacesAllPairs(CVelmoraDoc& /*doc*/, int sceneA, int objectA, VMRObject& a,
                                  int sceneB, int objectB, VMRObject& b) {
  // The bounds are checked again here, so a direct call on objects that do not overlap does
  // nothing.
  if (a.BoundsOverlap(b) != 1) return;
  for (size_t fa = 0; fa < a.m_worldFaces.size(); ++fa) {
    const VMRFace& faceA = *a.m_worldFaces[fa];
    for (size_t fb = 0; fb < b.m_worldFaces.size(); ++fb) {
      const VMRFace& faceB = *b.m_worldFaces[fb];
      if (!FaceBoundsOverlap(faceA, faceB)) continue;
      // Vertex indices of face B's three edges, in b's vertex list. Each record keeps them to
      // identify its edge.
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
        hit[e] = CrossesFace(a, faceA, *b.m_worldVertices[ends[e][0]],
                             *b.m_worldVertices[ends[e][1]], record);
      }
      // When all three edges of face B cross face A, this face pair adds no points.
      if (hit[0] && hit[1] && hit[2]) continue;
      for (int e = 0; e < 3; ++e) {
        if (!hit[e]) continue;
        auto copy = std::make_unique<CIntersectPoint>();
        records[e].CopyTo(*copy);
        // Each crossing is stored twice, once in a and once in b, so both objects can link it
        // later.
        a.m_intersectPoints.push_back(std::make_unique<CIntersectPoint>(records[e]));
        b.m_intersectPoints.push_back(std::move(copy));
      }
    }
  }
}

void LinkIntersectPointsAllPairs(VMRObject& object) {
  // Lines from an earlier run are cleared, since their indices refer to points that may have
  // changed.
  object.ClearIntersectLines();
  const auto& points = object.m_intersectPoints;
  for (size_t i = 0; i < points.size(); ++i) {
    for (size_t j = i + 1; j < points.size(); ++j) {
      // Two points join when each one's edge face is the other's crossed face, or when both come
      // from the same edge face and the same crossed face. The line holds the points' indices, i
      // before j.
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
  // Each matching pair is recorded in both orders, in order of i. For points 2 and 5 the list is
  // (2,5), then (5,2). An endpoint 5 turns into 2 and back into 5, and an endpoint 2 turns into 5,
  // so both end up as 5.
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
  // For each line that survives, every later line with the same two ends, in either order, is
  // removed. Line i itself is kept, so lines.size() is reread on each pass.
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
