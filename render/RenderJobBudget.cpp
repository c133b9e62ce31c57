#include "render/RenderJobBudget.h"

#include "model/CVelmoraDoc.h"
#include "render/CLineArtRenderer.h"

uint64_t MeshBytesPerIntersectPoint() { return 2 * sizeof(CRenderPoint); }

uint64_t MeshBytesPerIntersectLine() { return 2 * sizeof(CRenderEdge); }

uint64_t RenderMeshBytes(const CVelmoraDoc& doc) {
  uint64_t bytes = 0;
  for (const auto& scene : doc.m_scenes) {
    for (const auto& o : scene->m_objects) {
      const uint64_t faces = o->m_worldFaces.size();
      bytes += sizeof(CRenderMesh) + o->m_worldVertices.size() * sizeof(CRenderVertex) +
               faces * (sizeof(CRenderFace) + 3 * sizeof(CRenderEdge));
    }
  }
  return 2 * bytes;
}

uint64_t JobImageBytes(const CLineArtRenderer& job) {
  if (job.m_width <= 0 || job.m_height <= 0) return 0;
  return 3 * 4 * uint64_t(job.m_width) * uint64_t(job.m_height);
}
