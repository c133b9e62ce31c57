#include "render/RenderJobSteps.h"

#include <mutex>
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdlib>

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

#if defined(__GLIBC__) && defined(MADV_HUGEPAGE) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
#define LORINDEL_MARK_HEAP_FOR_LARGE_PAGES 1
// Grows the heap by the room it keeps (kKeptFreeMemory) and marks the whole
// heap for large pages (model/LargePages.h). Fresh from the system every
// 4 KB page costs a fault on its first write, and the first job after a
// scene is loaded takes tens of megabytes in arrays below 2 MB from the
// heap; in a marked range one fault maps a whole aligned 2 MB. Pages are
// only made when written. Nothing is marked when the heap is not one block
// below the program break. Should the heap later grow past the room, or
// give some of it back, the part beyond keeps small pages.
void MarkHeapForLargePages() {
  constexpr size_t kProbe = size_t(1) << 20;  // below the heap's mapping limit
  void* block = std::malloc(kProbe);
  if (block == nullptr) return;
  // Before any thread is made the heap is the main arena alone, in one
  // block that ends at the program break.
  const uintptr_t probe = reinterpret_cast<uintptr_t>(block);
  const size_t heapBytes = mallinfo2().arena;
  uintptr_t end = reinterpret_cast<uintptr_t>(sbrk(0));
  const bool oneBlock = end != uintptr_t(-1) && heapBytes != 0 && heapBytes <= end &&
                        heapBytes <= 4 * size_t(kKeptFreeMemory) && probe >= end - heapBytes &&
                        probe < end;
  const uintptr_t start = end - heapBytes;
  std::free(block);  // the heap may give back a little of its top
  end = reinterpret_cast<uintptr_t>(sbrk(0));
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t first = (start + page - 1) & ~(page - 1);
  if (oneBlock && end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}
#endif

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
#if defined(LORINDEL_MARK_HEAP_FOR_LARGE_PAGES)
    MarkHeapForLargePages();
#endif
  });
#endif
}
