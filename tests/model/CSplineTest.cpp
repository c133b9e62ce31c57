// Cubic spline: tangents from the Jacobi solve and the Hermite samples.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/CSplineSegment.h"
#include "model/CSplineSolver.h"

namespace {

struct Point {
  float x, y, z;
};

// Fills the arrays Allocate sized to the point count and solves; frames[i] is the frame length of
// span i, and SampleX reads only the first count-1 of them.
CSplineSolver Solved(const std::vector<Point>& points, const std::vector<int>& frames) {
  CSplineSolver s;
  s.Allocate(static_cast<int>(points.size()));
  for (size_t i = 0; i < points.size(); ++i) {
    s.m_pointX[i] = points[i].x;
    s.m_pointY[i] = points[i].y;
    s.m_pointZ[i] = points[i].z;
    s.m_frames[i] = frames[i];
  }
  s.Solve();
  return s;
}

// Samples all spans one after another, as the users do.
std::vector<float> SampleX(CSplineSolver& s) {
  // Each span's Sample writes from index onward and advances index by the span's frame count, so
  // the arrays grow before each call; y and z are filled too, but only x is returned.
  std::vector<float> x, y, z;
  int index = 0;
  for (int i = 0; i + 1 < s.m_count; ++i) {
    CSplineSegment span;
    span.Set(s.m_deltaX[i], s.m_deltaY[i], s.m_deltaZ[i], s.m_tangentX[i], s.m_tangentY[i],
             s.m_tangentZ[i], s.m_endTangentX[i], s.m_endTangentY[i], s.m_endTangentZ[i],
             s.m_frames[i]);
    const int count = span.GetFrameCount();
    x.resize(index + count);
    y.resize(index + count);
    z.resize(index + count);
    span.Sample(s.m_pointX[i], s.m_pointY[i], s.m_pointZ[i], x.data(), y.data(), z.data(), index);
  }
  return x;
}

// Frames {10, 0} give one span of 10 samples; the middle sample is exactly 5, and the expected
// values are bit-exact floats. Free then empties every array and sets the count to 0.
TEST(CSplineSolver, TwoPointsGiveTheExactTangentsAndSamples) {
  CSplineSolver s = Solved({{0, 0, 0}, {10, 0, 0}}, {10, 0});
  EXPECT_EQ(s.m_ratio[0], 1.0f);
  EXPECT_EQ(s.m_tangentX[0], 10.0048828125f);
  EXPECT_EQ(s.m_tangentX[1], 10.0048828125f);
  EXPECT_EQ(s.m_endTangentX[0], 10.0048828125f);
  EXPECT_EQ(s.m_tangentY[0], 0.0f);

  const std::vector<double> expected = {0,
                                        1.0003515481948853,
                                        2.0004687309265137,
                                        3.0004100799560547,
                                        4.000234603881836,
                                        5,
                                        5.999765396118164,
                                        6.999589920043945,
                                        7.999531269073486,
                                        8.999648094177246};
  const std::vector<float> x = SampleX(s);
  ASSERT_EQ(x.size(), expected.size());
  for (size_t i = 0; i < x.size(); ++i) EXPECT_EQ(x[i], static_cast<float>(expected[i])) << "sample " << i;
  s.Free();
  EXPECT_EQ(s.m_count, 0);
  EXPECT_TRUE(s.m_pointX.empty());
  EXPECT_TRUE(s.m_frames.empty());
}

TEST(CSplineSolver, ThreePointsGiveTheExactTangents) {
  // Equal frame counts and equal chord lengths give a ratio of 1 for both chords.
  CSplineSolver s = Solved({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, {10, 10, 0});
  EXPECT_EQ(s.m_ratio[0], 1.0f);
  EXPECT_EQ(s.m_ratio[1], 1.0f);
  EXPECT_EQ(s.m_tangentX[0], 12.50244140625f);
  EXPECT_EQ(s.m_tangentX[1], 5.00244140625f);
  EXPECT_EQ(s.m_tangentX[2], -2.49755859375f);
  // Diagonals for r = 1: b = 2, 4, 2; c(0) = 1, c(1) = 1; a = 1.
  EXPECT_EQ(s.m_diag[0], 2.0f);
  EXPECT_EQ(s.m_diag[1], 4.0f);
  EXPECT_EQ(s.m_diag[2], 2.0f);
  EXPECT_EQ(s.m_upper[0], 1.0f);
  EXPECT_EQ(s.m_upper[1], 1.0f);
  EXPECT_EQ(s.m_lower[1], 1.0f);
  EXPECT_EQ(s.m_lower[2], 1.0f);
}

TEST(CSplineSolver, UnequalChordsGiveTheirRatio) {
  CSplineSolver s = Solved({{0, 0, 0}, {30, 0, 0}, {30, 10, 0}}, {5, 5, 0});
  EXPECT_EQ(s.m_ratio[0], 3.0f);
  EXPECT_EQ(s.m_ratio[1], 1.0f);
  EXPECT_EQ(s.m_diag[1], 24.0f);   // 2 * 3 * (3 + 1)
  EXPECT_EQ(s.m_upper[1], 9.0f);   // 3^2 * 1
  // Span 0's end tangent is the next point's tangent scaled by the chord ratio, here 3.
  EXPECT_EQ(s.m_endTangentX[0], 3.0f * s.m_tangentX[1]);
}

TEST(CSplineSolver, CoincidentPointsHoldStillWithoutNaN) {
  // A hold: the same point at two keys, then a move.
  CSplineSolver s = Solved({{5, 5, 5}, {5, 5, 5}, {25, 5, 5}}, {4, 4, 0});
  // The repeated point gives a chord of zero length; every tangent must still be finite.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(std::isfinite(s.m_tangentX[i])) << i;
    EXPECT_TRUE(std::isfinite(s.m_endTangentX[i])) << i;
  }
  const std::vector<float> x = SampleX(s);
  ASSERT_EQ(x.size(), 8u);
  // Span 0 covers samples 0 to 3 and holds at 5; the second span's samples 5 to 7 must rise.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(x[i], 5.0f) << "held sample " << i;
  for (int i = 5; i < 8; ++i) EXPECT_GT(x[i], x[i - 1]) << "moving sample " << i;
}

// With one point Solve leaves the tangent and delta at zero.
TEST(CSplineSolver, FewerThanTwoPointsChangeNothing) {
  CSplineSolver s = Solved({{3, 4, 5}}, {7});
  EXPECT_EQ(s.m_tangentX[0], 0.0f);
  EXPECT_EQ(s.m_deltaX[0], 0.0f);
}

TEST(CSplineSegment, ShortSpansYieldTheStartPointAlone) {
  struct Case {
    int frames;
    int expectedCount;
    int framesAfter;
  };
  // A span of 0 or 1 frames yields one sample, the start point; 0 is raised to 1 while -3 is kept,
  // as framesAfter shows.
  for (const Case c : {Case{0, 1, 1}, Case{1, 1, 1}, Case{-3, 1, -3}, Case{2, 2, 2}}) {
    CSplineSegment span;
    span.Set(10, 0, 0, 5, 0, 0, 5, 0, 0, c.frames);
    float x[4] = {-1, -1, -1, -1}, y[4] = {}, z[4] = {};
    // Starting at index 1 shows that Sample writes only from the index it is given.
    int index = 1;
    EXPECT_EQ(span.GetFrameCount(), c.expectedCount) << c.frames;
    span.Sample(7, 8, 9, x, y, z, index);
    EXPECT_EQ(index, 1 + c.expectedCount) << c.frames;
    EXPECT_EQ(x[1], 7.0f);
    EXPECT_EQ(y[1], 8.0f);
    EXPECT_EQ(z[1], 9.0f);
    EXPECT_EQ(x[0], -1.0f) << "nothing written before the index";
    EXPECT_EQ(span.m_frames, c.framesAfter) << c.frames;
  }
}

TEST(CSplineSegment, SampleFollowsTheHermiteBasis) {
  CSplineSegment span;
  span.Set(8, 0, 4, 2, 0, 0, 6, 0, 0, 2);
  float x[2], y[2], z[2];
  int index = 0;
  span.Sample(1, 0, 0, x, y, z, index);
  // t = 1/2: h1 = 1/2, h2 = -1/8, h3 = 1/8.
  EXPECT_EQ(x[1], 1.0f + 4.0f - 0.75f + 0.25f);
  EXPECT_EQ(z[1], 2.0f);
}

}  // namespace
