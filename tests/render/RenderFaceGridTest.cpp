// The screen grid over a mesh's faces must never leave out a face whose
// bounds hold the position, so that the hidden-edge tests answer the same
// with it as without it.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>

#include "render/CRenderMesh.h"
#include "render/RenderFaceGrid.h"

namespace {

// Random triangles of all sizes over a 400 x 300 screen, some of them thin or
// degenerate, at random depths in the world box 0..400 x 0..300 x -50..50.
void FillRandomMesh(CRenderMesh& mesh, std::mt19937& random, int faces, double largest = 150) {
  std::uniform_real_distribution<double> x(-20, 420), y(-20, 320), z(-50, 50), size(0.5, largest);
  for (int i = 0; i < faces; ++i) {
    const double cx = x(random), cy = y(random), s = size(random);
    std::uniform_real_distribution<double> offset(-s, s);
    int corners[3];
    for (int& c : corners) {
      const double vx = (i % 17 == 0) ? cx : cx + offset(random);  // some upright slivers
      const double vy = cy + offset(random);
      c = mesh.AddVertex(vx, vy, 0.5, vx, vy, z(random));
    }
    const double nx = offset(random), ny = offset(random), nz = std::fabs(offset(random)) + 0.1;
    const double n = std::sqrt(nx * nx + ny * ny + nz * nz);
    mesh.AddFace(corners[0], corners[1], corners[2], nx / n, ny / n, nz / n);
  }
}

// Grid after grid, each dropped before the next is built: the later grids
// take over the arrays of the earlier ones (a larger mesh's, then one of
// nearly its size, then a small one's), which they fill without clearing.
TEST(RenderFaceGrid, CandidatesHoldEveryFaceWhoseBoundsHoldThePosition) {
  std::mt19937 random(7);
  const struct {
    int faces, queries;
    double largest;  // the largest triangles' size
  } rounds[] = {{20000, 600, 12}, {17000, 600, 12}, {600, 3000, 150}};
  for (const auto& round : rounds) {
    SCOPED_TRACE(testing::Message() << round.faces << " faces");
    CRenderMesh mesh;
    FillRandomMesh(mesh, random, round.faces, round.largest);
    auto grid = RenderFaceGrid::Build(mesh.m_faces);
    ASSERT_NE(grid, nullptr);
    std::uniform_real_distribution<double> x(-30, 430), y(-30, 330);
    for (int q = 0; q < round.queries; ++q) {
      // Half the positions on a face's bounds, where rounding matters most.
      CRenderVertex v(x(random), y(random), 0.5);
      if (q % 2) {
        const CRenderFace& f = mesh.m_faces[q % mesh.m_faces.size()];
        v.m_x = (q % 4 == 1) ? f.m_minX : f.m_maxX;
        v.m_y = (q % 8 < 4) ? f.m_minY : f.m_maxY;
      }
      std::vector<uint32_t> candidates;
      for (uint32_t fi : grid->Candidates(v.m_x, v.m_y)) candidates.push_back(fi);
      EXPECT_TRUE(std::is_sorted(candidates.begin(), candidates.end()));
      EXPECT_TRUE(candidates.empty() || candidates.back() < mesh.m_faces.size());
      for (size_t fi = 0; fi < mesh.m_faces.size(); ++fi) {
        if (mesh.m_faces[fi].InScreenBounds(v)) {
          EXPECT_TRUE(std::binary_search(candidates.begin(), candidates.end(), uint32_t(fi)))
              << "face " << fi << " at " << v.m_x << "," << v.m_y;
        }
      }
    }
  }
}

// A vertex and an intersection point on face `face` at window and world
// position (x, y) and world height z.
std::pair<CRenderVertex, CRenderPoint> Probe(double x, double y, double z, int face) {
  CRenderVertex v(x, y, 0.5);
  v.m_worldX = x;
  v.m_worldY = y;
  v.m_worldZ = z;
  CRenderPoint p;
  p.m_x = p.m_worldX = x;
  p.m_y = p.m_worldY = y;
  p.m_worldZ = z;
  p.m_face = face;
  return {v, p};
}

TEST(RenderFaceGrid, HiddenTestsAnswerTheSameWithTheGrid) {
  std::mt19937 random(11);
  CRenderMesh plain, indexed;
  FillRandomMesh(plain, random, 400);
  random.seed(11);
  FillRandomMesh(indexed, random, 400);
  indexed.BuildFaceGrid();
  std::uniform_real_distribution<double> x(-30, 430), y(-30, 330), z(-60, 60);
  int hidden = 0;
  for (int q = 0; q < 4000; ++q) {
    const double px = x(random), py = y(random);
    const auto [v, p] = Probe(px, py, z(random), q % 400);  // sometimes the face it lies on
    const int byPlain = plain.HidesVertex(v, 200, 150, 500);
    EXPECT_EQ(indexed.HidesVertex(v, 200, 150, 500), byPlain);
    EXPECT_EQ(indexed.HidesPoint(p, 200, 150, 500), plain.HidesPoint(p, 200, 150, 500));
    EXPECT_EQ(indexed.HidesIntersectPoint(p, 200, 150, 500), plain.HidesIntersectPoint(p, 200, 150, 500));
    hidden += byPlain;
  }
  EXPECT_GT(hidden, 100);  // the comparison covers both answers
  EXPECT_LT(hidden, 3900);
}

// The callers skip a mesh where MayCover is false: no face may hide there.
TEST(RenderFaceGrid, MayCoverIsFalseOnlyWhereNoFaceHides) {
  std::mt19937 random(12);
  CRenderMesh mesh;
  FillRandomMesh(mesh, random, 300);
  EXPECT_TRUE(mesh.MayCover(-1e9, 1e9)) << "without a grid every face is asked";
  mesh.BuildFaceGrid();
  std::uniform_real_distribution<double> x(-200, 600), y(-200, 500), z(-60, 60);
  int skipped = 0, hidden = 0;
  for (int q = 0; q < 4000; ++q) {
    const double px = q % 97 == 0 ? NAN : x(random), py = y(random);
    const auto [v, p] = Probe(px, py, z(random), q % 300);
    const int hides = mesh.HidesVertex(v, 200, 150, 500);
    hidden += hides;
    if (mesh.MayCover(v.m_x, v.m_y)) continue;
    ++skipped;
    EXPECT_EQ(hides, 0) << v.m_x << "," << v.m_y;
    EXPECT_EQ(mesh.HidesPoint(p, 200, 150, 500), 0) << v.m_x << "," << v.m_y;
    EXPECT_EQ(mesh.HidesIntersectPoint(p, 200, 150, 500), 0) << v.m_x << "," << v.m_y;
  }
  EXPECT_GT(skipped, 500);
  EXPECT_GT(hidden, 100);

  // Faces added past the grid's back are asked one by one again.
  mesh.m_faces.push_back(mesh.m_faces.front());
  EXPECT_TRUE(mesh.MayCover(-1e9, 1e9));
  // A mesh without faces hides nothing anywhere.
  CRenderMesh empty;
  empty.BuildFaceGrid();
  EXPECT_FALSE(empty.MayCover(0, 0));
}

TEST(RenderFaceGrid, FacesWithoutFiniteBoundsAreAskedOneByOne) {
  CRenderMesh mesh;
  mesh.AddVertex(0, 0, 0.5, 0, 0, 0);
  mesh.AddVertex(INFINITY, 0, 0.5, 0, 0, 0);
  mesh.AddVertex(0, 10, 0.5, 0, 0, 0);
  mesh.AddFace(0, 1, 2, 0, 0, 1);
  EXPECT_EQ(RenderFaceGrid::Build(mesh.m_faces), nullptr);
  CRenderVertex v(1, 1, 0.5);
  mesh.BuildFaceGrid();
  EXPECT_TRUE(mesh.MayCover(1e9, 1e9));
  EXPECT_EQ(mesh.HidesVertex(v, 0, 0, 10), 0);  // asked without a grid; no crash
}

TEST(RenderFaceGrid, AddingAFaceDropsTheGrid) {
  CRenderMesh mesh;
  mesh.AddVertex(0, 0, 0.5, 0, 0, 0);
  mesh.AddVertex(10, 0, 0.5, 10, 0, 0);
  mesh.AddVertex(0, 10, 0.5, 0, 10, 0);
  mesh.AddFace(0, 1, 2, 0, 0, 1);
  mesh.BuildFaceGrid();
  mesh.AddVertex(100, 100, 0.5, 100, 100, 0);
  mesh.AddVertex(200, 100, 0.5, 200, 100, 0);
  mesh.AddVertex(100, 200, 0.5, 100, 200, 0);
  mesh.AddFace(3, 4, 5, 0, 0, 1);
  CRenderVertex behind(120, 120, 0.5);
  behind.m_worldX = behind.m_worldY = 120;
  behind.m_worldZ = -5;
  EXPECT_TRUE(mesh.MayCover(120, 120));
  EXPECT_EQ(mesh.HidesVertex(behind, 120, 120, 100), 1);  // the new face is asked
}

}  // namespace
