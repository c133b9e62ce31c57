// Cost of a render job, whole and step by step, on generated scenes of about
// 1,000, 4,000 and 16,000 triangles: spheres in interpenetrating pairs on a
// floor slab, seen in perspective from above and to the side.
//
//   render_pipeline_bench --benchmark_filter=Pipeline
//   render_pipeline_bench --benchmark_filter='Step/5/'

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>

#include "RenderFixtures.h"
#include "render/RenderJobSteps.h"

namespace {

std::unique_ptr<CVelmoraDoc> MakeScene(int triangles) { return fixtures::MakeSpherePairsScene(triangles); }

int FaceCount(const CVelmoraDoc& doc) {
  int faces = 0;
  for (const auto& s : doc.m_scenes)
    for (const auto& o : s->m_objects) faces += o->GetFaceCount();
  return faces;
}

std::unique_ptr<CLineArtRenderer> MakeJob(CVelmoraDoc* doc) {
  return fixtures::MakeJob(doc, {1400, -1600, 1100}, {150, 50, 80}, 856, 441);
}

// Runs step `step` (1 to 11) of the job's sequence.
void RunStep(int step, CLineArtRenderer& job, CVelmoraDoc& doc) {
  switch (step) {
    case 1: doc.TransformAllToFrame(static_cast<unsigned int>(doc.m_currentFrame)); break;
    case 2: doc.ClearIntersectLines(); break;
    case 3: doc.FindIntersectLines(); break;
    case 4: job.BuildRenderMeshes(); break;
    case 5: job.FindHiddenEdges(); break;
    case 6: job.SeparateIntersectEdges(); break;
    case 7: job.SeparateVisibleEdges(); break;
    case 8: job.FindSeparatedHiddenEdges(); break;
    case 9: job.ClipEdges(); break;
    case 10: job.FindPolylines(); break;
    case 11: job.JoinPolylines(); break;
  }
}

void BM_Pipeline(benchmark::State& state) {
  auto doc = MakeScene(static_cast<int>(state.range(0)));
  std::atomic<int> cancel{0};
  size_t polylines = 0;
  for (auto _ : state) {
    auto job = MakeJob(doc.get());
    RunRenderJobSteps(job.get(), doc.get(), cancel);
    polylines = 0;
    for (const auto& m : job->m_meshes) polylines += m->m_polylines.size() + m->m_intersectPolylines.size();
    benchmark::DoNotOptimize(polylines);
  }
  state.counters["faces"] = FaceCount(*doc);
  state.counters["polylines"] = static_cast<double>(polylines);
}

// Times one step; the steps before it run untimed in every iteration.
void BM_Step(benchmark::State& state) {
  const int step = static_cast<int>(state.range(0));
  auto doc = MakeScene(static_cast<int>(state.range(1)));
  for (auto _ : state) {
    state.PauseTiming();
    auto job = MakeJob(doc.get());
    for (int s = 1; s < step; ++s) RunStep(s, *job, *doc);
    state.ResumeTiming();
    RunStep(step, *job, *doc);
  }
  state.counters["faces"] = FaceCount(*doc);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int size : {1000, 4000, 16000}) b->Arg(size);
}

void StepsAndSizes(benchmark::internal::Benchmark* b) {
  for (int step = 1; step <= 11; ++step)
    for (int size : {1000, 4000, 16000}) b->Args({step, size});
}

BENCHMARK(BM_Pipeline)->Apply(Sizes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Step)->Apply(StepsAndSizes)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
