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
//   render_pipeline_bench --benchmark_filter='FirstAndNextJob|MinimalSilhouettePass'
//   render_pipeline_bench --first-and-next-steps <scene> <threads> [<jobs>]
//
// BM_FirstAndNextJob runs, in a fresh process of its own each time, a
// document's first job right after it is made (with its world copies, as a
// loaded document has them) and then its second job, and
// reports both: wall time (first_ms, next_ms), the CPU time of all threads
// (first_cpu_ms, next_cpu_ms) and the page faults (first_faults,
// next_faults). BM_MinimalSilhouettePass is the floor a job is weighed
// against: every vertex projected, every face's facing found and the edges
// grouped by their ends to pick the silhouettes and borders, nothing more.
//
// Scene arguments: 0 = 1k, 1 = 16k, 2 = 64k, 3 = 144k, 4 = unwelded 16k, 5 = 1M;
// and two scenes whose cost is their intersections: 6 = 256 spheres of 528
// triangles on a 16 x 16 grid, each through its eight neighbours (930 pairs
// that cut each other, 135k triangles), 7 = 64 spheres of 960 triangles on an
// 8 x 8 grid (210 pairs, 61k triangles).
// The step counters s01 to s11 are milliseconds of the job's steps in order.

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "RenderFixtures.h"
#include "render/EdgesByEnds.h"
#include "render/RenderJobSteps.h"
#include "tests/reference/RenderReference.h"

namespace {

std::unique_ptr<CVelmoraDoc> MakeSceneObjects(int scene) {
  switch (scene) {
    case 0: return fixtures::MakeDocument(fixtures::MakeSphereField(4, true));
    case 1: return fixtures::MakeDocument(fixtures::MakeSphereField(16, true));
    case 2: return fixtures::MakeDocument(fixtures::MakeSphereField(32, true));
    case 3: return fixtures::MakeDocument(fixtures::MakeSphereField(48, false));
    case 5: return fixtures::MakeDocument(fixtures::MakeSphereField(125, false));
    case 6: return fixtures::MakeDocument(fixtures::MakeSphereGrid(16, 12));
    case 7: return fixtures::MakeDocument(fixtures::MakeSphereGrid(8, 16));
    default: return fixtures::MakeDocument(fixtures::MakeSphereField(16, true, true));
  }
}

// The scene as opening a document or dropping a model leaves it: every
// object's world copy made for the current frame, on the GUI thread.
std::unique_ptr<CVelmoraDoc> MakeScene(int scene) {
  auto doc = MakeSceneObjects(scene);
  for (auto& s : doc->m_scenes)
    for (auto& object : s->m_objects) object->TransformToFrame(doc->m_currentFrame);
  return doc;
}

int FaceCount(const CVelmoraDoc& doc) {
  int faces = 0;
  for (const auto& s : doc.m_scenes)
    for (const auto& o : s->m_objects) faces += o->GetFaceCount();
  return faces;
}

// A job of 1000 x 1000 pixels looking at the scene from above one corner;
// the sphere grids seen whole.
std::unique_ptr<CLineArtRenderer> MakeJob(CVelmoraDoc* doc, int scene) {
  if (scene == 6) return fixtures::MakeJob(doc, {975, -1400, 2300}, {975, 975, 0}, 1000, 1000);
  if (scene == 7) return fixtures::MakeJob(doc, {455, -700, 1200}, {455, 455, 0}, 1000, 1000);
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
    auto job = MakeJob(doc.get(), static_cast<int>(state.range(0)));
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
    auto job = MakeJob(doc.get(), static_cast<int>(state.range(0)));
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

// Grouping the three edges of every face of every mesh of a scene by their
// ends, as the mesh building step groups them, by the shipped sort
// (reference 0) or the comparison sort (1).
void BM_EdgesByEnds(benchmark::State& state) {
  auto doc = MakeScene(static_cast<int>(state.range(0)));
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                              static_cast<size_t>(state.range(1)));
  auto job = MakeJob(doc.get(), static_cast<int>(state.range(0)));
  for (int step = 1; step <= 4; ++step) RunStep(step, *job, *doc, false);
  std::vector<std::vector<CRenderEdge>> faceEdges;
  for (const auto& mesh : job->m_meshes) {
    auto& edges = faceEdges.emplace_back();
    for (const CRenderFace& f : mesh->m_faces) {
      for (int e = 0; e < 3; ++e) {
        int a, b;
        f.EdgeEnds(e, a, b);
        edges.emplace_back(a, b, 0.0);
      }
    }
  }
  const bool comparison = state.range(2) != 0;
  for (auto _ : state) {
    for (const auto& edges : faceEdges) {
      auto keyed = comparison ? reference::EdgesByEndsComparisonSort(edges) : EdgesByEnds(edges);
      benchmark::DoNotOptimize(keyed.data());
    }
  }
}

// The CPU time of all threads of the process, its page faults and the time.
struct Usage {
  double cpuSeconds, faults, wallSeconds, systemSeconds;
};

Usage NowUsage() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + 1e-6 * double(t.tv_usec); };
  return {
      seconds(usage.ru_utime) + seconds(usage.ru_stime),
      double(usage.ru_minflt) + double(usage.ru_majflt),
      std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(),
      seconds(usage.ru_stime)};
}

// The child's side of BM_FirstAndNextJob: a document made, its first job and
// its second, each a job as the render thread runs it; prints the six figures.
int FirstAndNextJob(int scene, int threads) {
  tbb::global_control control(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(threads));
  auto doc = MakeScene(scene);
  std::atomic<int> cancel{0};
  double figures[6];
  for (int job = 0; job < 2; ++job) {
    const Usage before = NowUsage();
    auto made = MakeJob(doc.get(), scene);
    RunRenderJobSteps(made.get(), doc.get(), cancel);
    benchmark::DoNotOptimize(PolylineCount(*made));
    made.reset();
    const Usage after = NowUsage();
    figures[3 * job] = after.wallSeconds - before.wallSeconds;
    figures[3 * job + 1] = after.cpuSeconds - before.cpuSeconds;
    figures[3 * job + 2] = after.faults - before.faults;
  }
  std::printf("%.9f %.9f %.0f %.9f %.9f %.0f\n", figures[0], figures[1], figures[2], figures[3],
              figures[4], figures[5]);
  return 0;
}

constexpr const char* kFirstAndNextJobFlag = "--first-and-next-job";

// The first and the next jobs of a document made anew, step by step: for
// each step the wall and CPU milliseconds (of it the system's, where page
// faults are served) and the page faults of the first job and of the next,
// as a table on standard output; a total row last. With more than two jobs,
// each figure of the next job is the least of the jobs after the first,
// which a loaded machine disturbs least.
int FirstAndNextSteps(int scene, int threads, int jobs) {
  tbb::global_control control(tbb::global_control::max_allowed_parallelism,
                              static_cast<size_t>(threads));
  auto doc = MakeScene(scene);
  double figures[2][13][4] = {};
  auto keep = [&figures](int run, int row, const Usage& before, const Usage& after) {
    const int job = run == 0 ? 0 : 1;
    const double measured[4] = {1000.0 * (after.wallSeconds - before.wallSeconds),
                                1000.0 * (after.cpuSeconds - before.cpuSeconds),
                                1000.0 * (after.systemSeconds - before.systemSeconds),
                                after.faults - before.faults};
    for (int k = 0; k < 4; ++k)
      if (run <= 1 || measured[k] < figures[job][row][k]) figures[job][row][k] = measured[k];
  };
  for (int run = 0; run < std::max(2, jobs); ++run) {
    auto made = MakeJob(doc.get(), scene);
    for (int step = 1; step <= 11; ++step) {
      const Usage before = NowUsage();
      RunStep(step, *made, *doc, false);
      keep(run, step, before, NowUsage());
    }
    const Usage before = NowUsage();
    made.reset();
    keep(run, 0, before, NowUsage());
  }
  for (int job = 0; job < 2; ++job)
    for (int row = 0; row < 12; ++row)
      for (int k = 0; k < 4; ++k) figures[job][12][k] += figures[job][row][k];
  std::printf(
      "step  first_ms first_cpu_ms first_sys_ms first_faults  next_ms next_cpu_ms next_sys_ms "
      "next_faults\n");
  for (int step = 1; step <= 13; ++step) {
    const int row = step <= 11 ? step : step == 12 ? 0 : 12;  // the job's deletion, then the sum
    const double* a = figures[0][row];
    const double* b = figures[1][row];
    std::printf("%4s %9.1f %12.1f %12.1f %12.0f %8.1f %11.1f %11.1f %11.0f\n",
                row == 0    ? "del"
                : row == 12 ? "sum"
                            : std::to_string(row).c_str(),
                a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3]);
  }
  return 0;
}

constexpr const char* kFirstAndNextStepsFlag = "--first-and-next-steps";

void BM_FirstAndNextJob(benchmark::State& state) {
  double sums[6] = {};
  for (auto _ : state) {
    const std::string command = std::filesystem::read_symlink("/proc/self/exe").string() + " " +
                                std::string(kFirstAndNextJobFlag) + " " +
                                std::to_string(state.range(0)) + " " + std::to_string(state.range(1));
    FILE* child = popen(command.c_str(), "r");
    double figures[6] = {};
    const bool read = child != nullptr &&
                      std::fscanf(child, "%lf %lf %lf %lf %lf %lf", &figures[0], &figures[1],
                                  &figures[2], &figures[3], &figures[4], &figures[5]) == 6;
    if (child != nullptr) pclose(child);
    if (!read) {
      state.SkipWithError("the job's process gave no figures");
      return;
    }
    state.SetIterationTime(figures[0]);
    for (int i = 0; i < 6; ++i) sums[i] += figures[i];
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["first_ms"] = 1000.0 * sums[0] / n;
  state.counters["first_cpu_ms"] = 1000.0 * sums[1] / n;
  state.counters["first_faults"] = sums[2] / n;
  state.counters["next_ms"] = 1000.0 * sums[3] / n;
  state.counters["next_cpu_ms"] = 1000.0 * sums[4] / n;
  state.counters["next_faults"] = sums[5] / n;
  state.counters["first_per_next_cpu"] = sums[4] > 0 ? sums[1] / sums[4] : 0.0;
}

// The least a silhouette drawing does: every vertex projected, the facing of
// every face towards the eye, and the three edges of every face grouped by
// their ends; an edge of one face or of two faces turned opposite ways is
// drawn. The world copies are made once, outside the loop.
void BM_MinimalSilhouettePass(benchmark::State& state) {
  auto doc = MakeScene(static_cast<int>(state.range(0)));
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                              static_cast<size_t>(state.range(1)));
  doc->TransformAllToFrame(0);
  auto job = MakeJob(doc.get(), static_cast<int>(state.range(0)));
  size_t drawn = 0;
  for (auto _ : state) {
    drawn = 0;
    for (const auto& scene : doc->m_scenes) {
      for (const auto& object : scene->m_objects) {
        const auto& vertices = object->m_worldVertices;
        const auto& faces = object->m_worldFaces;
        std::vector<double> window(3 * vertices.size());
        tbb::parallel_for(size_t(0), vertices.size(), [&](size_t i) {
          const VMRVertex& v = *vertices[i];
          job->Project(v.m_x, v.m_y, v.m_z, window[3 * i], window[3 * i + 1], window[3 * i + 2]);
        });
        std::vector<signed char> front(faces.size());
        std::vector<KeyedEdge> keyed(3 * faces.size());
        tbb::parallel_for(size_t(0), faces.size(), [&](size_t f) {
          const VMRFace& face = *faces[f];
          const VMRVertex& a = *vertices[face.m_a];
          const double dx = job->m_eyeX - a.m_x, dy = job->m_eyeY - a.m_y, dz = job->m_eyeZ - a.m_z;
          front[f] = dx * face.m_nx + dy * face.m_ny + dz * face.m_nz > 0.0 ? 1 : 0;
          const uint32_t e = static_cast<uint32_t>(3 * f);
          keyed[e] = {EndsKey(face.m_a, face.m_b), e};
          keyed[e + 1] = {EndsKey(face.m_a, face.m_c), e + 1};
          keyed[e + 2] = {EndsKey(face.m_b, face.m_c), e + 2};
        });
        const std::vector<KeyedEdge> sorted = SortByEnds(std::move(keyed));
        for (size_t g = 0; g < sorted.size();) {
          size_t end = g + 1;
          while (end < sorted.size() && sorted[end].key == sorted[g].key) ++end;
          if (end - g == 1 || (end - g == 2 && front[sorted[g].index / 3] != front[sorted[g + 1].index / 3]))
            ++drawn;
          g = end;
        }
      }
    }
    benchmark::DoNotOptimize(drawn);
  }
  state.counters["faces"] = FaceCount(*doc);
  state.counters["drawn_edges"] = static_cast<double>(drawn);
}

void ScenesAndThreads(benchmark::internal::Benchmark* b) {
  for (int scene : {0, 1, 2, 3, 4, 5, 6, 7})
    for (int threads : {1, 8}) b->Args({scene, threads});
}

void SmallScenes(benchmark::internal::Benchmark* b) {
  for (int scene : {0, 1}) b->Args({scene, 1});
}

BENCHMARK(BM_Pipeline)->Apply(ScenesAndThreads)->MinTime(0.5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Steps)->Apply(ScenesAndThreads)->MinTime(0.5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EdgesByEnds)->ArgsProduct({{3, 5}, {1, 8}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceSteps)->Apply(SmallScenes)->MinTime(0.5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstAndNextJob)->Apply(ScenesAndThreads)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinimalSilhouettePass)->Apply(ScenesAndThreads)->MinTime(0.5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  KeepFreedRenderJobMemory();
  if (argc == 4 && std::strcmp(argv[1], kFirstAndNextJobFlag) == 0)
    return FirstAndNextJob(std::atoi(argv[2]), std::atoi(argv[3]));
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], kFirstAndNextStepsFlag) == 0)
    return FirstAndNextSteps(std::atoi(argv[2]), std::atoi(argv[3]),
                             argc == 5 ? std::atoi(argv[4]) : 2);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
