// The document's preparation steps of a render job: every object to the
// frame, and the lines where objects pass through each other.

#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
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

// What one found point costs the job. While its group of objects is searched:
// the record in the task's list (which may hold twice its points). Until the
// job ends: the record kept by A and its copy kept by B, each with its
// pointer and room for one more in the growing point arrays.
constexpr uint64_t kPointSearchBytes = 2 * sizeof(CIntersectPoint);
constexpr uint64_t kPointKeptBytes =
    2 * (model::HeldRecordBytes<CIntersectPoint>() + sizeof(void*));
// Points charged at a time as a task finds them: what a task holds charged
// beyond its points is fewer than this many, until the search of its group of objects ends.
constexpr size_t kPointsPerCharge = 32;

// What one object's flat vertices and face grid take, charged before they
// are built; the faces are read in place.
uint64_t IntersectMeshBytes(const VMRObject& object) {
  constexpr uint64_t kGridBytesPerFace = 64;  // cell entries and cell ranges
  return object.m_worldVertices.size() * sizeof(IntersectVertex) +
         object.m_worldFaces.size() * (sizeof(uint32_t) + kGridBytesPerFace);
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

// Every pair of one of A's search faces first..last-1 and a face of B whose
// edges cross it, in the order of a scan of every face of A against every
// face of B: take(records, hit) with the three edges' records, hit[e] set
// for each edge that crosses A's face. A face that touches the plane with a
// corner while its opposite edge crosses it hits with all three edges; such
// a pair gives no points and is not taken.
template <class Take>
void ScanFacePairs(const IntersectMesh& a, const IntersectMesh& b, const PairIndices& pair,
                   size_t first, size_t last, Take&& take) {
  std::vector<uint32_t> scratch;
  for (size_t k = first; k < last; ++k) {
    const uint32_t fa = a.m_searchFaces[k];
    const VMRFace& faceA = a.Face(fa);
    const IntersectVertex& v0 = a.m_vertices[size_t(faceA.m_a)];
    const IntersectVertex& v1 = a.m_vertices[size_t(faceA.m_b)];
    const IntersectVertex& v2 = a.m_vertices[size_t(faceA.m_c)];
    for (const uint32_t fb : b.m_grid.Candidates(faceA, scratch)) {
      const VMRFace& faceB = b.Face(fb);
      if (!FaceBoundsOverlap(faceA, faceB)) continue;
      // B's corners each weighed once against A's plane; with all three on
      // one side of it, none of B's edges crosses A's face.
      const IntersectVertex* corners[3] = {&b.m_vertices[size_t(faceB.m_a)],
                                           &b.m_vertices[size_t(faceB.m_b)],
                                           &b.m_vertices[size_t(faceB.m_c)]};
      double side[3];
      for (int k = 0; k < 3; ++k) side[k] = PlaneDistance(faceA, v0, *corners[k]);
      if ((side[0] > 0.0 && side[1] > 0.0 && side[2] > 0.0) ||
          (side[0] < 0.0 && side[1] < 0.0 && side[2] < 0.0))
        continue;

      // The three edges of B's face, each tested against A's face.
      static constexpr int kEnds[3][2] = {{0, 1}, {0, 2}, {1, 2}};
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
        const int p = kEnds[e][0], q = kEnds[e][1];
        hit[e] = SegmentCrossesFaceAt(faceA, v0, v1, v2, *corners[p], *corners[q], side[p], side[q],
                                      record);
      }
      if (hit[0] && hit[1] && hit[2]) continue;
      if (hit[0] || hit[1] || hit[2]) take(records, hit);
    }
  }
}

// The points where edges of B's faces cross A's search faces first..last-1,
// in the order of a scan of every face of A against every face of B.
void CrossFaces(const IntersectMesh& a, const IntersectMesh& b, const PairIndices& pair,
                size_t first, size_t last, std::vector<CIntersectPoint>& out,
                PointCharge* charge = nullptr) {
  ScanFacePairs(a, b, pair, first, last, [&](const CIntersectPoint records[3], const int hit[3]) {
    for (int e = 0; e < 3; ++e) {
      if (!hit[e]) continue;
      if (charge != nullptr) charge->Before(out.size());
      out.push_back(records[e]);
    }
  });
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

// A share of the search: the edges of the partner's faces against A's search
// faces first..last-1, A being object `object`.
struct SearchTask {
  size_t object, partner, first, last;
};

// The tasks of object `i` with each of its partners, in the order of a
// serial scan.
void AddTasksOfObject(const std::vector<IntersectMesh>& meshes, size_t i,
                      const std::vector<size_t>& partners, std::vector<SearchTask>& tasks) {
  const size_t faces = meshes[i].m_searchFaces.size();
  for (const size_t j : partners)
    for (size_t first = 0; first < faces; first += kFacesPerTask)
      tasks.push_back({i, j, first, std::min(faces, first + kFacesPerTask)});
}

// The tasks of the search of every object, in order.
std::vector<SearchTask> TasksOf(const std::vector<IntersectMesh>& meshes,
                                const std::vector<std::vector<size_t>>& partners) {
  std::vector<SearchTask> tasks;
  for (size_t i = 0; i < meshes.size(); ++i) AddTasksOfObject(meshes, i, partners[i], tasks);
  return tasks;
}

PairIndices PairOf(const std::vector<ObjectRef>& objects, const SearchTask& task) {
  return {objects[task.object].scene, objects[task.object].index, objects[task.partner].scene,
          objects[task.partner].index};
}

// The points of every pair of objects first..last-1 with one of their
// partners, in parallel over pieces of their faces, kept in the order of a
// serial scan. The points are charged to `meter` (if any) as they are found.
void FindPointsOfObjects(const std::vector<ObjectRef>& objects,
                         const std::vector<IntersectMesh>& meshes, size_t first, size_t last,
                         const std::vector<std::vector<size_t>>& partners,
                         model::RenderMeter* meter) {
  std::vector<SearchTask> tasks;
  for (size_t i = first; i < last; ++i) AddTasksOfObject(meshes, i, partners[i], tasks);

  std::vector<FoundPoints> found(tasks.size());
  std::vector<size_t> charged(tasks.size(), 0);
  tbb::parallel_for(size_t(0), tasks.size(), [&](size_t t) {
    const SearchTask& task = tasks[t];
    std::vector<CIntersectPoint> points;
    PointCharge charge(meter);
    CrossFaces(meshes[task.object], meshes[task.partner], PairOf(objects, task), task.first,
               task.last, points, &charge);
    charged[t] = charge.Charged();
    found[t] = MakeRecords(points);
  });
  // The tasks' lists are gone: what stays charged is the records kept. The
  // rest goes once all the tasks are done, so that what the meter held at
  // most does not depend on the order in which the tasks ran.
  uint64_t unused = 0;
  for (size_t t = 0; t < tasks.size(); ++t)
    unused += charged[t] * kPointSearchBytes +
              (charged[t] - found[t].forA.size()) * PointCharge::KeptBytes(meter);
  for (size_t t = 0; t < tasks.size(); ++t)
    AppendPoints(*objects[tasks[t].object].object, *objects[tasks[t].partner].object, found[t]);
  if (meter != nullptr) meter->Release(unused);
}

// Objects whose searches run together take at least this many tasks (all
// but the last group), so that the threads are not held at the end of each
// object's few tasks; a fixed number, so that the groups, and what the
// meter holds at most, do not depend on the number of threads.
constexpr size_t kTasksPerGroup = 64;

// The end of the group of objects that starts at `first`.
size_t GroupEnd(const std::vector<IntersectMesh>& meshes,
                const std::vector<std::vector<size_t>>& partners, size_t first) {
  size_t last = first, tasks = 0;
  while (last < meshes.size() && (last == first || tasks < kTasksPerGroup)) {
    const size_t faces = meshes[last].m_searchFaces.size();
    tasks += partners[last].size() * ((faces + kFacesPerTask - 1) / kFacesPerTask);
    ++last;
  }
  return last;
}

// What a task's points and lines will charge the job at least, counted
// without keeping them.
uint64_t TaskChargeAtLeast(const std::vector<ObjectRef>& objects,
                           const std::vector<IntersectMesh>& meshes, const SearchTask& task,
                           const model::RenderMeter& meter) {
  uint64_t points = 0, lines = 0;
  ScanFacePairs(meshes[task.object], meshes[task.partner], PairOf(objects, task), task.first,
                task.last, [&](const CIntersectPoint*, const int hit[3]) {
                  const uint64_t n = uint64_t(hit[0] != 0) + (hit[1] != 0) + (hit[2] != 0);
                  points += n;
                  // Linking joins each two points of one pair of faces: in A's
                  // points and again in B's copies.
                  lines += n * (n - 1);
                });
  return points * PointCharge::KeptBytes(&meter) + lines * meter.LineBytes();
}

// Tasks counted in the first look at a search: one in so many.
constexpr size_t kSampleStride = 16;
// The share of what the job has left beyond which the whole search is
// counted before it is made.
constexpr double kCountedShare = 0.25;

// Ends the job before its search when the points and lines it will find
// cannot fit what its meter has left, so that a job of millions of points
// ends in the time it takes to count them rather than after taking all the
// memory the budget gives it.
//
// The count can never refuse a job that fits. It runs the very scan the
// search runs and counts only what the search will keep and charge: every
// point found (the search charges it with its copy and their later copies,
// which stay charged until the job ends), and for each pair of faces with
// two points the line that linking will make between them in A's points and
// in B's (linking charges every line it makes, before any merging, and
// those charges stay too). A pair of faces may give more lines than that
// once the points that B's edges make in A's face join them; those are left
// out. So what is counted is at most what the job will hold charged, beside
// what it holds now, once the search and the linking are done; kept frames,
// which may go meanwhile, are not counted. A job refused here would have
// been refused by its own charges later, only slower.
//
// Beside them it weighs what the job will charge after the search
// whatever it finds (RenderMeter::LaterMeshBytes), less the search's own
// meshes (`searchBytes`, held now), which go before that is charged.
//
// A first look at one task in kSampleStride estimates the whole; only when
// that comes near what is left are the other tasks counted, stopping as
// soon as the count passes it. A job far from its budget pays for the first
// look only.
void RefuseSearchBeyondMeter(const std::vector<ObjectRef>& objects,
                             const std::vector<IntersectMesh>& meshes,
                             const std::vector<std::vector<size_t>>& partners,
                             const model::RenderMeter& meter, uint64_t searchBytes) {
  const uint64_t later =
      meter.LaterMeshBytes() > searchBytes ? meter.LaterMeshBytes() - searchBytes : 0;
  if (!meter.HasRoomFor(later)) throw model::RenderTooLarge(meter.Available());
  const std::vector<SearchTask> tasks = TasksOf(meshes, partners);
  if (tasks.empty()) return;

  std::atomic<uint64_t> counted{later};
  std::atomic<bool> beyond{false};
  auto countTasks = [&](bool sampled) {
    tbb::parallel_for(size_t(0), tasks.size(), [&](size_t t) {
      if ((t % kSampleStride == 0) != sampled || beyond.load()) return;
      const uint64_t bytes = TaskChargeAtLeast(objects, meshes, tasks[t], meter);
      if (!meter.HasRoomFor(counted.fetch_add(bytes) + bytes)) beyond.store(true);
    });
    if (beyond.load()) throw model::RenderTooLarge(meter.Available());
  };
  countTasks(true);
  const size_t sampledTasks = (tasks.size() + kSampleStride - 1) / kSampleStride;
  const double estimate =
      double(later) + double(counted.load() - later) * double(tasks.size()) / double(sampledTasks);
  const double left = double(meter.Available()) - double(meter.Held());
  if (estimate < kCountedShare * left) return;
  countTasks(false);
}

// Objects linked side by side; a fixed number, so that what the meter holds
// at most does not depend on the number of threads.
constexpr size_t kObjectsLinkedTogether = 8;

// Links the points of objects first..last-1 into lines and merges the copies
// of their crossings, object by object in parallel. The working space of all
// of them is charged before and released after, so that what the meter holds
// at most does not depend on the order in which they run.
void LinkObjects(const std::vector<ObjectRef>& objects, size_t first, size_t last,
                 model::RenderMeter* meter) {
  {
    model::MeteredBytes scratch(meter);
    for (size_t i = first; i < last; ++i) scratch.Add(objects[i].object->LinkScratchBytes());
    tbb::parallel_for(first, last,
                      [&](size_t i) { objects[i].object->LinkIntersectPoints(meter); });
  }
  model::MeteredBytes scratch(meter);
  for (size_t i = first; i < last; ++i) scratch.Add(objects[i].object->MergeScratchBytes());
  tbb::parallel_for(first, last,
                    [&](size_t i) { objects[i].object->MergeIntersectPointsUncharged(); });
}

// Every ordered pair of different objects whose world bounds meet, by the
// object whose faces are crossed, and which objects meet another.
struct SearchPairs {
  std::vector<std::vector<size_t>> partners;
  std::vector<char> meets;
};

SearchPairs PairsOf(const std::vector<ObjectRef>& objects) {
  const size_t count = objects.size();
  SearchPairs pairs{std::vector<std::vector<size_t>>(count), std::vector<char>(count, 0)};
  for (size_t i = 0; i < count; ++i) {
    for (size_t j = 0; j < count; ++j) {
      if (j == i || objects[i].object->BoundsOverlap(*objects[j].object) != 1) continue;
      pairs.partners[i].push_back(j);
      pairs.meets[i] = pairs.meets[j] = 1;
    }
  }
  return pairs;
}

// The flat meshes and face grids of the objects that meet another.
std::vector<IntersectMesh> MeshesOf(const std::vector<ObjectRef>& objects,
                                    const SearchPairs& pairs) {
  const size_t count = objects.size();
  std::vector<IntersectMesh> meshes(count);
  for (size_t i = 0; i < count; ++i)
    if (pairs.meets[i]) meshes[i].Reserve(*objects[i].object);
  tbb::parallel_for(size_t(0), count, [&](size_t i) {
    if (pairs.meets[i]) meshes[i].Build(*objects[i].object);
  });
  return meshes;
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
  const SearchPairs pairs = PairsOf(objects);

  // The flat meshes and face grids of the objects that meet another, once
  // per job, weighed first.
  model::RenderMeter* meter = model::RenderMeter::InForce();
  model::MeteredBytes meshBytes(meter);
  for (size_t i = 0; i < count; ++i)
    if (pairs.meets[i]) meshBytes.Add(IntersectMeshBytes(*objects[i].object));
  const std::vector<IntersectMesh> meshes = MeshesOf(objects, pairs);
  const std::vector<std::vector<size_t>>& partners = pairs.partners;

  const std::string findStatus =
      FrameStatus("%d/%d Find intersect lines...", m_currentFrame, m_frameCount);
  for (size_t first = 0; first < count;) {
    const size_t last = GroupEnd(meshes, partners, first);
    for (size_t i = first; i < last; ++i) {
      platform::SendRenderProgress(findStatus, Fraction(static_cast<int>(i), total));
      // The whole search is weighed before the first object keeps its points.
      if (i == 0 && meter != nullptr)
        RefuseSearchBeyondMeter(objects, meshes, partners, *meter, meshBytes.Bytes());
    }
    FindPointsOfObjects(objects, meshes, first, last, partners, meter);
    first = last;
  }

  // Join the points of each object into lines.
  const std::string linkStatus =
      FrameStatus("%d/%d Link intersect lines...", m_currentFrame, m_frameCount);
  for (size_t first = 0; first < count; first += kObjectsLinkedTogether) {
    const size_t last = std::min(count, first + kObjectsLinkedTogether);
    for (size_t i = first; i < last; ++i)
      platform::SendRenderProgress(linkStatus, Fraction(static_cast<int>(i), total));
    LinkObjects(objects, first, last, meter);
  }
}

uint64_t CVelmoraDoc::SearchMeshBytes() const {
  const std::vector<ObjectRef> objects = ObjectsInOrder(m_scenes);
  const SearchPairs pairs = PairsOf(objects);
  uint64_t bytes = 0;
  for (size_t i = 0; i < objects.size(); ++i)
    if (pairs.meets[i]) bytes += IntersectMeshBytes(*objects[i].object);
  return bytes;
}

uint64_t CVelmoraDoc::IntersectChargeAtLeast(const model::RenderMeter& meter) const {
  const std::vector<ObjectRef> objects = ObjectsInOrder(m_scenes);
  const SearchPairs pairs = PairsOf(objects);
  const std::vector<IntersectMesh> meshes = MeshesOf(objects, pairs);
  const std::vector<SearchTask> tasks = TasksOf(meshes, pairs.partners);
  std::atomic<uint64_t> bytes{0};
  tbb::parallel_for(size_t(0), tasks.size(), [&](size_t t) {
    bytes.fetch_add(TaskChargeAtLeast(objects, meshes, tasks[t], meter));
  });
  return bytes.load();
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
