#include "render/CRenderMesh.h"

#include "render/EdgesByEnds.h"
#include "render/RenderFaceGrid.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace {

bool Drawable(const CRenderEdge& e) {
  return e.m_kind != EK_SUPPRESSED && e.m_visibility != EV_HIDDEN && e.m_chained == 0;
}

// Chains the drawable edges of one list. A chain starts at the first free
// edge and grows only at its far end, each time with the first free edge in
// list order that touches the end; the per-end lists below hold the edges in
// list order, so taking the first free one there is the same choice as
// rescanning the list from its start.
void ChainEdges(std::vector<CRenderEdge>& edges, bool intersection, std::vector<CPolyline>& out) {
  // (end, edge) for both ends of every drawable edge, sorted: the edges that
  // touch one end form a run in list order.
  struct Touch {
    int end;
    uint32_t edge;
    bool operator<(const Touch& other) const {
      return end < other.end || (end == other.end && edge < other.edge);
    }
  };
  std::vector<Touch> touches;
  for (size_t i = 0; i < edges.size(); ++i) {
    const CRenderEdge& edge = edges[i];
    if (!Drawable(edge)) continue;
    touches.push_back({edge.m_a, static_cast<uint32_t>(i)});
    if (edge.m_b != edge.m_a) touches.push_back({edge.m_b, static_cast<uint32_t>(i)});
  }
  std::sort(touches.begin(), touches.end());
  // For every entry, the first entry of its run that may still be free; kept
  // in the run's first entry.
  std::vector<uint32_t> cursor(touches.size());
  for (size_t t = 0; t < touches.size(); ++t) cursor[t] = static_cast<uint32_t>(t);

  for (auto& start : edges) {
    if (!Drawable(start)) continue;
    CPolyline polyline;
    polyline.m_kind = intersection ? EK_INTERSECTION_PIECE : start.m_kind;
    polyline.m_indices.push_back(static_cast<uint32_t>(start.m_a));
    polyline.m_indices.push_back(static_cast<uint32_t>(start.m_b));
    start.m_chained = 1;
    int end = start.m_b;
    for (;;) {
      const auto run = std::lower_bound(touches.begin(), touches.end(), Touch{end, 0});
      if (run == touches.end() || run->end != end) break;
      const size_t head = static_cast<size_t>(run - touches.begin());
      size_t first = cursor[head];
      while (first < touches.size() && touches[first].end == end && edges[touches[first].edge].m_chained)
        ++first;
      cursor[head] = static_cast<uint32_t>(first);
      if (first == touches.size() || touches[first].end != end) break;
      CRenderEdge& next = edges[touches[first].edge];
      end = next.m_a == end ? next.m_b : next.m_a;
      polyline.m_indices.push_back(static_cast<uint32_t>(end));
      next.m_chained = 1;
    }
    out.push_back(std::move(polyline));
  }
}

}  // namespace

CRenderMesh::CRenderMesh() = default;
CRenderMesh::~CRenderMesh() { Clear(); }

int CRenderMesh::AddVertex(double x, double y, double depth, double worldX, double worldY,
                           double worldZ) {
  CRenderVertex& vertex = m_vertices.emplace_back(x, y, depth);
  vertex.m_visible = 1;
  vertex.m_worldX = worldX;
  vertex.m_worldY = worldY;
  vertex.m_worldZ = worldZ;
  return static_cast<int>(m_vertices.size()) - 1;
}

int CRenderMesh::AddFace(int a, int b, int c, double normalX, double normalY, double normalZ) {
  ResetFaceGrid();
  m_faces.emplace_back(a, b, c);
  SetFace(m_faces.size() - 1, a, b, c, normalX, normalY, normalZ);
  return static_cast<int>(m_faces.size()) - 1;
}

void CRenderMesh::SetFace(size_t index, int a, int b, int c, double normalX, double normalY,
                          double normalZ) {
  const int count = static_cast<int>(m_vertices.size());
  assert(a >= 0 && a < count && b >= 0 && b < count && c >= 0 && c < count);
  (void)count;
  assert(!m_faceGrid && "drop the face grid before setting faces");
  CRenderFace& face = m_faces[index];
  face = CRenderFace(a, b, c);
  const CRenderVertex& va = m_vertices[a];
  const CRenderVertex& vb = m_vertices[b];
  const CRenderVertex& vc = m_vertices[c];
  face.m_maxX = std::max({va.m_x, vb.m_x, vc.m_x});
  face.m_maxY = std::max({va.m_y, vb.m_y, vc.m_y});
  face.m_minX = std::min({va.m_x, vb.m_x, vc.m_x});
  face.m_minY = std::min({va.m_y, vb.m_y, vc.m_y});
  face.m_normalX = normalX;
  face.m_normalY = normalY;
  face.m_normalZ = normalZ;
}

void CRenderMesh::AddEdge(int a, int b, double facing, double normalX, double normalY,
                          double normalZ) {
  CRenderEdge& edge = m_edges.emplace_back(a, b, facing);
  edge.m_normalX = normalX;
  edge.m_normalY = normalY;
  edge.m_normalZ = normalZ;
}

void CRenderMesh::AddIntersectEdge(int a, int b, double facing) {
  m_intersectEdges.emplace_back(a, b, facing);
}

void CRenderMesh::AddIntersectPoint(double x, double y, double depth, double worldX, double worldY,
                                    double worldZ, int edgeScene, int edgeObject, int edgeVertex0,
                                    int edgeVertex1, int faceScene, int faceObject, int face) {
  CRenderPoint& point = m_intersectPoints.emplace_back();
  point.m_edgeScene = edgeScene;
  point.m_edgeObject = edgeObject;
  point.m_edgeVertex0 = edgeVertex0;
  point.m_edgeVertex1 = edgeVertex1;
  point.m_faceScene = faceScene;
  point.m_faceObject = faceObject;
  point.m_face = face;
  point.m_x = x;
  point.m_y = y;
  point.m_depth = depth;
  point.m_worldX = worldX;
  point.m_worldY = worldY;
  point.m_worldZ = worldZ;
  point.m_visible = 1;
}

void CRenderMesh::Clear() {
  ResetFaceGrid();
  m_faces.clear();
  m_vertices.clear();
  m_edges.clear();
  m_intersectPoints.clear();
  m_intersectEdges.clear();
  m_polylines.clear();
  m_intersectPolylines.clear();
}

void CRenderMesh::ClassifyEdges() {
  // Only coincident edges change kinds, so the ordered pairs are visited group
  // by group of edges with the same two ends; within a group in the order of
  // the edge list, which decides the kind of an edge shared by more than two
  // faces. Groups share no edge, so they are classified independently.
  ClassifyEdges(EdgesByEnds(m_edges));
}

void CRenderMesh::ClassifyEdges(const std::vector<KeyedEdge>& keyed) {
  ForEachGroupOfEnds(keyed.data(), keyed.size(), [this](const KeyedEdge* group, size_t count) {
    if (count < 2) return;
    std::vector<uint8_t> facing(count);
    std::vector<EdgeKind> kinds(count);
    for (size_t m = 0; m < count; ++m) {
      const CRenderEdge& e = m_edges[group[m].index];
      facing[m] = FacingBits(e.m_facing);
      kinds[m] = e.m_kind;
    }
    auto dot = [this, group](size_t m, size_t n) {
      const CRenderEdge& e = m_edges[group[m].index];
      const CRenderEdge& f = m_edges[group[n].index];
      return e.m_normalX * f.m_normalX + e.m_normalY * f.m_normalY + e.m_normalZ * f.m_normalZ;
    };
    ClassifyGroup(count, facing.data(), dot, kinds.data());
    for (size_t m = 0; m < count; ++m) m_edges[group[m].index].m_kind = kinds[m];
  });
}

void CRenderMesh::BuildFaceGrid() {
  ResetFaceGrid();
  m_faceGrid = RenderFaceGrid::Build(m_faces);
  if (!m_faceGrid) return;
  const RenderFaceGrid::Reach reach = m_faceGrid->GetReach();
  m_gridReach = {reach.any, reach.minX, reach.maxX, reach.minY, reach.maxY};
  m_gridReachFaces = m_faceGrid->FaceCount();
}

void CRenderMesh::ResetFaceGrid() {
  m_faceGrid.reset();
  m_gridReachFaces = SIZE_MAX;
}

void CRenderMesh::KeepOrBuildFaceGrid() {
  if (!m_faceGrid || m_faceGrid->FaceCount() != m_faces.size()) BuildFaceGrid();
}

void CRenderMesh::DropFaceGrid() { ResetFaceGrid(); }

template <class Hides>
bool CRenderMesh::AnyFaceAt(double x, double y, Hides hides) const {
  if (m_faceGrid && m_faceGrid->FaceCount() == m_faces.size()) {
    for (uint32_t fi : m_faceGrid->Candidates(x, y))
      if (hides(fi)) return true;
    return false;
  }
  for (size_t fi = 0; fi < m_faces.size(); ++fi)
    if (hides(fi)) return true;
  return false;
}

int CRenderMesh::HidesIntersectPoint(const CRenderPoint& p, double eyeX, double eyeY,
                                     double eyeZ) const {
  const bool edgeFromThisMesh = p.m_edgeScene == m_sceneIndex && p.m_edgeObject == m_objectIndex;
  const bool faceFromThisMesh = p.m_faceScene == m_sceneIndex && p.m_faceObject == m_objectIndex;
  return AnyFaceAt(p.m_x, p.m_y, [&](size_t fi) {
    const CRenderFace& f = m_faces[fi];
    // The face the point lies on.
    if (faceFromThisMesh && p.m_face == static_cast<int>(fi)) return false;
    // The faces that own the crossing edge.
    if (edgeFromThisMesh) {
      const int v0 = p.m_edgeVertex0, v1 = p.m_edgeVertex1;
      auto joins = [v0, v1](int x, int y) { return (v0 == x && v1 == y) || (v0 == y && v1 == x); };
      if (joins(f.m_a, f.m_b) || joins(f.m_a, f.m_c) || joins(f.m_b, f.m_c)) return false;
    }
    if (!f.InScreenBounds(p)) return false;
    const CRenderVertex& a = m_vertices[f.m_a];
    const CRenderVertex& b = m_vertices[f.m_b];
    const CRenderVertex& c = m_vertices[f.m_c];
    return f.Contains(p, a, b, c) && f.HidesBehind(p, a, b, c, eyeX, eyeY, eyeZ);
  }) ? 1 : 0;
}

int CRenderMesh::HidesVertex(const CRenderVertex& v, double eyeX, double eyeY, double eyeZ) const {
  return AnyFaceAt(v.m_x, v.m_y, [&](size_t fi) {
    const CRenderFace& f = m_faces[fi];
    if (!f.InScreenBounds(v)) return false;
    const CRenderVertex& a = m_vertices[f.m_a];
    const CRenderVertex& b = m_vertices[f.m_b];
    const CRenderVertex& c = m_vertices[f.m_c];
    return f.ContainsInside(v, a, b, c) && f.HidesBehind(v, a, b, c, eyeX, eyeY, eyeZ);
  }) ? 1 : 0;
}

int CRenderMesh::HidesPoint(const CRenderPoint& p, double eyeX, double eyeY, double eyeZ) const {
  return AnyFaceAt(p.m_x, p.m_y, [&](size_t fi) {
    const CRenderFace& f = m_faces[fi];
    if (!f.InScreenBounds(p)) return false;
    const CRenderVertex& a = m_vertices[f.m_a];
    const CRenderVertex& b = m_vertices[f.m_b];
    const CRenderVertex& c = m_vertices[f.m_c];
    return f.ContainsInside(p, a, b, c) && f.HidesBehind(p, a, b, c, eyeX, eyeY, eyeZ);
  }) ? 1 : 0;
}

void CRenderMesh::ClipEdges(int width, int height, int keepOffImageEdges) {
  if (keepOffImageEdges == 0) {
    auto offImage = [this, width, height](const CRenderEdge& e) {
      const CRenderVertex& a = m_vertices[e.m_a];
      const CRenderVertex& b = m_vertices[e.m_b];
      return (a.m_x < 0 && b.m_x < 0) || (a.m_x > width && b.m_x > width) ||
             (a.m_y > height && b.m_y > height) || (a.m_y < 0 && b.m_y < 0);
    };
    m_edges.erase(std::remove_if(m_edges.begin(), m_edges.end(), offImage), m_edges.end());
  }

  // Of each group of edges joining the same two ends the first stays.
  const std::vector<KeyedEdge> keyed = EdgesByEnds(m_edges);
  std::vector<char> repeated(m_edges.size(), 0);
  for (size_t g = 1; g < keyed.size(); ++g)
    if (keyed[g].key == keyed[g - 1].key) repeated[keyed[g].index] = 1;
  size_t kept = 0;
  while (kept < m_edges.size() && !repeated[kept]) ++kept;  // these stay where they are
  for (size_t i = kept; i < m_edges.size(); ++i)
    if (!repeated[i]) m_edges[kept++] = std::move(m_edges[i]);
  m_edges.resize(kept);
}

void CRenderMesh::FindPolylines() {
  ChainEdges(m_edges, false, m_polylines);
  ChainEdges(m_intersectEdges, true, m_intersectPolylines);
}

void CRenderMesh::JoinPolylines() {
  // Each polyline A in turn takes, in list order, every later-visited
  // polyline B that starts or ends at A's last index as it stands when B is
  // visited. The polylines are indexed by the indices their ends have had;
  // an entry is a candidate only while the polyline still ends there, so
  // visiting the entries of A's last index in list order meets exactly the
  // polylines that the scan over all of them would take.
  const size_t count = m_polylines.size();
  std::vector<std::pair<uint32_t, uint32_t>> ends;  // (index, polyline), sorted
  ends.reserve(2 * count);
  for (size_t i = 0; i < count; ++i) {
    const CPolyline& p = m_polylines[i];
    if (p.m_indices.empty()) continue;
    ends.emplace_back(p.First(), static_cast<uint32_t>(i));
    if (p.Last() != p.First()) ends.emplace_back(p.Last(), static_cast<uint32_t>(i));
  }
  std::sort(ends.begin(), ends.end());
  // Ends that polylines reach by growing, looked up besides the sorted ones.
  std::unordered_map<uint32_t, std::vector<uint32_t>> grown;

  auto free = [this](size_t bi) {
    const CPolyline& b = m_polylines[bi];
    return !b.m_merged && !b.IsClosed();
  };
  // The first polyline from `from` on (in list order, other than ai) that is
  // free and starts or ends at `end`; count when there is none.
  auto nextAt = [&](uint32_t end, size_t from, size_t ai) {
    size_t best = count;
    auto consider = [&](size_t bi) {
      if (bi < from || bi == ai || bi >= best || !free(bi)) return;
      const CPolyline& b = m_polylines[bi];
      if (b.First() == end || b.Last() == end) best = bi;
    };
    auto run = std::lower_bound(ends.begin(), ends.end(),
                                std::make_pair(end, static_cast<uint32_t>(from)));
    for (; run != ends.end() && run->first == end && run->second < best; ++run) consider(run->second);
    auto found = grown.find(end);
    if (found != grown.end())
      for (uint32_t bi : found->second) consider(bi);
    return best;
  };

  for (size_t ai = 0; ai < count; ++ai) {
    CPolyline& a = m_polylines[ai];
    if (a.m_merged || a.IsClosed() || a.m_indices.empty()) continue;
    const uint32_t lastBefore = a.Last();
    for (size_t bi = nextAt(a.Last(), 0, ai); bi < count; bi = nextAt(a.Last(), bi + 1, ai))
      m_polylines[bi].m_merged = a.AppendPolyline(m_polylines[bi]);
    if (a.Last() != lastBefore) grown[a.Last()].push_back(static_cast<uint32_t>(ai));
  }
  m_polylines.erase(std::remove_if(m_polylines.begin(), m_polylines.end(),
                                   [](const CPolyline& p) { return p.m_merged != 0; }),
                    m_polylines.end());
}
