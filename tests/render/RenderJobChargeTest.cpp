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

std::unique_ptr<CVelmoraDoc> CoincidentSpheres(int count) {
  std::vector<std::vector<std::unique_ptr<VMRObject>>> scenes(1);
  for (int i = 0; i < count; ++i) scenes[0].push_back(fixtures::MakeSphere({0, 0, 0}, 100, 16, 32));
  return fixtures::MakeDocument(std::move(scenes));
}

TEST(RenderJobCharges, CoverWhatTheSearchAndTheMeshesHold) {
  // A first search sets up the worker threads, which stay.
  CoincidentSpheres(2)->FindIntersectLines();
  for (int spheres : {2, 5}) {
    SCOPED_TRACE(std::to_string(spheres) + " spheres");
    auto doc = CoincidentSpheres(spheres);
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
    // The search's charge covers its points and lines and their copies in
    // the meshes; with the rest of the meshes it covers the meshes too.
    EXPECT_GE(int64_t(searchCharge), search);
    EXPECT_GE(int64_t(searchCharge + RenderMeshBytes(*doc)), search + meshes);
    // And not much more: what stays charged after the search is what its
    // points and lines hold and their copies will hold, with room for as
    // much again as the meshes' arrays grow; at most twice what they take.
    EXPECT_LE(int64_t(searchCharge + RenderMeshBytes(*doc)), 2 * (search + meshes));
  }
}

}  // namespace
