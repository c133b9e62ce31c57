#include "render/RenderJobSteps.h"

#include <mutex>
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "model/CVelmoraDoc.h"
#include "model/RenderBudget.h"
#include "render/CLineArtRenderer.h"
#include "render/RenderJobBudget.h"

namespace {

// A job allocates and frees some hundred megabytes in arrays of a few
// megabytes. By default the C library hands freed arrays of that size back
// to the system at once, and the next job (every frame of an export is one)
// pays a page fault for every page of fresh memory again, which costs more
// than the work on it. Up to this much freed memory is kept for reuse: freed
// memory at the heap's top goes back only beyond this much, and then this
// much stays (a job of a million triangles frees more than that at once).
constexpr int kKeptFreeMemory = 256 << 20;
// Arrays up to this size come from the heap, not from their own mapping
// (the C library's upper limit for the setting).
constexpr int kLargestHeapArray = 32 << 20;

void RunSteps(CLineArtRenderer& job, CVelmoraDoc& doc, const std::atomic<int>& cancel,
              const std::function<void()>& intersectionsFound, uint64_t* chargePeak) {
  auto cancelled = [&cancel] { return cancel.load() != 0; };
  doc.TransformAllToFrame(static_cast<unsigned int>(doc.m_currentFrame));
  if (cancelled()) return;
  doc.ClearIntersectLines();
  if (cancelled()) return;
  // From here on the job weighs what it takes beside the document: its
  // images first, then the intersection data as it grows, each point and
  // line with its copy in the meshes, and the rest of the meshes.
  model::RenderMeter meter(doc);
  // The meter's peak, however the steps end.
  struct PeakOut {
    const model::RenderMeter& meter;
    uint64_t* out;
    ~PeakOut() {
      if (out != nullptr) *out = meter.Peak();
    }
  } peakOut{meter, chargePeak};
  meter.SetLaterCosts(MeshBytesPerIntersectPoint(), MeshBytesPerIntersectLine());
  const uint64_t meshBytes = RenderMeshBytes(doc);
  meter.SetLaterMeshBytes(meshBytes);
  meter.Charge(JobImageBytes(job));
  doc.FindIntersectLines();
  intersectionsFound();
  if (cancelled()) return;
  meter.Charge(meshBytes);
  job.BuildRenderMeshes();
  const uint64_t records = RenderRecordBytes(job);
  meter.Charge(records);
  // The splitting steps may append more pieces than the room charged for
  // them: what the meshes hold beyond that is charged as each step ends, so
  // that the meter never holds less than the meshes do when the next step,
  // or a kept frame, is weighed.
  uint64_t covered = HeldJobBytes(job) + records / 2;
  auto chargeGrowth = [&] {
    const uint64_t held = HeldJobBytes(job);
    if (held <= covered) return;
    meter.Charge(held - covered);
    covered = held;
  };
  if (cancelled()) return;
  job.FindHiddenEdges();
  if (cancelled()) return;
  job.SeparateIntersectEdges();
  chargeGrowth();
  if (cancelled()) return;
  job.SeparateVisibleEdges();
  chargeGrowth();
  if (cancelled()) return;
  job.FindSeparatedHiddenEdges();
  if (cancelled()) return;
  job.ClipEdges();
  if (cancelled()) return;
  job.FindPolylines();
  chargeGrowth();
  if (cancelled()) return;
  job.JoinPolylines();
  chargeGrowth();
}

}  // namespace

std::string RunRenderJobSteps(CLineArtRenderer* job, CVelmoraDoc* doc,
                              const std::atomic<int>& cancel,
                              const std::function<void()>& intersectionsFound,
                              uint64_t* chargePeak) {
  std::string failure;
  if (job && doc && cancel.load() == 0) {
    bool found = false;
    try {
      RunSteps(
          *job, *doc, cancel,
          [&found, &intersectionsFound] {
            found = true;
            if (intersectionsFound) intersectionsFound();
          },
          chargePeak);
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

void KeepFreedRenderJobMemory() {
#if defined(__GLIBC__)
  static std::once_flag once;
  std::call_once(once, [] {
    mallopt(M_MMAP_THRESHOLD, kLargestHeapArray);
    mallopt(M_TRIM_THRESHOLD, kKeptFreeMemory);
    mallopt(M_TOP_PAD, kKeptFreeMemory);
  });
#endif
}
