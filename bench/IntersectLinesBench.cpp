// Cost of the intersection-line step of a render job (finding, linking and
// merging the points) on 16 spheres in a 4 x 4 layout, neighbours passing
// through each other: about 1,300, 15,000, 63,000 and 144,000 triangles
// (spheres of 5, 16, 32 and 48 rings of twice as many segments). The face
// grids on 1 and 8 threads, and the all-pairs search beside them on the two
// smaller scenes.
//
//   intersect_lines_bench
//   intersect_lines_bench --benchmark_filter=Indexed/48
//   intersect_lines_bench --benchmark_filter=PointInTriangle

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <random>
#include <vector>

#include "RenderFixtures.h"
#include "model/IntersectGeometry.h"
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

// The point-in-triangle test alone, as the search asks it (argument 0) or
// by the sum of three arc cosines (1): random triangles with points in
// their planes, about as many inside as outside, one thread.
void BM_PointInTriangle(benchmark::State& state) {
  struct P3 {
    float m_x, m_y, m_z;
  };
  struct Query {
    P3 v0, v1, v2, x;
  };
  std::mt19937 random(7);
  std::uniform_real_distribution<double> at(-100, 100), weight(-0.6, 1.3);
  std::vector<Query> queries(1 << 16);
  for (Query& q : queries) {
    double c[3][3];
    for (auto& corner : c)
      for (double& v : corner) v = at(random);
    const double w0 = weight(random), w1 = weight(random) * (1 - w0), w2 = 1 - w0 - w1;
    auto p = [](const double v[3]) { return P3{float(v[0]), float(v[1]), float(v[2])}; };
    double x[3];
    for (int k = 0; k < 3; ++k) x[k] = w0 * c[0][k] + w1 * c[1][k] + w2 * c[2][k];
    q = {p(c[0]), p(c[1]), p(c[2]), p(x)};
  }
  const bool angles = state.range(0) != 0;
  int inside = 0;
  for (auto _ : state) {
    inside = 0;
    for (const Query& q : queries) {
      if (angles) {
        const float v0[3] = {q.v0.m_x, q.v0.m_y, q.v0.m_z}, v1[3] = {q.v1.m_x, q.v1.m_y, q.v1.m_z},
                    v2[3] = {q.v2.m_x, q.v2.m_y, q.v2.m_z}, x[3] = {q.x.m_x, q.x.m_y, q.x.m_z};
        inside += reference::PointInTriangleByAngles(v0, v1, v2, x);
      } else {
        inside += PointInTriangle(q.v0, q.v1, q.v2, q.x);
      }
    }
    benchmark::DoNotOptimize(inside);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(queries.size()));
  state.counters["inside_share"] = double(inside) / double(queries.size());
}

BENCHMARK(BM_PointInTriangle)->Arg(0)->Arg(1)->ArgName("angles");
BENCHMARK(BM_Indexed)
    ->ArgsProduct({{5, 16, 32, 48}, {1, 8}})
    ->ArgNames({"rings", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_AllPairs)->Arg(5)->Arg(16)->ArgName("rings")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
