// What the render job's meter is charged covers what its steps hold: the
// intersection search's points and lines, and the meshes built from them,
// counted on the heap by a replaced operator new.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "HeapCounter.h"
#include "RenderFixtures.h"
#include "model/RenderBudget.h"
#include "render/RenderJobBudget.h"

namespace {

// `count` spheres about one centre; `unwelded`: every face with vertices of
// its own, so that no edge is shared and every edge of every face is a
// border that gets a record.
std::unique_ptr<CVelmoraDoc> CoincidentSpheres(int count, bool unwelded = false) {
  std::vector<std::vector<std::unique_ptr<VMRObject>>> scenes(1);
  for (int i = 0; i < count; ++i) {
    auto sphere = fixtures::MakeSphere({0, 0, 0}, 100, 16, 32);
    scenes[0].push_back(unwelded ? fixtures::Unwelded(*sphere) : std::move(sphere));
  }
  return fixtures::MakeDocument(std::move(scenes));
}

TEST(RenderJobCharges, CoverWhatTheSearchAndTheMeshesHold) {
  // A first search sets up the worker threads, which stay.
  CoincidentSpheres(2)->FindIntersectLines();
  const struct {
    int spheres;
    bool unwelded;
  } cases[] = {{2, false}, {5, false}, {3, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.spheres) + (c.unwelded ? " unwelded" : "") + " spheres");
    auto doc = CoincidentSpheres(c.spheres, c.unwelded);
    doc->TransformAllToFrame(0);
    model::RenderMeter meter(uint64_t(1) << 40);
    meter.SetLaterCosts(MeshBytesPerIntersectPoint(), MeshBytesPerIntersectLine());
    const int64_t beforeSearch = heapcount::LiveBytes();
    doc->FindIntersectLines();
    const int64_t search = heapcount::LiveBytes() - beforeSearch;
    EXPECT_GT(search, 0);
    const uint64_t searchCharge = meter.Held();

    auto job = fixtures::MakeJob(doc.get(), {400, -300, 250}, {0, 0, 0});
    const int64_t beforeMeshes = heapcount::LiveBytes();
    job->BuildRenderMeshes();
    const int64_t meshes = heapcount::LiveBytes() - beforeMeshes;
    EXPECT_GT(meshes, 0);
    size_t records = 0;
    for (const auto& mesh : job->m_meshes) records += mesh->m_edges.size();
    if (c.unwelded) {
      EXPECT_EQ(records, size_t(3 * 960 * c.spheres));
    }
    // The search's charge covers its points and lines and their copies in
    // the meshes; with the rest of the meshes, charged before they are made,
    // and their edge records, charged once they are, it covers the meshes too.
    const uint64_t meshCharge = RenderMeshBytes(*doc) + RenderRecordBytes(*job);
    EXPECT_GE(int64_t(searchCharge), search);
    EXPECT_GE(int64_t(searchCharge + meshCharge), search + meshes);
    // And not much more: what stays charged after the search is what its
    // points and lines hold and their copies will hold, with room for as
    // much again as the meshes' arrays grow; at most twice what they take.
    EXPECT_LE(int64_t(searchCharge + meshCharge), 2 * (search + meshes));
  }
}

}  // namespace
