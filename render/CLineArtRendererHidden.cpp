#include <atomic>
#include <vector>

#include "render/CLineArtRenderer.h"
#include "render/LineArtStage.h"
#include "render/MeshCoverGrid.h"

using lineart::ForEachIndex;
using lineart::ForEachItemOfMeshes;
using lineart::MeshRange;

// ---------------------------------------------------------------------------
// Hidden edges: the ends of the edges, and after the splitting the middles
// of the pieces

namespace {

EdgeVisibility VisibilityOfEnds(int aVisible, int bVisible) {
  if (aVisible && bVisible) return EV_VISIBLE;
  if (!aVisible && !bVisible) return EV_HIDDEN;
  return EV_PARTLY;
}

// The middle of a piece between its ends, on the window and in the world.
template <class P>
void SetWorldMiddle(const P& a, const P& b, P& middle) {
  middle.m_worldX = (a.m_worldX + b.m_worldX) * 0.5;
  middle.m_worldY = (a.m_worldY + b.m_worldY) * 0.5;
  middle.m_worldZ = (a.m_worldZ + b.m_worldZ) * 0.5;
}

CRenderPoint MiddleOf(const CRenderPoint& a, const CRenderPoint& b) {
  CRenderPoint middle;
  middle.m_x = (a.m_x + b.m_x) * 0.5;
  middle.m_y = (a.m_y + b.m_y) * 0.5;
  middle.m_depth = (a.m_depth + b.m_depth) * 0.5;
  SetWorldMiddle(a, b, middle);
  return middle;
}

CRenderVertex MiddleOf(const CRenderVertex& a, const CRenderVertex& b) {
  CRenderVertex middle((a.m_x + b.m_x) * 0.5, (a.m_y + b.m_y) * 0.5, (a.m_depth + b.m_depth) * 0.5);
  SetWorldMiddle(a, b, middle);
  return middle;
}

}  // namespace

void CLineArtRenderer::FindHiddenEdges() {
  ForEachIndex(m_meshes.size(), [this](size_t i) { m_meshes[i]->BuildFaceGrid(); }, 1);
  const MeshCoverGrid cover(m_meshes);
  auto bothKindsOfEdges = [this](size_t m) {
    return m_meshes[m]->m_intersectEdges.size() + m_meshes[m]->m_edges.size();
  };
  // Every end of an edge is tested once (a hidden point is never tested
  // again and the tests do not depend on the flags), each in its own slot;
  // the ends of a group of meshes side by side.
  auto hideEnds = [this, &cover](MeshRange group, auto edgesOf, auto recordsOf, auto hides) {
    // Marked from all threads; any mark makes the record an end.
    std::vector<std::vector<std::atomic<char>>> isEnd(group.last - group.first);
    for (size_t m = group.first; m < group.last; ++m)
      isEnd[m - group.first] = std::vector<std::atomic<char>>(((*m_meshes[m]).*recordsOf).size());
    auto edgeCount = [&](size_t m) { return ((*m_meshes[m]).*edgesOf).size(); };
    ForEachItemOfMeshes(
        group, edgeCount,
        [&](size_t m, size_t e) {
          const CRenderEdge& edge = ((*m_meshes[m]).*edgesOf)[e];
          isEnd[m - group.first][edge.m_a].store(1, std::memory_order_relaxed);
          isEnd[m - group.first][edge.m_b].store(1, std::memory_order_relaxed);
        },
        4096);
    ForEachItemOfMeshes(
        group, [&](size_t m) { return ((*m_meshes[m]).*recordsOf).size(); },
        [&](size_t m, size_t r) {
          auto& record = ((*m_meshes[m]).*recordsOf)[r];
          if (!isEnd[m - group.first][r].load(std::memory_order_relaxed) || !record.m_visible)
            return;
          if (cover.AnyAt(record.m_x, record.m_y,
                          [&](uint32_t o) { return hides(*m_meshes[o], record); }))
            record.m_visible = 0;
        },
        64);
    ForEachItemOfMeshes(
        group, edgeCount,
        [&](size_t m, size_t e) {
          CRenderMesh& mesh = *m_meshes[m];
          CRenderEdge& edge = (mesh.*edgesOf)[e];
          const auto& records = mesh.*recordsOf;
          edge.m_visibility =
              VisibilityOfEnds(records[edge.m_a].m_visible, records[edge.m_b].m_visible);
        },
        4096);
  };
  ForEachMeshGroupReported(
      "%d/%d Find hidden edges...", bothKindsOfEdges, [&](const MeshRange& group) {
        hideEnds(group, &CRenderMesh::m_intersectEdges, &CRenderMesh::m_intersectPoints,
                 [this](const CRenderMesh& other, const CRenderPoint& p) {
                   return other.MayCover(p.m_x, p.m_y) &&
                          other.HidesIntersectPoint(p, m_eyeX, m_eyeY, m_eyeZ) != 0;
                 });
        hideEnds(group, &CRenderMesh::m_edges, &CRenderMesh::m_vertices,
                 [this](const CRenderMesh& other, const CRenderVertex& v) {
                   return other.MayCover(v.m_x, v.m_y) &&
                          other.HidesVertex(v, m_eyeX, m_eyeY, m_eyeZ) != 0;
                 });
      });
  // The splitting steps change no face: FindSeparatedHiddenEdges asks the
  // same grids and then drops them.
}

void CLineArtRenderer::FindSeparatedHiddenEdges() {
  // The grids of FindHiddenEdges where they are still there.
  ForEachIndex(
      m_meshes.size(), [this](size_t i) { m_meshes[i]->KeepOrBuildFaceGrid(); }, 1);
  const MeshCoverGrid cover(m_meshes);
  auto bothKindsOfEdges = [this](size_t m) {
    return m_meshes[m]->m_intersectEdges.size() + m_meshes[m]->m_edges.size();
  };
  // The middle of every piece still untested or partly hidden, those of a
  // group of meshes side by side.
  auto testMiddles = [this, &cover](MeshRange group, auto edgesOf, auto recordsOf,
                                    auto hidesMiddle) {
    ForEachItemOfMeshes(
        group, [&](size_t m) { return ((*m_meshes[m]).*edgesOf).size(); },
        [&](size_t m, size_t e) {
          CRenderMesh& mesh = *m_meshes[m];
          CRenderEdge& edge = (mesh.*edgesOf)[e];
          if (edge.m_visibility != EV_UNTESTED && edge.m_visibility != EV_PARTLY) return;
          edge.m_visibility = EV_VISIBLE;
          const auto& records = mesh.*recordsOf;
          const auto middle = MiddleOf(records[edge.m_a], records[edge.m_b]);
          if (cover.AnyAt(middle.m_x, middle.m_y, [&](uint32_t o) {
                const CRenderMesh& other = *m_meshes[o];
                return other.MayCover(middle.m_x, middle.m_y) &&
                       (other.*hidesMiddle)(middle, m_eyeX, m_eyeY, m_eyeZ);
              }))
            edge.m_visibility = EV_HIDDEN;
        },
        64);
  };
  ForEachMeshGroupReported("%d/%d Find seperated hidden edges...", bothKindsOfEdges,
                           [&](const MeshRange& group) {
                             testMiddles(group, &CRenderMesh::m_intersectEdges,
                                         &CRenderMesh::m_intersectPoints, &CRenderMesh::HidesPoint);
                             testMiddles(group, &CRenderMesh::m_edges, &CRenderMesh::m_vertices,
                                         &CRenderMesh::HidesVertex);
                           });
  // Kept jobs (the frames of a movie) need no index.
  for (auto& mesh : m_meshes) mesh->DropFaceGrid();
}
