// Cost of a render job, whole and step by step, on generated scenes of about
// 1,000, 16,000, 64,000, 144,000 and 1,000,000 triangles (sixteen spheres
// passing through each other, with upright boxes through them in all but the
// two largest) and on the 16,000-triangle scene with no vertex shared between
// faces; on 1 and 8 threads. The all-pairs reference steps run on the two
// small scenes in the same run, so that the speed-up is a ratio measured side
// by side; so does the grouping of edges by their ends beside its comparison
// sort.
//
//   render_pipeline_bench --benchmark_filter=Pipeline
//   render_pipeline_bench --benchmark_filter='Steps/3/'
//   render_pipeline_bench --benchmark_filter=EdgesByEnds
//
// Scene arguments: 0 = 1k, 1 = 16k, 2 = 64k, 3 = 144k, 4 = unwelded 16k, 5 = 1M.
// The step counters s01 to s11 are milliseconds of the job's steps in order.

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <atomic>
#include <chrono>
#include <string>

#include "RenderFixtures.h"
#include "render/EdgesByEnds.h"
#include "render/RenderJobSteps.h"
#include "tests/reference/RenderReference.h"

namespace {

std::unique_ptr<CVelmoraDoc> MakeScene(int scene) {
  switch (scene) {
    case 0: return fixtures::MakeDocument(fixtures::MakeSphereField(4, true));
    case 1: return fixtures::MakeDocument(fixtures::MakeSphereField(16, true));
    case 2: return fixtures::MakeDocument(fixtures::MakeSphereField(32, true));
    case 3: return fixtures::MakeDocument(fixtures::MakeSphereField(48, false));
    case 5: return fixtures::MakeDocument(fixtures::MakeSphereField(125, false));
    default: return fixtures::MakeDocument(fixtures::MakeSphereField(16, true, true));
  }
}

int FaceCount(const CVelmoraDoc& doc) {
  int faces = 0;
  for (const auto& s : doc.m_scenes)
    for (const auto& o : s->m_objects) faces += o->GetFaceCount();
  return faces;
}

std::unique_ptr<CLineArtRenderer> MakeJob(CVelmoraDoc* doc) {
  return fixtures::MakeJob(doc, {-550, -850, 800}, {255, 255, 0}, 1000, 1000);
}

size_t PolylineCount(const CLineArtRenderer& job) {
  size_t polylines = 0;
  for (const auto& m : job.m_meshes) polylines += m->m_polylines.size() + m->m_intersectPolylines.size();
  return polylines;
}

// Runs step `step` (1 to 11) of the job's sequence, shipped or reference.
void RunStep(int step, CLineArtRenderer& job, CVelmoraDoc& doc, bool reference) {
  if (reference) {
    reference::RunRenderJobStepReference(step, job, doc);
    return;
  }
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

// The whole job as the render thread runs it.
void BM_Pipeline(benchmark::State& state) {
  auto doc = MakeScene(static_cast<int>(state.range(0)));
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                              static_cast<size_t>(state.range(1)));
  std::atomic<int> cancel{0};
  size_t polylines = 0;
  for (auto _ : state) {
    auto job = MakeJob(doc.get());
    RunRenderJobSteps(job.get(), doc.get(), cancel);
    polylines = PolylineCount(*job);
    benchmark::DoNotOptimize(polylines);
  }
  state.counters["faces"] = FaceCount(*doc);
  state.counters["polylines"] = static_cast<double>(polylines);
}

// Every step of the job timed on its own, shipped (reference 0) or
// reference (1); the whole time is the sum.
void RunSteps(benchmark::State& state, bool reference) {
  auto doc = MakeScene(static_cast<int>(state.range(0)));
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                              static_cast<size_t>(state.range(1)));
  double seconds[12] = {};
  size_t polylines = 0, edges = 0;
  for (auto _ : state) {
    auto job = MakeJob(doc.get());
    double total = 0.0;
    for (int step = 1; step <= 11; ++step) {
      const auto start = std::chrono::steady_clock::now();
      RunStep(step, *job, *doc, reference);
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      seconds[step] += took.count();
      total += took.count();
    }
    state.SetIterationTime(total);
    polylines = PolylineCount(*job);
    edges = 0;
    for (const auto& m : job->m_meshes) edges += m->m_edges.size() + m->m_intersectEdges.size();
  }
  const double iterations = static_cast<double>(state.iterations());
  for (int step = 1; step <= 11; ++step)
    state.counters[(step < 10 ? "s0" : "s") + std::to_string(step)] = 1000.0 * seconds[step] / iterations;
  state.counters["faces"] = FaceCount(*doc);
  state.counters["polylines"] = static_cast<double>(polylines);
  state.counters["edges"] = static_cast<double>(edges);  // after the job, pieces included
}

void BM_Steps(benchmark::State& state) { RunSteps(state, false); }
void BM_ReferenceSteps(benchmark::State& state) { RunSteps(state, true); }

// Grouping the edges of every mesh of a scene by their ends after the mesh
// building step, by the shipped sort (reference 0) or the comparison sort (1).
void BM_EdgesByEnds(benchmark::State& state) {
  auto doc = MakeScene(static_cast<int>(state.range(0)));
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                              static_cast<size_t>(state.range(1)));
  auto job = MakeJob(doc.get());
  for (int step = 1; step <= 4; ++step) RunStep(step, *job, *doc, false);
  const bool comparison = state.range(2) != 0;
  for (auto _ : state) {
    for (const auto& mesh : job->m_meshes) {
      auto keyed = comparison ? reference::EdgesByEndsComparisonSort(mesh->m_edges)
                              : EdgesByEnds(mesh->m_edges);
      benchmark::DoNotOptimize(keyed.data());
    }
  }
}

void ScenesAndThreads(benchmark::internal::Benchmark* b) {
  for (int scene : {0, 1, 2, 3, 4, 5})
    for (int threads : {1, 8}) b->Args({scene, threads});
}

void SmallScenes(benchmark::internal::Benchmark* b) {
  for (int scene : {0, 1}) b->Args({scene, 1});
}

BENCHMARK(BM_Pipeline)->Apply(ScenesAndThreads)->MinTime(0.5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Steps)->Apply(ScenesAndThreads)->MinTime(0.5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EdgesByEnds)->ArgsProduct({{3, 5}, {1, 8}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceSteps)->Apply(SmallScenes)->MinTime(0.5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
