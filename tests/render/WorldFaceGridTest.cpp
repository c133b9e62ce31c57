// The face grid of the intersection search: for any box, the faces whose
// bounds meet it are among its candidates, which come ascending and once each.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "model/WorldFaceGrid.h"

namespace {

VMRFace Box(double x0, double y0, double z0, double x1, double y1, double z1) {
  VMRFace f;
  f.m_minX = x0, f.m_minY = y0, f.m_minZ = z0;
  f.m_maxX = x1, f.m_maxY = y1, f.m_maxZ = z1;
  return f;
}

bool Meet(const VMRFace& a, const VMRFace& b) {
  return a.m_maxX >= b.m_minX && b.m_maxX >= a.m_minX && a.m_maxY >= b.m_minY &&
         b.m_maxY >= a.m_minY && a.m_maxZ >= b.m_minZ && b.m_maxZ >= a.m_minZ;
}

// Boxes of side up to `size` in a cube of side 100, corners on a 0.5 lattice
// when `lattice`, so that many bounds touch exactly.
std::vector<VMRFace> RandomBoxes(unsigned seed, int count, double size, bool lattice) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> at(0, 100), side(0, size);
  auto snap = [lattice](double v) { return lattice ? std::round(v * 2) / 2 : v; };
  std::vector<VMRFace> boxes;
  for (int i = 0; i < count; ++i) {
    const double x = snap(at(random)), y = snap(at(random)), z = snap(at(random));
    boxes.push_back(Box(x, y, z, snap(x + side(random)), snap(y + side(random)), snap(z + side(random))));
  }
  return boxes;
}

struct Case {
  std::string name;
  std::vector<VMRFace> faces;
  bool indexed;
  int maxCells = 1 << 30;  // faces that span the object make the grid coarse
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  cases.push_back({"small boxes", RandomBoxes(1, 2000, 4, false), true});
  cases.push_back({"touching boxes on a lattice", RandomBoxes(2, 2000, 3, true), true});
  cases.push_back({"boxes across the whole object", RandomBoxes(3, 300, 100, false), true});
  auto spanning = RandomBoxes(10, 400, 5, false);
  for (auto& f : spanning) {  // nearly the whole cube
    f.m_minX /= 20, f.m_minY /= 20, f.m_minZ /= 20;
    f.m_maxX = 100 - f.m_maxX / 20, f.m_maxY = 100 - f.m_maxY / 20, f.m_maxZ = 100 - f.m_maxZ / 20;
  }
  cases.push_back({"faces across the whole object", spanning, true, 32});
  auto flat = RandomBoxes(4, 500, 5, false);
  for (auto& f : flat) f.m_minZ = f.m_maxZ = 7.0;  // all in one plane
  cases.push_back({"flat", flat, true});
  cases.push_back({"one face", {Box(1, 2, 3, 4, 5, 6)}, true});
  cases.push_back({"points", {Box(1, 1, 1, 1, 1, 1), Box(1, 1, 1, 1, 1, 1), Box(2, 2, 2, 2, 2, 2)}, true});
  auto extreme = RandomBoxes(9, 200, 5, false);
  for (auto& f : extreme) {  // as wide as a float allows, and very thin
    f.m_minX *= 3e36, f.m_maxX *= 3e36;
    f.m_minY *= 1e-38, f.m_maxY *= 1e-38;
  }
  cases.push_back({"extreme extents", extreme, true});
  auto withNaN = RandomBoxes(5, 100, 5, false);
  withNaN[40].m_maxY = std::numeric_limits<double>::quiet_NaN();
  cases.push_back({"a NaN bound", withNaN, false});
  auto withInfinity = RandomBoxes(6, 100, 5, false);
  withInfinity[8].m_minX = -std::numeric_limits<double>::infinity();
  cases.push_back({"an infinite bound", withInfinity, false});
  return cases;
}

std::vector<VMRFace> Queries(const std::vector<VMRFace>& faces) {
  std::vector<VMRFace> queries = RandomBoxes(11, 300, 6, false);
  const auto lattice = RandomBoxes(12, 300, 3, true);
  queries.insert(queries.end(), lattice.begin(), lattice.end());
  queries.push_back(Box(-10, -10, -10, 200, 200, 200));  // around everything
  queries.push_back(Box(-10, -10, -10, -5, -5, -5));     // beyond everything
  queries.push_back(Box(50, 50, 50, 50, 50, 50));        // a point
  for (size_t i = 0; i < faces.size(); i += 7) {
    const VMRFace& f = faces[i];
    queries.push_back(f);                                                       // itself
    queries.push_back(Box(f.m_maxX, f.m_minY, f.m_minZ, f.m_maxX + 1, f.m_maxY, f.m_maxZ));  // touching
    queries.push_back(Box(f.m_minX - 1, f.m_minY - 1, f.m_minZ - 1, f.m_minX, f.m_minY, f.m_minZ));
  }
  return queries;
}

TEST(WorldFaceGrid, CandidatesHoldEveryFaceThatMeetsTheBoxAscendingAndOnce) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    // Every other face is listed; the rest must never come back.
    std::vector<uint32_t> listed;
    for (uint32_t i = 0; i < c.faces.size(); i += (c.faces.size() > 3 ? 2 : 1)) listed.push_back(i);
    WorldFaceGrid grid;
    grid.Build(c.faces, listed);
    EXPECT_EQ(grid.IsIndexed(), c.indexed);
    EXPECT_LE(grid.CellCount(), c.maxCells);
    std::vector<uint32_t> scratch;
    size_t candidates = 0, meeting = 0;
    auto queries = Queries(c.faces);
    queries.push_back(Box(0, 0, std::numeric_limits<double>::quiet_NaN(), 1, 1, 1));
    queries.push_back(Box(0, 0, 0, std::numeric_limits<double>::infinity(), 1, 1));
    for (const VMRFace& q : queries) {
      const auto got = grid.Candidates(q, scratch);
      for (size_t k = 1; k < got.size(); ++k) ASSERT_LT(got[k - 1], got[k]);
      size_t next = 0;
      for (uint32_t i : listed) {
        while (next < got.size() && got[next] < i) ++next;
        const bool among = next < got.size() && got[next] == i;
        if (Meet(q, c.faces[i])) {
          ASSERT_TRUE(among) << "face " << i << " missing";
          ++meeting;
        }
      }
      for (uint32_t f : got) ASSERT_TRUE(std::binary_search(listed.begin(), listed.end(), f)) << f;
      candidates += got.size();
    }
    // The grid asks far fewer faces than all of them.
    if (c.indexed && c.faces.size() > 1000) {
      EXPECT_LT(candidates, 4 * meeting + queries.size() * 8);
    }
  }
}

TEST(WorldFaceGrid, NoFacesGiveNoCandidates) {
  WorldFaceGrid grid;
  grid.Build({}, {});
  std::vector<uint32_t> scratch;
  EXPECT_TRUE(grid.Candidates(Box(0, 0, 0, 1, 1, 1), scratch).empty());
}

}  // namespace
