#include "render/RenderJobSteps.h"

#include "model/CVelmoraDoc.h"
#include "render/CLineArtRenderer.h"

namespace {

void RunSteps(CLineArtRenderer& job, CVelmoraDoc& doc, const std::atomic<int>& cancel,
              const std::function<void()>& intersectionsFound) {
  auto cancelled = [&cancel] { return cancel.load() != 0; };
  doc.TransformAllToFrame(static_cast<unsigned int>(doc.m_currentFrame));
  if (cancelled()) return;
  doc.ClearIntersectLines();
  if (cancelled()) return;
  doc.FindIntersectLines();
  if (intersectionsFound) intersectionsFound();
  if (cancelled()) return;
  job.BuildRenderMeshes();
  if (cancelled()) return;
  job.FindHiddenEdges();
  if (cancelled()) return;
  job.SeparateIntersectEdges();
  if (cancelled()) return;
  job.SeparateVisibleEdges();
  if (cancelled()) return;
  job.FindSeparatedHiddenEdges();
  if (cancelled()) return;
  job.ClipEdges();
  if (cancelled()) return;
  job.FindPolylines();
  if (cancelled()) return;
  job.JoinPolylines();
}

}  // namespace

void RunRenderJobSteps(CLineArtRenderer* job, CVelmoraDoc* doc, const std::atomic<int>& cancel,
                       const std::function<void()>& intersectionsFound) {
  if (job && doc && cancel.load() == 0) RunSteps(*job, *doc, cancel, intersectionsFound);
  if (job) job->m_finished = 1;
}
