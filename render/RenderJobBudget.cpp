#include "render/RenderJobBudget.h"

#include "model/CVelmoraDoc.h"
#include "render/CLineArtRenderer.h"
#include "platform/gfx/CBitmap.h"

uint64_t MeshBytesPerIntersectPoint() { return 2 * sizeof(CRenderPoint); }

uint64_t MeshBytesPerIntersectLine() { return 2 * sizeof(CRenderEdge); }

uint64_t RenderMeshBytes(const CVelmoraDoc& doc) {
  uint64_t bytes = 0;
  for (const auto& scene : doc.m_scenes) {
    for (const auto& o : scene->m_objects) {
      const uint64_t faces = o->m_worldFaces.size();
      // Each edge: its pair, the pair's copy while they are sorted, its kind.
      bytes += sizeof(CRenderMesh) + o->m_worldVertices.size() * sizeof(CRenderVertex) +
               faces * (sizeof(CRenderFace) + 3 * (2 * sizeof(KeyedEdge) + 1));
    }
  }
  return 2 * bytes;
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
