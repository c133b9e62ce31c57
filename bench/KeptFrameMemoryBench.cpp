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

// Four spheres, two pairs that pass through each other, and a floor slab;
// about `triangles` faces.
std::unique_ptr<CVelmoraDoc> MakeScene(int triangles) {
  const int perSphere = (triangles - 12) / 4;
  const int rings = std::max(3, static_cast<int>(std::lround((1 + std::sqrt(1.0 + perSphere)) / 2)));
  std::vector<std::vector<std::unique_ptr<VMRObject>>> scenes(2);
  scenes[0].push_back(fixtures::MakeBox({-400, -400, -60}, {700, 500, 20}));
  scenes[0].push_back(fixtures::MakeSphere({0, 0, 100}, 120, rings, 2 * rings));
  scenes[0].push_back(fixtures::MakeSphere({150, 40, 140}, 110, rings, 2 * rings));
  scenes[1].push_back(fixtures::MakeSphere({350, 250, 100}, 100, rings, 2 * rings));
  scenes[1].push_back(fixtures::MakeSphere({450, 200, 160}, 90, rings, 2 * rings));
  return fixtures::MakeDocument(std::move(scenes));
}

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
        for (const auto& p : *lines) points += p->m_indices.size();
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
