#include "render/RenderJobBudget.h"

#include <tbb/task_arena.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "model/CVelmoraDoc.h"
#include "model/RenderBudget.h"
#include "platform/gfx/CBitmap.h"
#include "render/CLineArtRenderer.h"

uint64_t MeshBytesPerIntersectPoint() { return 2 * sizeof(CRenderPoint); }

uint64_t MeshBytesPerIntersectLine() { return 2 * sizeof(CRenderEdge); }

namespace {

// What the steps hold for each vertex and each face of a mesh while the
// job lasts: the vertices with room for half as many again (split vertices
// that the splitting steps append); each face its record and its part of
// the face grid that the hidden-edge steps ask: its cells while the grid is
// built, a cell start and a next entry, and room for six cell entries.
constexpr uint64_t kBytesPerVertex = sizeof(CRenderVertex) * 3 / 2;
constexpr uint64_t kBytesPerFace =
    sizeof(CRenderFace) + 4 * sizeof(int) + 2 * sizeof(uint32_t) + 6 * sizeof(uint32_t);
// And while one mesh is built: for each face the (key, index) pairs of its
// three edges and their copies while they are sorted, their kinds and their
// facing normals.
constexpr uint64_t kBuildBytesPerFace =
    3 * (2 * sizeof(KeyedEdge) + sizeof(uint8_t) + sizeof(float));

}  // namespace

uint64_t RenderMeshBytes(const CVelmoraDoc& doc) {
  uint64_t bytes = 0;
  std::vector<uint64_t> faces;
  for (const auto& scene : doc.m_scenes) {
    for (const auto& o : scene->m_objects) {
      bytes += sizeof(CRenderMesh) + o->m_worldVertices.size() * kBytesPerVertex +
               o->m_worldFaces.size() * kBytesPerFace;
      faces.push_back(o->m_worldFaces.size());
    }
  }
  // No more meshes are built at once than there are threads to build them:
  // the largest that many.
  const size_t atOnce =
      std::min(faces.size(), size_t(std::max(1, tbb::this_task_arena::max_concurrency())));
  std::partial_sort(faces.begin(), faces.begin() + std::ptrdiff_t(atOnce), faces.end(),
                    std::greater<>());
  for (size_t i = 0; i < atOnce; ++i) bytes += faces[i] * kBuildBytesPerFace;
  return bytes;
}

uint64_t RenderJobChargeAtLeast(const CVelmoraDoc& doc, const CLineArtRenderer& job) {
  model::RenderMeter meter(uint64_t(1) << 62);
  meter.SetLaterCosts(MeshBytesPerIntersectPoint(), MeshBytesPerIntersectLine());
  return JobImageBytes(job) + doc.IntersectChargeAtLeast(meter) +
         std::max(doc.SearchMeshBytes(), RenderMeshBytes(doc));
}

uint64_t RenderRecordBytes(const CLineArtRenderer& job) {
  uint64_t bytes = 0;
  for (const auto& mesh : job.m_meshes) bytes += uint64_t(mesh->m_edges.capacity()) * sizeof(CRenderEdge);
  return 2 * bytes;
}

uint64_t JobImageBytes(const CLineArtRenderer& job) {
  if (job.m_width <= 0 || job.m_height <= 0) return 0;
  return 3 * 4 * uint64_t(job.m_width) * uint64_t(job.m_height);
}

namespace {

template <class T, class Allocator>
uint64_t Storage(const std::vector<T, Allocator>& list) {
  return uint64_t(list.capacity()) * sizeof(T);
}

uint64_t PolylineBytes(const std::vector<CPolyline>& polylines) {
  uint64_t bytes = Storage(polylines);
  for (const CPolyline& polyline : polylines) bytes += Storage(polyline.m_indices);
  return bytes;
}

}  // namespace

uint64_t HeldJobBytes(const CLineArtRenderer& job) {
  uint64_t bytes = sizeof(CLineArtRenderer) + Storage(job.m_meshes) +
                   Storage(job.m_strokes) + job.m_strokes.size() * sizeof(CStrokeSegment);
  for (const auto& entry : job.m_meshes) {
    if (entry == nullptr) continue;
    const CRenderMesh& mesh = *entry;
    bytes += sizeof(CRenderMesh) + Storage(mesh.m_faces) + Storage(mesh.m_vertices) +
             Storage(mesh.m_intersectPoints) + Storage(mesh.m_edges) +
             Storage(mesh.m_intersectEdges) + PolylineBytes(mesh.m_polylines) +
             PolylineBytes(mesh.m_intersectPolylines);
  }
  for (const platform::CBitmap* bitmap : {job.m_pShadeBitmap, job.m_pIdBitmap, job.m_pNormalBitmap})
    if (bitmap != nullptr) bytes += bitmap->ByteCount();
  return bytes;
}
