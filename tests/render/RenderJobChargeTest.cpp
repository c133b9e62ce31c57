// What the render job's meter is charged covers what its steps hold: the
// intersection search's points and lines, and the meshes built from them,
// counted on the heap by a replaced operator new.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "HeapCounter.h"
#include "RenderFixtures.h"
#include "RenderJobPeak.h"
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

// What a whole job takes on the reference scenes, counted as the blocks the
// C library's allocator takes for what the steps allocate, beside the
// job's three images (Qt's pixels, which the counter does not see, made
// after the steps beside the meshes): the meter's peak never falls below
// it, so a job the budget lets in cannot take more than the budget gave it,
// and the bound that refuses a job before its search never passes what the
// meter then holds at its peak, so no job its charges would let in is
// refused. The peak is charged no more than 1.3 times what the job takes.
TEST(RenderJobCharges, NeverFallBelowWhatTheJobTakesOnTheReferenceScenes) {
  CoincidentSpheres(2)->FindIntersectLines();
  std::vector<fixtures::ReferenceScene> scenes;
  scenes.push_back(fixtures::CoincidentSpheresScene(4, 16));
  scenes.push_back(fixtures::InterpenetratingSpheresScene(24));
  scenes.push_back(fixtures::FurnishedRoomScene(std::string(LORINDEL_SOURCE_DIR) + "/3dlib"));
  for (fixtures::ReferenceScene& scene : scenes) {
    SCOPED_TRACE(scene.name);
    ASSERT_NE(scene.doc, nullptr);
    const fixtures::RenderJobPeak weighed = fixtures::WeighRenderJob(scene);
    ASSERT_EQ(weighed.failure, "");
    EXPECT_GT(weighed.stepsPeak, 0);
    EXPECT_GE(int64_t(weighed.chargePeak), weighed.taken);
    EXPECT_LE(weighed.bound, weighed.chargePeak);
    // And near it: a job that fits is not refused for what it does not take.
    EXPECT_LE(double(weighed.chargePeak), 1.3 * double(weighed.taken));
  }
}

}  // namespace
