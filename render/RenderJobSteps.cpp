#include "render/RenderJobSteps.h"

#include <atomic>
#include <mutex>
#include <new>
#include <optional>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <tbb/task_scheduler_observer.h>

#include <cstdint>
#include <cstdio>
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

// The mapping that holds `address`, from /proc/self/maps; false when no
// mapping holds it.
bool MappingOf(uintptr_t address, uintptr_t& begin, uintptr_t& end) {
  FILE* maps = std::fopen("/proc/self/maps", "r");
  if (maps == nullptr) return false;
  bool found = false;
  char line[512];
  while (!found && std::fgets(line, sizeof line, maps) != nullptr) {
    unsigned long from = 0, to = 0;
    if (std::sscanf(line, "%lx-%lx", &from, &to) != 2 || address < from || address >= to) continue;
    begin = from;
    end = to;
    found = true;
  }
  std::fclose(maps);
  return found;
}

// Marks the heap that the calling thread allocates from for large pages
// (model/LargePages.h): the main heap, or the heap of the thread's arena,
// which the room the heap keeps maps whole at once. Fresh from the system
// every 4 KB page costs a page fault on its first write, and the first job after
// a scene is loaded takes tens of megabytes in arrays below 2 MB from the
// heaps of its threads; in a marked range one fault maps a whole aligned
// 2 MB. Pages are only made when written, and a 2 MB range that has had a
// page written before it was marked keeps small pages. The heap is found by
// a block of `probeBytes` taken from it, which it may grow for; a heap that
// the thread's arena adds later, or what the main heap grows past its room,
// is marked at the first call that finds the block there, and a call that
// finds it in the mapping marked last costs only the block.
constexpr uintptr_t kLargePage = uintptr_t(2) << 20;
// The C library's heaps for threads other than the first are this large at
// the most and begin at a multiple of it (twice its largest mapping limit).
constexpr uintptr_t kThreadHeapBytes = uintptr_t(2) * 4 * 1024 * 1024 * sizeof(long);

void MarkHeapOfThisThread(size_t probeBytes = size_t(64) << 10) {
  thread_local uintptr_t markedBegin = 0, markedEnd = 0;
  void* block = std::malloc(probeBytes);
  if (block == nullptr) return;
  const uintptr_t at = reinterpret_cast<uintptr_t>(block);
  // A thread's own heap (not the main heap, which ends at the break) starts
  // at a multiple of its largest size; several may share a mapping.
  const uintptr_t heap = at & ~(kThreadHeapBytes - 1);
  uintptr_t begin = 0, end = 0;
  bool fill = false;
  if ((at < markedBegin || at >= markedEnd) && MappingOf(at, begin, end) &&
      madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE) == 0) {
    markedBegin = begin;
    markedEnd = end;
    const uintptr_t brk = reinterpret_cast<uintptr_t>(sbrk(0));
    fill = heap >= begin && at - heap < kLargePage && end - heap > 2 * kLargePage &&
           !(brk >= begin && brk <= end);
  }
  if (!fill) {
    std::free(block);
    return;
  }
  // A thread's heap begins with its own records, written before it could be
  // marked, so its first 2 MB keep small pages: the block and the rest of
  // them are kept, never written and never freed, and the heap's blocks come
  // from the marked 2 MB ranges after them. Only when the block found the
  // heap's free end there; where the rest lands is known only once it is
  // taken, so it is taken again to fit when it lands elsewhere.
  // A block of n bytes takes n + 8 rounded up to 16, from 16 bytes before
  // the address it is given: the next one is given 16 bytes past its end.
  uintptr_t from = at + ((probeBytes + 8 + 15) & ~size_t(15)) + 16;
  for (int attempt = 0; attempt < 2 && from + 4096 < heap + kLargePage; ++attempt) {
    void* filler = std::malloc(heap + kLargePage - from + 8);  // ends on the boundary
    if (filler == nullptr) return;
    if (reinterpret_cast<uintptr_t>(filler) == from) return;
    from = reinterpret_cast<uintptr_t>(filler);
    std::free(filler);
  }
}

// Set once the process's heap settings are made (KeepFreedRenderJobMemory):
// from then on every job marks the heaps of its threads.
std::atomic<bool> g_markHeaps{false};

// Marks the heap of every thread that joins the arena of the thread that
// made it, each time it joins: the arena of a job's thread while the job
// runs, and from the program's start (KeepFreedRenderJobMemory) the arena of
// its first thread, where a document is loaded, so that a worker's heap is
// marked before those steps write to it.
class HeapMarkingObserver : public tbb::task_scheduler_observer {
public:
  HeapMarkingObserver() { observe(true); }
  ~HeapMarkingObserver() override { observe(false); }
  void on_scheduler_entry(bool) override { MarkHeapOfThisThread(); }
};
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
#if defined(LORINDEL_MARK_HEAP_FOR_LARGE_PAGES)
    std::optional<HeapMarkingObserver> marking;
    if (g_markHeaps.load()) {
      MarkHeapOfThisThread();
      marking.emplace();
    }
#endif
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
    // The heap grows by the room it keeps for a block of 1 MB (below the
    // mapping limit), and the whole of it is marked.
    MarkHeapOfThisThread(size_t(1) << 20);
    g_markHeaps.store(true);
    // Never destroyed: it observes until the program ends.
    new HeapMarkingObserver;
#endif
  });
#endif
}
