#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <tbb/enumerable_thread_specific.h>

#include "render/CLineArtRenderer.h"
#include "render/LineArtStage.h"
#include "render/RenderSegmentGrid.h"

using lineart::ForEachIndex;
using lineart::ForEachItemOfMeshes;
using lineart::MeshRange;

namespace {

// Below this the line function of an occluder counts as passing through a point.
constexpr double kLineEpsilon = 1e-7;
// Split points closer than this (squared) count as one.
constexpr double kDuplicateDistance2 = 1e-7;
// Screen boxes of a mesh edge and an occluder must overlap by this much.
constexpr double kBoxMargin = 1e-7;
// Relative slack of the test that a crossing lies within the occluder's box.
constexpr double kRelativeSlack = 1e-7;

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
template <class P, class Records>
void AddPieces(const CRenderEdge& edge, const SplitList<P>& splits, Records& records,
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
template <class P, class Records>
void ReplaceSplitEdges(std::vector<CRenderEdge>& edges, SplitList<P> CRenderEdge::*splitsOf,
                       Records& records, bool intersection) {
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

}  // namespace

// ---------------------------------------------------------------------------
// Splitting at the crossings with occluders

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
  auto edgeCount = [this](size_t m) { return m_meshes[m]->m_intersectEdges.size(); };
  ForEachMeshGroupReported(
      "%d/%d Separate intersect edges...", edgeCount, [&](const MeshRange& group) {
        ForEachItemOfMeshes(
            group, edgeCount,
            [&](size_t m, size_t e) {
              CRenderMesh& mesh = *m_meshes[m];
              SplitIntersectEdge(mesh, mesh.m_intersectEdges[e], occluders, scratch.local());
            },
            16);
      });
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
  auto edgeCount = [this](size_t m) { return m_meshes[m]->m_edges.size(); };
  ForEachMeshGroupReported(
      "%d/%d Separate visible edges...", edgeCount, [&](const MeshRange& group) {
        ForEachItemOfMeshes(
            group, edgeCount,
            [&](size_t m, size_t e) {
              if (m_meshes[m]->m_edges[e].m_kind == EK_SUPPRESSED) return;
              SplitMeshEdge(static_cast<int>(m), static_cast<int>(e), occluders, scratch.local());
            },
            64);
      });
  ForEachIndex(m_meshes.size(), [this](size_t i) {
    CRenderMesh& mesh = *m_meshes[i];
    ReplaceSplitEdges(mesh.m_edges, &CRenderEdge::m_splitVertices, mesh.m_vertices, false);
  }, 1);
}
