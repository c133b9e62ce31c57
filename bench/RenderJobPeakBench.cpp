// What a render preview (856 x 441) of each reference scene takes against
// what its meter is charged (tests/render/RenderJobPeak.h): the bound that
// refuses a job before its search (estimate_MB: RenderJobChargeAtLeast), the
// most the meter holds while the job runs (charge_MB), and the job's peak
// above its base (peak_MB), the blocks the C library's allocator takes for
// it, counted by a replaced operator new, with its images. charge_ratio and
// estimate_ratio are the two against the peak.
//
//   render_job_peak_bench
//
// The scene is the benchmark's argument: 0 four coincident spheres of 2,208
// faces, 1 sixteen interpenetrating spheres of 9,024 faces, 2 the furnished
// sample room.
//
// Measured on a shared, loaded 8-core machine (MB of 2^20 bytes), before the
// search charged its points 256 at a time a task (4,096 before) and the
// meshes were charged by what they take, and after:
//
//   scene                         peak    estimate before/after   charge before/after
//   coincident spheres           303.4       274.7 / 275.7            369.8 / 369.8
//   interpenetrating spheres      35.8        31.6 /  40.3            160.3 /  42.3
//   furnished room                 6.45        5.95 /  6.03            25.5 /   7.17
//
// The charge is now 1.11 to 1.22 times the peak, the estimate 0.91 to 1.13
// (the peak of the interpenetrating spheres varies by 1 MB from run to run).

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "RenderJobPeak.h"

namespace {

fixtures::ReferenceScene Scene(int which) {
  switch (which) {
    case 0: return fixtures::CoincidentSpheresScene(4, 24);
    case 1: return fixtures::InterpenetratingSpheresScene(48);
    default: return fixtures::FurnishedRoomScene(std::string(LORINDEL_SOURCE_DIR) + "/3dlib");
  }
}

void BM_RenderJobPeak(benchmark::State& state) {
  constexpr double kMB = 1 << 20;
  for (auto _ : state) {
    fixtures::ReferenceScene scene = Scene(int(state.range(0)));
    if (scene.doc == nullptr) {
      state.SkipWithError("the sample library cannot be read");
      return;
    }
    state.SetLabel(scene.name);
    const auto start = std::chrono::steady_clock::now();
    const fixtures::RenderJobPeak weighed = fixtures::WeighRenderJob(scene);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!weighed.failure.empty()) {
      state.SkipWithError(weighed.failure.c_str());
      return;
    }
    const double estimate = double(weighed.bound), charge = double(weighed.chargePeak),
                 peak = double(weighed.taken);
    state.counters["estimate_MB"] = estimate / kMB;
    state.counters["charge_MB"] = charge / kMB;
    state.counters["peak_MB"] = peak / kMB;
    state.counters["charge_ratio"] = charge / peak;
    state.counters["estimate_ratio"] = estimate / peak;
  }
}

BENCHMARK(BM_RenderJobPeak)
    ->ArgNames({"scene"})
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
