#include "render/CRenderMesh.h"

#include "render/RenderFaceGrid.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

namespace {

// Limits of the dot product of two visible faces' normals beyond which their
// shared edge is smooth (nearly parallel) or folded flat (nearly opposite).
constexpr double kSqrt2Stored = 1.41421356237;
constexpr double kSmoothDot = kSqrt2Stored * 0.5;
// Facing values at least this far from 0 count as turned towards or away.
constexpr double kFacingEpsilon = 1e-7 * 100;

// One key per unordered pair of ends.
uint64_t EndsKey(int a, int b) {
  const uint32_t lo = static_cast<uint32_t>(std::min(a, b));
  const uint32_t hi = static_cast<uint32_t>(std::max(a, b));
  return (uint64_t(hi) << 32) | lo;
}

bool Drawable(const CRenderEdge& e) {
  return e.m_kind != EK_SUPPRESSED && e.m_visibility != EV_HIDDEN && e.m_chained == 0;
}

// Chains the drawable edges of one list. A chain starts at the first free
// edge and grows only at its far end, each time with the first free edge in
// list order that touches the end; the per-end lists below hold the edges in
// list order, so taking the first free one there is the same choice as
// rescanning the list from its start.
void ChainEdges(std::vector<std::unique_ptr<CRenderEdge>>& edges, bool intersection,
                std::vector<std::unique_ptr<CPolyline>>& out) {
  std::unordered_map<int, std::vector<CRenderEdge*>> byEnd;
  for (auto& edge : edges) {
    if (!Drawable(*edge)) continue;
    byEnd[edge->m_a].push_back(edge.get());
    if (edge->m_b != edge->m_a) byEnd[edge->m_b].push_back(edge.get());
  }
  std::unordered_map<int, size_t> cursor;  // first entry of byEnd[end] that may be free

  for (auto& start : edges) {
    if (!Drawable(*start)) continue;
    auto polyline = std::make_unique<CPolyline>();
    polyline->m_kind = intersection ? EK_INTERSECTION_PIECE : start->m_kind;
    polyline->m_indices.push_back(static_cast<uint32_t>(start->m_a));
    polyline->m_indices.push_back(static_cast<uint32_t>(start->m_b));
    start->m_chained = 1;
    int end = start->m_b;
    for (;;) {
      auto found = byEnd.find(end);
      if (found == byEnd.end()) break;
      std::vector<CRenderEdge*>& touching = found->second;
      size_t& first = cursor[end];
      while (first < touching.size() && touching[first]->m_chained) ++first;
      if (first == touching.size()) break;
      CRenderEdge& next = *touching[first];
      end = next.m_a == end ? next.m_b : next.m_a;
      polyline->m_indices.push_back(static_cast<uint32_t>(end));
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
  auto vertex = std::make_unique<CRenderVertex>(x, y, depth);
  vertex->m_visible = 1;
  vertex->m_worldX = worldX;
  vertex->m_worldY = worldY;
  vertex->m_worldZ = worldZ;
  m_vertices.push_back(std::move(vertex));
  return static_cast<int>(m_vertices.size()) - 1;
}

int CRenderMesh::AddFace(int a, int b, int c, double normalX, double normalY, double normalZ) {
  const int count = static_cast<int>(m_vertices.size());
  assert(a >= 0 && a < count && b >= 0 && b < count && c >= 0 && c < count);
  (void)count;
  m_faceGrid.reset();
  auto face = std::make_unique<CRenderFace>(a, b, c);
  const CRenderVertex& va = *m_vertices[a];
  const CRenderVertex& vb = *m_vertices[b];
  const CRenderVertex& vc = *m_vertices[c];
  face->m_maxX = std::max({va.m_x, vb.m_x, vc.m_x});
  face->m_maxY = std::max({va.m_y, vb.m_y, vc.m_y});
  face->m_minX = std::min({va.m_x, vb.m_x, vc.m_x});
  face->m_minY = std::min({va.m_y, vb.m_y, vc.m_y});
  face->m_normalX = normalX;
  face->m_normalY = normalY;
  face->m_normalZ = normalZ;
  m_faces.push_back(std::move(face));
  return static_cast<int>(m_faces.size()) - 1;
}

void CRenderMesh::AddEdge(int a, int b, double facing, double normalX, double normalY,
                          double normalZ) {
  auto edge = std::make_unique<CRenderEdge>(a, b, facing);
  edge->m_normalX = normalX;
  edge->m_normalY = normalY;
  edge->m_normalZ = normalZ;
  m_edges.push_back(std::move(edge));
}

void CRenderMesh::AddIntersectEdge(int a, int b, double facing) {
  m_intersectEdges.push_back(std::make_unique<CRenderEdge>(a, b, facing));
}

void CRenderMesh::AddIntersectPoint(double x, double y, double depth, double worldX, double worldY,
                                    double worldZ, int edgeScene, int edgeObject, int edgeVertex0,
                                    int edgeVertex1, int faceScene, int faceObject, int face) {
  auto point = std::make_unique<CRenderPoint>();
  point->m_edgeScene = edgeScene;
  point->m_edgeObject = edgeObject;
  point->m_edgeVertex0 = edgeVertex0;
  point->m_edgeVertex1 = edgeVertex1;
  point->m_faceScene = faceScene;
  point->m_faceObject = faceObject;
  point->m_face = face;
  point->m_x = x;
  point->m_y = y;
  point->m_depth = depth;
  point->m_worldX = worldX;
  point->m_worldY = worldY;
  point->m_worldZ = worldZ;
  point->m_visible = 1;
  m_intersectPoints.push_back(std::move(point));
}

void CRenderMesh::Clear() {
  m_faceGrid.reset();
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
  // faces.
  std::unordered_map<uint64_t, std::vector<size_t>> groups;
  groups.reserve(m_edges.size());
  std::vector<uint64_t> order;  // group keys, each once
  for (size_t i = 0; i < m_edges.size(); ++i) {
    auto& members = groups[EndsKey(m_edges[i]->m_a, m_edges[i]->m_b)];
    if (members.empty()) order.push_back(EndsKey(m_edges[i]->m_a, m_edges[i]->m_b));
    members.push_back(i);
  }

  for (uint64_t key : order) {
    const std::vector<size_t>& members = groups[key];
    if (members.size() < 2) continue;
    for (size_t ei : members) {
      for (size_t fi : members) {
        if (ei == fi) continue;
        CRenderEdge& e = *m_edges[ei];
        CRenderEdge& f = *m_edges[fi];
        const double dot =
            e.m_normalX * f.m_normalX + e.m_normalY * f.m_normalY + e.m_normalZ * f.m_normalZ;
        if (e.m_facing > 0.0 && f.m_facing > 0.0) {
          const EdgeKind kind = (dot >= kSmoothDot || dot <= -kSmoothDot) ? EK_SUPPRESSED : EK_CREASE;
          e.m_kind = kind;
          f.m_kind = kind;
        } else if (e.m_facing < 0.0 && f.m_facing < 0.0) {
          e.m_kind = EK_SUPPRESSED;
          f.m_kind = EK_SUPPRESSED;
        } else if ((e.m_facing <= -kFacingEpsilon && f.m_facing >= kFacingEpsilon) ||
                   (e.m_facing >= kFacingEpsilon && f.m_facing <= -kFacingEpsilon)) {
          e.m_kind = EK_SILHOUETTE;
          f.m_kind = EK_SILHOUETTE;
        }
      }
    }
  }
}

void CRenderMesh::BuildFaceGrid() { m_faceGrid = RenderFaceGrid::Build(m_faces); }

void CRenderMesh::DropFaceGrid() { m_faceGrid.reset(); }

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
    const CRenderFace& f = *m_faces[fi];
    // The face the point lies on.
    if (faceFromThisMesh && p.m_face == static_cast<int>(fi)) return false;
    // The faces that own the crossing edge.
    if (edgeFromThisMesh) {
      const int v0 = p.m_edgeVertex0, v1 = p.m_edgeVertex1;
      auto joins = [v0, v1](int x, int y) { return (v0 == x && v1 == y) || (v0 == y && v1 == x); };
      if (joins(f.m_a, f.m_b) || joins(f.m_a, f.m_c) || joins(f.m_b, f.m_c)) return false;
    }
    if (!f.InScreenBounds(p)) return false;
    const CRenderVertex& a = *m_vertices[f.m_a];
    const CRenderVertex& b = *m_vertices[f.m_b];
    const CRenderVertex& c = *m_vertices[f.m_c];
    return f.Contains(p, a, b, c) && f.HidesBehind(p, a, b, c, eyeX, eyeY, eyeZ);
  }) ? 1 : 0;
}

int CRenderMesh::HidesVertex(const CRenderVertex& v, double eyeX, double eyeY, double eyeZ) const {
  return AnyFaceAt(v.m_x, v.m_y, [&](size_t fi) {
    const CRenderFace& f = *m_faces[fi];
    if (!f.InScreenBounds(v)) return false;
    const CRenderVertex& a = *m_vertices[f.m_a];
    const CRenderVertex& b = *m_vertices[f.m_b];
    const CRenderVertex& c = *m_vertices[f.m_c];
    return f.ContainsInside(v, a, b, c) && f.HidesBehind(v, a, b, c, eyeX, eyeY, eyeZ);
  }) ? 1 : 0;
}

int CRenderMesh::HidesPoint(const CRenderPoint& p, double eyeX, double eyeY, double eyeZ) const {
  return AnyFaceAt(p.m_x, p.m_y, [&](size_t fi) {
    const CRenderFace& f = *m_faces[fi];
    if (!f.InScreenBounds(p)) return false;
    const CRenderVertex& a = *m_vertices[f.m_a];
    const CRenderVertex& b = *m_vertices[f.m_b];
    const CRenderVertex& c = *m_vertices[f.m_c];
    return f.ContainsInside(p, a, b, c) && f.HidesBehind(p, a, b, c, eyeX, eyeY, eyeZ);
  }) ? 1 : 0;
}

void CRenderMesh::ClipEdges(int width, int height, int keepOffImageEdges) {
  if (keepOffImageEdges == 0) {
    auto offImage = [this, width, height](const std::unique_ptr<CRenderEdge>& e) {
      const CRenderVertex& a = *m_vertices[e->m_a];
      const CRenderVertex& b = *m_vertices[e->m_b];
      return (a.m_x < 0 && b.m_x < 0) || (a.m_x > width && b.m_x > width) ||
             (a.m_y > height && b.m_y > height) || (a.m_y < 0 && b.m_y < 0);
    };
    m_edges.erase(std::remove_if(m_edges.begin(), m_edges.end(), offImage), m_edges.end());
  }

  // Of each group of edges joining the same two ends the first stays.
  std::unordered_set<uint64_t> seen;
  seen.reserve(m_edges.size());
  auto repeated = [&seen](const std::unique_ptr<CRenderEdge>& e) {
    return !seen.insert(EndsKey(e->m_a, e->m_b)).second;
  };
  m_edges.erase(std::remove_if(m_edges.begin(), m_edges.end(), repeated), m_edges.end());
}

void CRenderMesh::FindPolylines() {
  ChainEdges(m_edges, false, m_polylines);
  ChainEdges(m_intersectEdges, true, m_intersectPolylines);
}

void CRenderMesh::JoinPolylines() {
  for (size_t ai = 0; ai < m_polylines.size(); ++ai) {
    CPolyline& a = *m_polylines[ai];
    if (a.m_merged || a.IsClosed()) continue;
    for (size_t bi = 0; bi < m_polylines.size(); ++bi) {
      if (bi == ai) continue;
      CPolyline& b = *m_polylines[bi];
      if (b.m_merged || b.IsClosed()) continue;
      if (b.First() == a.Last() || b.Last() == a.Last()) b.m_merged = a.AppendPolyline(b);
    }
  }
  m_polylines.erase(std::remove_if(m_polylines.begin(), m_polylines.end(),
                                   [](const std::unique_ptr<CPolyline>& p) { return p->m_merged != 0; }),
                    m_polylines.end());
}
