// Steps whose memory follows counts from a file, under a small budget: each
// costly one is refused with its message and the document unchanged, each
// one taken holds about what its estimate said (counted by a replaced
// operator new, tests/swf/HeapCounter.cpp). Also the budget's sources, the
// figures in the messages, and the save's size worked out before writing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "DocFixture.h"
#include "HeapCounter.h"
#include "model/CVelmoraDoc.h"
#include "model/MemoryBudget.h"
#include "model/VMRScene.h"
#include "platform/Archive.h"
#include "platform/FileIo.h"
#include "platform/MessageBox.h"
#include "tools/ThreeDsWriter.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kTestBudget = uint64_t(64) << 20;  // 67,108,864 bytes: "67 MB"

// The small budget for one test, and the computer's again afterwards.
class SmallBudget {
public:
  SmallBudget() { model::SetMemoryBudget(kTestBudget); }
  ~SmallBudget() { model::SetMemoryBudget(0); }
};

std::string TempPath(const std::string& name) {
  const fs::path dir = fs::path(LORINDEL_TEST_DATA_DIR) / "memory_budget_files";
  fs::create_directories(dir);
  return (dir / name).string();
}

// A model file of one named object holding `meshes` mesh chunks without
// data, 6 bytes each, as a reader attack would make it.
std::vector<uint8_t> EmptyMeshes(int meshes) {
  threeds::ChunkWriter w;
  w.Begin(threeds::kMain).Begin(threeds::kVersion).U32(threeds::kFileVersion).End();
  w.Begin(threeds::kEditor).Begin(threeds::kNamedObject).String("");
  for (int i = 0; i < meshes; ++i) w.Begin(threeds::kTriangleMesh).End();
  w.End().End().End();
  return w.Finish();
}

// A document of `objects` triangles at `frames` frames.
void AddObjects(CVelmoraDoc& doc, int objects, int frames) {
  doc.m_frameCount = frames;
  auto scene = std::make_unique<VMRScene>();
  for (int i = 0; i < objects; ++i) {
    auto o = model_test::Tetrahedron("t" + std::to_string(i), float(i));
    o->ResetKeys(0, 0, 0, frames);
    scene->m_objects.push_back(std::move(o));
  }
  doc.m_scenes.push_back(std::move(scene));
}

std::vector<uint8_t> Saved(CVelmoraDoc& doc) {
  platform::CArchive ar;
  doc.Serialize(ar);
  return ar.Bytes();
}

// What a step left of the document, for "unchanged".
struct Shape {
  size_t scenes = 0, objects = 0, keys = 0, pathSamples = 0;
  int frames = 0;
  bool modified = false;
  bool operator==(const Shape&) const = default;
};
Shape ShapeOf(const CVelmoraDoc& doc) {
  Shape s;
  s.scenes = doc.m_scenes.size();
  for (const auto& scene : doc.m_scenes) {
    s.objects += scene->m_objects.size();
    for (const auto& o : scene->m_objects) s.keys += o->m_keys.size();
  }
  for (const auto& c : doc.m_cameras) s.pathSamples += c->m_positionPathX.size() + c->m_targetPathX.size();
  s.frames = doc.m_frameCount;
  s.modified = doc.IsModified();
  return s;
}

TEST(MemoryBudget, FiguresInMessages) {
  const struct { uint64_t bytes; const char* text; } sizes[] = {
      {0, "0 bytes"},          {994, "994 bytes"},      {995, "1.0 KB"},         {9'949, "9.9 KB"},
      {9'950, "10 KB"},        {994'000, "994 KB"},     {999'500, "1.0 MB"},      {208'000'000, "208 MB"},
      {2'080'000'000, "2.1 GB"}, {20'800'000'000, "21 GB"}, {67'108'864, "67 MB"},
  };
  for (const auto& s : sizes) EXPECT_EQ(model::RoundedBytes(s.bytes), s.text) << s.bytes;
  const struct { uint64_t count; const char* text; } counts[] = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {65'529, "65,529"}, {1'234'567, "1,234,567"},
  };
  for (const auto& c : counts) EXPECT_EQ(model::GroupedCount(c.count), c.text) << c.count;
}

TEST(MemoryBudget, SetOneOverTheEnvironmentsOverTheComputers) {
  model::SetMemoryBudget(0);
  ::unsetenv("LORINDEL_MEMORY_BUDGET_MB");
  const uint64_t computer = model::MemoryBudget();
  EXPECT_GT(computer, uint64_t(0));
  ::setenv("LORINDEL_MEMORY_BUDGET_MB", "48", 1);
  EXPECT_EQ(model::MemoryBudget(), uint64_t(48) << 20);
  model::SetMemoryBudget(1000);
  EXPECT_EQ(model::MemoryBudget(), 1000u);
  model::SetMemoryBudget(0);
  ::setenv("LORINDEL_MEMORY_BUDGET_MB", "not a number", 1);
  EXPECT_EQ(model::MemoryBudget(), computer);
  ::unsetenv("LORINDEL_MEMORY_BUDGET_MB");
  EXPECT_EQ(model::MemoryBudget(), computer);
}

struct Taken {
  uint64_t estimate = 0;
  int64_t bytes = 0;
};

// One costly input: sets up the document, runs the step as the program
// does, and says what the user was told.
struct CostlyCase {
  const char* what;
  std::function<void(CVelmoraDoc&)> prepare;
  // Runs the step; for a step that was taken, what it was weighed at and
  // what it took.
  std::function<Taken(CVelmoraDoc&)> step;
  std::vector<std::string> messages;  // empty: the step is taken
};

// The drop as the view's handler makes it: read, weigh, centre, key.
std::function<Taken(CVelmoraDoc&)> Drop(int meshes) {
  return [meshes](CVelmoraDoc& doc) -> Taken {
    const std::string path = "/models/empty" + std::to_string(meshes) + ".3ds";
    auto scene = std::make_unique<VMRScene>();
    if (!scene->Load3dsBytes(EmptyMeshes(meshes), path)) return {};
    const std::string refusal = model::DropRefusal(doc, *scene, path);
    if (!refusal.empty()) {
      platform::AfxMessageBox(refusal, platform::MB_OK);
      return {};
    }
    Taken taken{model::DropBytes(doc, *scene), -heapcount::LiveBytes()};
    scene->CenterObjects();
    scene->ResetObjectKeys(0, 0, 0, doc.m_frameCount, doc.m_currentFrame);
    taken.bytes += heapcount::LiveBytes();
    doc.m_scenes.push_back(std::move(scene));
    doc.SetModifiedFlag();
    return taken;
  };
}

// The scene settings' new frame count as the view's command applies it.
std::function<Taken(CVelmoraDoc&)> FrameCount(int frames) {
  return [frames](CVelmoraDoc& doc) -> Taken {
    const std::string refusal = model::FrameCountRefusal(doc, frames);
    if (!refusal.empty()) {
      platform::AfxMessageBox(refusal, platform::MB_OK);
      return {};
    }
    Taken taken{model::FrameCountBytes(doc, frames), -heapcount::LiveBytes()};
    doc.m_frameCount = frames;
    doc.ApplyFrameCount();
    taken.bytes += heapcount::LiveBytes();
    doc.SetModifiedFlag();
    return taken;
  };
}

TEST(MemoryBudget, CostlyStepsAreRefusedAndTakenOnesHoldTheirEstimate) {
  const SmallBudget budget;
  const CostlyCase cases[] = {
      {"100 empty meshes at 500 frames", [](CVelmoraDoc& doc) { doc.m_frameCount = 500; }, Drop(100), {}},
      {"100 empty meshes at 20,000 frames", [](CVelmoraDoc& doc) { doc.m_frameCount = 20'000; }, Drop(100),
       {"Dropping empty100.3ds needs about 208 MB for its 100 objects at 20,000 frames; this computer can "
        "give the document about 67 MB more. The model was not added."}},
      {"1,000 empty meshes at 20,000 frames", [](CVelmoraDoc& doc) { doc.m_frameCount = 20'000; }, Drop(1000),
       {"Dropping empty1000.3ds needs about 2.1 GB for its 1,000 objects at 20,000 frames; this computer can "
        "give the document about 67 MB more. The model was not added."}},
      {"10,000 empty meshes at 20,000 frames", [](CVelmoraDoc& doc) { doc.m_frameCount = 20'000; }, Drop(10'000),
       {"Dropping empty10000.3ds needs about 21 GB for its 10,000 objects at 20,000 frames; this computer can "
        "give the document about 62 MB more. The model was not added."}},
      {"65,529 empty meshes at 500 frames", [](CVelmoraDoc& doc) { doc.m_frameCount = 500; }, Drop(65'529),
       {"Dropping empty65529.3ds needs about 3.4 GB for its 65,529 objects at 500 frames; this computer can "
        "give the document about 33 MB more. The model was not added."}},
      {"a frame count raised over 150 objects", [](CVelmoraDoc& doc) { AddObjects(doc, 150, 500); },
       FrameCount(20'000),
       {"Changing to 20,000 frames needs about 304 MB for the 150 objects; this computer can give the "
        "document about 59 MB more. The scene settings were not changed."}},
      {"a frame count doubled over 20 objects", [](CVelmoraDoc& doc) { AddObjects(doc, 20, 500); },
       FrameCount(1000), {}},
      {"a camera of 28,337 keys 1,000 frames apart",
       [](CVelmoraDoc& doc) {
         auto camera = std::make_unique<VMRCamera>();
         camera->m_name = "long";
         for (int i = 0; i < 28'337; ++i) camera->AddKey(10.0 * i, 0, 0, 1000);
         doc.m_cameras.push_back(std::move(camera));
       },
       [](CVelmoraDoc& doc) -> Taken {
         // The camera tools rebuild both paths after a key changed.
         VMRCamera& camera = *doc.m_cameras[0];
         EXPECT_FALSE(camera.BuildPositionPath());
         EXPECT_FALSE(camera.BuildTargetPath());
         return {};
       },
       {"Rebuilding the position path of the camera long needs about 680 MB for its 28,337 keys; this "
        "computer can give the document about 64 MB more. The path stays as it was.",
        "Rebuilding the target path of the camera long needs about 680 MB for its 28,337 keys; this "
        "computer can give the document about 64 MB more. The path stays as it was."}},
  };
  // What the document can take more is the budget less what it holds and
  // what the read model holds already: about 520 bytes an empty object,
  // about 53 KB a tetrahedron with its 500 keys.
  for (const CostlyCase& c : cases) {
    SCOPED_TRACE(c.what);
    platform::MessageBoxRecorder boxes;
    CVelmoraDoc doc;
    c.prepare(doc);
    const Shape before = ShapeOf(doc);
    const Taken taken = c.step(doc);
    EXPECT_EQ(boxes.Texts(), c.messages);
    if (!c.messages.empty()) {
      EXPECT_TRUE(ShapeOf(doc) == before);
      continue;
    }
    // A step taken holds about what it was weighed at: never more, and
    // not so much less that the estimate would refuse what fits.
    EXPECT_FALSE(ShapeOf(doc) == before);
    EXPECT_GT(taken.bytes, 0);
    EXPECT_LE(uint64_t(taken.bytes), taken.estimate);
    EXPECT_GE(double(taken.bytes) * 1.25, double(taken.estimate));
  }
}

// A document the budget let grow to its edge is saved (the save needs no
// memory in proportion to it) and opens again under the same budget, over
// the open document as well as into a new one, holding what it held.
TEST(MemoryBudget, ADocumentAtTheBudgetsEdgeSavesAndOpensAgain) {
  const SmallBudget budget;
  const struct {
    const char* what;
    std::function<void(CVelmoraDoc&)> fill;
  } cases[] = {
      {"camera paths of 1.3 million samples",
       [](CVelmoraDoc& doc) {
         auto camera = std::make_unique<VMRCamera>();
         camera->m_name = "a camera named at more length than fits in its string";
         camera->AddKey(0, 0, 0, 1);
         for (auto* p :
              {&camera->m_positionPathX, &camera->m_positionPathY, &camera->m_positionPathZ,
               &camera->m_targetPathX, &camera->m_targetPathY, &camera->m_targetPathZ}) {
           p->assign(1'300'000, 2.5);
         }
         doc.m_cameras.push_back(std::move(camera));
       }},
      {"30 objects at 20,000 frames, with their world meshes",
       [](CVelmoraDoc& doc) {
         AddObjects(doc, 30, 20'000);
         doc.TransformAllToFrame(0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = TempPath("edge.lrdl");
    std::filesystem::remove(path);
    CVelmoraDoc doc;
    c.fill(doc);
    doc.ComputeSceneBounds();
    // Within the budget, and more than half of it: the file and the
    // document could not both be held in memory.
    const uint64_t held = model::DocumentBytes(doc);
    ASSERT_LE(held, kTestBudget);
    ASSERT_GT(held, kTestBudget / 2);
    const std::vector<uint8_t> bytes = Saved(doc);
    ASSERT_GT(held + bytes.size(), kTestBudget);

    platform::MessageBoxRecorder boxes;
    ASSERT_TRUE(doc.OnSaveDocument(path));
    std::vector<uint8_t> written;
    ASSERT_TRUE(platform::ReadFileBytes(path, written, uint64_t(1) << 30));
    EXPECT_TRUE(written == bytes);

    // The reader recomputes the normals the file holds: what it gives is
    // what reading the same bytes from memory gives.
    CVelmoraDoc fromMemory;
    platform::CArchive in(bytes);
    fromMemory.Serialize(in);
    const std::vector<uint8_t> expected = Saved(fromMemory);

    CVelmoraDoc again;
    ASSERT_TRUE(again.OnOpenDocument(path));
    EXPECT_TRUE(Saved(again) == expected);
    EXPECT_TRUE(ShapeOf(again) == ShapeOf(doc));
    EXPECT_LE(model::DocumentBytes(again), held);
    // Over the open document: it is read beside it, and takes its place.
    doc.SetModifiedFlag();
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(Saved(doc) == expected);
    EXPECT_TRUE(boxes.Texts().empty());
  }
}

// A document whose records would take more than the budget stops while it
// is read, however small its file; one that fits opens.
TEST(MemoryBudget, OpeningWeighsTheRecordsAsTheyAreRead) {
  const SmallBudget budget;
  const auto withNames = [](size_t names) {
    CVelmoraDoc doc;
    doc.m_scenes.push_back(std::make_unique<VMRScene>());
    doc.m_scenes[0]->m_materialNames.assign(names, std::string());
    return Saved(doc);
  };
  // One triangle's corners with `faces` faces over them, at 20 frames: 28
  // bytes of file a face, about 100 bytes in memory, and as much again for
  // the world mesh built after reading.
  const auto withFaces = [](size_t faces) {
    CVelmoraDoc doc;
    doc.m_frameCount = 20;
    auto scene = std::make_unique<VMRScene>();
    auto object = model_test::Tetrahedron("many faces", 0);
    object->m_faces.clear();
    for (size_t i = 0; i < faces; ++i) {
      auto face = std::make_unique<VMRFace>();
      face->m_a = 0;
      face->m_b = 1;
      face->m_c = 2;
      object->m_faces.push_back(std::move(face));
    }
    object->ResetKeys(0, 0, 0, 20);
    scene->m_objects.push_back(std::move(object));
    doc.m_scenes.push_back(std::move(scene));
    return Saved(doc);
  };
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    bool opens;
  } cases[] = {
      {"a million empty names: 32 MB from 1 MB of file", withNames(1'000'000), true},
      {"three million empty names: 96 MB from 3 MB of file", withNames(3'000'000), false},
      {"200,000 faces: 21 MB and 21 MB of world mesh from 5.6 MB of file", withFaces(200'000),
       true},
      {"400,000 faces: 42 MB and 42 MB of world mesh from 11 MB of file", withFaces(400'000),
       false},
      {"700,000 faces: 73 MB from 20 MB of file, stopped while the faces are read",
       withFaces(700'000), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = TempPath("records.lrdl");
    ASSERT_TRUE(platform::WriteFileAtomically(path, c.bytes));
    platform::MessageBoxRecorder boxes;
    CVelmoraDoc doc;
    model_test::Fill(doc);
    doc.SetModifiedFlag();
    const std::vector<uint8_t> before = Saved(doc);
    EXPECT_EQ(doc.OnOpenDocument(path), c.opens);
    if (c.opens) {
      EXPECT_TRUE(boxes.Texts().empty());
      EXPECT_LE(model::DocumentBytes(doc), kTestBudget);
      CVelmoraDoc fromMemory;
      platform::CArchive in(c.bytes);
      fromMemory.Serialize(in);
      EXPECT_TRUE(Saved(doc) == Saved(fromMemory));
      continue;
    }
    EXPECT_EQ(boxes.Texts(),
              std::vector<std::string>{"Failed to open the document " + path + ".\nReading its " +
                                       model::RoundedBytes(c.bytes.size()) +
                                       " needs more than the 67 MB of memory this computer "
                                       "can give a document."});
    // The open document stays as it was.
    EXPECT_TRUE(Saved(doc) == before);
    EXPECT_TRUE(doc.IsModified());
  }
}

}  // namespace
