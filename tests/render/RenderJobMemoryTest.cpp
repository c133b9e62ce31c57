// A render job weighs what it takes against the memory budget beside the
// document: spheres placed one in another face by face give intersection
// points with every pair, and a job that would pass the budget ends with the
// render's message, its meshes dropped and the document as it was.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "RenderFixtures.h"
#include "model/MemoryBudget.h"
#include "model/RenderBudget.h"
#include "platform/Archive.h"
#include "platform/RenderProgress.h"
#include "render/RenderJobSteps.h"
#include "tests/reference/IntersectReference.h"

namespace {

using Scenes = std::vector<std::vector<std::unique_ptr<VMRObject>>>;

constexpr const char* kNeedsMore = "The render needs more memory than this computer can give it";

// `count` spheres of `rings` rings (16: 960 faces), all about the origin, as
// a model whose parts were all placed at its centre: every pair meets face
// by face.
std::unique_ptr<CVelmoraDoc> CoincidentSpheres(int count, int rings = 16) {
  Scenes scenes(1);
  for (int i = 0; i < count; ++i)
    scenes[0].push_back(fixtures::MakeSphere({0, 0, 0}, 100, rings, 2 * rings));
  return fixtures::MakeDocument(std::move(scenes));
}

std::vector<uint8_t> Saved(CVelmoraDoc& doc) {
  platform::CArchive ar;
  doc.Serialize(ar);
  return ar.Bytes();
}

size_t IntersectPoints(const CVelmoraDoc& doc) {
  size_t points = 0;
  for (const auto& scene : doc.m_scenes)
    for (const auto& object : scene->m_objects) points += object->m_intersectPoints.size();
  return points;
}

struct SmallBudget {
  explicit SmallBudget(uint64_t bytes) { model::SetMemoryBudget(bytes); }
  ~SmallBudget() { model::SetMemoryBudget(0); }
};

// The step texts reported, in order, each once.
struct StepLog {
  std::vector<std::string> texts;
  platform::RenderProgressSink previous;
  StepLog() {
    previous = platform::SetRenderProgressSink([this](const std::string& text, double) {
      if (texts.empty() || texts.back() != text) texts.push_back(text);
    });
  }
  ~StepLog() { platform::SetRenderProgressSink(std::move(previous)); }
};

TEST(RenderJobMemory, CoincidentSpheresGrowWithTheirPairsAndPassTheBudgetWithAMessage) {
  // Under 64 MB two such spheres render; each more sphere meets all the
  // others, and eight would take several hundred megabytes.
  const SmallBudget budget(uint64_t(64) << 20);
  const struct {
    int spheres;
    bool refused;
  } cases[] = {{1, false}, {2, false}, {8, true}};
  size_t pointsOfTwo = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.spheres) + " spheres");
    auto doc = CoincidentSpheres(c.spheres);
    doc->SetModifiedFlag(false);
    const std::vector<uint8_t> before = Saved(*doc);
    auto job = fixtures::MakeJob(doc.get(), {400, -300, 250}, {0, 0, 0});
    std::atomic<int> cancel{0};
    const std::string failure = RunRenderJobSteps(job.get(), doc.get(), cancel);
    EXPECT_EQ(job->m_finished, 1);
    if (!c.refused) {
      EXPECT_EQ(failure, "");
      EXPECT_EQ(job->m_meshes.size(), size_t(c.spheres));
      if (c.spheres == 2) pointsOfTwo = IntersectPoints(*doc);
      continue;
    }
    EXPECT_EQ(failure.rfind(kNeedsMore, 0), 0u) << failure;
    EXPECT_NE(failure.find("the document is unchanged"), std::string::npos) << failure;
    EXPECT_TRUE(job->m_meshes.empty());
    EXPECT_EQ(IntersectPoints(*doc), 0u);
    EXPECT_EQ(Saved(*doc), before);
    EXPECT_FALSE(doc->IsModified());
  }
  // Two spheres meet everywhere: thousands of points for 960 faces.
  EXPECT_GT(pointsOfTwo, 10000u);
}

TEST(RenderJobMemory, AFailedAllocationInAnyStepEndsTheJobWithTheMessage) {
  // The allocation fails where the step reports its first object.
  const struct {
    const char* step;
    bool intersectionDataKept;  // complete before the failure: its owner drops it
  } cases[] = {
      {"Transforming vertices data...", false},
      {"Find intersect lines...", false},
      {"Link intersect lines...", false},
      {"Render vertices and intersect lines...", true},
      {"Find hidden edges...", true},
      {"Separate visible edges...", true},
      {"Find polylines...", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    auto doc = CoincidentSpheres(2, 6);
    auto job = fixtures::MakeJob(doc.get(), {400, -300, 250}, {0, 0, 0});
    std::atomic<int> cancel{0};
    bool found = false;
    platform::RenderProgressSink previous =
        platform::SetRenderProgressSink([&c](const std::string& text, double) {
          if (text == std::string("0/10 ") + c.step) throw std::bad_alloc();
        });
    const std::string failure =
        RunRenderJobSteps(job.get(), doc.get(), cancel, [&found] { found = true; });
    platform::SetRenderProgressSink(std::move(previous));
    EXPECT_EQ(failure, model::RenderRefusal(0));
    EXPECT_EQ(job->m_finished, 1);
    EXPECT_TRUE(job->m_meshes.empty());
    EXPECT_EQ(found, c.intersectionDataKept);
    EXPECT_EQ(IntersectPoints(*doc) > 0, c.intersectionDataKept);
  }
}

TEST(RenderJobMemory, ImagesLargerThanTheBudgetEndTheJobBeforeTheSearch) {
  const SmallBudget budget(uint64_t(256) << 20);
  auto doc = CoincidentSpheres(2);
  // Three images of 20,000 x 20,000 at 4 bytes a pixel: 4.8 GB.
  auto job = fixtures::MakeJob(doc.get(), {400, -300, 250}, {0, 0, 0}, 20000, 20000);
  std::atomic<int> cancel{0};
  StepLog log;
  const std::string failure = RunRenderJobSteps(job.get(), doc.get(), cancel);
  EXPECT_EQ(failure.rfind(kNeedsMore, 0), 0u) << failure;
  EXPECT_EQ(log.texts, std::vector<std::string>{"0/10 Transforming vertices data..."});
  EXPECT_EQ(IntersectPoints(*doc), 0u);
}

TEST(RenderJobMemory, TheSearchUnderAMeterGivesTheAllPairsPointsAndLines) {
  auto want = CoincidentSpheres(3, 4);
  auto got = CoincidentSpheres(3, 4);
  want->TransformAllToFrame(0);
  got->TransformAllToFrame(0);
  reference::FindIntersectLinesAllPairs(*want);
  model::RenderMeter meter(uint64_t(1) << 40);
  got->FindIntersectLines();
  EXPECT_GT(meter.Held(), 0u);
  for (size_t o = 0; o < 3; ++o) {
    const VMRObject& w = *want->m_scenes[0]->m_objects[o];
    const VMRObject& g = *got->m_scenes[0]->m_objects[o];
    ASSERT_EQ(w.m_intersectPoints.size(), g.m_intersectPoints.size());
    ASSERT_EQ(w.m_intersectLines.size(), g.m_intersectLines.size());
    EXPECT_FALSE(w.m_intersectLines.empty());
    for (size_t i = 0; i < w.m_intersectPoints.size(); ++i) {
      const CIntersectPoint& p = *w.m_intersectPoints[i];
      const CIntersectPoint& q = *g.m_intersectPoints[i];
      ASSERT_TRUE(p.m_x == q.m_x && p.m_y == q.m_y && p.m_z == q.m_z && p.m_face == q.m_face &&
                  p.m_edgeFace == q.m_edgeFace && p.m_edgeVertex0 == q.m_edgeVertex0 &&
                  p.m_edgeVertex1 == q.m_edgeVertex1 && p.m_edgeObject == q.m_edgeObject &&
                  p.m_faceObject == q.m_faceObject)
          << "point " << i;
    }
    for (size_t i = 0; i < w.m_intersectLines.size(); ++i) {
      ASSERT_EQ(w.m_intersectLines[i]->m_a, g.m_intersectLines[i]->m_a);
      ASSERT_EQ(w.m_intersectLines[i]->m_b, g.m_intersectLines[i]->m_b);
    }
  }
}

TEST(RenderJobMemory, SearchStopsOnceItsPointsPassTheMeter) {
  auto doc = CoincidentSpheres(4);
  doc->TransformAllToFrame(0);
  model::RenderMeter meter(uint64_t(4) << 20);
  EXPECT_THROW(doc->FindIntersectLines(), model::RenderTooLarge);
  // A refused charge counts nothing: what is held stays within the meter.
  EXPECT_LE(meter.Held(), meter.Available());
}

}  // namespace
