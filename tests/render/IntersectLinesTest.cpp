// The document's preparation steps: transforming to the frame, finding,
// linking and merging intersection points, and the world-space geometry.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "RenderFixtures.h"
#include "model/IntersectGeometry.h"
#include "platform/RenderProgress.h"
#include "tests/reference/IntersectReference.h"

namespace {

using fixtures::MakeBox;
using fixtures::MakeDocument;

struct P3 {
  float m_x, m_y, m_z;
};

// Records every progress report of the calling thread while alive.
struct ProgressLog {
  std::vector<std::pair<std::string, double>> reports;
  platform::RenderProgressSink previous;
  ProgressLog() {
    previous = platform::SetRenderProgressSink(
        [this](const std::string& text, double fraction) { reports.push_back({text, fraction}); });
  }
  ~ProgressLog() { platform::SetRenderProgressSink(std::move(previous)); }
};

std::vector<std::vector<std::unique_ptr<VMRObject>>> Scenes(std::unique_ptr<VMRObject> a,
                                                           std::unique_ptr<VMRObject> b) {
  std::vector<std::vector<std::unique_ptr<VMRObject>>> scenes(1);
  scenes[0].push_back(std::move(a));
  scenes[0].push_back(std::move(b));
  return scenes;
}

TEST(IntersectGeometry, AngleBetween) {
  const P3 x{0, 0, 0}, a{1, 0, 0}, b{0, 2, 0}, c{-3, 0, 0};
  EXPECT_NEAR(AngleBetween(x, a, b), 3.141592653589793 / 2, 1e-12);
  EXPECT_NEAR(AngleBetween(x, a, c), 3.141592653589793, 1e-12);
  EXPECT_TRUE(std::isnan(AngleBetween(x, x, a)));  // X on a corner
}

TEST(IntersectGeometry, PointInTriangle) {
  const P3 v0{0, 0, 0}, v1{10, 0, 0}, v2{0, 10, 0};
  struct Case {
    P3 x;
    int inside;
  } cases[] = {
      {{2, 2, 0}, 1}, {{5, 0, 0}, 1},   {{5, 5, 0}, 1},   {{0, 0, 0}, 1},  // inside, sides, corner
      {{10, 0, 0}, 1}, {{6, 6, 0}, 0},  {{-1, 1, 0}, 0},  {{20, 0, 0}, 0},  // beyond a corner on a side's line
  };
  for (const Case& k : cases) {
    EXPECT_EQ(PointInTriangle(v0, v1, v2, k.x), k.inside) << k.x.m_x << "," << k.x.m_y;
  }
}

TEST(IntersectGeometry, PointOnASidesLineBeyondTheTriangleIsOutsideDespiteRounding) {
  // X lies on the line through V0 and V1, beyond V1; rounding puts the raw
  // cosine of the angle at X just above 1.
  const float ax = 303 / 10.0f, ay = 999 / 10.0f, k = 1.0f + 147 / 100.0f;
  const P3 v0{0, 0, 0}, v1{ax, ay, 0}, v2{-50, 10, 0}, x{k * ax, k * ay, 0};
  const float ux = x.m_x, uy = x.m_y, vx = x.m_x - ax, vy = x.m_y - ay;
  const double raw = (double(ux) * vx + double(uy) * vy) /
                     (std::sqrt(double(ux) * ux + double(uy) * uy) * std::sqrt(double(vx) * vx + double(vy) * vy));
  ASSERT_GT(raw, 1.0);
  EXPECT_EQ(AngleBetween(x, v0, v1), 0.0);
  EXPECT_EQ(PointInTriangle(v0, v1, v2, x), 0);
}

// Where the shipped test settles a point by the areas it makes with the
// sides, it must answer as the sum of the angles does: triangles of every
// shape (slivers and tiny ones among them) with points inside, outside, near
// the sides and corners, just outside the tolerance's border, off the plane
// and not a number.
TEST(IntersectGeometry, PointInTriangleAnswersAsTheAngleSumOnEveryKindOfPoint) {
  std::mt19937 random(39);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * unit(random); };
  auto logUniform = [&](double lo, double hi) { return lo * std::pow(hi / lo, unit(random)); };
  struct Kind {
    const char* name;
    int count;
  } const kinds[] = {
      {"anywhere", 300000},      {"near a side", 300000},   {"at the tolerance's border", 300000},
      {"near a corner", 200000}, {"off the plane", 300000}, {"sliver", 200000}};
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    int differ = 0, inside = 0;
    for (int i = 0; i < kind.count; ++i) {
      const double scale = logUniform(1e-3, 1e4);
      double c[3][3];
      for (auto& corner : c)
        for (double& v : corner) v = uniform(-scale, scale);
      if (std::string(kind.name) == "sliver") {
        // The third corner close to the line of the other two.
        const double t = uniform(-0.5, 1.5), off = logUniform(1e-7, 1e-2);
        for (int k = 0; k < 3; ++k)
          c[2][k] = c[0][k] + t * (c[1][k] - c[0][k]) + off * scale * uniform(-1, 1);
      }
      // Barycentric weights of X.
      double w[3] = {uniform(-0.3, 1.3), uniform(-0.3, 1.3), 0};
      const int side = static_cast<int>(random() % 3);
      if (std::string(kind.name) == "near a side" ||
          std::string(kind.name) == "at the tolerance's border") {
        const double along = uniform(-0.2, 1.2);
        const double away = std::string(kind.name) == "near a side"
                                ? logUniform(1e-9, 1e-2) * (random() % 2 ? 1 : -1)
                                : -uniform(0.0, 4e-4);
        w[side] = away;
        w[(side + 1) % 3] = along * (1 - away);
      } else if (std::string(kind.name) == "near a corner") {
        w[side] = 1 - logUniform(1e-9, 1e-2);
        w[(side + 1) % 3] = uniform(-1e-2, 1e-2);
      }
      double sumOthers = 0;
      for (int k = 0; k < 3; ++k)
        if (k != (side + 2) % 3) sumOthers += w[k];
      w[(side + 2) % 3] = 1 - sumOthers;
      double x[3];
      for (int k = 0; k < 3; ++k) x[k] = w[0] * c[0][k] + w[1] * c[1][k] + w[2] * c[2][k];
      if (std::string(kind.name) == "off the plane") {
        const double h = logUniform(1e-9, 1e-1) * scale;
        for (double& v : x) v += h * uniform(-1, 1);
      }
      float v0[3], v1[3], v2[3], xf[3];
      for (int k = 0; k < 3; ++k) {
        v0[k] = float(c[0][k]);
        v1[k] = float(c[1][k]);
        v2[k] = float(c[2][k]);
        xf[k] = float(x[k]);
      }
      if (i % 10007 == 0) xf[i % 3] = std::numeric_limits<float>::quiet_NaN();
      const P3 p0{v0[0], v0[1], v0[2]}, p1{v1[0], v1[1], v1[2]}, p2{v2[0], v2[1], v2[2]},
          px{xf[0], xf[1], xf[2]};
      const int expected = reference::PointInTriangleByAngles(v0, v1, v2, xf);
      inside += expected;
      if (PointInTriangle(p0, p1, p2, px) != expected && ++differ <= 5)
        ADD_FAILURE() << "corners (" << v0[0] << " " << v0[1] << " " << v0[2] << ") (" << v1[0]
                      << " " << v1[1] << " " << v1[2] << ") (" << v2[0] << " " << v2[1] << " "
                      << v2[2] << "), point (" << xf[0] << " " << xf[1] << " " << xf[2]
                      << "): sum says " << expected;
    }
    EXPECT_EQ(differ, 0);
    // Both answers occur.
    EXPECT_GT(inside, 0);
    EXPECT_LT(inside, kind.count);
  }
}

// A point beyond all corners on one axis is taken as outside without the
// angles only where it lies far enough beyond them: points just outside a
// side that lies along an axis (beyond all corners on the axis across it,
// yet inside by the tolerance) and points around the share that decides
// must answer as the angle sum does.
TEST(IntersectGeometry, PointsBeyondTheCornersOnAnAxisAnswerAsTheAngleSum) {
  auto answers = [](const float v[3][3], const float x[3]) {
    const P3 p0{v[0][0], v[0][1], v[0][2]}, p1{v[1][0], v[1][1], v[1][2]},
        p2{v[2][0], v[2][1], v[2][2]}, px{x[0], x[1], x[2]};
    const float d[3][3] = {{x[0] - v[0][0], x[1] - v[0][1], x[2] - v[0][2]},
                           {x[0] - v[1][0], x[1] - v[1][1], x[2] - v[1][2]},
                           {x[0] - v[2][0], x[1] - v[2][1], x[2] - v[2][2]}};
    struct {
      int shipped, bySum;
      bool beyond;
    } a{PointInTriangle(p0, p1, p2, px), reference::PointInTriangleByAngles(v[0], v[1], v[2], x),
        intersect_detail::BeyondCorners(d[0], d[1], d[2])};
    return a;
  };
  // Side V0-V1 along x at y = 0, V2 above it.
  const float v[3][3] = {{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}};
  const struct {
    const char* name;
    float x[3];
    int inside;
    bool beyond;
  } cases[] = {
      {"just below the side", {0.5f, -1e-6f, 0}, 1, false},
      {"below the side, inside by the tolerance", {0.5f, -1e-4f, 0}, 1, false},
      {"below the side, beyond the tolerance", {0.5f, -2e-4f, 0}, 0, false},
      {"far below the side", {0.5f, -0.3f, 0}, 0, true},
      {"beyond the corners along x", {2, 0.5f, 0}, 0, true},
      {"far above the plane", {0.3f, 0.3f, 5}, 0, true},
      {"just above the plane, over the face", {0.3f, 0.3f, 1e-6f}, 1, false},
      // The sum is not a number, which counts as a corner: inside.
      {"not a number", {std::numeric_limits<float>::quiet_NaN(), -1, 0}, 1, false},
      {"infinitely far", {0.5f, -std::numeric_limits<float>::infinity(), 0}, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto a = answers(v, c.x);
    EXPECT_EQ(a.bySum, c.inside);
    EXPECT_EQ(a.shipped, a.bySum);
    EXPECT_EQ(a.beyond, c.beyond);
  }

  // Triangles with a side along an axis, points near that side and points
  // beyond the corners at shares around the one that decides.
  std::mt19937 random(3939);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * unit(random); };
  auto logUniform = [&](double lo, double hi) { return lo * std::pow(hi / lo, unit(random)); };
  int differ = 0, beyond = 0, inside = 0;
  const int count = 400000;
  for (int i = 0; i < count; ++i) {
    const double scale = logUniform(1e-3, 1e4);
    double c[3][3];
    for (auto& corner : c)
      for (double& k : corner) k = uniform(-scale, scale);
    const int axis = static_cast<int>(random() % 3);
    c[1][axis] = c[0][axis];
    double x[3];
    if (i % 2 == 0) {
      // Near the side V0-V1, off it across the axis.
      const double along = uniform(-0.2, 1.2);
      for (int k = 0; k < 3; ++k) x[k] = c[0][k] + along * (c[1][k] - c[0][k]);
      x[axis] += logUniform(1e-9, 1e-1) * scale * (random() % 2 ? 1 : -1);
    } else {
      // Beyond the corners on the axis, by a share of the distance around kBeyondShare.
      const double lo = std::min({c[0][axis], c[1][axis], c[2][axis]});
      for (int k = 0; k < 3; ++k) x[k] = uniform(-scale, scale);
      x[axis] = lo - logUniform(1e-3, 1e1) * intersect_detail::kBeyondShare * scale;
    }
    float vf[3][3], xf[3];
    for (int k = 0; k < 3; ++k) {
      for (int j = 0; j < 3; ++j) vf[j][k] = float(c[j][k]);
      xf[k] = float(x[k]);
    }
    const auto a = answers(vf, xf);
    beyond += a.beyond;
    inside += a.bySum;
    if (a.shipped != a.bySum && ++differ <= 5)
      ADD_FAILURE() << "corners (" << vf[0][0] << " " << vf[0][1] << " " << vf[0][2] << ") ("
                    << vf[1][0] << " " << vf[1][1] << " " << vf[1][2] << ") (" << vf[2][0] << " "
                    << vf[2][1] << " " << vf[2][2] << "), point (" << xf[0] << " " << xf[1] << " "
                    << xf[2] << "): sum says " << a.bySum;
  }
  EXPECT_EQ(differ, 0);
  // Both ways of answering and both answers occur.
  EXPECT_GT(beyond, count / 10);
  EXPECT_LT(beyond, count - count / 10);
  EXPECT_GT(inside, count / 20);
}

TEST(IntersectLines, BoundsOverlapIncludesTouchingBorders) {
  struct Case {
    fixtures::Vec3 lo, hi;
    int overlap;
  } cases[] = {
      {{5, 5, 5}, {15, 15, 15}, 1},
      {{10, 0, 0}, {20, 10, 10}, 1},   // touching on x
      {{10.5, 0, 0}, {20, 10, 10}, 0},
      {{0, 0, -10}, {10, 10, -0.5}, 0},
      {{2, 2, 2}, {3, 3, 3}, 1},       // inside
  };
  for (const Case& k : cases) {
    auto doc = MakeDocument(Scenes(MakeBox({0, 0, 0}, {10, 10, 10}), MakeBox(k.lo, k.hi)));
    doc->TransformAllToFrame(0);
    const VMRObject& a = *doc->m_scenes[0]->m_objects[0];
    const VMRObject& b = *doc->m_scenes[0]->m_objects[1];
    EXPECT_EQ(a.BoundsOverlap(b), k.overlap);
    EXPECT_EQ(b.BoundsOverlap(a), k.overlap);
  }
}

// One triangle in the plane z = 0: (0,0,0) (10,0,0) (0,10,0).
struct SegmentFixture : ::testing::Test {
  CVelmoraDoc doc;
  std::unique_ptr<VMRObject> a;
  void SetUp() override {
    a = std::make_unique<VMRObject>();
    a->m_worldVertices.push_back(fixtures::Vertex(0, 0, 0));
    a->m_worldVertices.push_back(fixtures::Vertex(10, 0, 0));
    a->m_worldVertices.push_back(fixtures::Vertex(0, 10, 0));
    auto f = std::make_unique<VMRFace>();
    f->m_a = 0;
    f->m_b = 1;
    f->m_c = 2;
    f->ComputeNormalAndBounds(a->m_worldVertices);
    a->m_worldFaces.push_back(std::move(f));
  }
  int Cross(P3 p, P3 q, CIntersectPoint& out) {
    auto vp = fixtures::Vertex(p.m_x, p.m_y, p.m_z);
    auto vq = fixtures::Vertex(q.m_x, q.m_y, q.m_z);
    return doc.IntersectSegmentFace(*a, *a->m_worldFaces[0], *vp, *vq, out);
  }
};

TEST_F(SegmentFixture, SegmentCrossings) {
  struct Case {
    const char* name;
    P3 p, q;
    int hit;
    P3 at;
  } cases[] = {
      {"through the inside", {2, 3, -1}, {2, 3, 3}, 1, {2, 3, 0}},
      {"slanted", {0, 0, -2}, {4, 4, 2}, 1, {2, 2, 0}},
      {"one end on the plane", {3, 3, 0}, {3, 3, 5}, 1, {3, 3, 0}},
      {"through a corner", {10, 0, -1}, {10, 0, 1}, 1, {10, 0, 0}},
      {"in the plane", {1, 1, 0}, {4, 1, 0}, 0, {}},
      {"outside the triangle", {8, 8, -1}, {8, 8, 1}, 0, {}},
      {"both ends above", {2, 2, 1}, {3, 3, 2}, 0, {}},
      {"beyond the bounds", {-1, 2, -1}, {-2, 2, 1}, 0, {}},
      {"a point", {2, 2, 0}, {2, 2, 0}, 0, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CIntersectPoint out;
    EXPECT_EQ(Cross(k.p, k.q, out), k.hit);
    if (k.hit) {
      EXPECT_FLOAT_EQ(out.m_x, k.at.m_x);
      EXPECT_FLOAT_EQ(out.m_y, k.at.m_y);
      EXPECT_FLOAT_EQ(out.m_z, k.at.m_z);
    }
  }
}

TEST(IntersectLines, FaceTouchingThePlaneWithACornerGivesNoPoint) {
  // B's only face has its corner (2,2,0) in A's plane z = 0 and its opposite
  // edge crossing it: all three edges hit.
  auto a = std::make_unique<VMRObject>();
  a->m_vertices.push_back(fixtures::Vertex(0, 0, 0));
  a->m_vertices.push_back(fixtures::Vertex(10, 0, 0));
  a->m_vertices.push_back(fixtures::Vertex(0, 10, 0));
  fixtures::AddFace(*a, 0, 1, 2);
  auto b = std::make_unique<VMRObject>();
  b->m_vertices.push_back(fixtures::Vertex(2, 2, 0));
  b->m_vertices.push_back(fixtures::Vertex(1, 4, -1));
  b->m_vertices.push_back(fixtures::Vertex(4, 1, 1));
  fixtures::AddFace(*b, 0, 1, 2);
  auto doc = MakeDocument(Scenes(std::move(a), std::move(b)));
  doc->TransformAllToFrame(0);
  doc->FindIntersectLines();
  // Only A's edges can cross B's face, and none does; B's edges are dropped.
  EXPECT_TRUE(doc->m_scenes[0]->m_objects[0]->m_intersectPoints.empty());
  EXPECT_TRUE(doc->m_scenes[0]->m_objects[1]->m_intersectPoints.empty());
}

TEST(IntersectLines, TwoOverlappingBoxesGetLinkedPointsOnTheirCommonBorder) {
  // B pokes through A's face x = 10.
  auto doc = MakeDocument(Scenes(MakeBox({0, 0, 0}, {10, 10, 10}), MakeBox({5, 2, 3}, {15, 8, 7})));
  doc->TransformAllToFrame(0);
  doc->ClearIntersectLines();
  doc->FindIntersectLines();
  const VMRObject& a = *doc->m_scenes[0]->m_objects[0];
  const VMRObject& b = *doc->m_scenes[0]->m_objects[1];
  ASSERT_FALSE(a.m_intersectPoints.empty());
  EXPECT_EQ(a.m_intersectPoints.size(), b.m_intersectPoints.size());
  ASSERT_FALSE(a.m_intersectLines.empty());
  ASSERT_FALSE(b.m_intersectLines.empty());
  for (const VMRObject* o : {&a, &b}) {
    for (const auto& p : o->m_intersectPoints) {
      EXPECT_FLOAT_EQ(p->m_x, 10.0f);
      EXPECT_TRUE(p->m_y >= 2 && p->m_y <= 8 && p->m_z >= 3 && p->m_z <= 7);
      // Every point lies on the rectangle's border.
      EXPECT_TRUE(p->m_y == 2 || p->m_y == 8 || p->m_z == 3 || p->m_z == 7)
          << p->m_y << "," << p->m_z;
    }
    for (const auto& l : o->m_intersectLines) {
      ASSERT_LT(size_t(l->m_a), o->m_intersectPoints.size());
      ASSERT_LT(size_t(l->m_b), o->m_intersectPoints.size());
    }
  }
  // A search without a clear before it doubles the points.
  const size_t points = a.m_intersectPoints.size();
  doc->FindIntersectLines();
  EXPECT_EQ(a.m_intersectPoints.size(), 2 * points);
  doc->ClearIntersectLines();
  EXPECT_TRUE(a.m_intersectPoints.empty() && a.m_intersectLines.empty());
}

// A point made by edge (v0, v1) of face `edgeFace` of object 1 on face `face` of object 0.
std::unique_ptr<CIntersectPoint> Crossing(int edgeObject, int edgeFace, int v0, int v1,
                                          int faceObject, int face) {
  auto p = std::make_unique<CIntersectPoint>();
  p->m_edgeObject = edgeObject;
  p->m_edgeFace = edgeFace;
  p->m_edgeVertex0 = v0;
  p->m_edgeVertex1 = v1;
  p->m_faceObject = faceObject;
  p->m_face = face;
  return p;
}

std::vector<std::pair<int, int>> LinesOf(const VMRObject& o) {
  std::vector<std::pair<int, int>> out;
  for (const auto& l : o.m_intersectLines) out.push_back({l->m_a, l->m_b});
  return out;
}

TEST(IntersectLines, LinkJoinsPointsOfTheSameFacePair) {
  VMRObject o;
  o.m_intersectPoints.push_back(Crossing(1, 4, 0, 1, 0, 7));  // 0: B's face 4 edge on A's face 7
  o.m_intersectPoints.push_back(Crossing(1, 4, 1, 2, 0, 7));  // 1: same face pair
  o.m_intersectPoints.push_back(Crossing(0, 7, 3, 5, 1, 4));  // 2: A's face 7 edge on B's face 4
  o.m_intersectPoints.push_back(Crossing(1, 5, 1, 2, 0, 7));  // 3: another face of B
  o.LinkIntersectPoints();
  EXPECT_EQ(LinesOf(o), (std::vector<std::pair<int, int>>{{0, 1}, {0, 2}, {1, 2}}));
}

TEST(IntersectLines, MergeRenamesCopiesToTheLaterAndDropsRepeatedLines) {
  VMRObject o;
  // Points 0 and 2 are copies: the edge 1-2 of object 1 crossing face 7, made
  // once by each of the two faces (4 and 5) that share the edge.
  o.m_intersectPoints.push_back(Crossing(1, 4, 1, 2, 0, 7));  // 0
  o.m_intersectPoints.push_back(Crossing(1, 4, 0, 1, 0, 7));  // 1
  o.m_intersectPoints.push_back(Crossing(1, 5, 2, 1, 0, 7));  // 2
  o.m_intersectPoints.push_back(Crossing(1, 5, 2, 3, 0, 7));  // 3
  o.LinkIntersectPoints();
  ASSERT_EQ(LinesOf(o), (std::vector<std::pair<int, int>>{{0, 1}, {2, 3}}));
  auto extra = std::make_unique<CIntersectLine>();
  extra->m_a = 1;
  extra->m_b = 2;  // repeats (0, 1) once 0 is renamed to 2
  o.m_intersectLines.push_back(std::move(extra));
  o.MergeIntersectPoints();
  EXPECT_EQ(LinesOf(o), (std::vector<std::pair<int, int>>{{2, 1}, {2, 3}}));
  EXPECT_EQ(o.m_intersectPoints.size(), 4u);
}

TEST(IntersectLines, TransformAllToFrameReportsEachObjectAndIgnoresFramesBeyondTheEnd) {
  auto doc = MakeDocument(Scenes(MakeBox({0, 0, 0}, {1, 1, 1}), MakeBox({2, 2, 2}, {3, 3, 3})), 5);
  doc->m_currentFrame = 3;
  {
    ProgressLog log;
    doc->TransformAllToFrame(5);  // equal to the frame count
    EXPECT_TRUE(log.reports.empty());
  }
  EXPECT_TRUE(doc->m_scenes[0]->m_objects[0]->m_worldVertices.empty());
  ProgressLog log;
  doc->TransformAllToFrame(4);
  EXPECT_EQ(log.reports, (std::vector<std::pair<std::string, double>>{
                             {"3/5 Transforming vertices data...", 0.0},
                             {"3/5 Transforming vertices data...", 0.5}}));
  EXPECT_EQ(doc->m_scenes[0]->m_objects[1]->m_worldVertices.size(), 8u);
  EXPECT_EQ(doc->GetObjectCount(), 2);
}

}  // namespace
