// Cost of the intersection-line step of a render job (finding, linking and
// merging the points) on 16 spheres in a 4 x 4 layout, neighbours passing
// through each other: about 1,300, 15,000, 63,000 and 144,000 triangles
// (spheres of 5, 16, 32 and 48 rings of twice as many segments). The face
// grids on 1 and 8 threads, and the all-pairs search beside them on the two
// smaller scenes.
//
//   intersect_lines_bench
//   intersect_lines_bench --benchmark_filter=Indexed/48

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include "RenderFixtures.h"
#include "tests/reference/IntersectReference.h"

namespace {

std::unique_ptr<CVelmoraDoc> MakeScene(int rings) {
  std::vector<std::vector<std::unique_ptr<VMRObject>>> scenes(2);
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      // Columns in pairs 150 apart, rows 180 apart: radius 100 makes each
      // sphere pass through its partner and its neighbours in the column.
      const double x = (column / 2) * 500.0 + (column % 2) * 150.0;
      const double y = row * 180.0 + (column % 2) * 30.0;
      const double z = ((row + column) % 3) * 20.0;
      scenes[size_t(row / 2)].push_back(fixtures::MakeSphere({x, y, z}, 100.0, rings, 2 * rings));
    }
  }
  auto doc = fixtures::MakeDocument(std::move(scenes));
  // A turn of each sphere about Z, so that no two of them are alike.
  int k = 0;
  for (auto& scene : doc->m_scenes)
    for (auto& object : scene->m_objects) object->m_keys[0]->m_rotZ = 7.0 * k++;
  doc->TransformAllToFrame(0);
  return doc;
}

void Count(benchmark::State& state, const CVelmoraDoc& doc) {
  double faces = 0, points = 0, lines = 0;
  for (const auto& s : doc.m_scenes) {
    for (const auto& o : s->m_objects) {
      faces += double(o->m_worldFaces.size());
      points += double(o->m_intersectPoints.size());
      lines += double(o->m_intersectLines.size());
    }
  }
  state.counters["faces"] = faces;
  state.counters["points"] = points;
  state.counters["lines"] = lines;
}

// Arguments: rings per sphere, threads.
void BM_Indexed(benchmark::State& state) {
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism, size_t(state.range(1)));
  auto doc = MakeScene(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    doc->ClearIntersectLines();
    state.ResumeTiming();
    doc->FindIntersectLines();
  }
  Count(state, *doc);
}

// Argument: rings per sphere.
void BM_AllPairs(benchmark::State& state) {
  auto doc = MakeScene(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    doc->ClearIntersectLines();
    state.ResumeTiming();
    reference::FindIntersectLinesAllPairs(*doc);
  }
  Count(state, *doc);
}

BENCHMARK(BM_Indexed)
    ->ArgsProduct({{5, 16, 32, 48}, {1, 8}})
    ->ArgNames({"rings", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_AllPairs)->Arg(5)->Arg(16)->ArgName("rings")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
