// The document's preparation steps of a render job: every object to the
// frame, and the lines where objects pass through each other.

#include <cmath>
#include <cstdio>
#include <string>

#include "model/CVelmoraDoc.h"
#include "model/IntersectGeometry.h"
#include "platform/RenderProgress.h"

namespace {

// "%d/%d <what>" with the current frame and the frame count.
std::string FrameStatus(const char* format, int currentFrame, int frameCount) {
  char text[160];
  std::snprintf(text, sizeof text, format, currentFrame, frameCount);
  return text;
}

double Fraction(int index, int count) { return static_cast<double>(index) / static_cast<double>(count); }

// World bounds of two faces overlap on all three axes, borders included.
bool FaceBoundsOverlap(const VMRFace& a, const VMRFace& b) {
  return a.m_maxX >= b.m_minX && b.m_maxX >= a.m_minX && a.m_maxY >= b.m_minY &&
         b.m_maxY >= a.m_minY && a.m_maxZ >= b.m_minZ && b.m_maxZ >= a.m_minZ;
}

}  // namespace

int CVelmoraDoc::GetObjectCount() const {
  size_t count = 0;
  for (const auto& scene : m_scenes) count += scene->m_objects.size();
  return static_cast<int>(count);
}

void CVelmoraDoc::TransformAllToFrame(unsigned int frame) {
  if (frame > static_cast<unsigned int>(m_frameCount - 1)) return;
  const std::string status =
      FrameStatus("%d/%d Transforming vertices data...", m_currentFrame, m_frameCount);
  const int total = GetObjectCount();
  int k = 0;
  for (auto& scene : m_scenes) {
    for (auto& object : scene->m_objects) {
      platform::SendRenderProgress(status, Fraction(k++, total));
      object->TransformToFrame(static_cast<int>(frame));
    }
  }
}

void CVelmoraDoc::ClearIntersectLines() {
  for (auto& scene : m_scenes) {
    for (auto& object : scene->m_objects) {
      object->ClearIntersectPoints();
      object->ClearIntersectLines();
    }
  }
}

void CVelmoraDoc::FindIntersectLines() {
  const int total = GetObjectCount();

  // Every ordered pair of different objects whose world bounds meet.
  const std::string findStatus =
      FrameStatus("%d/%d Find intersect lines...", m_currentFrame, m_frameCount);
  int k = 0;
  for (size_t i = 0; i < m_scenes.size(); ++i) {
    for (size_t j = 0; j < m_scenes[i]->m_objects.size(); ++j) {
      platform::SendRenderProgress(findStatus, Fraction(k++, total));
      VMRObject& a = *m_scenes[i]->m_objects[j];
      for (size_t l = 0; l < m_scenes.size(); ++l) {
        for (size_t m = 0; m < m_scenes[l]->m_objects.size(); ++m) {
          if (l == i && m == j) continue;
          VMRObject& b = *m_scenes[l]->m_objects[m];
          if (a.BoundsOverlap(b) == 1)
            IntersectObjectFaces(static_cast<int>(i), static_cast<int>(j), a, static_cast<int>(l),
                                 static_cast<int>(m), b);
        }
      }
    }
  }

  // Join the points of each object into lines.
  const std::string linkStatus =
      FrameStatus("%d/%d Link intersect lines...", m_currentFrame, m_frameCount);
  k = 0;
  for (auto& scene : m_scenes) {
    for (auto& object : scene->m_objects) {
      platform::SendRenderProgress(linkStatus, Fraction(k++, total));
      object->LinkIntersectPoints();
      object->MergeIntersectPoints();
    }
  }
}

void CVelmoraDoc::IntersectObjectFaces(int sceneA, int objectA, VMRObject& a, int sceneB,
                                       int objectB, VMRObject& b) {
  if (a.BoundsOverlap(b) != 1) return;
  for (size_t fa = 0; fa < a.m_worldFaces.size(); ++fa) {
    const VMRFace& faceA = *a.m_worldFaces[fa];
    for (size_t fb = 0; fb < b.m_worldFaces.size(); ++fb) {
      const VMRFace& faceB = *b.m_worldFaces[fb];
      if (!FaceBoundsOverlap(faceA, faceB)) continue;

      // The three edges of B's face, each tested against A's face.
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
        hit[e] = IntersectSegmentFace(a, faceA, *b.m_worldVertices[ends[e][0]],
                                      *b.m_worldVertices[ends[e][1]], record);
      }

      // A face that touches the plane with a corner while its opposite edge
      // crosses it hits with all three edges; such a pair gives no points.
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

int CVelmoraDoc::IntersectSegmentFace(const VMRObject& a, const VMRFace& face, const VMRVertex& p,
                                      const VMRVertex& q, CIntersectPoint& out) {
  // Both ends beyond the same side of the face's bounds.
  if ((p.m_x < face.m_minX && q.m_x < face.m_minX) || (p.m_x > face.m_maxX && q.m_x > face.m_maxX))
    return 0;
  if ((p.m_y < face.m_minY && q.m_y < face.m_minY) || (p.m_y > face.m_maxY && q.m_y > face.m_maxY))
    return 0;
  if ((p.m_z < face.m_minZ && q.m_z < face.m_minZ) || (p.m_z > face.m_maxZ && q.m_z > face.m_maxZ))
    return 0;
  if (p.m_x == q.m_x && p.m_y == q.m_y && p.m_z == q.m_z) return 0;

  const VMRVertex& v0 = *a.m_worldVertices[face.m_a];
  const VMRVertex& v1 = *a.m_worldVertices[face.m_b];
  const VMRVertex& v2 = *a.m_worldVertices[face.m_c];
  const double nx = face.m_nx, ny = face.m_ny, nz = face.m_nz;
  const double d = -(nx * v0.m_x + ny * v0.m_y + nz * v0.m_z);
  const double dP = nx * p.m_x + ny * p.m_y + nz * p.m_z + d;
  const double dQ = nx * q.m_x + ny * q.m_y + nz * q.m_z + d;

  // Both ends on the same side of the plane.
  if ((dP > 0.0 && dQ > 0.0) || (dP < 0.0 && dQ < 0.0)) return 0;
  // The segment lies in the plane.
  const double s = std::fabs(dP) + std::fabs(dQ);
  if (s == 0.0) return 0;

  const double t = std::fabs(dP) / s;
  out.m_x = static_cast<float>(p.m_x + t * (double(q.m_x) - p.m_x));
  out.m_y = static_cast<float>(p.m_y + t * (double(q.m_y) - p.m_y));
  out.m_z = static_cast<float>(p.m_z + t * (double(q.m_z) - p.m_z));
  return PointInTriangle(v0, v1, v2, out);
}
