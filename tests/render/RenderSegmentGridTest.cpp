// The occluder grid returns, ascending and once each, a superset of the
// segments whose boxes overlap a query box, borders included.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "render/GridCell.h"
#include "render/RenderSegmentGrid.h"

namespace {

using Box = RenderSegmentGrid::Box;

bool Overlaps(const Box& a, const Box& b) {
  return a.maxX >= b.minX && b.maxX >= a.minX && a.maxY >= b.minY && b.maxY >= a.minY;
}

// Boxes on a coarse lattice, so that many are level, upright or points, and
// many touch the query boxes exactly at a border or a corner.
Box LatticeBox(std::mt19937& random, double scale) {
  std::uniform_int_distribution<int> at(0, 40), length(0, 6);
  const double x = at(random), y = at(random);
  const int shape = static_cast<int>(random() % 4);  // level, upright, point, general
  const double w = shape == 1 || shape == 2 ? 0 : length(random);
  const double h = shape == 0 || shape == 2 ? 0 : length(random);
  return {x * scale, (x + w) * scale, y * scale, (y + h) * scale};
}

TEST(RenderSegmentGrid, CandidatesHoldEveryOverlappingBoxInOrder) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    std::mt19937 random(seed);
    const double scale = seed % 2 ? 1.0 : 0.1;  // 0.1 is not exact in binary
    const size_t count = seed <= 3 ? 300 : 3000;
    std::vector<Box> boxes;
    for (size_t i = 0; i < count; ++i) boxes.push_back(LatticeBox(random, scale));
    if (seed == 5) boxes.push_back({-1000, 1000, -500, 800});  // one that spans everything
    const auto grid = RenderSegmentGrid::Build(boxes);
    ASSERT_NE(grid, nullptr);
    std::vector<uint32_t> candidates;
    for (int q = 0; q < 400; ++q) {
      const Box query = q == 0 ? Box{-1e6, 1e6, -1e6, 1e6} : LatticeBox(random, scale);
      ASSERT_TRUE(grid->Candidates(query, candidates));
      for (size_t i = 1; i < candidates.size(); ++i) ASSERT_LT(candidates[i - 1], candidates[i]);
      size_t next = 0;
      for (size_t i = 0; i < boxes.size(); ++i) {
        if (!Overlaps(boxes[i], query)) continue;
        while (next < candidates.size() && candidates[next] < i) ++next;
        ASSERT_TRUE(next < candidates.size() && candidates[next] == i)
            << "seed " << seed << " query " << q << " misses box " << i;
      }
    }
  }
}

TEST(RenderSegmentGrid, NonFiniteBoxesAskForTheFullScan) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(RenderSegmentGrid::Build({{0, 1, 0, 1}, {nan, 1, 0, 1}}), nullptr);
  EXPECT_EQ(RenderSegmentGrid::Build({{0, inf, 0, 1}}), nullptr);
  const auto grid = RenderSegmentGrid::Build({{0, 1, 0, 1}, {2, 3, 2, 3}});
  ASSERT_NE(grid, nullptr);
  std::vector<uint32_t> candidates{7};
  EXPECT_FALSE(grid->Candidates({nan, 1, 0, 1}, candidates));
  EXPECT_TRUE(candidates.empty());
  EXPECT_FALSE(grid->Candidates({0, 1, -inf, 1}, candidates));
  EXPECT_TRUE(grid->Candidates({1, 2, 1, 2}, candidates));  // touches both at corners
  EXPECT_EQ(candidates, (std::vector<uint32_t>{0, 1}));
  EXPECT_TRUE(grid->Candidates({5, 6, 5, 6}, candidates));
  EXPECT_TRUE(candidates.empty());
  const auto empty = RenderSegmentGrid::Build({});
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->Candidates({0, 1, 0, 1}, candidates));
  EXPECT_TRUE(candidates.empty());
}

}  // namespace

namespace {

// The grids' cell of a position against the floor clamped into the grid.
TEST(GridCell, GivesTheClampedFloor) {
  const double values[] = {-1e300, -INFINITY,   -3.5, -1e-300, -0.0, 0.0, 1e-300, 0.5,
                           1.0,    6.999999999, 7.0,  7.5,     8.0,  1e9, 1e300,  INFINITY};
  for (int count : {1, 2, 8, 2048}) {
    for (double v : values) {
      const int expected = static_cast<int>(std::clamp(std::floor(v), 0.0, double(count - 1)));
      EXPECT_EQ(GridCell(v, count), expected) << v << " of " << count;
    }
  }
}

}  // namespace
