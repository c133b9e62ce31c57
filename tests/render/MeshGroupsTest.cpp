// The steps that test or cut the edges of many meshes take them in groups,
// each group's items in one parallel loop: every item of every mesh must be
// visited once, with its own mesh and index, after its mesh was reported,
// and the groups must be the same on every thread count.

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <atomic>
#include <memory>
#include <vector>

#include "render/LineArtStage.h"

namespace {

using lineart::ForEachItemOfMeshes;
using lineart::ForEachMeshGroup;
using lineart::MeshRange;

struct GroupCase {
  const char* name;
  std::vector<size_t> items;  // per mesh
  size_t groupItems;
  size_t grain;
};

TEST(MeshGroups, EveryItemOnceAfterItsMeshIsReportedInGroupsOfAFixedSize) {
  const GroupCase cases[] = {
      {"no meshes", {}, 10, 4},
      {"one mesh without items", {0}, 10, 4},
      {"empty meshes between and at both ends", {0, 3, 0, 0, 5, 0}, 4, 2},
      {"every mesh a group", {7, 9, 11, 8}, 5, 3},
      {"all meshes one group", {2, 3, 1, 4}, 1000, 1},
      {"groups of several meshes, grain across meshes", {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5}, 8, 5},
      {"a grain larger than a group", {40, 1, 1, 30, 2, 0, 17}, 20, 64},
      {"many small meshes", std::vector<size_t>(300, 7), 100, 16},
  };
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t meshCount = c.items.size();
    // The groups as they must be: from each first mesh, meshes are added
    // until they hold groupItems items or none is left.
    std::vector<MeshRange> expectedGroups;
    for (size_t first = 0; first < meshCount;) {
      size_t last = first, held = 0;
      do held += c.items[last++];
      while (last < meshCount && held < c.groupItems);
      expectedGroups.push_back({first, last});
      first = last;
    }
    for (int threads : {1, 2, 8}) {
      SCOPED_TRACE(testing::Message() << threads << " threads");
      tbb::global_control control(tbb::global_control::max_allowed_parallelism, threads);
      std::vector<std::unique_ptr<std::atomic<int>[]>> visits;
      for (size_t n : c.items) {
        visits.push_back(std::make_unique<std::atomic<int>[]>(n));
        for (size_t i = 0; i < n; ++i) visits.back()[i] = 0;
      }
      std::vector<size_t> reports;
      std::vector<MeshRange> groups;
      std::atomic<int> outside{0}, beforeReport{0};
      ForEachMeshGroup(
          meshCount, [&](size_t m) { return c.items[m]; }, [&](size_t m) { reports.push_back(m); },
          [&](MeshRange group) {
            groups.push_back(group);
            const size_t reported = reports.size();
            ForEachItemOfMeshes(
                group, [&](size_t m) { return c.items[m]; },
                [&](size_t m, size_t i) {
                  if (m < group.first || m >= group.last || i >= c.items[m]) {
                    ++outside;
                    return;
                  }
                  if (m >= reported) ++beforeReport;
                  ++visits[m][i];
                },
                c.grain);
          },
          c.groupItems);
      EXPECT_EQ(outside.load(), 0);
      EXPECT_EQ(beforeReport.load(), 0);
      std::vector<size_t> inOrder;
      for (size_t m = 0; m < meshCount; ++m) inOrder.push_back(m);
      EXPECT_EQ(reports, inOrder);
      ASSERT_EQ(groups.size(), expectedGroups.size());
      for (size_t g = 0; g < groups.size(); ++g) {
        EXPECT_EQ(groups[g].first, expectedGroups[g].first) << "group " << g;
        EXPECT_EQ(groups[g].last, expectedGroups[g].last) << "group " << g;
      }
      for (size_t m = 0; m < meshCount; ++m)
        for (size_t i = 0; i < c.items[m]; ++i)
          ASSERT_EQ(visits[m][i].load(), 1) << "mesh " << m << " item " << i;
    }
  }
}

}  // namespace
