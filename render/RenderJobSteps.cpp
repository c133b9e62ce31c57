#include "render/RenderJobSteps.h"

#include <new>

#include "model/CVelmoraDoc.h"
#include "model/RenderBudget.h"
#include "render/CLineArtRenderer.h"
#include "render/RenderJobBudget.h"

namespace {

void RunSteps(CLineArtRenderer& job, CVelmoraDoc& doc, const std::atomic<int>& cancel,
              const std::function<void()>& intersectionsFound) {
  auto cancelled = [&cancel] { return cancel.load() != 0; };
  doc.TransformAllToFrame(static_cast<unsigned int>(doc.m_currentFrame));
  if (cancelled()) return;
  doc.ClearIntersectLines();
  if (cancelled()) return;
  // From here on the job weighs what it takes beside the document: its
  // images first, then the intersection data as it grows, each point and
  // line with its copy in the meshes, and the rest of the meshes.
  model::RenderMeter meter(doc);
  meter.SetLaterCosts(MeshBytesPerIntersectPoint(), MeshBytesPerIntersectLine());
  meter.Charge(JobImageBytes(job));
  doc.FindIntersectLines();
  intersectionsFound();
  if (cancelled()) return;
  meter.Charge(RenderMeshBytes(doc));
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

std::string RunRenderJobSteps(CLineArtRenderer* job, CVelmoraDoc* doc,
                              const std::atomic<int>& cancel,
                              const std::function<void()>& intersectionsFound) {
  std::string failure;
  if (job && doc && cancel.load() == 0) {
    bool found = false;
    try {
      RunSteps(*job, *doc, cancel, [&found, &intersectionsFound] {
        found = true;
        if (intersectionsFound) intersectionsFound();
      });
    } catch (const std::bad_alloc& e) {
      failure = model::RenderFailureText(e);
      // What the job made goes with it, and its memory with it. Complete
      // intersection data may be read by others meanwhile; its owner drops it.
      job->Clear();
      if (!found) doc->ClearIntersectLines();
    }
  }
  if (job) job->m_finished = 1;
  return failure;
}
