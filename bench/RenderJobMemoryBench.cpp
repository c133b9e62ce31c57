// What a render preview of sixteen spheres of 9,024 faces each (144,384 in
// all) costs: placed apart on a grid, and all about one centre as a model
// dropped with "Place all objects at center?" answered Yes, where every
// pair of spheres meets face by face. Each job (the render job's steps at
// 856 x 441) runs in a child process of its own, limited in address space
// (so a job that would take the machine ends there; the memory budget is
// half of the limit), and reports its wall time, its peak resident memory
// and how it ended.
//
//   render_job_memory_bench
//
// Arguments: placement (0 apart, 1 about one centre), address-space limit
// in GB (0: none, the computer's memory), budget (0 the budget of the limit,
// 1 none: every job is let in; only with a limit, which then ends the job).
// Counters: peak_rss_MB; outcome 0 rendered, 1 ended by the budget with the
// render's message, 2 ended by a failed allocation with the message, 3
// ended otherwise (killed, aborted).
//
// BM_RefuseRunawayRender: the spheres about one centre under a budget of
// budget_GB set in the child (0: the computer's), no address-space limit;
// the time until the job ends with the render's message. The first look at
// its search estimates 31 GB of points and lines. Measured on a shared
// 8-core machine (load about 12), before the search counted what it would
// charge and after (wall time, peak resident memory):
//
//   budget_GB   before              after
//   2           1.7 s,  563 MB      0.47 s, 59 MB
//   8           7.8 s,  2.3 GB      0.86 s, 59 MB
//   0 (12 GB)   10.5 s, 3.4 GB      1.25 s, 60 MB
//
// The spheres apart (a job that fits) take 300 to 340 ms either way.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcessRun.h"
#include "RenderFixtures.h"
#include "model/MemoryBudget.h"
#include "render/RenderJobSteps.h"

namespace {

constexpr int kSpheres = 16;
constexpr int kRings = 48;  // 4 x 48 x 47 = 9,024 faces a sphere

std::unique_ptr<CVelmoraDoc> Spheres(bool atOneCentre) {
  std::vector<std::vector<std::unique_ptr<VMRObject>>> scenes(1);
  for (int i = 0; i < kSpheres; ++i) {
    const double x = atOneCentre ? 0.0 : 250.0 * (i % 4), y = atOneCentre ? 0.0 : 250.0 * (i / 4);
    scenes[0].push_back(fixtures::MakeSphere({x, y, 0}, 100, kRings, 2 * kRings));
  }
  return fixtures::MakeDocument(std::move(scenes), 100);
}

[[noreturn]] void RenderInChild(bool atOneCentre, rlim_t addressSpace, bool unlimited) {
  rlimit limit{addressSpace, addressSpace};
  if (addressSpace != 0) ::setrlimit(RLIMIT_AS, &limit);
  if (unlimited) model::SetMemoryBudget(uint64_t(1) << 50);
  auto doc = Spheres(atOneCentre);
  auto job = fixtures::MakeJob(doc.get(), {900, -700, 600}, {375, 375, 0}, 856, 441);
  std::atomic<int> cancel{0};
  const std::string failure = RunRenderJobSteps(job.get(), doc.get(), cancel);
  if (failure.empty()) ::_exit(0);
  // The budget's refusal names what was left; a failed allocation does not.
  ::_exit(failure.find(" left ") != std::string::npos ? 1 : 2);
}

void BM_RenderSpheres(benchmark::State& state) {
  const bool atOneCentre = state.range(0) != 0;
  const rlim_t addressSpace = rlim_t(state.range(1)) << 30;
  const bool unlimited = state.range(2) != 0;
  bench::RunInChildProcess(
      state, [=] { RenderInChild(atOneCentre, addressSpace, unlimited); }, 2);
}

BENCHMARK(BM_RenderSpheres)
    ->ArgNames({"centre", "as_GB", "unbudgeted"})
    ->Args({0, 6, 0})
    ->Args({1, 6, 0})
    ->Args({1, 6, 1})
    ->Args({1, 16, 0})
    ->Args({1, 0, 0})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The runaway render of the spheres about one centre under a memory budget
// of budget_GB (0: the computer's, half of its memory), no address-space
// limit: the time until the job ends with the render's message (outcome 1).
void BM_RefuseRunawayRender(benchmark::State& state) {
  const uint64_t budget = uint64_t(state.range(0)) << 30;
  bench::RunInChildProcess(
      state,
      [=] {
        if (budget != 0) model::SetMemoryBudget(budget);
        RenderInChild(true, 0, false);
      },
      2);
}

BENCHMARK(BM_RefuseRunawayRender)
    ->ArgNames({"budget_GB"})
    ->Args({2})
    ->Args({8})
    ->Args({0})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  KeepFreedRenderJobMemory();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
