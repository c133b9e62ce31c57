// The document's preparation steps of a render job: every object to the
// frame, and the lines where objects pass through each other.

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "model/CVelmoraDoc.h"
#include "model/IntersectGeometry.h"
#include "model/IntersectMesh.h"
#include "model/MemoryBudget.h"
#include "model/RenderBudget.h"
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

// An object with its scene index and its index in the scene.
struct ObjectRef {
  int scene;
  int index;
  VMRObject* object;
};

// Every object of the document, scene by scene, object by object.
std::vector<ObjectRef> ObjectsInOrder(const std::vector<std::unique_ptr<VMRScene>>& scenes) {
  std::vector<ObjectRef> objects;
  for (size_t i = 0; i < scenes.size(); ++i)
    for (size_t j = 0; j < scenes[i]->m_objects.size(); ++j)
      objects.push_back({static_cast<int>(i), static_cast<int>(j), scenes[i]->m_objects[j].get()});
  return objects;
}

// Scene and object indices of an ordered pair: A's faces are crossed by the
// edges of B's faces.
struct PairIndices {
  int sceneA, objectA, sceneB, objectB;
};

// Faces of A taken by one parallel task; a fixed number, so that the tasks
// and their order do not depend on the number of threads.
constexpr size_t kFacesPerTask = 256;

// What one found point costs the job. While its object's pairs are searched:
// the record in the task's list (which may hold twice its points). Until the
// job ends: the record kept by A and its copy kept by B, each with its
// pointer and room for one more in the growing point arrays.
constexpr uint64_t kPointSearchBytes = 2 * sizeof(CIntersectPoint);
constexpr uint64_t kPointKeptBytes =
    2 * (model::HeldRecordBytes<CIntersectPoint>() + sizeof(void*));
// Points charged at a time as a task finds them.
constexpr size_t kPointsPerCharge = 4096;

// What one object's flat mesh and face grid take, charged before they are built.
uint64_t IntersectMeshBytes(const VMRObject& object) {
  constexpr uint64_t kGridBytesPerFace = 64;  // cell entries and cell ranges
  return object.m_worldVertices.size() * sizeof(IntersectVertex) +
         object.m_worldFaces.size() * (sizeof(VMRFace) + sizeof(uint32_t) + kGridBytesPerFace);
}

// Charges the job's meter (if any) for a task's points ahead of their finding.
class PointCharge {
public:
  explicit PointCharge(model::RenderMeter* meter) : m_meter(meter) {}
  // Before the point numbered `count` (0-based) is kept.
  void Before(size_t count) {
    if (m_meter == nullptr || count < m_charged) return;
    m_meter->Charge(kPointsPerCharge * (kPointSearchBytes + KeptBytes(m_meter)));
    m_charged += kPointsPerCharge;
  }
  // A found point's records until the job ends, and their later copies.
  static uint64_t KeptBytes(const model::RenderMeter* meter) {
    return kPointKeptBytes + (meter != nullptr ? 2 * meter->LaterPointBytes() : 0);
  }
  size_t Charged() const { return m_charged; }

private:
  model::RenderMeter* m_meter = nullptr;
  size_t m_charged = 0;
};

// The points where edges of B's faces cross A's search faces first..last-1,
// in the order of a scan of every face of A against every face of B.
void CrossFaces(const IntersectMesh& a, const IntersectMesh& b, const PairIndices& pair,
                size_t first, size_t last, std::vector<CIntersectPoint>& out,
                PointCharge* charge = nullptr) {
  std::vector<uint32_t> scratch;
  for (size_t k = first; k < last; ++k) {
    const uint32_t fa = a.m_searchFaces[k];
    const VMRFace& faceA = a.m_faces[fa];
    const IntersectVertex& v0 = a.m_vertices[size_t(faceA.m_a)];
    const IntersectVertex& v1 = a.m_vertices[size_t(faceA.m_b)];
    const IntersectVertex& v2 = a.m_vertices[size_t(faceA.m_c)];
    for (const uint32_t fb : b.m_grid.Candidates(faceA, scratch)) {
      const VMRFace& faceB = b.m_faces[fb];
      if (!FaceBoundsOverlap(faceA, faceB)) continue;

      // The three edges of B's face, each tested against A's face.
      const int ends[3][2] = {{faceB.m_a, faceB.m_b}, {faceB.m_a, faceB.m_c}, {faceB.m_b, faceB.m_c}};
      CIntersectPoint records[3];
      int hit[3];
      for (int e = 0; e < 3; ++e) {
        CIntersectPoint& record = records[e];
        record.m_edgeScene = pair.sceneB;
        record.m_edgeObject = pair.objectB;
        record.m_edgeFace = static_cast<int>(fb);
        record.m_edgeVertex0 = ends[e][0];
        record.m_edgeVertex1 = ends[e][1];
        record.m_faceScene = pair.sceneA;
        record.m_faceObject = pair.objectA;
        record.m_face = static_cast<int>(fa);
        hit[e] = SegmentCrossesFace(faceA, v0, v1, v2, b.m_vertices[size_t(ends[e][0])],
                                    b.m_vertices[size_t(ends[e][1])], record);
      }

      // A face that touches the plane with a corner while its opposite edge
      // crosses it hits with all three edges; such a pair gives no points.
      if (hit[0] && hit[1] && hit[2]) continue;
      for (int e = 0; e < 3; ++e) {
        if (!hit[e]) continue;
        if (charge != nullptr) charge->Before(out.size());
        out.push_back(records[e]);
      }
    }
  }
}

// The records of a search as A keeps them, and their copies as B keeps them.
struct FoundPoints {
  std::vector<std::unique_ptr<CIntersectPoint>> forA, forB;
};

FoundPoints MakeRecords(const std::vector<CIntersectPoint>& points) {
  FoundPoints found;
  found.forA.reserve(points.size());
  found.forB.reserve(points.size());
  for (const CIntersectPoint& record : points) {
    found.forA.push_back(std::make_unique<CIntersectPoint>(record));
    auto copy = std::make_unique<CIntersectPoint>();
    record.CopyTo(*copy);
    found.forB.push_back(std::move(copy));
  }
  return found;
}

// Each record to A's points and its copy to B's, one after the other.
void AppendPoints(VMRObject& a, VMRObject& b, FoundPoints& found) {
  for (size_t k = 0; k < found.forA.size(); ++k) {
    a.m_intersectPoints.push_back(std::move(found.forA[k]));
    b.m_intersectPoints.push_back(std::move(found.forB[k]));
  }
}

// The points of every pair of object `i` with one of its partners, in
// parallel over pieces of its faces, kept in the order of a serial scan.
// The points are charged to `meter` (if any) as they are found.
void FindPointsOfObject(const std::vector<ObjectRef>& objects,
                        const std::vector<IntersectMesh>& meshes, size_t i,
                        const std::vector<size_t>& partners, model::RenderMeter* meter) {
  struct Task {
    size_t partner, first, last;
  };
  std::vector<Task> tasks;
  const size_t faces = meshes[i].m_searchFaces.size();
  for (const size_t j : partners)
    for (size_t first = 0; first < faces; first += kFacesPerTask)
      tasks.push_back({j, first, std::min(faces, first + kFacesPerTask)});

  std::vector<FoundPoints> found(tasks.size());
  std::vector<size_t> charged(tasks.size(), 0);
  tbb::parallel_for(size_t(0), tasks.size(), [&](size_t t) {
    const Task& task = tasks[t];
    const PairIndices pair{objects[i].scene, objects[i].index, objects[task.partner].scene,
                           objects[task.partner].index};
    std::vector<CIntersectPoint> points;
    PointCharge charge(meter);
    CrossFaces(meshes[i], meshes[task.partner], pair, task.first, task.last, points, &charge);
    charged[t] = charge.Charged();
    found[t] = MakeRecords(points);
  });
  // The tasks' lists are gone: what stays charged is the records kept.
  uint64_t unused = 0;
  for (size_t t = 0; t < tasks.size(); ++t)
    unused += charged[t] * kPointSearchBytes +
              (charged[t] - found[t].forA.size()) * PointCharge::KeptBytes(meter);
  for (size_t t = 0; t < tasks.size(); ++t)
    AppendPoints(*objects[i].object, *objects[tasks[t].partner].object, found[t]);
  if (meter != nullptr) meter->Release(unused);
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
  std::vector<VMRObject*> objects;
  for (auto& scene : m_scenes) {
    for (auto& object : scene->m_objects) {
      platform::SendRenderProgress(status, Fraction(k++, total));
      objects.push_back(object.get());
    }
  }
  // Objects side by side, each writing only its own world copy.
  tbb::parallel_for(tbb::blocked_range<size_t>(0, objects.size(), 1),
                    [&](const tbb::blocked_range<size_t>& r) {
                      for (size_t i = r.begin(); i != r.end(); ++i)
                        objects[i]->TransformToFrame(static_cast<int>(frame));
                    });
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
  const std::vector<ObjectRef> objects = ObjectsInOrder(m_scenes);
  const size_t count = objects.size();

  // Every ordered pair of different objects whose world bounds meet, by the
  // object whose faces are crossed.
  std::vector<std::vector<size_t>> partners(count);
  std::vector<char> meets(count, 0);
  for (size_t i = 0; i < count; ++i) {
    for (size_t j = 0; j < count; ++j) {
      if (j == i || objects[i].object->BoundsOverlap(*objects[j].object) != 1) continue;
      partners[i].push_back(j);
      meets[i] = meets[j] = 1;
    }
  }

  // The flat meshes and face grids of the objects that meet another, once
  // per job, weighed first.
  model::RenderMeter* meter = model::RenderMeter::InForce();
  model::MeteredBytes meshBytes(meter);
  for (size_t i = 0; i < count; ++i)
    if (meets[i]) meshBytes.Add(IntersectMeshBytes(*objects[i].object));
  std::vector<IntersectMesh> meshes(count);
  for (size_t i = 0; i < count; ++i)
    if (meets[i]) meshes[i].Reserve(*objects[i].object);
  tbb::parallel_for(size_t(0), count, [&](size_t i) {
    if (meets[i]) meshes[i].Build(*objects[i].object);
  });

  const std::string findStatus =
      FrameStatus("%d/%d Find intersect lines...", m_currentFrame, m_frameCount);
  for (size_t i = 0; i < count; ++i) {
    platform::SendRenderProgress(findStatus, Fraction(static_cast<int>(i), total));
    FindPointsOfObject(objects, meshes, i, partners[i], meter);
  }

  // Join the points of each object into lines.
  const std::string linkStatus =
      FrameStatus("%d/%d Link intersect lines...", m_currentFrame, m_frameCount);
  for (size_t i = 0; i < count; ++i) {
    platform::SendRenderProgress(linkStatus, Fraction(static_cast<int>(i), total));
    objects[i].object->LinkIntersectPoints();
    objects[i].object->MergeIntersectPoints();
  }
}

void CVelmoraDoc::IntersectObjectFaces(int sceneA, int objectA, VMRObject& a, int sceneB,
                                       int objectB, VMRObject& b) {
  if (a.BoundsOverlap(b) != 1) return;
  IntersectMesh meshA, meshB;
  meshA.Build(a);
  meshB.Build(b);
  std::vector<CIntersectPoint> points;
  CrossFaces(meshA, meshB, {sceneA, objectA, sceneB, objectB}, 0, meshA.m_searchFaces.size(),
             points);
  FoundPoints found = MakeRecords(points);
  AppendPoints(a, b, found);
}

int CVelmoraDoc::IntersectSegmentFace(const VMRObject& a, const VMRFace& face, const VMRVertex& p,
                                      const VMRVertex& q, CIntersectPoint& out) {
  return SegmentCrossesFace(face, *a.m_worldVertices[face.m_a], *a.m_worldVertices[face.m_b],
                            *a.m_worldVertices[face.m_c], p, q, out);
}
