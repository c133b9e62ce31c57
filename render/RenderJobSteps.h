#pragma once
// The step sequence of a render job as the render thread runs it: the
// document's preparation for its current frame, then the job's pipeline.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class CLineArtRenderer;
class CVelmoraDoc;

// Runs nothing when the job or the document is missing or `cancel` is already
// set. Otherwise runs, in order: TransformAllToFrame (current frame),
// ClearIntersectLines, FindIntersectLines, BuildRenderMeshes, FindHiddenEdges,
// SeparateIntersectEdges, SeparateVisibleEdges, FindSeparatedHiddenEdges,
// ClipEdges, FindPolylines, JoinPolylines, returning at once when `cancel` has
// been set after any step but the last. In every case the job (when there is
// one) ends with m_finished set to 1. Progress goes to the calling thread's
// progress sink (platform/RenderProgress.h). `intersectionsFound`, when
// given, is called once the document's intersection data is complete: from
// then on the steps only read the document.
//
// The steps weigh what the job takes (its images, the intersection points
// and lines as they are found, the meshes) against the memory budget beside
// the document. A job that would pass it, or whose allocation fails, ends
// there: its meshes are dropped, and so is the document's intersection data
// unless `intersectionsFound` had been called (then the caller drops it), and
// the message that says so (model::RenderRefusal) is returned. Otherwise "".
// `chargePeak`, when given, is set to the most the job's meter held at once.
std::string RunRenderJobSteps(CLineArtRenderer* job, CVelmoraDoc* doc,
                              const std::atomic<int>& cancel,
                              const std::function<void()>& intersectionsFound = {},
                              uint64_t* chargePeak = nullptr);

// Sets the C library's heap, for the whole process, to keep the memory that
// a job frees for the next one, instead of handing it back to the system at
// once and faulting in fresh pages at the next job; and marks the heap, and
// from then on the heap of every thread that runs a job's steps or a task of
// the first thread's, for large pages, so that the first job's fresh pages
// come 2 MB to a fault (not under the sanitizers, whose heap is their own).
// Called once at the program's start, before any thread is made; later calls
// do nothing.
void KeepFreedRenderJobMemory();
