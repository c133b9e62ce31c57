/*
 * Holds the job's teardown, its projections through the captured matrices, and the progress
 * reports that the pipeline steps make as they go through the meshes.
 */
#include "render/CLineArtRenderer.h"

// The job's state, its projections and its progress. The stages live beside
// this file, one each, in the order RunRenderJobSteps (RenderJobSteps.cpp)
// runs them:
//   CLineArtRendererMeshes.cpp  BuildRenderMeshes (with the near-plane cut of
//                               CLineArtRendererClip.cpp)
//   CLineArtRendererHidden.cpp  FindHiddenEdges
//   CLineArtRendererSplit.cpp   SeparateIntersectEdges, SeparateVisibleEdges
//   CLineArtRendererHidden.cpp  FindSeparatedHiddenEdges
//   CLineArtRendererClip.cpp    ClipEdges
//   CLineArtRendererChain.cpp   FindPolylines, JoinPolylines

#include <GL/glu.h>

#include <cstdio>

#include "model/CVelmoraDoc.h"
#include "platform/RenderProgress.h"
#include "render/LineArtStage.h"

CLineArtRenderer::CLineArtRenderer() = default;

CLineArtRenderer::~CLineArtRenderer() {
  // Meshes and strokes go first, then the bitmaps, as DeleteBitmaps handles them.
  Clear();
  DeleteBitmaps();
}

void CLineArtRenderer::Clear() {
  m_meshes.clear();
  m_strokes.clear();
}

bool CLineArtRenderer::Project(double x, double y, double z, double& winX, double& winY,
                               double& winZ) const {
  // Only the matrices and viewport captured by the starter are used, so no OpenGL context is
  // needed on the worker.
  if (gluProject(x, y, z, m_modelview, m_projection, m_viewport, &winX, &winY, &winZ) == GL_TRUE)
    return true;
  // On failure all three outputs are zeroed.
  winX = winY = winZ = 0.0;
  return false;
}

bool CLineArtRenderer::UnProject(double winX, double winY, double winZ, double& x, double& y,
                                 double& z) const {
  double ox, oy, oz;
  // Results go to locals first, so the outputs stay untouched when the matrices cannot be
  // inverted.
  if (gluUnProject(winX, winY, winZ, m_modelview, m_projection, m_viewport, &ox, &oy, &oz) != GL_TRUE)
    return false;
  x = ox;
  y = oy;
  z = oz;
  return true;
}

std::string CLineArtRenderer::FormatStatus(const char* format) const {
  // Text longer than the buffer is cut short by snprintf; the format takes two ints, the frame and
  // then the frame count.
  char text[160];
  // Without a document the status shows 0 and 0.
  const int frame = m_pDoc ? m_pDoc->m_currentFrame : 0;
  const int frames = m_pDoc ? m_pDoc->m_frameCount : 0;
  std::snprintf(text, sizeof text, format, frame, frames);
  return text;
}

void CLineArtRenderer::ReportProgress(const char* format, int index, int count) {
  m_status = FormatStatus(format);
  m_progress = lineart::Fraction(index, count);
  platform::SendRenderProgress(m_status, m_progress);
}

void CLineArtRenderer::ForEachMeshGroupReported(
    const char* format, const std::function<size_t(size_t)>& items,
    const std::function<void(const lineart::MeshRange&)>& run) {
  const int count = static_cast<int>(m_meshes.size());
  // Each mesh index m is reported against the total mesh count, so progress is counted in meshes
  // rather than in items.
  lineart::ForEachMeshGroup(
      m_meshes.size(), items, [&](size_t m) { ReportProgress(format, static_cast<int>(m), count); },
      run);
}
