// The grid over the meshes of a job must give, for a window position, every
// mesh that may cover it, so that the hidden-edge tests that ask only those
// meshes answer as the tests that ask every mesh.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "render/CRenderMesh.h"
#include "render/MeshCoverGrid.h"

namespace {

using Meshes = std::vector<std::unique_ptr<CRenderMesh>>;

// A mesh of one triangle with the given window corners.
std::unique_ptr<CRenderMesh> Triangle(double x0, double y0, double x1, double y1, double x2,
                                      double y2) {
  auto mesh = std::make_unique<CRenderMesh>();
  const int a = mesh->AddVertex(x0, y0, 0.5, x0, y0, 0);
  const int b = mesh->AddVertex(x1, y1, 0.5, x1, y1, 0);
  const int c = mesh->AddVertex(x2, y2, 0.5, x2, y2, 0);
  mesh->AddFace(a, b, c, 0, 0, 1);
  return mesh;
}

// The meshes the grid gives for (x, y), each as often as it gives it.
std::multiset<uint32_t> Given(const MeshCoverGrid& grid, double x, double y) {
  std::multiset<uint32_t> given;
  grid.AnyAt(x, y, [&given](uint32_t m) {
    given.insert(m);
    return false;
  });
  return given;
}

// Checks every position: each mesh that may cover it is given, once.
void ExpectEveryCoveringMeshGiven(const Meshes& meshes,
                                  const std::vector<std::pair<double, double>>& at) {
  const MeshCoverGrid grid(meshes);
  for (const auto& [x, y] : at) {
    const std::multiset<uint32_t> given = Given(grid, x, y);
    for (uint32_t m = 0; m < meshes.size(); ++m) {
      if (meshes[m]->MayCover(x, y))
        EXPECT_EQ(given.count(m), 1u) << "mesh " << m << " at " << x << ", " << y;
      else
        EXPECT_LE(given.count(m), 1u);
    }
  }
}

// Random triangles of all sizes, queried at random positions and on the
// corners of every mesh's reach, where the rounding to cells matters most;
// each mesh indexed, none indexed, and some indexed, as the steps leave them.
TEST(MeshCoverGrid, GivesEveryMeshThatMayCoverAPosition) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> x(-50, 1050), y(-50, 850), size(0.001, 400);
  for (const int indexed : {0, 1, 2}) {
    SCOPED_TRACE(indexed == 0 ? "no mesh indexed" : indexed == 1 ? "every mesh" : "some meshes");
    Meshes meshes;
    for (int m = 0; m < 300; ++m) {
      const double cx = x(random), cy = y(random), s = m % 50 == 0 ? 3000 : size(random);
      std::uniform_real_distribution<double> offset(-s, s);
      meshes.push_back(Triangle(cx + offset(random), cy + offset(random), cx + offset(random),
                                cy + offset(random), cx + offset(random), cy + offset(random)));
      if (indexed == 1 || (indexed == 2 && m % 3 != 0)) meshes.back()->BuildFaceGrid();
    }
    std::vector<std::pair<double, double>> at;
    for (int q = 0; q < 3000; ++q) at.push_back({x(random), y(random)});
    for (const auto& mesh : meshes) {
      const CRenderMesh::CoverArea a = mesh->GetCoverArea();
      if (a.everywhere || !a.any) continue;
      for (double px :
           {a.minX, a.maxX, std::nextafter(a.minX, -INFINITY), std::nextafter(a.maxX, INFINITY)})
        for (double py :
             {a.minY, a.maxY, std::nextafter(a.minY, -INFINITY), std::nextafter(a.maxY, INFINITY)})
          at.push_back({px, py});
    }
    ExpectEveryCoveringMeshGiven(meshes, at);
  }
}

// Reaches the cells cannot divide: a single point, a level or upright line,
// coordinates so far apart that their distance is not finite, a mesh whose
// faces' bounds are not numbers (no index, so it may cover anything), and
// a mesh without faces (whose index covers nothing).
TEST(MeshCoverGrid, GivesEveryCoveringMeshOfReachesWithoutExtent) {
  const double big = std::numeric_limits<double>::max();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    std::vector<std::vector<double>> triangles;
  } cases[] = {
      {"one point", {{5, 5, 5, 5, 5, 5}, {5, 5, 5, 5, 5, 5}}},
      {"a level line", {{0, 5, 10, 5, 20, 5}, {3, 5, 4, 5, 30, 5}}},
      {"an upright line", {{5, 0, 5, 10, 5, 20}, {5, 3, 5, 4, 5, 30}}},
      {"no finite extent",
       {{-big, -big, big, big, 0, 0}, {0, 0, 1, 0, 0, 1}, {-big, 0, 0, 1, 2, 2}}},
      {"bounds not a number", {{nan, 0, 1, 1, 2, 0}, {0, 0, 1, 0, 0, 1}}},
      {"no faces", {{}, {0, 0, 1, 0, 0, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Meshes meshes;
    for (const auto& t : c.triangles) {
      meshes.push_back(t.empty() ? std::make_unique<CRenderMesh>()
                                 : Triangle(t[0], t[1], t[2], t[3], t[4], t[5]));
      meshes.back()->BuildFaceGrid();
    }
    std::vector<std::pair<double, double>> at;
    for (double px : {-big, -1.0, 0.0, 0.5, 1.0, 3.0, 4.0, 5.0, 6.0, 20.0, 30.0, big, nan})
      for (double py : {-big, -1.0, 0.0, 0.5, 1.0, 3.0, 4.0, 5.0, 6.0, 20.0, 30.0, big, nan})
        at.push_back({px, py});
    ExpectEveryCoveringMeshGiven(meshes, at);
  }
}

}  // namespace
