// Screen and plane tests of one render face.

#include <gtest/gtest.h>

#include "render/CRenderFace.h"

namespace {

CRenderVertex At(double x, double y, double wx = 0, double wy = 0, double wz = 0) {
  CRenderVertex v(x, y, 0.5);
  v.m_worldX = wx;
  v.m_worldY = wy;
  v.m_worldZ = wz;
  return v;
}

CRenderPoint PointAt(double x, double y, double wx = 0, double wy = 0, double wz = 0) {
  CRenderPoint p;
  p.m_x = x;
  p.m_y = y;
  p.m_worldX = wx;
  p.m_worldY = wy;
  p.m_worldZ = wz;
  return p;
}

// A screen triangle (0,0) (10,0) (0,10), lying in the world plane z = 0 with
// its normal towards +z.
struct FaceFixture : ::testing::Test {
  CRenderVertex a = At(0, 0, 0, 0, 0);
  CRenderVertex b = At(10, 0, 10, 0, 0);
  CRenderVertex c = At(0, 10, 0, 10, 0);
  CRenderFace face{0, 1, 2};
  void SetUp() override {
    face.m_minX = 0;
    face.m_maxX = 10;
    face.m_minY = 0;
    face.m_maxY = 10;
    face.m_normalZ = 1;
  }
};

TEST(TriangleArea2D, IsHalfTheAbsoluteCrossProduct) {
  EXPECT_DOUBLE_EQ(TriangleArea2D(0, 0, 10, 0, 0, 10), 50.0);
  EXPECT_DOUBLE_EQ(TriangleArea2D(0, 0, 0, 10, 10, 0), 50.0);  // clockwise: same area
  EXPECT_DOUBLE_EQ(TriangleArea2D(0, 0, 5, 5, 10, 10), 0.0);   // collinear
}

TEST_F(FaceFixture, StrictAndBorderContainment) {
  struct Case {
    double x, y;
    int inside, withBorder;
  } cases[] = {
      {2, 2, 1, 1},      // inside
      {5, 0, 0, 1},      // on an edge
      {5, 5, 0, 1},      // on the hypotenuse
      {0, 0, 0, 1},      // on a corner
      {6, 6, 0, 0},      // outside
      {-1, 2, 0, 0},     // outside, beyond a corner's edge
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.x << "," << k.y);
    EXPECT_EQ(face.ContainsInside(At(k.x, k.y), a, b, c), k.inside);
    EXPECT_EQ(face.ContainsInside(PointAt(k.x, k.y), a, b, c), k.inside);
    EXPECT_EQ(face.Contains(PointAt(k.x, k.y), a, b, c), k.withBorder);
  }
}

TEST_F(FaceFixture, ScreenBoundsIncludeTheBorder) {
  EXPECT_EQ(face.InScreenBounds(At(10, 10)), 1);
  EXPECT_EQ(face.InScreenBounds(PointAt(0, 0)), 1);
  EXPECT_EQ(face.InScreenBounds(At(10.001, 5)), 0);
  EXPECT_EQ(face.InScreenBounds(PointAt(5, -0.001)), 0);
}

TEST_F(FaceFixture, PlaneSideOfVerticesAndPoints) {
  // The eye looks at the plane z = 0 from z = 100.
  struct Case {
    double z;
    int vertexHidden, pointHidden;
  } cases[] = {
      {-5.0, 1, 1},     // behind the plane
      {5.0, 0, 0},      // between the plane and the eye
      {0.0, 1, 0},      // in the plane: a vertex is hidden, a point is not
      {-5e-6, 1, 0},    // within 1e-5 behind the plane: the point counts as in it
      {5e-6, 0, 0},
      {-2e-5, 1, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.z);
    EXPECT_EQ(face.HidesBehind(At(2, 2, 2, 2, k.z), a, b, c, 2, 2, 100), k.vertexHidden);
    EXPECT_EQ(face.HidesBehind(PointAt(2, 2, 2, 2, k.z), a, b, c, 2, 2, 100), k.pointHidden);
  }
}

TEST_F(FaceFixture, EyeBehindThePlaneSeesTheOtherSide) {
  // From z = -100 a vertex above the plane is behind it.
  EXPECT_EQ(face.HidesBehind(At(2, 2, 2, 2, 5), a, b, c, 2, 2, -100), 1);
  EXPECT_EQ(face.HidesBehind(At(2, 2, 2, 2, -5), a, b, c, 2, 2, -100), 0);
  EXPECT_EQ(face.HidesBehind(PointAt(2, 2, 2, 2, 5), a, b, c, 2, 2, -100), 1);
}

}  // namespace
