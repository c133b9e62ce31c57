// Polyline closing and appending.

#include <gtest/gtest.h>

#include "render/CPolyline.h"

namespace {

// Builds a polyline holding only the given indices, so each case can write its chain inline.
CPolyline Chain(std::vector<uint32_t> indices) {
  CPolyline p;
  p.m_indices = std::move(indices);
  return p;
}

// Closed needs at least three indices with the last equal to the first, so {0, 0} is too short.
TEST(Polyline, IsClosedNeedsThreeIndicesEndingAtTheStart) {
  EXPECT_EQ(Chain({0, 1, 2, 0}).IsClosed(), 1);
  EXPECT_EQ(Chain({0, 1, 0}).IsClosed(), 1);
  EXPECT_EQ(Chain({0, 0}).IsClosed(), 0);
  EXPECT_EQ(Chain({0, 1, 2}).IsClosed(), 0);
  EXPECT_EQ(Chain({}).IsClosed(), 0);
}

TEST(Polyline, AppendPolyline) {
  struct Case {
    const char* name;
    std::vector<uint32_t> other;
    int result;
    std::vector<uint32_t> after;
  } cases[] = {
      {"forwards", {2, 3, 4}, 1, {0, 1, 2, 3, 4}},
      {"backwards", {4, 3, 2}, 1, {0, 1, 2, 3, 4}},
      {"not touching", {5, 6}, 0, {0, 1, 2}},
      {"touching at our start only", {0, 7}, 0, {0, 1, 2}},
      {"empty", {}, 0, {0, 1, 2}},
      {"a single index", {2}, 0, {0, 1, 2}},
  };
  // Each case starts again from {0, 1, 2}. A chain meeting its end index 2, either way round, is
  // joined without repeating 2 and gives 1. Anything else gives 0 and leaves the indices
  // unchanged.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CPolyline a = Chain({0, 1, 2});
    EXPECT_EQ(a.AppendPolyline(Chain(k.other)), k.result);
    EXPECT_EQ(a.m_indices, k.after);
  }
}

}  // namespace
