// The memory one frame of an SWF range holds until the movie is written,
// whole and trimmed to what the movie writer reads, on the pipeline
// benchmark's scene at about 16,000 and 144,000 triangles. Counted by a
// replaced operator new (tests/swf/HeapCounter.cpp) as what deleting the
// frame frees.
//
//   kept_frame_memory_bench

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>

#include "HeapCounter.h"
#include "RenderFixtures.h"
#include "render/RenderJobSteps.h"

namespace {

std::unique_ptr<CVelmoraDoc> MakeScene(int triangles) { return fixtures::MakeSpherePairsScene(triangles); }

void BM_KeptFrameBytes(benchmark::State& state) {
  auto doc = MakeScene(static_cast<int>(state.range(0)));
  const bool trimmed = state.range(1) != 0;
  std::atomic<int> cancel{0};
  int64_t held = 0;
  size_t points = 0;
  for (auto _ : state) {
    auto job = fixtures::MakeJob(doc.get(), {1400, -1600, 1100}, {150, 50, 80}, 600, 500);
    job->m_keepOffImageEdges = 0;
    RunRenderJobSteps(job.get(), doc.get(), cancel);
    if (trimmed) job->KeepOnlyMovieData();
    points = 0;
    for (const auto& mesh : job->m_meshes)
      for (const auto* lines : {&mesh->m_polylines, &mesh->m_intersectPolylines})
        for (const auto& p : *lines) points += p.m_indices.size();
    const int64_t with = heapcount::LiveBytes();
    job.reset();
    held = with - heapcount::LiveBytes();
  }
  int faces = 0;
  for (const auto& s : doc->m_scenes)
    for (const auto& o : s->m_objects) faces += o->GetFaceCount();
  state.counters["faces"] = faces;
  state.counters["held_bytes"] = static_cast<double>(held);
  state.counters["polyline_points"] = static_cast<double>(points);
}

BENCHMARK(BM_KeptFrameBytes)
    ->ArgsProduct({{16000, 144000}, {0, 1}})
    ->ArgNames({"triangles", "trimmed"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
