// A render job weighs what it takes against the memory budget beside the
// document: spheres placed one in another face by face give intersection
// points with every pair, and a job that would pass the budget ends with the
// render's message, its meshes dropped and the document as it was.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "RenderFixtures.h"
#include "model/MemoryBudget.h"
#include "model/RenderBudget.h"
#include "platform/Archive.h"
#include "platform/RenderProgress.h"
#include "render/RenderJobBudget.h"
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

// A comb: `teeth` small upright triangles standing through one large flat
// triangle, each crossing it with two edges. The flat object has one face,
// so all 2 x teeth points are found by one task of its search.
std::unique_ptr<CVelmoraDoc> Comb(int teeth) {
  auto flat = std::make_unique<VMRObject>();
  flat->m_vertices.push_back(fixtures::Vertex(-1000, -1000, 0));
  flat->m_vertices.push_back(fixtures::Vertex(3000, -1000, 0));
  flat->m_vertices.push_back(fixtures::Vertex(-1000, 3000, 0));
  fixtures::AddFace(*flat, 0, 1, 2);
  flat->ComputeFaceNormals();
  auto comb = std::make_unique<VMRObject>();
  const int row = static_cast<int>(std::ceil(std::sqrt(double(teeth))));
  for (int t = 0; t < teeth; ++t) {
    const double x = 900.0 * (t % row) / row, y = 900.0 * (t / row) / row;
    const int base = static_cast<int>(comb->m_vertices.size());
    comb->m_vertices.push_back(fixtures::Vertex(x, y, -1));
    comb->m_vertices.push_back(fixtures::Vertex(x + 2, y, -1));
    comb->m_vertices.push_back(fixtures::Vertex(x + 1, y, 1));
    fixtures::AddFace(*comb, base, base + 1, base + 2);
  }
  comb->ComputeFaceNormals();
  Scenes scenes(1);
  scenes[0].push_back(std::move(flat));
  scenes[0].push_back(std::move(comb));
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

// The scenes the search's charges are weighed on, each made anew per run.
struct SearchScene {
  const char* name;
  std::unique_ptr<CVelmoraDoc> (*make)();
  bool everyLineCounted;  // no pair of faces crosses both ways
};
const SearchScene kSearchScenes[] = {
    {"a comb of 40,000 teeth: 80,000 points in one task", [] { return Comb(40000); }, true},
    {"three coincident spheres", [] { return CoincidentSpheres(3, 8); }, false},
    {"a field of spheres and posts",
     [] { return fixtures::MakeDocument(fixtures::MakeSphereField(6, true)); }, false},
};

std::unique_ptr<CVelmoraDoc> AtFrame(const SearchScene& scene) {
  auto doc = scene.make();
  doc->TransformAllToFrame(0);
  return doc;
}

void SetJobCosts(model::RenderMeter& meter) {
  meter.SetLaterCosts(MeshBytesPerIntersectPoint(), MeshBytesPerIntersectLine());
}

TEST(RenderJobMemory, AfterTheSearchTheMeterHoldsWhatItsPointsAndLinesNeed) {
  for (const SearchScene& scene : kSearchScenes) {
    SCOPED_TRACE(scene.name);
    auto doc = AtFrame(scene);
    model::RenderMeter meter(uint64_t(1) << 40);
    SetJobCosts(meter);
    const uint64_t atLeast = doc->IntersectChargeAtLeast(meter);
    doc->FindIntersectLines();

    // Each record (a point and its copy are two) with its pointer, its room
    // in the array and its later copies; each line linking made before
    // merging, linked again here under a meter of its own.
    uint64_t records = 0, linesMade = 0;
    for (const auto& s : doc->m_scenes) {
      for (const auto& o : s->m_objects) {
        records += o->m_intersectPoints.size();
        model::RenderMeter relinking(uint64_t(1) << 40);
        o->LinkIntersectPoints();
        linesMade += o->m_intersectLines.size();
      }
    }
    EXPECT_GT(records, 0u);
    const uint64_t need = records * (model::HeldRecordBytes<CIntersectPoint>() + sizeof(void*) +
                                     meter.LaterPointBytes()) +
                          linesMade * meter.LineBytes();
    EXPECT_EQ(meter.Held(), need);
    // The count before the search is what stays charged, or less.
    EXPECT_GT(atLeast, 0u);
    EXPECT_LE(atLeast, need);
    if (scene.everyLineCounted) {
      EXPECT_EQ(records, 160000u);
      EXPECT_EQ(atLeast, need);
    }
  }
}

TEST(RenderJobMemory, AJobWithRoomForItsPeakIsNeverRefused) {
  for (const SearchScene& scene : kSearchScenes) {
    SCOPED_TRACE(scene.name);
    uint64_t peak = 0;
    size_t points = 0;
    {
      auto doc = AtFrame(scene);
      model::RenderMeter meter(uint64_t(1) << 40);
      SetJobCosts(meter);
      doc->FindIntersectLines();
      peak = meter.Peak();
      points = IntersectPoints(*doc);
    }
    // Room for the peak: the whole search; a byte less: refused by a charge.
    for (const uint64_t room : {peak, peak - 1}) {
      auto doc = AtFrame(scene);
      model::RenderMeter meter(room);
      SetJobCosts(meter);
      if (room == peak) {
        EXPECT_NO_THROW(doc->FindIntersectLines());
        EXPECT_EQ(IntersectPoints(*doc), points);
      } else {
        EXPECT_THROW(doc->FindIntersectLines(), model::RenderTooLarge);
      }
    }
  }
}

TEST(RenderJobMemory, ARunawaySearchIsRefusedBeforeAnyObjectKeepsItsPoints) {
  // Sixteen coincident spheres would charge gigabytes; each object alone
  // keeps more points than the smaller room holds.
  for (const uint64_t room : {uint64_t(64) << 20, uint64_t(1) << 30}) {
    SCOPED_TRACE(std::to_string(room >> 20) + " MiB");
    auto doc = CoincidentSpheres(16);
    doc->TransformAllToFrame(0);
    model::RenderMeter meter(room);
    SetJobCosts(meter);
    EXPECT_GT(doc->IntersectChargeAtLeast(meter), room);
    std::string refusal;
    try {
      doc->FindIntersectLines();
    } catch (const model::RenderTooLarge& e) {
      refusal = e.what();
    }
    EXPECT_EQ(refusal, model::RenderRefusal(room));
    EXPECT_EQ(IntersectPoints(*doc), 0u);
    EXPECT_EQ(meter.Held(), 0u);
  }
}

}  // namespace
