/*
 * Serial forms of the line-art render job's steps, run in a fixed order by
 * RunRenderJobStepReference. The document's objects are posed for the current frame and their
 * intersection lines found; then each object becomes a CRenderMesh in job.m_meshes, holding
 * projected vertices, per-face edges and intersection records. Later steps read and rewrite those
 * meshes in turn. Edge ends are tested for hiding, and edges are split in screen space where
 * silhouette, border or intersection edges cross them. The new pieces are re-tested at their
 * midpoints, and the remaining edges are culled, chained into polylines and joined. Order matters:
 * step 7 picks intersection occluders by visibility from steps 5 and 6, and step 8 looks for the
 * EV_UNTESTED mark on new pieces; splitting appends records and edges and then drops the split
 * edges, so edge positions change between steps.
 */
#include "RenderReference.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/CVelmoraDoc.h"
#include "render/CLineArtRenderer.h"
#include "tests/reference/IntersectReference.h"

namespace reference {
namespace {

// About 0.7071, the cosine of 45 degrees: two front-facing copies of an edge whose normals have a
// dot product at least this, or at most its negative, are suppressed as smooth; otherwise they
// form a crease.
constexpr double kSmoothDot = 1.41421356237 * 0.5;
// 1e-5. A silhouette needs one copy facing at most -1e-5 and the other at least 1e-5, so a face
// seen almost exactly edge-on does not make one.
constexpr double kFacingEpsilon = 1e-7 * 100;
// An end of the edge being split whose signed value against the occluder's line is below this in
// magnitude counts as on that line, and then no split is made.
constexpr double kLineEpsilon = 1e-7;
// Squared distance under which two split points of one edge count as duplicates: world distance
// for intersection edges, screen distance for mesh edges.
constexpr double kDuplicateDistance2 = 1e-7;
// Mesh-edge splitting needs the two screen boxes to overlap by more than this on each side, not
// merely touch.
constexpr double kBoxMargin = 1e-7;
// WithinSpan widens [lo, hi] by this times max(|bound|, 1) at each end; for hi = 500 a value up to
// 500.00005 passes.
constexpr double kRelativeSlack = 1e-7;

// Same key for both directions of an edge: (3, 7) and (7, 3) both give (7 << 32) | 3, so the two
// face copies of a shared edge fall into one group.
uint64_t EndsKey(int a, int b) {
  const uint32_t lo = static_cast<uint32_t>(std::min(a, b));
  const uint32_t hi = static_cast<uint32_t>(std::max(a, b));
  return (uint64_t(hi) << 32) | lo;
}

// Screen-space bounds of a segment, taken from the records' m_x and m_y.
struct Box {
  double minX, maxX, minY, maxY;
};

template <class P, class Q>
Box BoxOf(const P& p, const Q& q) {
  return {std::min(p.m_x, q.m_x), std::max(p.m_x, q.m_x), std::min(p.m_y, q.m_y),
          std::max(p.m_y, q.m_y)};
}

// Signed value of the line through p and q at x: 0 on the line, opposite signs on opposite sides.
// For p = (0, 0) and q = (1, 0), x = (0, 1) gives -1 and x = (0, -1) gives 1.
template <class P, class X>
double LineAt(const P& p, const P& q, const X& x) {
  return (q.m_y - p.m_y) * x.m_x + (p.m_x - q.m_x) * x.m_y + (p.m_y * q.m_x - q.m_y * p.m_x);
}

// The slack is relative for large bounds and 1e-7 near zero, so a crossing rounded just outside
// the zero-width box of an axis-aligned occluder still counts.
bool WithinSpan(double v, double lo, double hi) {
  return v >= lo - kRelativeSlack * std::max(std::fabs(lo), 1.0) &&
         v <= hi + kRelativeSlack * std::max(std::fabs(hi), 1.0);
}

template <class P>
bool ComesAfter(const P& a, const P& b) {
  // Strict x-then-y order; equal points do not come after each other, so SortAlongEdge leaves them
  // where they are.
  return a.m_x > b.m_x || (a.m_x == b.m_x && a.m_y > b.m_y);
}

// Exchange sort of neighbours.
template <class P>
void SortAlongEdge(std::vector<P>& points) {
  const size_t n = points.size();
  // Ascending by ComesAfter, which runs along the edge because all split points lie on it; a pass
  // without swaps ends the sort early, and equal points keep their order.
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

// For every point in order, every later point that close is deleted.
template <class P, class Distance2>
void RemoveNearDuplicates(std::vector<P>& points, Distance2 distance2) {
  // The first of a close group stays. Closeness is not transitive: if a is near b and b near c but
  // a is not near c, b goes while a and c both stay.
  for (size_t i = 0; i < points.size(); ++i) {
    for (size_t j = i + 1; j < points.size();) {
      if (distance2(points[i], points[j]) < kDuplicateDistance2)
        points.erase(points.begin() + static_cast<std::ptrdiff_t>(j));
      else
        ++j;
    }
  }
}

CRenderEdge MakePiece(int a, int b, EdgeKind kind, const CRenderEdge& source) {
  // A piece takes the kind passed in and the source's normal, and starts untested so the midpoint
  // step re-tests it; its other fields keep CRenderEdge's defaults.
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

// The edge is taken by value because pushing pieces into edges can move the vector it came from.
template <class P, class Records>
void AddPieces(const CRenderEdge edge, const SplitList<P>& splits, Records& records,
               std::vector<CRenderEdge>& edges, EdgeKind kind, bool keepEqualEnds) {
  // New split records go at indices b to b + n - 1, after every existing record, in the sorted
  // order of splits.
  const int b = static_cast<int>(records.size());
  const int n = static_cast<int>(splits.size());
  for (const P& split : splits) records.push_back(split);
  // Consecutive splits are linked first, then each end of the edge to its nearest split. For an
  // edge from (0, 0) to (10, 0) with splits at x = 3 and 7 stored at 20 and 21, the pieces are
  // 20-21, m_a-20 and m_b-21.
  for (int t = 0; t + 1 < n; ++t) edges.push_back(MakePiece(b + t, b + t + 1, kind, edge));
  // The end that does not come after the other joins the first split; when the ends compare equal,
  // m_b leads.
  const bool firstLeads = ComesAfter(records[edge.m_b], records[edge.m_a]);
  const int lead = firstLeads ? edge.m_a : edge.m_b;
  const int tail = firstLeads ? edge.m_b : edge.m_a;
  CRenderEdge head = MakePiece(lead, b, kind, edge);
  CRenderEdge rear = MakePiece(tail, b + n - 1, kind, edge);
  if (keepEqualEnds || head.m_a != head.m_b) edges.push_back(head);
  if (keepEqualEnds || rear.m_a != rear.m_b) edges.push_back(rear);
}

void RemoveSplitEdges(std::vector<CRenderEdge>& edges) {
  // Drops every edge for which HasSplitPoints holds, after AddPieces has appended its pieces.
  edges.erase(std::remove_if(edges.begin(), edges.end(),
                             [](const CRenderEdge& e) { return e.HasSplitPoints(); }),
              edges.end());
}

EdgeVisibility VisibilityOfEnds(int aVisible, int bVisible) {
  // Both ends visible gives visible, neither gives hidden, one of each gives partly, which the
  // midpoint step tests again.
  if (aVisible && bVisible) return EV_VISIBLE;
  if (!aVisible && !bVisible) return EV_HIDDEN;
  return EV_PARTLY;
}

using EdgeLists = std::vector<std::vector<int>>;

EdgeLists OccludingMeshEdges(const CLineArtRenderer& job) {
  // Per mesh, the indices of its silhouette and border edges; they stay valid while m_edges is not
  // resized, which holds until pieces are appended after the crossing scans.
  EdgeLists lists(job.m_meshes.size());
  for (size_t k = 0; k < job.m_meshes.size(); ++k) {
    const auto& edges = job.m_meshes[k]->m_edges;
    for (size_t l = 0; l < edges.size(); ++l)
      if (edges[l].m_kind == EK_SILHOUETTE || edges[l].m_kind == EK_BORDER) lists[k].push_back(int(l));
  }
  return lists;
}

EdgeLists OccludingIntersectEdges(const CLineArtRenderer& job) {
  // Per mesh, its intersection edges not marked hidden; new pieces are EV_UNTESTED and so are
  // included.
  EdgeLists lists(job.m_meshes.size());
  for (size_t k = 0; k < job.m_meshes.size(); ++k) {
    const auto& edges = job.m_meshes[k]->m_intersectEdges;
    for (size_t l = 0; l < edges.size(); ++l)
      if (edges[l].m_visibility != EV_HIDDEN) lists[k].push_back(int(l));
  }
  return lists;
}

// The chain search over the drawable edges of one list, with a table of the
// edges at every end.
void ChainEdges(std::vector<CRenderEdge>& edges, bool intersection, std::vector<CPolyline>& out) {
  // An edge can start or continue a chain only while it is unsuppressed, not hidden and not yet
  // chained.
  auto drawable = [](const CRenderEdge& e) {
    return e.m_kind != EK_SUPPRESSED && e.m_visibility != EV_HIDDEN && e.m_chained == 0;
  };
  // Pointers into edges, so the list must not be resized while chaining. An edge with equal ends
  // is listed once.
  std::unordered_map<int, std::vector<CRenderEdge*>> byEnd;
  for (auto& edge : edges) {
    if (!drawable(edge)) continue;
    byEnd[edge.m_a].push_back(&edge);
    if (edge.m_b != edge.m_a) byEnd[edge.m_b].push_back(&edge);
  }
  // Per end, how many of its touching edges are known to be chained; a chained edge never becomes
  // free again, so each scan resumes there instead of at 0.
  std::unordered_map<int, size_t> cursor;
  for (auto& start : edges) {
    if (!drawable(start)) continue;
    CPolyline polyline;
    // The polyline takes the kind of its first edge even when later edges differ; intersection
    // chains are all EK_INTERSECTION_PIECE.
    polyline.m_kind = intersection ? EK_INTERSECTION_PIECE : start.m_kind;
    polyline.m_indices.push_back(static_cast<uint32_t>(start.m_a));
    polyline.m_indices.push_back(static_cast<uint32_t>(start.m_b));
    start.m_chained = 1;
    // Only the m_b end is extended, taking the first free edge there, so an edge reaching the
    // start from behind begins its own polyline. With edges (1,2), (2,3), (0,1) the result is
    // 1-2-3 and then 0-1.
    int end = start.m_b;
    for (;;) {
      auto found = byEnd.find(end);
      if (found == byEnd.end()) break;
      std::vector<CRenderEdge*>& touching = found->second;
      size_t& first = cursor[end];
      while (first < touching.size() && touching[first]->m_chained) ++first;
      if (first == touching.size()) break;
      CRenderEdge& next = *touching[first];
      end = next.m_a == end ? next.m_b : next.m_a;
      polyline.m_indices.push_back(static_cast<uint32_t>(end));
      next.m_chained = 1;
    }
    out.push_back(std::move(polyline));
  }
}

// Clip-space z + w of a world position, through the job's model-view and
// projection matrices (column-major): at least 0 in front of the near plane
// or on it, below 0 behind it.
double NearPlaneSide(const CLineArtRenderer& job, double x, double y, double z) {
  const double world[4] = {x, y, z, 1.0};
  double eye[4], clip[4];
  // Row r of a matrix times a vector uses entries r, 4 + r, 8 + r and 12 + r; the same product
  // takes world to eye, then eye to clip.
  for (int row = 0; row < 4; ++row) {
    eye[row] = job.m_modelview[row] * world[0];
    for (int column = 1; column < 4; ++column)
      eye[row] += job.m_modelview[column * 4 + row] * world[column];
  }
  for (int row = 0; row < 4; ++row) {
    clip[row] = job.m_projection[row] * eye[0];
    for (int column = 1; column < 4; ++column)
      clip[row] += job.m_projection[column * 4 + row] * eye[column];
  }
  return clip[2] + clip[3];
}

// The cut of one edge list at the near plane, edge by edge in list order. An
// edge with both ends in front (side at least 0) stays, one with both behind
// (below 0) goes; any other, also one with an end whose side is not a
// number, ends on the plane: its front end is its first end when that one is
// in front, else its second, and its other end becomes the point at
// fraction side(front) / (side(front) - side(other)) from the front end to
// the other. The first edge that needs a (front, other) point makes it at
// the end of the records; a later edge with the same two (the other copy of
// a shared edge) takes the same point. Nothing is cut when no record lies
// behind the plane.
template <class Records, class MakeCut>
void CutEdgesAtNearPlane(std::vector<CRenderEdge>& edges, Records& records,
                         const std::vector<double>& side, MakeCut makeCut) {
  bool anyBehind = false;
  // Records are tested, not edges: if none lies behind, edges and records stay as they are.
  for (double s : side) anyBehind = anyBehind || s < 0.0;
  if (!anyBehind) return;
  struct Cut {
    int front, other, made;
  };
  std::vector<Cut> cuts;
  std::vector<CRenderEdge> kept;
  // Each edge is copied, so rewriting its behind end leaves the input list untouched until it is
  // replaced as a whole.
  for (CRenderEdge edge : edges) {
    // side covers only the records present on entry; cut records appended below are never looked
    // up in it, since only the edges present on entry are visited.
    const double sa = side[size_t(edge.m_a)], sb = side[size_t(edge.m_b)];
    if (sa >= 0.0 && sb >= 0.0) {
      kept.push_back(edge);
      continue;
    }
    if (sa < 0.0 && sb < 0.0) continue;
    const bool firstInFront = sa >= 0.0;
    const int front = firstInFront ? edge.m_a : edge.m_b;
    // A reference into the copy: the behind end is replaced by the cut, so the edge keeps its
    // direction and its front end.
    int& otherEnd = firstInFront ? edge.m_b : edge.m_a;
    int made = -1;
    for (const Cut& cut : cuts)
      if (cut.front == front && cut.other == otherEnd) made = cut.made;
    if (made < 0) {
      // For finite sides t lies in [0, 1): side 2 at the front and -6 behind gives t = 2 / 8 =
      // 0.25.
      const double t = side[size_t(front)] / (side[size_t(front)] - side[size_t(otherEnd)]);
      const auto cut = makeCut(records[size_t(front)], records[size_t(otherEnd)], t);
      records.push_back(cut);
      made = static_cast<int>(records.size()) - 1;
      cuts.push_back({front, otherEnd, made});
    }
    otherEnd = made;
    kept.push_back(edge);
  }
  // Records behind the plane stay in the list; only the edges stop using them.
  edges = kept;
}

// With a perspective projection, the mesh's edges and intersection edges cut
// at the near plane, so that no end lies behind the eye, where projecting
// mirrors it.
void CutMeshAtNearPlane(const CLineArtRenderer& job, CRenderMesh& mesh) {
  const double* p = job.m_projection;
  // Column-major, these are the first three entries of the bottom row; all zero means clip w does
  // not depend on the eye-space position, as in an orthographic projection, and nothing is cut.
  if (p[3] == 0.0 && p[7] == 0.0 && p[11] == 0.0) return;
  auto sides = [&job](const auto& records) {
    std::vector<double> side;
    for (const auto& r : records)
      side.push_back(NearPlaneSide(job, r.m_worldX, r.m_worldY, r.m_worldZ));
    return side;
  };
  // The cut's world position is interpolated and then projected again, so its screen x, y and
  // depth come from the projection rather than from interpolating on screen.
  auto onPlane = [&job](auto& cut, const auto& front, const auto& other, double t) {
    cut.m_worldX = front.m_worldX + t * (other.m_worldX - front.m_worldX);
    cut.m_worldY = front.m_worldY + t * (other.m_worldY - front.m_worldY);
    cut.m_worldZ = front.m_worldZ + t * (other.m_worldZ - front.m_worldZ);
    job.Project(cut.m_worldX, cut.m_worldY, cut.m_worldZ, cut.m_x, cut.m_y, cut.m_depth);
    cut.m_visible = 1;
  };
  // Vertices and intersection points are cut separately, each list with the side values of its own
  // records.
  CutEdgesAtNearPlane(mesh.m_edges, mesh.m_vertices, sides(mesh.m_vertices),
                      [&](const CRenderVertex& front, const CRenderVertex& other, double t) {
                        CRenderVertex cut;
                        onPlane(cut, front, other, t);
                        return cut;
                      });
  // A cut intersection point lies on the line of the same two faces.
  CutEdgesAtNearPlane(mesh.m_intersectEdges, mesh.m_intersectPoints, sides(mesh.m_intersectPoints),
                      [&](const CRenderPoint& front, const CRenderPoint& other, double t) {
                        // Starting from a copy of front keeps every field that onPlane does not
                        // set.
                        CRenderPoint cut = front;
                        onPlane(cut, front, other, t);
                        return cut;
                      });
}

}  // namespace

void BuildRenderMeshesSerial(CLineArtRenderer& job) {
  // Without a document no meshes are built.
  if (!job.m_pDoc) return;
  for (size_t s = 0; s < job.m_pDoc->m_scenes.size(); ++s) {
    const VMRScene& scene = *job.m_pDoc->m_scenes[s];
    for (size_t o = 0; o < scene.m_objects.size(); ++o) {
      const VMRObject& object = *scene.m_objects[o];
      // One mesh per object, scenes then objects; m_sceneIndex and m_objectIndex below record
      // which object a mesh came from.
      auto mesh = std::make_unique<CRenderMesh>();
      for (const auto& v : object.m_worldVertices) {
        double wx, wy, wz;
        // Project writes screen x, y and depth, as onPlane uses it; the first three values passed
        // to AddVertex are projected, the last three the world position from step 1.
        job.Project(v->m_x, v->m_y, v->m_z, wx, wy, wz);
        mesh->AddVertex(wx, wy, wz, v->m_x, v->m_y, v->m_z);
      }
      // Each face adds its three edges with its own normal, so an edge shared by two faces appears
      // once per face; ClassifyEdgesByGroups compares these copies.
      for (const auto& f : object.m_worldFaces) {
        const double nx = f->m_nx, ny = f->m_ny, nz = f->m_nz;
        mesh->AddFace(f->m_a, f->m_b, f->m_c, nx, ny, nz);
        const int ends[3][2] = {{f->m_a, f->m_b}, {f->m_a, f->m_c}, {f->m_b, f->m_c}};
        for (const auto& end : ends) {
          // Face corners index mesh->m_vertices directly, which were added in the same order as
          // the object's world vertices.
          const CRenderVertex& p = mesh->m_vertices[end[0]];
          const CRenderVertex& q = mesh->m_vertices[end[1]];
          // facing is the cosine between the face normal and the unit direction from the edge's
          // midpoint to the eye: normal (0, 0, 1) with the eye on the +z side straight along it
          // gives 1. It is 0 when the midpoint is at the eye.
          const double dx = job.m_eyeX - (p.m_worldX + q.m_worldX) * 0.5;
          const double dy = job.m_eyeY - (p.m_worldY + q.m_worldY) * 0.5;
          const double dz = job.m_eyeZ - (p.m_worldZ + q.m_worldZ) * 0.5;
          const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
          const double facing =
              length > 0.0 ? (dx / length) * nx + (dy / length) * ny + (dz / length) * nz : 0.0;
          mesh->AddEdge(end[0], end[1], facing, nx, ny, nz);
        }
      }
      for (const auto& p : object.m_intersectPoints) {
        double wx, wy, wz;
        job.Project(p->m_x, p->m_y, p->m_z, wx, wy, wz);
        mesh->AddIntersectPoint(wx, wy, wz, p->m_x, p->m_y, p->m_z, p->m_edgeScene,
                                p->m_edgeObject, p->m_edgeVertex0, p->m_edgeVertex1,
                                p->m_faceScene, p->m_faceObject, p->m_face);
      }
      // Intersection lines become edges between the intersection records added above, by index,
      // with facing 0.
      for (const auto& l : object.m_intersectLines) mesh->AddIntersectEdge(l->m_a, l->m_b, 0.0);
      mesh->m_sceneIndex = static_cast<int>(s);
      mesh->m_objectIndex = static_cast<int>(o);
      mesh->m_outlineColor = object.m_outlineColor;
      mesh->m_intersectColor = object.m_intersectColor;
      mesh->m_outlineWidth = object.m_outlineWidth;
      mesh->m_intersectWidth = object.m_intersectWidth;
      mesh->m_lineDensity = object.m_lineDensity;
      mesh->m_segmentChaos = object.m_segmentChaos;
      mesh->m_segmentLength = object.m_segmentLength;
      // Classification sees the ends before cutting; the near-plane cut then changes only one end
      // of an edge and keeps its kind and normal.
      ClassifyEdgesByGroups(*mesh);
      CutMeshAtNearPlane(job, *mesh);
      job.m_meshes.push_back(std::move(mesh));
    }
  }
}

void ClassifyEdgesByGroups(CRenderMesh& mesh) {
  auto& edges = mesh.m_edges;
  // Edges with the same unordered ends form a group, visited in order of first appearance; groups
  // of one keep the kind AddEdge gave them.
  std::unordered_map<uint64_t, std::vector<size_t>> groups;
  std::vector<uint64_t> order;
  for (size_t i = 0; i < edges.size(); ++i) {
    auto& members = groups[EndsKey(edges[i].m_a, edges[i].m_b)];
    if (members.empty()) order.push_back(EndsKey(edges[i].m_a, edges[i].m_b));
    members.push_back(i);
  }
  for (uint64_t key : order) {
    const std::vector<size_t>& members = groups[key];
    if (members.size() < 2) continue;
    // Every ordered pair in a group sets both kinds, so with three or more copies the last pair
    // involving an edge decides its kind.
    for (size_t ei : members) {
      for (size_t fi : members) {
        if (ei == fi) continue;
        CRenderEdge& e = edges[ei];
        CRenderEdge& f = edges[fi];
        const double dot =
            e.m_normalX * f.m_normalX + e.m_normalY * f.m_normalY + e.m_normalZ * f.m_normalZ;
        // Both facing the eye: suppressed when the normals are within 45 degrees of parallel or
        // antiparallel, otherwise a crease; a dot of 0.9 gives suppressed, 0.5 a crease.
        if (e.m_facing > 0.0 && f.m_facing > 0.0) {
          const EdgeKind kind = (dot >= kSmoothDot || dot <= -kSmoothDot) ? EK_SUPPRESSED : EK_CREASE;
          e.m_kind = kind;
          f.m_kind = kind;
        } else if (e.m_facing < 0.0 && f.m_facing < 0.0) {
          e.m_kind = EK_SUPPRESSED;
          f.m_kind = EK_SUPPRESSED;
        } else if ((e.m_facing <= -kFacingEpsilon && f.m_facing >= kFacingEpsilon) ||
                   (e.m_facing >= kFacingEpsilon && f.m_facing <= -kFacingEpsilon)) {
          // Silhouette only with clear opposite signs; a pair such as 0.5 and -0.000001 fits no
          // case here and keeps its kinds.
          e.m_kind = EK_SILHOUETTE;
          f.m_kind = EK_SILHOUETTE;
        }
      }
    }
  }
}

void FindHiddenEdgesAllFaces(CLineArtRenderer& job) {
  // Every end of an edge is tested against every mesh, its own included, after the face grids of
  // all meshes are dropped.
  for (auto& mesh : job.m_meshes) mesh->DropFaceGrid();
  for (auto& meshPtr : job.m_meshes) {
    CRenderMesh& mesh = *meshPtr;
    // A record already not visible is not tested again, so an end shared by several edges is
    // tested once; records used by no edge are not tested.
    auto hidePoint = [&job](CRenderPoint& p) {
      if (!p.m_visible) return;
      for (const auto& other : job.m_meshes) {
        if (other->HidesIntersectPoint(p, job.m_eyeX, job.m_eyeY, job.m_eyeZ)) {
          p.m_visible = 0;
          return;
        }
      }
    };
    for (auto& edge : mesh.m_intersectEdges) {
      hidePoint(mesh.m_intersectPoints[edge.m_a]);
      hidePoint(mesh.m_intersectPoints[edge.m_b]);
    }
    for (auto& edge : mesh.m_intersectEdges)
      edge.m_visibility = VisibilityOfEnds(mesh.m_intersectPoints[edge.m_a].m_visible,
                                           mesh.m_intersectPoints[edge.m_b].m_visible);
    auto hideVertex = [&job](CRenderVertex& v) {
      if (!v.m_visible) return;
      for (const auto& other : job.m_meshes) {
        if (other->HidesVertex(v, job.m_eyeX, job.m_eyeY, job.m_eyeZ)) {
          v.m_visible = 0;
          return;
        }
      }
    };
    for (auto& edge : mesh.m_edges) {
      hideVertex(mesh.m_vertices[edge.m_a]);
      hideVertex(mesh.m_vertices[edge.m_b]);
    }
    for (auto& edge : mesh.m_edges)
      edge.m_visibility =
          VisibilityOfEnds(mesh.m_vertices[edge.m_a].m_visible, mesh.m_vertices[edge.m_b].m_visible);
  }
}

void SeparateIntersectEdgesAllPairs(CLineArtRenderer& job) {
  // Occluders are the silhouette and border edges of every mesh, the own mesh included; mesh edges
  // do not change in this step, so the indices hold throughout.
  const EdgeLists occluders = OccludingMeshEdges(job);
  for (auto& meshPtr : job.m_meshes) {
    CRenderMesh& mesh = *meshPtr;
    for (auto& edge : mesh.m_intersectEdges) {
      const CRenderPoint& c = mesh.m_intersectPoints[edge.m_a];
      const CRenderPoint& d = mesh.m_intersectPoints[edge.m_b];
      // The screen boxes must overlap, touching included, before any line test.
      const Box cd = BoxOf(c, d);
      std::vector<CRenderPoint> splits;
      for (size_t k = 0; k < job.m_meshes.size(); ++k) {
        const CRenderMesh& other = *job.m_meshes[k];
        for (int l : occluders[k]) {
          const CRenderEdge& occluder = other.m_edges[l];
          const CRenderVertex& p = other.m_vertices[occluder.m_a];
          const CRenderVertex& q = other.m_vertices[occluder.m_b];
          const Box pq = BoxOf(p, q);
          if (!(pq.maxX >= cd.minX && pq.maxY >= cd.minY && cd.maxX >= pq.minX && cd.maxY >= pq.minY))
            continue;
          const double lc = LineAt(p, q, c);
          const double ld = LineAt(p, q, d);
          // An end on the occluder's line, or both ends on one side, gives no crossing; this also
          // skips an occluder whose line passes through an end of the edge.
          if (std::fabs(lc) < kLineEpsilon || std::fabs(ld) < kLineEpsilon || lc * ld > 0.0) continue;
          // Opposite signs make |lc - ld| = |lc| + |ld|, so t is in (0, 1): lc = 2 and ld = -6
          // give t = 0.25, a quarter of the way from c to d.
          const double t = std::fabs(lc / (lc - ld));
          const double x = c.m_x + t * (d.m_x - c.m_x);
          const double y = c.m_y + t * (d.m_y - c.m_y);
          const double depth = c.m_depth + t * (d.m_depth - c.m_depth);
          // The crossing must also fall in the occluder's box, with slack, which puts it on the
          // occluder segment and not only on its line.
          if (!WithinSpan(x, pq.minX, pq.maxX) || !WithinSpan(y, pq.minY, pq.maxY)) continue;
          CRenderPoint split;
          split.m_x = x;
          split.m_y = y;
          split.m_depth = depth;
          split.m_visible = 1;
          // World position by unprojecting the screen crossing; if UnProject reports failure, by
          // the same t along the world segment.
          if (!job.UnProject(x, y, depth, split.m_worldX, split.m_worldY, split.m_worldZ)) {
            split.m_worldX = c.m_worldX + t * (d.m_worldX - c.m_worldX);
            split.m_worldY = c.m_worldY + t * (d.m_worldY - c.m_worldY);
            split.m_worldZ = c.m_worldZ + t * (d.m_worldZ - c.m_worldZ);
          }
          splits.push_back(split);
        }
      }
      // Duplicates by squared world distance under 1e-7, then sorted by x and y as AddPieces
      // expects.
      RemoveNearDuplicates(splits, [](const CRenderPoint& a, const CRenderPoint& b) {
        const double dx = a.m_worldX - b.m_worldX, dy = a.m_worldY - b.m_worldY,
                     dz = a.m_worldZ - b.m_worldZ;
        return dx * dx + dy * dy + dz * dz;
      });
      SortAlongEdge(splits);
      edge.m_splitPoints.assign(splits.begin(), splits.end());
    }
  }
  for (auto& mesh : job.m_meshes) {
    // The loop bound is the count before pieces are appended, so pieces are never split again; the
    // edge is copied because appending can move the vector.
    const size_t edges = mesh->m_intersectEdges.size();
    for (size_t e = 0; e < edges; ++e) {
      const CRenderEdge edge = mesh->m_intersectEdges[e];
      if (edge.m_splitPoints.empty()) continue;
      AddPieces(edge, edge.m_splitPoints, mesh->m_intersectPoints, mesh->m_intersectEdges,
                EK_INTERSECTION_PIECE, false);
    }
  }
  // Split edges go only after every mesh has its pieces.
  for (auto& mesh : job.m_meshes) RemoveSplitEdges(mesh->m_intersectEdges);
}

void SeparateVisibleEdgesAllPairs(CLineArtRenderer& job) {
  // Both occluder lists are taken before any piece is appended, so their indices match the scans
  // below.
  const EdgeLists meshOccluders = OccludingMeshEdges(job);
  const EdgeLists intersectOccluders = OccludingIntersectEdges(job);
  for (size_t i = 0; i < job.m_meshes.size(); ++i) {
    CRenderMesh& mesh = *job.m_meshes[i];
    for (size_t j = 0; j < mesh.m_edges.size(); ++j) {
      CRenderEdge& edge = mesh.m_edges[j];
      // Suppressed edges are neither split nor, being no silhouette or border, occluders.
      if (edge.m_kind == EK_SUPPRESSED) continue;
      const CRenderVertex& c = mesh.m_vertices[edge.m_a];
      const CRenderVertex& d = mesh.m_vertices[edge.m_b];
      const Box cd = BoxOf(c, d);
      std::vector<CRenderVertex> splits;
      auto cross = [&](const auto& p, const auto& q) {
        const Box pq = BoxOf(p, q);
        // Unlike intersection splitting, the boxes must overlap by more than kBoxMargin on each
        // side.
        if (!(pq.maxX >= cd.minX + kBoxMargin && pq.maxY >= cd.minY + kBoxMargin &&
              cd.maxX >= pq.minX + kBoxMargin && cd.maxY >= pq.minY + kBoxMargin))
          return;
        const double lc = LineAt(p, q, c);
        const double ld = LineAt(p, q, d);
        if (std::fabs(lc) < kLineEpsilon || std::fabs(ld) < kLineEpsilon || lc * ld > 0.0) return;
        // With opposite signs this equals the t of intersection splitting, written with the sum of
        // magnitudes.
        const double t = std::fabs(lc / (std::fabs(lc) + std::fabs(ld)));
        const double x = c.m_x + t * (d.m_x - c.m_x);
        const double y = c.m_y + t * (d.m_y - c.m_y);
        const double depth = c.m_depth + t * (d.m_depth - c.m_depth);
        if (!WithinSpan(x, pq.minX, pq.maxX) || !WithinSpan(y, pq.minY, pq.maxY)) return;
        CRenderVertex split;
        split.m_x = x;
        split.m_y = y;
        split.m_depth = depth;
        split.m_visible = 1;
        if (!job.UnProject(x, y, depth, split.m_worldX, split.m_worldY, split.m_worldZ)) {
          split.m_worldX = c.m_worldX + t * (d.m_worldX - c.m_worldX);
          split.m_worldY = c.m_worldY + t * (d.m_worldY - c.m_worldY);
          split.m_worldZ = c.m_worldZ + t * (d.m_worldZ - c.m_worldZ);
        }
        splits.push_back(split);
      };
      for (size_t k = 0; k < job.m_meshes.size(); ++k) {
        const CRenderMesh& other = *job.m_meshes[k];
        for (int l : meshOccluders[k]) {
          // Only the edge itself is skipped; the other face's copy of it lies on the same line,
          // gives line values near 0 at both ends and is dropped by the epsilon test.
          if (k == i && size_t(l) == j) continue;
          const CRenderEdge& occluder = other.m_edges[l];
          cross(other.m_vertices[occluder.m_a], other.m_vertices[occluder.m_b]);
        }
        // Intersection edges not hidden after steps 5 and 6, their pieces included, also split
        // mesh edges.
        for (int l : intersectOccluders[k]) {
          const CRenderEdge& occluder = other.m_intersectEdges[l];
          cross(other.m_intersectPoints[occluder.m_a], other.m_intersectPoints[occluder.m_b]);
        }
      }
      // Here duplicates are judged by squared screen distance.
      RemoveNearDuplicates(splits, [](const CRenderVertex& a, const CRenderVertex& b) {
        const double dx = a.m_x - b.m_x, dy = a.m_y - b.m_y;
        return dx * dx + dy * dy;
      });
      SortAlongEdge(splits);
      edge.m_splitVertices.assign(splits.begin(), splits.end());
    }
  }
  for (auto& mesh : job.m_meshes) {
    const size_t edges = mesh->m_edges.size();
    for (size_t e = 0; e < edges; ++e) {
      const CRenderEdge edge = mesh->m_edges[e];
      if (edge.m_splitVertices.empty()) continue;
      // Pieces keep the kind of the edge they replace.
      AddPieces(edge, edge.m_splitVertices, mesh->m_vertices, mesh->m_edges, edge.m_kind, true);
    }
  }
  for (auto& mesh : job.m_meshes) RemoveSplitEdges(mesh->m_edges);
}

void FindSeparatedHiddenEdgesAllFaces(CLineArtRenderer& job) {
  // Only edges still untested, such as new pieces, or partly visible are classified again, by one
  // sample at their midpoint; edges already visible or hidden keep their class.
  for (auto& mesh : job.m_meshes) mesh->DropFaceGrid();
  for (auto& meshPtr : job.m_meshes) {
    CRenderMesh& mesh = *meshPtr;
    for (auto& edge : mesh.m_intersectEdges) {
      if (edge.m_visibility != EV_UNTESTED && edge.m_visibility != EV_PARTLY) continue;
      edge.m_visibility = EV_VISIBLE;
      const CRenderPoint& a = mesh.m_intersectPoints[edge.m_a];
      const CRenderPoint& b = mesh.m_intersectPoints[edge.m_b];
      // The midpoint is the mean of both the screen and the world positions of the ends; an
      // intersection midpoint is tested with HidesPoint, not HidesIntersectPoint as in step 5.
      CRenderPoint middle;
      middle.m_x = (a.m_x + b.m_x) * 0.5;
      middle.m_y = (a.m_y + b.m_y) * 0.5;
      middle.m_depth = (a.m_depth + b.m_depth) * 0.5;
      middle.m_worldX = (a.m_worldX + b.m_worldX) * 0.5;
      middle.m_worldY = (a.m_worldY + b.m_worldY) * 0.5;
      middle.m_worldZ = (a.m_worldZ + b.m_worldZ) * 0.5;
      for (const auto& other : job.m_meshes) {
        if (other->HidesPoint(middle, job.m_eyeX, job.m_eyeY, job.m_eyeZ)) {
          edge.m_visibility = EV_HIDDEN;
          break;
        }
      }
    }
    for (auto& edge : mesh.m_edges) {
      if (edge.m_visibility != EV_UNTESTED && edge.m_visibility != EV_PARTLY) continue;
      edge.m_visibility = EV_VISIBLE;
      const CRenderVertex& a = mesh.m_vertices[edge.m_a];
      const CRenderVertex& b = mesh.m_vertices[edge.m_b];
      CRenderVertex middle((a.m_x + b.m_x) * 0.5, (a.m_y + b.m_y) * 0.5, (a.m_depth + b.m_depth) * 0.5);
      middle.m_worldX = (a.m_worldX + b.m_worldX) * 0.5;
      middle.m_worldY = (a.m_worldY + b.m_worldY) * 0.5;
      middle.m_worldZ = (a.m_worldZ + b.m_worldZ) * 0.5;
      for (const auto& other : job.m_meshes) {
        if (other->HidesVertex(middle, job.m_eyeX, job.m_eyeY, job.m_eyeZ)) {
          edge.m_visibility = EV_HIDDEN;
          break;
        }
      }
    }
  }
}

void ClipEdgesByTable(CRenderMesh& mesh, int width, int height, int keepOffImageEdges) {
  auto& edges = mesh.m_edges;
  // With keepOffImageEdges 0, an edge goes when both ends lie beyond the same side of the 0 to
  // width, 0 to height image; ends at x = -5 and -1 remove it, -5 and 3 keep it.
  if (keepOffImageEdges == 0) {
    auto offImage = [&mesh, width, height](const CRenderEdge& e) {
      const CRenderVertex& a = mesh.m_vertices[e.m_a];
      const CRenderVertex& b = mesh.m_vertices[e.m_b];
      return (a.m_x < 0 && b.m_x < 0) || (a.m_x > width && b.m_x > width) ||
             (a.m_y > height && b.m_y > height) || (a.m_y < 0 && b.m_y < 0);
    };
    edges.erase(std::remove_if(edges.begin(), edges.end(), offImage), edges.end());
  }
  // Then one edge per unordered pair of ends remains, later ones found in the seen set being
  // dropped; intersection edges are left as they are.
  std::unordered_set<uint64_t> seen;
  auto repeated = [&seen](const CRenderEdge& e) { return !seen.insert(EndsKey(e.m_a, e.m_b)).second; };
  edges.erase(std::remove_if(edges.begin(), edges.end(), repeated), edges.end());
}

void FindPolylinesByTable(CRenderMesh& mesh) {
  // Mesh edges and intersection edges chain into separate polyline lists.
  ChainEdges(mesh.m_edges, false, mesh.m_polylines);
  ChainEdges(mesh.m_intersectEdges, true, mesh.m_intersectPolylines);
}

void JoinPolylinesAllPairs(CRenderMesh& mesh) {
  auto& polylines = mesh.m_polylines;
  // Only the last point of a is matched: an open b that starts or ends there is appended to a and
  // marked merged by AppendPolyline's result. The vector is not resized in the loop, so a stays
  // valid.
  for (size_t ai = 0; ai < polylines.size(); ++ai) {
    CPolyline& a = polylines[ai];
    if (a.m_merged || a.IsClosed()) continue;
    for (size_t bi = 0; bi < polylines.size(); ++bi) {
      if (bi == ai) continue;
      CPolyline& b = polylines[bi];
      if (b.m_merged || b.IsClosed()) continue;
      // a's last point can change after an append, so later b in the same scan are compared with
      // the new end.
      if (b.First() == a.Last() || b.Last() == a.Last()) b.m_merged = a.AppendPolyline(b);
    }
  }
  // Merged polylines go only after every pair has been tried.
  polylines.erase(std::remove_if(polylines.begin(), polylines.end(),
                                 [](const CPolyline& p) { return p.m_merged != 0; }),
                  polylines.end());
}

void TransformAllToFrameSerial(CVelmoraDoc& doc, unsigned int frame) {
  // A frame past the last one changes nothing.
  if (frame > static_cast<unsigned int>(doc.m_frameCount - 1)) return;
  constexpr double kPi = 3.141592653589793;
  constexpr double kOneOver180 = 0.005555555555555556;
  for (auto& scene : doc.m_scenes) {
    for (auto& object : scene->m_objects) {
      VMRObject& o = *object;
      // An object with no key for this frame keeps its previous world copy.
      if (frame >= o.m_keys.size()) continue;
      o.m_worldVertices.clear();
      o.m_worldFaces.clear();
      const ptd_ObjectKey& key = *o.m_keys[frame];
      // Degrees to radians.
      const double ax = key.m_rotX * kPi * kOneOver180;
      const double ay = key.m_rotY * kPi * kOneOver180;
      const double az = key.m_rotZ * kPi * kOneOver180;
      const double cx = std::cos(ax), sx = std::sin(ax);
      const double cy = std::cos(ay), sy = std::sin(ay);
      const double cz = std::cos(az), sz = std::sin(az);
      // Rotation about x, then y, then z, then per-axis scale and position, stored as float. With
      // only rotZ = 90, (1, 0, 0) becomes about (0, 1, 0) before scaling.
      for (const auto& vertex : o.m_vertices) {
        const double vx = vertex->m_x, vy = vertex->m_y, vz = vertex->m_z;
        const double x1 = vx;
        const double y1 = vy * cx - vz * sx;
        const double z1 = vy * sx + vz * cx;
        const double x2 = x1 * cy + z1 * sy;
        const double z2 = -x1 * sy + z1 * cy;
        const double x3 = x2 * cz - y1 * sz;
        const double y3 = x2 * sz + y1 * cz;
        auto world = std::make_unique<VMRVertex>();
        world->m_x = static_cast<float>(x3 * key.m_scaleX + key.m_posX);
        world->m_y = static_cast<float>(y3 * key.m_scaleY + key.m_posY);
        world->m_z = static_cast<float>(z2 * key.m_scaleZ + key.m_posZ);
        // The first vertex sets both minimum and maximum on each axis; later ones widen them.
        if (o.m_worldVertices.empty()) {
          o.m_worldMaxX = o.m_worldMinX = world->m_x;
          o.m_worldMaxY = o.m_worldMinY = world->m_y;
          o.m_worldMaxZ = o.m_worldMinZ = world->m_z;
        } else {
          if (world->m_x > o.m_worldMaxX) o.m_worldMaxX = world->m_x;
          if (world->m_x < o.m_worldMinX) o.m_worldMinX = world->m_x;
          if (world->m_y > o.m_worldMaxY) o.m_worldMaxY = world->m_y;
          if (world->m_y < o.m_worldMinY) o.m_worldMinY = world->m_y;
          if (world->m_z > o.m_worldMaxZ) o.m_worldMaxZ = world->m_z;
          if (world->m_z < o.m_worldMinZ) o.m_worldMinZ = world->m_z;
        }
        o.m_worldVertices.push_back(std::move(world));
      }
      // Faces are built after all vertices, since each computes its normal and bounds from the new
      // world vertices.
      for (const auto& face : o.m_faces) {
        auto world = std::make_unique<VMRFace>();
        world->m_a = face->m_a;
        world->m_b = face->m_b;
        world->m_c = face->m_c;
        world->ComputeNormalAndBounds(o.m_worldVertices);
        o.m_worldFaces.push_back(std::move(world));
      }
    }
  }
}

std::vector<KeyedEdge> EdgesByEndsComparisonSort(const std::vector<CRenderEdge>& edges) {
  // Each edge paired with its index under the direction-free key, then ordered by std::sort with
  // KeyedEdge's ordering; edges with the same ends share a key.
  std::vector<KeyedEdge> keyed(edges.size());
  for (size_t i = 0; i < edges.size(); ++i)
    keyed[i] = {EndsKey(edges[i].m_a, edges[i].m_b), static_cast<uint32_t>(i)};
  std::sort(keyed.begin(), keyed.end());
  return keyed;
}

void RunRenderJobStepReference(int step, CLineArtRenderer& job, CVelmoraDoc& doc) {
  // Numbers outside 1 to 11 do nothing; step 1 poses the document for its current frame.
  switch (step) {
    case 1: TransformAllToFrameSerial(doc, static_cast<unsigned int>(doc.m_currentFrame)); break;
    case 2: doc.ClearIntersectLines(); break;
    case 3: FindIntersectLinesAllPairs(doc); break;
    case 4: BuildRenderMeshesSerial(job); break;
    case 5: FindHiddenEdgesAllFaces(job); break;
    case 6: SeparateIntersectEdgesAllPairs(job); break;
    case 7: SeparateVisibleEdgesAllPairs(job); break;
    case 8: FindSeparatedHiddenEdgesAllFaces(job); break;
    case 9:
      for (auto& mesh : job.m_meshes) ClipEdgesByTable(*mesh, job.m_width, job.m_height, job.m_keepOffImageEdges);
      break;
    case 10:
      for (auto& mesh : job.m_meshes) FindPolylinesByTable(*mesh);
      break;
    case 11:
      for (auto& mesh : job.m_meshes) JoinPolylinesAllPairs(*mesh);
      break;
  }
}

void RunRenderJobStepsReference(CLineArtRenderer& job, CVelmoraDoc& doc) {
  // Each step finishes on every mesh before the next begins.
  for (int step = 1; step <= 11; ++step) RunRenderJobStepReference(step, job, doc);
}

}  // namespace reference
