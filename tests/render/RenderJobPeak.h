#pragma once
// One render preview (856 x 441) of a reference scene, weighed: the bound
// that refuses it before its search, the most its meter held, and what it
// took above its base, counted by the replaced operator new of
// tests/swf/HeapCounter.cpp (link it): the blocks the C library's allocator
// takes for what the steps allocate, or what they hold at the end with the
// job's three images beside them (Qt's pixels, made after the steps, which
// the counter does not see), whichever is more. The pool of job arrays is
// emptied first, so that every array the job uses is new to it.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>

#include "HeapCounter.h"
#include "ReferenceScenes.h"
#include "render/JobArrayPool.h"
#include "render/RenderJobBudget.h"
#include "render/RenderJobSteps.h"

namespace fixtures {

struct RenderJobPeak {
  uint64_t bound = 0;       // RenderJobChargeAtLeast
  uint64_t chargePeak = 0;  // the most the meter held
  int64_t stepsPeak = 0;    // the most the steps held at once
  int64_t taken = 0;        // what the job took at its peak, images included
  std::string failure;      // the job's message, "" when it rendered
};

inline RenderJobPeak WeighRenderJob(ReferenceScene& scene) {
  RenderJobPeak weighed;
  auto job = MakeJob(scene.doc.get(), scene.eye, scene.target, 856, 441);
  scene.doc->TransformAllToFrame(0);
  weighed.bound = RenderJobChargeAtLeast(*scene.doc, *job);
  lineart::DropPooledJobArrays();
  const int64_t base = heapcount::LiveBlockBytes();
  heapcount::ResetPeak();
  std::atomic<int> cancel{0};
  weighed.failure = RunRenderJobSteps(job.get(), scene.doc.get(), cancel, {}, &weighed.chargePeak);
  weighed.stepsPeak = heapcount::PeakBlockBytes() - base;
  weighed.taken = std::max(weighed.stepsPeak,
                           heapcount::LiveBlockBytes() - base + int64_t(JobImageBytes(*job)));
  return weighed;
}

}  // namespace fixtures
