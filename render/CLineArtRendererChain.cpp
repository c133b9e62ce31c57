#include "render/CLineArtRenderer.h"
#include "render/LineArtStage.h"

// ---------------------------------------------------------------------------
// Chaining the visible pieces into polylines

void CLineArtRenderer::FindPolylines() {
  // Each mesh chains its own edges; the reports follow in mesh order.
  lineart::ForEachIndex(
      m_meshes.size(), [this](size_t i) { m_meshes[i]->FindPolylines(); }, 1);
  const int count = static_cast<int>(m_meshes.size());
  for (int i = 0; i < count; ++i) ReportProgress("%d/%d Find polylines...", i, count);
}

void CLineArtRenderer::JoinPolylines() {
  lineart::ForEachIndex(m_meshes.size(), [this](size_t i) { m_meshes[i]->JoinPolylines(); }, 1);
}
