#include "render/CLineArtRenderer.h"

#include <GL/glu.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <unordered_map>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include "model/CVelmoraDoc.h"
#include "platform/RenderProgress.h"
#include "render/RenderSegmentGrid.h"

namespace {

// Below this the line function of an occluder counts as passing through a point.
constexpr double kLineEpsilon = 1e-7;
// Split points closer than this (squared) count as one.
constexpr double kDuplicateDistance2 = 1e-7;
// Screen boxes of a mesh edge and an occluder must overlap by this much.
constexpr double kBoxMargin = 1e-7;
// Relative slack of the test that a crossing lies within the occluder's box.
constexpr double kRelativeSlack = 1e-7;

double Fraction(int index, int count) { return static_cast<double>(index) / static_cast<double>(count); }

// Screen box of a segment.
using Box = RenderSegmentGrid::Box;

template <class P, class Q>
Box BoxOf(const P& p, const Q& q) {
  return {std::min(p.m_x, q.m_x), std::max(p.m_x, q.m_x), std::min(p.m_y, q.m_y),
          std::max(p.m_y, q.m_y)};
}

// Line function of the occluder p-q at X: 0 on its line, its sign telling the side.
template <class P, class X>
double LineAt(const P& p, const P& q, const X& x) {
  return (q.m_y - p.m_y) * x.m_x + (p.m_x - q.m_x) * x.m_y + (p.m_y * q.m_x - q.m_y * p.m_x);
}

// A crossing computed from the split edge lies within the occluder's span
// lo..hi of one coordinate. The slack of 1e-7 of the coordinate (at least
// 1e-7 of a pixel) lets a crossing through an occluder that is exactly upright
// or level on screen, whose span is a single value that the rounded crossing
// rarely hits.
bool WithinSpan(double v, double lo, double hi) {
  return v >= lo - kRelativeSlack * std::max(std::fabs(lo), 1.0) &&
         v <= hi + kRelativeSlack * std::max(std::fabs(hi), 1.0);
}

// Split points run along the edge in the order of their window x; on an edge
// upright on screen, where every x is the same, in the order of their y.
template <class P>
bool ComesAfter(const P& a, const P& b) {
  return a.m_x > b.m_x || (a.m_x == b.m_x && a.m_y > b.m_y);
}

// Sorts the split points along the edge; equal points keep their order. The
// exchange sort that swaps neighbours only when the first comes after the
// second leaves the same order as a stable sort, which needs an ordering
// without NaN; with NaN the exchange sort itself runs.
template <class P>
void SortAlongEdge(std::vector<P>& points) {
  const bool ordered = std::none_of(points.begin(), points.end(), [](const P& p) {
    return std::isnan(p.m_x) || std::isnan(p.m_y);
  });
  if (ordered) {
    std::stable_sort(points.begin(), points.end(), [](const P& a, const P& b) { return ComesAfter(b, a); });
    return;
  }
  const size_t n = points.size();
  for (size_t pass = 0; pass + 1 < n; ++pass) {
    bool swapped = false;
    for (size_t i = 0; i + 1 < n - pass; ++i) {
      if (ComesAfter(points[i], points[i + 1])) {
        std::swap(points[i], points[i + 1]);
        swapped = true;
      }
    }
    if (!swapped) break;
  }
}

// Drops every later split point that lies within the duplicate distance of an
// earlier one: a point stays when no earlier point that stays is that close.
template <class P, class Distance2>
void RemoveNearDuplicates(std::vector<P>& points, Distance2 distance2) {
  size_t kept = 0;
  for (size_t j = 0; j < points.size(); ++j) {
    bool near = false;
    for (size_t i = 0; i < kept && !near; ++i) near = distance2(points[i], points[j]) < kDuplicateDistance2;
    if (!near) {
      if (kept != j) points[kept] = points[j];
      ++kept;
    }
  }
  points.resize(kept);
}

CRenderEdge MakePiece(int a, int b, EdgeKind kind, const CRenderEdge& source) {
  CRenderEdge piece;
  piece.m_a = a;
  piece.m_b = b;
  piece.m_kind = kind;
  piece.m_visibility = EV_UNTESTED;
  piece.m_normalX = source.m_normalX;
  piece.m_normalY = source.m_normalY;
  piece.m_normalZ = source.m_normalZ;
  return piece;
}

// Moves the sorted split points of `edge` into the mesh's array and adds to
// `pieces` the pieces between them and the two end pieces. `records` is the
// array the edge's ends index; `keepEqualEnds` keeps an end piece whose ends
// are equal. Both arrays must have room for the additions when `edge` lies
// in one of them.
template <class P>
void AddPieces(const CRenderEdge& edge, const SplitList<P>& splits, std::vector<P>& records,
               std::vector<CRenderEdge>& pieces, EdgeKind kind, bool keepEqualEnds) {
  const int b = static_cast<int>(records.size());
  const int n = static_cast<int>(splits.size());
  records.insert(records.end(), splits.begin(), splits.end());
  for (int t = 0; t + 1 < n; ++t) pieces.push_back(MakePiece(b + t, b + t + 1, kind, edge));

  // The end that comes first along the edge joins the first split point.
  const bool firstLeads = ComesAfter(records[edge.m_b], records[edge.m_a]);
  const int lead = firstLeads ? edge.m_a : edge.m_b;
  const int tail = firstLeads ? edge.m_b : edge.m_a;
  if (keepEqualEnds || lead != b) pieces.push_back(MakePiece(lead, b, kind, edge));
  if (keepEqualEnds || tail != b + n - 1) pieces.push_back(MakePiece(tail, b + n - 1, kind, edge));
}

// Replaces the split edges of the list by their pieces: the edges that were
// not split keep their order, and the pieces follow in the order of the edges
// they come from. The pieces are appended in place, within the room that
// the mesh-building step left where it suffices.
template <class P>
void ReplaceSplitEdges(std::vector<CRenderEdge>& edges, SplitList<P> CRenderEdge::*splitsOf,
                       std::vector<P>& records, bool intersection) {
  const size_t count = edges.size();
  size_t splits = 0, pieces = 0;
  for (const CRenderEdge& edge : edges) {
    const size_t n = (edge.*splitsOf).size();
    splits += n;
    pieces += n ? n + 1 : 0;
  }
  if (splits == 0) return;
  records.reserve(records.size() + splits);
  edges.reserve(count + pieces);  // the edges stay where they are from here on
  for (size_t e = 0; e < count; ++e) {
    const CRenderEdge& edge = edges[e];
    if ((edge.*splitsOf).empty()) continue;
    AddPieces(edge, edge.*splitsOf, records, edges, intersection ? EK_INTERSECTION_PIECE : edge.m_kind,
              !intersection);
  }
  edges.erase(std::remove_if(edges.begin(), edges.end(),
                             [](const CRenderEdge& e) { return e.HasSplitPoints(); }),
              edges.end());
}

// Appends the split point at t along c-d, window position (x, y), with the
// world position that the job's matrices give it, or, where they cannot, the
// one at t between the ends' world positions.
template <class P, class E>
void AddSplit(const CLineArtRenderer& job, std::vector<P>& splits, const E& c, const E& d, double t,
              double x, double y) {
  const double depth = c.m_depth + t * (d.m_depth - c.m_depth);
  P& split = splits.emplace_back();
  split.m_x = x;
  split.m_y = y;
  split.m_depth = depth;
  split.m_visible = 1;
  if (!job.UnProject(x, y, depth, split.m_worldX, split.m_worldY, split.m_worldZ)) {
    split.m_worldX = c.m_worldX + t * (d.m_worldX - c.m_worldX);
    split.m_worldY = c.m_worldY + t * (d.m_worldY - c.m_worldY);
    split.m_worldZ = c.m_worldZ + t * (d.m_worldZ - c.m_worldZ);
  }
}

// Runs body(i) for i in 0..count, spread over the job's threads; each call
// writes only its own records.
template <class Body>
void ForEachIndex(size_t count, Body body, size_t grain = 256) {
  tbb::parallel_for(tbb::blocked_range<size_t>(0, count, grain), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t i = r.begin(); i != r.end(); ++i) body(i);
  });
}

}  // namespace

namespace {

// A job allocates and frees some hundred megabytes in arrays of a few
// megabytes. By default the C library hands freed arrays of that size back
// to the system at once, and the next job (every frame of an export is one)
// pays a page fault for every page of fresh memory again, which costs more
// than the work on it. Up to this much freed memory is kept for reuse: freed
// memory at the heap's top goes back only beyond this much, and then this
// much stays (a job of a million triangles frees more than that at once).
constexpr int kKeptFreeMemory = 256 << 20;
// Arrays up to this size come from the heap, not from their own mapping
// (the C library's upper limit for the setting).
constexpr int kLargestHeapArray = 32 << 20;

void KeepFreedJobMemory() {
#if defined(__GLIBC__)
  static std::once_flag once;
  std::call_once(once, [] {
    mallopt(M_MMAP_THRESHOLD, kLargestHeapArray);
    mallopt(M_TRIM_THRESHOLD, kKeptFreeMemory);
    mallopt(M_TOP_PAD, kKeptFreeMemory);
  });
#endif
}

}  // namespace

CLineArtRenderer::CLineArtRenderer() { KeepFreedJobMemory(); }

CLineArtRenderer::~CLineArtRenderer() {
  Clear();
  DeleteBitmaps();
}

void CLineArtRenderer::Clear() {
  m_meshes.clear();
  m_strokes.clear();
}

bool CLineArtRenderer::Project(double x, double y, double z, double& winX, double& winY,
                               double& winZ) const {
  if (gluProject(x, y, z, m_modelview, m_projection, m_viewport, &winX, &winY, &winZ) == GL_TRUE)
    return true;
  winX = winY = winZ = 0.0;
  return false;
}

bool CLineArtRenderer::UnProject(double winX, double winY, double winZ, double& x, double& y,
                                 double& z) const {
  double ox, oy, oz;
  if (gluUnProject(winX, winY, winZ, m_modelview, m_projection, m_viewport, &ox, &oy, &oz) != GL_TRUE)
    return false;
  x = ox;
  y = oy;
  z = oz;
  return true;
}

std::string CLineArtRenderer::FormatStatus(const char* format) const {
  char text[160];
  const int frame = m_pDoc ? m_pDoc->m_currentFrame : 0;
  const int frames = m_pDoc ? m_pDoc->m_frameCount : 0;
  std::snprintf(text, sizeof text, format, frame, frames);
  return text;
}

void CLineArtRenderer::ReportProgress(const char* format, int index, int count) {
  m_status = FormatStatus(format);
  m_progress = Fraction(index, count);
  platform::SendRenderProgress(m_status, m_progress);
}

// ---------------------------------------------------------------------------
// Mesh building

void CLineArtRenderer::BuildRenderMeshes() {
  if (!m_pDoc) return;
  const int total = m_pDoc->GetObjectCount();

  // Vertex i of a mesh is vertex i of its object, face f face f, and the
  // edges of face f are edges 3f to 3f + 2; there is room for the records the
  // later steps append.
  std::vector<const VMRObject*> objects;
  for (const auto& scene : m_pDoc->m_scenes)
    for (const auto& object : scene->m_objects) objects.push_back(object.get());
  std::vector<std::unique_ptr<CRenderMesh>> made(objects.size());
  // The arrays are allocated on this thread, from the heap that the last
  // job's arrays went back to, and filled on all threads.
  for (size_t i = 0; i < objects.size(); ++i) {
    auto mesh = std::make_unique<CRenderMesh>();
    const size_t vertices = objects[i]->m_worldVertices.size();
    const size_t faces = objects[i]->m_worldFaces.size();
    mesh->m_vertices.reserve(vertices + vertices / 2);
    mesh->m_faces.reserve(faces);
    // Memory that is never written costs nothing, while growing the array
    // when the splitting steps append pieces would copy every edge.
    mesh->m_edges.reserve(3 * faces + 3 * faces / 2);
    mesh->m_intersectPoints.reserve(objects[i]->m_intersectPoints.size());
    mesh->m_intersectEdges.reserve(objects[i]->m_intersectLines.size());
    made[i] = std::move(mesh);
  }

  // Meshes are made side by side, each by its own records in its own slot.
  ForEachIndex(objects.size(), [&](size_t k) {
    const VMRObject& object = *objects[k];
    CRenderMesh& mesh = *made[k];
    mesh.m_vertices.resize(object.m_worldVertices.size());
    mesh.m_faces.assign(object.m_worldFaces.size(), CRenderFace(0, 0, 0));
    mesh.m_edges.resize(3 * object.m_worldFaces.size());

    const auto& vertices = object.m_worldVertices;
    ForEachIndex(vertices.size(), [&](size_t i) {
      const VMRVertex& v = *vertices[i];
      CRenderVertex& r = mesh.m_vertices[i];
      Project(v.m_x, v.m_y, v.m_z, r.m_x, r.m_y, r.m_depth);
      r.m_visible = 1;
      r.m_worldX = v.m_x;
      r.m_worldY = v.m_y;
      r.m_worldZ = v.m_z;
    });

    const auto& faces = object.m_worldFaces;
    // The edges' pairs of ends come along with the edges, for ClassifyEdges.
    std::vector<KeyedEdge> keyed(mesh.m_edges.size());
    // Once here: the workers below must not all write the grid's pointer.
    mesh.DropFaceGrid();
    ForEachIndex(faces.size(), [&](size_t fi) {
      const VMRFace& f = *faces[fi];
      const double nx = f.m_nx, ny = f.m_ny, nz = f.m_nz;
      mesh.SetFace(fi, f.m_a, f.m_b, f.m_c, nx, ny, nz);
      const int ends[3][2] = {{f.m_a, f.m_b}, {f.m_a, f.m_c}, {f.m_b, f.m_c}};
      for (int e = 0; e < 3; ++e) {
        const CRenderVertex& p = mesh.m_vertices[ends[e][0]];
        const CRenderVertex& q = mesh.m_vertices[ends[e][1]];
        const double dx = m_eyeX - (p.m_worldX + q.m_worldX) * 0.5;
        const double dy = m_eyeY - (p.m_worldY + q.m_worldY) * 0.5;
        const double dz = m_eyeZ - (p.m_worldZ + q.m_worldZ) * 0.5;
        const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
        // An edge whose middle is the eye itself is seen edge-on.
        const double facing =
            length > 0.0 ? (dx / length) * nx + (dy / length) * ny + (dz / length) * nz : 0.0;
        CRenderEdge& edge = mesh.m_edges[3 * fi + e];
        edge = CRenderEdge(ends[e][0], ends[e][1], facing);
        keyed[3 * fi + e] = {EndsKey(ends[e][0], ends[e][1]), static_cast<uint32_t>(3 * fi + e)};
        edge.m_normalX = nx;
        edge.m_normalY = ny;
        edge.m_normalZ = nz;
      }
    });

    for (const auto& p : object.m_intersectPoints) {
      double wx, wy, wz;
      Project(p->m_x, p->m_y, p->m_z, wx, wy, wz);
      mesh.AddIntersectPoint(wx, wy, wz, p->m_x, p->m_y, p->m_z, p->m_edgeScene,
                              p->m_edgeObject, p->m_edgeVertex0, p->m_edgeVertex1,
                              p->m_faceScene, p->m_faceObject, p->m_face);
    }
    for (const auto& l : object.m_intersectLines) mesh.AddIntersectEdge(l->m_a, l->m_b, 0.0);

    mesh.m_outlineColor = object.m_outlineColor;
    mesh.m_intersectColor = object.m_intersectColor;
    mesh.m_outlineWidth = object.m_outlineWidth;
    mesh.m_intersectWidth = object.m_intersectWidth;
    mesh.m_lineDensity = object.m_lineDensity;
    mesh.m_segmentChaos = object.m_segmentChaos;
    mesh.m_segmentLength = object.m_segmentLength;
    mesh.ClassifyEdges(SortByEnds(std::move(keyed)));
    ClipAtNearPlane(mesh);
  }, 1);

  // In document order; the mesh knows where its object lives.
  size_t k = 0;
  for (size_t s = 0; s < m_pDoc->m_scenes.size(); ++s) {
    for (size_t o = 0; o < m_pDoc->m_scenes[s]->m_objects.size(); ++o, ++k) {
      platform::SendRenderProgress(FormatStatus("%d/%d Render vertices and intersect lines..."),
                                   Fraction(static_cast<int>(k), total));
      made[k]->m_sceneIndex = static_cast<int>(s);
      made[k]->m_objectIndex = static_cast<int>(o);
      m_meshes.push_back(std::move(made[k]));
    }
  }
}

double CLineArtRenderer::NearPlaneSide(double x, double y, double z) const {
  const double* m = m_modelview;
  const double* p = m_projection;
  double eye[4];
  for (int i = 0; i < 4; ++i) eye[i] = m[i] * x + m[4 + i] * y + m[8 + i] * z + m[12 + i];
  double clipZ = 0.0, clipW = 0.0;
  for (int j = 0; j < 4; ++j) {
    clipZ += p[j * 4 + 2] * eye[j];
    clipW += p[j * 4 + 3] * eye[j];
  }
  return clipZ + clipW;
}

namespace {

// One end of an edge behind the near plane is replaced by the point where the
// edge meets the plane; the two copies of a shared edge get the same point.
template <class Record, class MakeRecord>
void ClipEdgeList(std::vector<CRenderEdge>& edges, std::vector<Record>& records,
                  const std::vector<double>& side, MakeRecord makeRecord) {
  std::unordered_map<uint64_t, int> cutPoints;  // (front end, back end) -> new record
  for (auto& edge : edges) {
    const double sa = side[edge.m_a], sb = side[edge.m_b];
    if (sa >= 0.0 && sb >= 0.0) continue;
    if (sa < 0.0 && sb < 0.0) continue;  // removed below
    const int front = sa >= 0.0 ? edge.m_a : edge.m_b;
    const int back = sa >= 0.0 ? edge.m_b : edge.m_a;
    const uint64_t key = (uint64_t(uint32_t(front)) << 32) | uint32_t(back);
    auto found = cutPoints.find(key);
    if (found == cutPoints.end()) {
      const double t = side[front] / (side[front] - side[back]);
      Record made = makeRecord(records[front], records[back], t);
      records.push_back(made);
      found = cutPoints.emplace(key, static_cast<int>(records.size()) - 1).first;
    }
    (edge.m_a == back ? edge.m_a : edge.m_b) = found->second;
  }
  edges.erase(std::remove_if(edges.begin(), edges.end(),
                             [&side](const CRenderEdge& e) {
                               return e.m_a < static_cast<int>(side.size()) &&
                                      e.m_b < static_cast<int>(side.size()) && side[e.m_a] < 0.0 &&
                                      side[e.m_b] < 0.0;
                             }),
              edges.end());
}

}  // namespace

void CLineArtRenderer::ClipAtNearPlane(CRenderMesh& mesh) const {
  // Only a perspective projection mirrors what lies behind the eye.
  if (m_projection[3] == 0.0 && m_projection[7] == 0.0 && m_projection[11] == 0.0) return;

  auto sides = [this](const auto& records) {
    std::vector<double> side;
    side.reserve(records.size());
    for (const auto& r : records) side.push_back(NearPlaneSide(r.m_worldX, r.m_worldY, r.m_worldZ));
    return side;
  };
  auto onPlane = [this](auto& made, const auto& front, const auto& back, double t) {
    made.m_worldX = front.m_worldX + t * (back.m_worldX - front.m_worldX);
    made.m_worldY = front.m_worldY + t * (back.m_worldY - front.m_worldY);
    made.m_worldZ = front.m_worldZ + t * (back.m_worldZ - front.m_worldZ);
    Project(made.m_worldX, made.m_worldY, made.m_worldZ, made.m_x, made.m_y, made.m_depth);
    made.m_visible = 1;
  };

  const std::vector<double> vertexSide = sides(mesh.m_vertices);
  if (std::any_of(vertexSide.begin(), vertexSide.end(), [](double s) { return s < 0.0; })) {
    ClipEdgeList(mesh.m_edges, mesh.m_vertices, vertexSide,
                 [&](const CRenderVertex& front, const CRenderVertex& back, double t) {
                   CRenderVertex made;
                   onPlane(made, front, back, t);
                   return made;
                 });
  }
  const std::vector<double> pointSide = sides(mesh.m_intersectPoints);
  if (std::any_of(pointSide.begin(), pointSide.end(), [](double s) { return s < 0.0; })) {
    ClipEdgeList(mesh.m_intersectEdges, mesh.m_intersectPoints, pointSide,
                 [&](const CRenderPoint& front, const CRenderPoint& back, double t) {
                   // The cut lies on the same line of the same two faces.
                   CRenderPoint made = front;
                   onPlane(made, front, back, t);
                   return made;
                 });
  }
}

// ---------------------------------------------------------------------------
// Hidden edges

namespace {

EdgeVisibility VisibilityOfEnds(int aVisible, int bVisible) {
  if (aVisible && bVisible) return EV_VISIBLE;
  if (!aVisible && !bVisible) return EV_HIDDEN;
  return EV_PARTLY;
}

}  // namespace

void CLineArtRenderer::FindHiddenEdges() {
  ForEachIndex(m_meshes.size(), [this](size_t i) { m_meshes[i]->BuildFaceGrid(); }, 1);
  const int count = static_cast<int>(m_meshes.size());
  for (int i = 0; i < count; ++i) {
    ReportProgress("%d/%d Find hidden edges...", i, count);
    CRenderMesh& mesh = *m_meshes[i];

    // Every end of an edge is tested once (a hidden point is never tested
    // again and the tests do not depend on the flags), each in its own slot.
    auto hideEnds = [this](std::vector<CRenderEdge>& edges, auto& records, auto hides) {
      // Marked from all threads; any mark makes the record an end.
      std::vector<std::atomic<char>> isEnd(records.size());
      ForEachIndex(
          edges.size(),
          [&](size_t e) {
            isEnd[edges[e].m_a].store(1, std::memory_order_relaxed);
            isEnd[edges[e].m_b].store(1, std::memory_order_relaxed);
          },
          4096);
      ForEachIndex(records.size(), [&](size_t r) {
        auto& record = records[r];
        if (!isEnd[r].load(std::memory_order_relaxed) || !record.m_visible) return;
        for (const auto& other : m_meshes) {
          if (hides(*other, record)) {
            record.m_visible = 0;
            return;
          }
        }
      }, 64);
      ForEachIndex(edges.size(), [&](size_t e) {
        CRenderEdge& edge = edges[e];
        edge.m_visibility = VisibilityOfEnds(records[edge.m_a].m_visible, records[edge.m_b].m_visible);
      }, 4096);
    };
    hideEnds(mesh.m_intersectEdges, mesh.m_intersectPoints,
             [this](const CRenderMesh& other, const CRenderPoint& p) {
               return other.MayCover(p.m_x, p.m_y) &&
                      other.HidesIntersectPoint(p, m_eyeX, m_eyeY, m_eyeZ) != 0;
             });
    hideEnds(
        mesh.m_edges, mesh.m_vertices, [this](const CRenderMesh& other, const CRenderVertex& v) {
          return other.MayCover(v.m_x, v.m_y) && other.HidesVertex(v, m_eyeX, m_eyeY, m_eyeZ) != 0;
        });
  }
  // The splitting steps change no face: FindSeparatedHiddenEdges asks the
  // same grids and then drops them.
}

// ---------------------------------------------------------------------------
// Splitting

// The occluders of a splitting step in the order in which the step meets
// them: mesh by mesh, the mesh's occluding edges and then its occluding
// intersection edges, each in list order; with the grid over their screen
// boxes. An edge asks the grid for the occluders that may cross it and meets
// them in this order, as a scan over all occluders would.
struct CLineArtRenderer::Occluders {
  struct Entry {
    int mesh;
    int edge;
    bool intersection;  // an intersection edge, ends in the mesh's intersection points
  };
  std::vector<Entry> entries;
  std::unique_ptr<RenderSegmentGrid> grid;  // null: every occluder is asked
};

// Working space of one thread of a splitting step: the grid's answer and the
// split points of the edge at hand, which the edge gets once they are final.
struct CLineArtRenderer::SplitScratch {
  std::vector<uint32_t> candidates;
  std::vector<CRenderPoint> points;
  std::vector<CRenderVertex> vertices;
};

CLineArtRenderer::Occluders CLineArtRenderer::ListOccluders(bool withIntersectEdges) const {
  // The lists are cut into blocks of edges in the order of the scan; each
  // block collects its own occluders, and the blocks are joined in order.
  constexpr size_t kBlock = 16384;
  struct Block {
    size_t mesh;
    bool intersection;
    size_t first, last;
    std::vector<Occluders::Entry> entries;
    std::vector<Box> boxes;
  };
  std::vector<Block> blocks;
  for (size_t k = 0; k < m_meshes.size(); ++k) {
    const CRenderMesh& mesh = *m_meshes[k];
    for (size_t l = 0; l < mesh.m_edges.size(); l += kBlock)
      blocks.push_back({k, false, l, std::min(mesh.m_edges.size(), l + kBlock), {}, {}});
    if (!withIntersectEdges) continue;
    for (size_t l = 0; l < mesh.m_intersectEdges.size(); l += kBlock)
      blocks.push_back({k, true, l, std::min(mesh.m_intersectEdges.size(), l + kBlock), {}, {}});
  }
  ForEachIndex(
      blocks.size(),
      [this, &blocks](size_t b) {
        Block& block = blocks[b];
        const CRenderMesh& mesh = *m_meshes[block.mesh];
        for (size_t l = block.first; l < block.last; ++l) {
          if (block.intersection) {
            const CRenderEdge& e = mesh.m_intersectEdges[l];
            if (e.m_visibility == EV_HIDDEN) continue;
            block.entries.push_back({int(block.mesh), int(l), true});
            block.boxes.push_back(
                BoxOf(mesh.m_intersectPoints[e.m_a], mesh.m_intersectPoints[e.m_b]));
          } else {
            const CRenderEdge& e = mesh.m_edges[l];
            if (e.m_kind != EK_SILHOUETTE && e.m_kind != EK_BORDER) continue;
            block.entries.push_back({int(block.mesh), int(l), false});
            block.boxes.push_back(BoxOf(mesh.m_vertices[e.m_a], mesh.m_vertices[e.m_b]));
          }
        }
      },
      1);

  Occluders occluders;
  std::vector<Box> boxes;
  for (const Block& block : blocks) {
    occluders.entries.insert(occluders.entries.end(), block.entries.begin(), block.entries.end());
    boxes.insert(boxes.end(), block.boxes.begin(), block.boxes.end());
  }
  occluders.grid = RenderSegmentGrid::Build(std::move(boxes));
  return occluders;
}

template <class Visit>
void CLineArtRenderer::ForEachOccluder(const Occluders& occluders, const Box& box,
                                       std::vector<uint32_t>& candidates, Visit visit) const {
  if (occluders.grid && occluders.grid->Candidates(box, candidates)) {
    for (uint32_t c : candidates) visit(occluders.entries[c]);
    return;
  }
  for (const auto& entry : occluders.entries) visit(entry);
}

// The two edge-splitting steps, SplitIntersectEdge and SplitMeshEdge, look
// alike but differ on purpose; merging them would change the line art:
// - occluders: intersection edges are cut by mesh edges only; mesh edges by
//   the other mesh edges and by the intersection edges as the first step left them;
// - box test: borders included for intersection edges, an overlap of at least
//   kBoxMargin for mesh edges;
// - crossing: t = |Lc / (Lc - Ld)| against t = |Lc / (|Lc| + |Ld|)|;
// - near duplicates: by world position in 3D against window position in 2D;
// - pieces (ReplaceSplitEdges): intersection pieces take their own kind and
//   an end piece with equal ends is dropped; mesh pieces keep the edge's kind
//   and both end pieces stay.
void CLineArtRenderer::SplitIntersectEdge(CRenderMesh& mesh, CRenderEdge& edge,
                                          const Occluders& occluders, SplitScratch& scratch) const {
  const CRenderPoint& c = mesh.m_intersectPoints[edge.m_a];
  const CRenderPoint& d = mesh.m_intersectPoints[edge.m_b];
  const Box cd = BoxOf(c, d);
  std::vector<CRenderPoint>& splits = scratch.points;
  splits.clear();
  ForEachOccluder(occluders, cd, scratch.candidates, [&](const Occluders::Entry& entry) {
    const CRenderMesh& other = *m_meshes[entry.mesh];
    const CRenderEdge& occluder = other.m_edges[entry.edge];
    const CRenderVertex& p = other.m_vertices[occluder.m_a];
    const CRenderVertex& q = other.m_vertices[occluder.m_b];
    const Box pq = BoxOf(p, q);
    if (!(pq.maxX >= cd.minX && pq.maxY >= cd.minY && cd.maxX >= pq.minX && cd.maxY >= pq.minY))
      return;
    const double lc = LineAt(p, q, c);
    const double ld = LineAt(p, q, d);
    if (std::fabs(lc) < kLineEpsilon || std::fabs(ld) < kLineEpsilon || lc * ld > 0.0) return;
    const double t = std::fabs(lc / (lc - ld));
    const double x = c.m_x + t * (d.m_x - c.m_x);
    const double y = c.m_y + t * (d.m_y - c.m_y);
    if (!WithinSpan(x, pq.minX, pq.maxX) || !WithinSpan(y, pq.minY, pq.maxY)) return;
    AddSplit(*this, splits, c, d, t, x, y);
  });
  RemoveNearDuplicates(splits, [](const CRenderPoint& a, const CRenderPoint& b) {
    const double dx = a.m_worldX - b.m_worldX, dy = a.m_worldY - b.m_worldY,
                 dz = a.m_worldZ - b.m_worldZ;
    return dx * dx + dy * dy + dz * dz;
  });
  SortAlongEdge(splits);
  edge.m_splitPoints.assign(splits.begin(), splits.end());
}

void CLineArtRenderer::SeparateIntersectEdges() {
  // Kinds do not change while the edges are cut, so the occluders are listed once.
  const Occluders occluders = ListOccluders(false);
  tbb::enumerable_thread_specific<SplitScratch> scratch;
  const int count = static_cast<int>(m_meshes.size());
  for (int i = 0; i < count; ++i) {
    ReportProgress("%d/%d Separate intersect edges...", i, count);
    CRenderMesh& mesh = *m_meshes[i];
    ForEachIndex(mesh.m_intersectEdges.size(), [&](size_t e) {
      SplitIntersectEdge(mesh, mesh.m_intersectEdges[e], occluders, scratch.local());
    }, 16);
  }
  // Each mesh replaces its own edges.
  ForEachIndex(m_meshes.size(), [this](size_t i) {
    CRenderMesh& mesh = *m_meshes[i];
    ReplaceSplitEdges(mesh.m_intersectEdges, &CRenderEdge::m_splitPoints, mesh.m_intersectPoints, true);
  }, 1);
}

void CLineArtRenderer::SplitMeshEdge(int meshIndex, int edgeIndex, const Occluders& occluders,
                                     SplitScratch& scratch) {
  CRenderMesh& mesh = *m_meshes[meshIndex];
  CRenderEdge& edge = mesh.m_edges[edgeIndex];
  const CRenderVertex& c = mesh.m_vertices[edge.m_a];
  const CRenderVertex& d = mesh.m_vertices[edge.m_b];
  const Box cd = BoxOf(c, d);
  std::vector<CRenderVertex>& splits = scratch.vertices;
  splits.clear();

  // The crossing of c-d with the occluder p-q, or nothing.
  auto cross = [&](const auto& p, const auto& q) {
    const Box pq = BoxOf(p, q);
    if (!(pq.maxX >= cd.minX + kBoxMargin && pq.maxY >= cd.minY + kBoxMargin &&
          cd.maxX >= pq.minX + kBoxMargin && cd.maxY >= pq.minY + kBoxMargin))
      return;
    const double lc = LineAt(p, q, c);
    const double ld = LineAt(p, q, d);
    if (std::fabs(lc) < kLineEpsilon || std::fabs(ld) < kLineEpsilon || lc * ld > 0.0) return;
    const double t = std::fabs(lc / (std::fabs(lc) + std::fabs(ld)));
    const double x = c.m_x + t * (d.m_x - c.m_x);
    const double y = c.m_y + t * (d.m_y - c.m_y);
    if (!WithinSpan(x, pq.minX, pq.maxX) || !WithinSpan(y, pq.minY, pq.maxY)) return;
    AddSplit(*this, splits, c, d, t, x, y);
  };

  ForEachOccluder(occluders, cd, scratch.candidates, [&](const Occluders::Entry& entry) {
    const CRenderMesh& other = *m_meshes[entry.mesh];
    if (entry.intersection) {
      const CRenderEdge& occluder = other.m_intersectEdges[entry.edge];
      cross(other.m_intersectPoints[occluder.m_a], other.m_intersectPoints[occluder.m_b]);
    } else if (entry.mesh != meshIndex || entry.edge != edgeIndex) {
      const CRenderEdge& occluder = other.m_edges[entry.edge];
      cross(other.m_vertices[occluder.m_a], other.m_vertices[occluder.m_b]);
    }
  });
  RemoveNearDuplicates(splits, [](const CRenderVertex& a, const CRenderVertex& b) {
    const double dx = a.m_x - b.m_x, dy = a.m_y - b.m_y;
    return dx * dx + dy * dy;
  });
  SortAlongEdge(splits);
  edge.m_splitVertices.assign(splits.begin(), splits.end());
}

void CLineArtRenderer::SeparateVisibleEdges() {
  // Pieces are added only after all edges are cut, so the occluders are listed once.
  const Occluders occluders = ListOccluders(true);
  tbb::enumerable_thread_specific<SplitScratch> scratch;
  const int count = static_cast<int>(m_meshes.size());
  for (int i = 0; i < count; ++i) {
    ReportProgress("%d/%d Separate visible edges...", i, count);
    const std::vector<CRenderEdge>& edges = m_meshes[i]->m_edges;
    ForEachIndex(edges.size(), [&](size_t j) {
      if (edges[j].m_kind == EK_SUPPRESSED) return;
      SplitMeshEdge(i, static_cast<int>(j), occluders, scratch.local());
    }, 64);
  }
  ForEachIndex(m_meshes.size(), [this](size_t i) {
    CRenderMesh& mesh = *m_meshes[i];
    ReplaceSplitEdges(mesh.m_edges, &CRenderEdge::m_splitVertices, mesh.m_vertices, false);
  }, 1);
}

void CLineArtRenderer::FindSeparatedHiddenEdges() {
  // The grids of FindHiddenEdges where they are still there.
  ForEachIndex(
      m_meshes.size(), [this](size_t i) { m_meshes[i]->KeepOrBuildFaceGrid(); }, 1);
  const int count = static_cast<int>(m_meshes.size());
  for (int i = 0; i < count; ++i) {
    ReportProgress("%d/%d Find seperated hidden edges...", i, count);
    CRenderMesh& mesh = *m_meshes[i];

    ForEachIndex(mesh.m_intersectEdges.size(), [&](size_t e) {
      CRenderEdge& edge = mesh.m_intersectEdges[e];
      if (edge.m_visibility != EV_UNTESTED && edge.m_visibility != EV_PARTLY) return;
      edge.m_visibility = EV_VISIBLE;
      const CRenderPoint& a = mesh.m_intersectPoints[edge.m_a];
      const CRenderPoint& b = mesh.m_intersectPoints[edge.m_b];
      CRenderPoint middle;
      middle.m_x = (a.m_x + b.m_x) * 0.5;
      middle.m_y = (a.m_y + b.m_y) * 0.5;
      middle.m_depth = (a.m_depth + b.m_depth) * 0.5;
      middle.m_worldX = (a.m_worldX + b.m_worldX) * 0.5;
      middle.m_worldY = (a.m_worldY + b.m_worldY) * 0.5;
      middle.m_worldZ = (a.m_worldZ + b.m_worldZ) * 0.5;
      for (const auto& other : m_meshes) {
        if (other->MayCover(middle.m_x, middle.m_y) &&
            other->HidesPoint(middle, m_eyeX, m_eyeY, m_eyeZ)) {
          edge.m_visibility = EV_HIDDEN;
          break;
        }
      }
    }, 64);

    ForEachIndex(mesh.m_edges.size(), [&](size_t e) {
      CRenderEdge& edge = mesh.m_edges[e];
      if (edge.m_visibility != EV_UNTESTED && edge.m_visibility != EV_PARTLY) return;
      edge.m_visibility = EV_VISIBLE;
      const CRenderVertex& a = mesh.m_vertices[edge.m_a];
      const CRenderVertex& b = mesh.m_vertices[edge.m_b];
      CRenderVertex middle((a.m_x + b.m_x) * 0.5, (a.m_y + b.m_y) * 0.5,
                           (a.m_depth + b.m_depth) * 0.5);
      middle.m_worldX = (a.m_worldX + b.m_worldX) * 0.5;
      middle.m_worldY = (a.m_worldY + b.m_worldY) * 0.5;
      middle.m_worldZ = (a.m_worldZ + b.m_worldZ) * 0.5;
      for (const auto& other : m_meshes) {
        if (other->MayCover(middle.m_x, middle.m_y) &&
            other->HidesVertex(middle, m_eyeX, m_eyeY, m_eyeZ)) {
          edge.m_visibility = EV_HIDDEN;
          break;
        }
      }
    }, 64);
  }
  // Kept jobs (the frames of a movie) need no index.
  for (auto& mesh : m_meshes) mesh->DropFaceGrid();
}

// ---------------------------------------------------------------------------
// Clipping and polylines

void CLineArtRenderer::ClipEdges() {
  ForEachIndex(m_meshes.size(), [this](size_t i) {
    m_meshes[i]->ClipEdges(m_width, m_height, m_keepOffImageEdges);
  }, 1);
}

void CLineArtRenderer::FindPolylines() {
  // Each mesh chains its own edges; the reports follow in mesh order.
  ForEachIndex(
      m_meshes.size(), [this](size_t i) { m_meshes[i]->FindPolylines(); }, 1);
  const int count = static_cast<int>(m_meshes.size());
  for (int i = 0; i < count; ++i) ReportProgress("%d/%d Find polylines...", i, count);
}

void CLineArtRenderer::JoinPolylines() {
  ForEachIndex(m_meshes.size(), [this](size_t i) { m_meshes[i]->JoinPolylines(); }, 1);
}
