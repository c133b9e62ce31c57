#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "model/CVelmoraDoc.h"
#include "platform/RenderProgress.h"
#include "render/CLineArtRenderer.h"
#include "render/EdgesByEnds.h"
#include "render/JobArrayPool.h"
#include "render/LineArtStage.h"

using lineart::ForEachIndex;
using lineart::Fraction;

// ---------------------------------------------------------------------------
// Mesh building

namespace {

// The kind of a face's edge that gets no record: every edge of its group is
// suppressed (no kind has this value).
constexpr uint8_t kNoRecord = 0;
// Face edges per piece of the list when records are counted and made.
constexpr size_t kRecordChunk = size_t(1) << 14;
// Groups up to this size are classified in arrays on the stack.
constexpr size_t kSmallGroup = 8;

// The compact normals below hold the faces' normals exactly.
static_assert(std::is_same_v<decltype(VMRFace::m_nx), float>);

using lineart::FillArray;
using lineart::JobArrayPool;

}  // namespace

// The edges of face f are edges 3f to 3f + 2 of the face list, with ends
// (a, b), (a, c), (b, c); each has the facing value of its face at its
// middle. They are grouped by their ends and classified from the compact
// (key, index) pairs, and only the groups with an edge that is not
// suppressed become records, in the order of the face list: a group whose
// edges are all suppressed draws nothing, hides nothing and cuts nothing,
// while a group that keeps any edge keeps them all, so that the step that
// drops later copies of an edge (ClipEdges) still keeps the first.
void CLineArtRenderer::BuildFaceEdgeRecords(CRenderMesh& mesh) const {
  const size_t edgeCount = 3 * mesh.m_faces.size();
  auto facing = [this, &mesh](size_t i, int& a, int& b) {
    const CRenderFace& f = mesh.m_faces[i / 3];
    f.EdgeEnds(static_cast<int>(i % 3), a, b);
    const CRenderVertex& p = mesh.m_vertices[a];
    const CRenderVertex& q = mesh.m_vertices[b];
    const double dx = m_eyeX - (p.m_worldX + q.m_worldX) * 0.5;
    const double dy = m_eyeY - (p.m_worldY + q.m_worldY) * 0.5;
    const double dz = m_eyeZ - (p.m_worldZ + q.m_worldZ) * 0.5;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // An edge whose middle is the eye itself is seen edge-on.
    return length > 0.0 ? (dx / length) * f.m_normalX + (dy / length) * f.m_normalY +
                              (dz / length) * f.m_normalZ
                        : 0.0;
  };

  // In face order: the pairs, the facing bits of every edge (where its kind
  // goes later) and the face normals, which came from single precision and
  // so lose nothing there; the groups then read these, not the faces.
  auto pairs = JobArrayPool<FillArray<KeyedEdge>>::Take(edgeCount);
  auto scratch = JobArrayPool<FillArray<KeyedEdge>>::Take(edgeCount);
  auto kinds = JobArrayPool<FillArray<uint8_t>>::Take(edgeCount);
  auto normals = JobArrayPool<FillArray<float>>::Take(edgeCount);
  pairs.resize(edgeCount);
  scratch.resize(edgeCount);
  kinds.resize(edgeCount);
  normals.resize(edgeCount);
  ForEachIndex(mesh.m_faces.size(), [&](size_t fi) {
    const CRenderFace& f = mesh.m_faces[fi];
    const size_t first = 3 * fi;
    for (size_t i = first; i < first + 3; ++i) {
      int a, b;
      kinds[i] = CRenderMesh::FacingBits(facing(i, a, b));
      pairs[i] = {EndsKey(a, b), static_cast<uint32_t>(i)};
    }
    normals[first] = static_cast<float>(f.m_normalX);
    normals[first + 1] = static_cast<float>(f.m_normalY);
    normals[first + 2] = static_cast<float>(f.m_normalZ);
  }, 4096);
  const KeyedEdge* sorted = SortByEnds(pairs.data(), scratch.data(), edgeCount);

  ForEachGroupOfEnds(sorted, edgeCount, [&](const KeyedEdge* group, size_t count) {
    if (count == 1) {
      kinds[group->index] = EK_BORDER;
      return;
    }
    uint8_t facingOnStack[kSmallGroup];
    EdgeKind kindsOnStack[kSmallGroup];
    std::vector<uint8_t> facingAbove;
    std::vector<EdgeKind> kindsAbove;
    uint8_t* facings = facingOnStack;
    EdgeKind* groupKinds = kindsOnStack;
    if (count > kSmallGroup) {
      facingAbove.resize(count);
      kindsAbove.resize(count);
      facings = facingAbove.data();
      groupKinds = kindsAbove.data();
    }
    for (size_t m = 0; m < count; ++m) {
      facings[m] = kinds[group[m].index];
      groupKinds[m] = EK_BORDER;
    }
    auto dot = [&normals, group](size_t m, size_t n) {
      const float* e = normals.data() + group[m].index / 3 * 3;
      const float* f = normals.data() + group[n].index / 3 * 3;
      return double(e[0]) * double(f[0]) + double(e[1]) * double(f[1]) + double(e[2]) * double(f[2]);
    };
    CRenderMesh::ClassifyGroup(count, facings, dot, groupKinds);
    const bool drawn = std::any_of(groupKinds, groupKinds + count,
                                   [](EdgeKind k) { return k != EK_SUPPRESSED; });
    for (size_t m = 0; m < count; ++m)
      kinds[group[m].index] = drawn ? static_cast<uint8_t>(groupKinds[m]) : kNoRecord;
  });
  JobArrayPool<FillArray<KeyedEdge>>::GiveBack(pairs);
  JobArrayPool<FillArray<KeyedEdge>>::GiveBack(scratch);
  JobArrayPool<FillArray<float>>::GiveBack(normals);

  // The records, piece by piece of the face list: counted, then made in place.
  const size_t chunks = (edgeCount + kRecordChunk - 1) / kRecordChunk;
  std::vector<size_t> firstRecord(chunks + 1, 0);
  ForEachIndex(chunks, [&](size_t c) {
    const size_t end = std::min(edgeCount, (c + 1) * kRecordChunk);
    firstRecord[c + 1] = static_cast<size_t>(
        std::count_if(kinds.begin() + c * kRecordChunk, kinds.begin() + end,
                      [](uint8_t k) { return k != kNoRecord; }));
  }, 1);
  for (size_t c = 0; c < chunks; ++c) firstRecord[c + 1] += firstRecord[c];
  mesh.m_edges = JobArrayPool<std::vector<CRenderEdge>>::Take(firstRecord[chunks]);
  mesh.m_edges.resize(firstRecord[chunks]);
  ForEachIndex(chunks, [&](size_t c) {
    size_t r = firstRecord[c];
    for (size_t i = c * kRecordChunk, end = std::min(edgeCount, (c + 1) * kRecordChunk); i < end; ++i) {
      if (kinds[i] == kNoRecord) continue;
      int a, b;
      const double value = facing(i, a, b);
      const CRenderFace& f = mesh.m_faces[i / 3];
      CRenderEdge& edge = mesh.m_edges[r++];
      edge = CRenderEdge(a, b, value);
      edge.m_kind = static_cast<EdgeKind>(kinds[i]);
      edge.m_normalX = f.m_normalX;
      edge.m_normalY = f.m_normalY;
      edge.m_normalZ = f.m_normalZ;
    }
  }, 1);
  JobArrayPool<FillArray<uint8_t>>::GiveBack(kinds);
}

void CLineArtRenderer::BuildRenderMeshes() {
  if (!m_pDoc) return;
  const int total = m_pDoc->GetObjectCount();

  // Vertex i of a mesh is vertex i of its object and face f face f; the
  // edges are the records of the faces' edges that can be drawn
  // (BuildFaceEdgeRecords).
  std::vector<const VMRObject*> objects;
  for (const auto& scene : m_pDoc->m_scenes)
    for (const auto& object : scene->m_objects) objects.push_back(object.get());
  std::vector<std::unique_ptr<CRenderMesh>> made(objects.size());
  // The arrays are taken on this thread, from those the last job gave back,
  // and filled on all threads.
  for (size_t i = 0; i < objects.size(); ++i) {
    auto mesh = std::make_unique<CRenderMesh>();
    const size_t vertices = objects[i]->m_worldVertices.size();
    const size_t faces = objects[i]->m_worldFaces.size();
    // Room for the split vertices that the splitting steps append.
    mesh->m_vertices =
        JobArrayPool<lineart::JobVector<CRenderVertex>>::Take(vertices + vertices / 2);
    mesh->m_faces = JobArrayPool<lineart::JobVector<CRenderFace>>::Take(faces);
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
    // Once here: the workers below must not all write the grid's pointer.
    mesh.DropFaceGrid();
    ForEachIndex(faces.size(), [&](size_t fi) {
      const VMRFace& f = *faces[fi];
      mesh.SetFace(fi, f.m_a, f.m_b, f.m_c, f.m_nx, f.m_ny, f.m_nz);
    });
    BuildFaceEdgeRecords(mesh);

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
    ClipFaceEdgesAtNearPlane(mesh);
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
