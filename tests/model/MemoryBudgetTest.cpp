// Steps whose memory follows counts from a file, under a small budget: each
// costly one is refused with its message, the document unchanged and no more
// than the budget taken on the way, each one taken holds about what its
// estimate said (counted by a replaced operator new,
// tests/swf/HeapCounter.cpp). Also the budget's sources (the environment,
// the control groups), the figures in the messages, and the save's size
// worked out before writing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <utility>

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

constexpr uint64_t kTestBudget = uint64_t(64) << 20;  // 67,108,864 bytes: "64 MB"

// The small budget for one test, and the computer's again afterwards.
class SmallBudget {
public:
  explicit SmallBudget(uint64_t bytes = kTestBudget) { model::SetMemoryBudget(bytes); }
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

// A model file of `meshes` meshes of one triangle's vertices and 65,535
// faces on them: 104 bytes of memory from 8 bytes of file a face.
std::vector<uint8_t> ManyFaces(int meshes) {
  threeds::Mesh mesh;
  mesh.vertices = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
  mesh.faces.assign(65'535, threeds::Face{0, 1, 2});
  threeds::Model model;
  model.objects.assign(size_t(meshes), threeds::NamedObject{"faces", mesh});
  return threeds::BuildFile(model);
}

// A model file of `materials` materials named "", 13 bytes each.
std::vector<uint8_t> NamelessMaterials(int materials) {
  threeds::ChunkWriter w;
  w.Begin(threeds::kMain).Begin(threeds::kVersion).U32(threeds::kFileVersion).End();
  w.Begin(threeds::kEditor);
  for (int i = 0; i < materials; ++i)
    w.Begin(threeds::kMaterial).Begin(threeds::kMaterialName).String("").End().End();
  w.End().End();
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

// The file of model_test::FillFaces's document of `faces` faces.
std::vector<uint8_t> FacesFile(size_t faces) {
  CVelmoraDoc doc;
  model_test::FillFaces(doc, faces);
  return Saved(doc);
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
      // Units of 1024, the megabytes of LORINDEL_MEMORY_BUDGET_MB: 64 of them are 64 MB.
      {0, "0 bytes"},          {999, "999 bytes"},        {1'000, "1.0 KB"},
      {10'188, "9.9 KB"},      {10'189, "10 KB"},         {1'023'487, "999 KB"},
      {1'023'488, "1.0 MB"},   {67'108'864, "64 MB"},     {64'000'000, "61 MB"},
      {208'000'000, "198 MB"}, {1'610'612'736, "1.5 GB"}, {2'080'000'000, "1.9 GB"},
      {20'800'000'000, "19 GB"},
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
  // Messages tell the budget in the variable's own megabytes.
  EXPECT_EQ(model::RoundedBytes(model::MemoryBudget()), "48 MB");
  EXPECT_NE(model::OpenRefusal(0).find(": more than 48 MB for what"), std::string::npos)
      << model::OpenRefusal(0);
  model::SetMemoryBudget(1000);
  EXPECT_EQ(model::MemoryBudget(), 1000u);
  model::SetMemoryBudget(0);
  // A value that sets no budget is told once, with the budget used instead.
  ::setenv("LORINDEL_MEMORY_BUDGET_MB", "-1", 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(model::MemoryBudget(), computer);
  EXPECT_EQ(model::MemoryBudget(), computer);
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_EQ(
      told.find("LORINDEL_MEMORY_BUDGET_MB=\"-1\" is not a whole number of megabytes from 1 to "),
      0u)
      << told;
  EXPECT_NE(
      told.find("; using a memory budget of " + model::RoundedBytes(computer) + " instead.\n"),
      std::string::npos)
      << told;
  EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
  ::unsetenv("LORINDEL_MEMORY_BUDGET_MB");
  EXPECT_EQ(model::MemoryBudget(), computer);
}

// The environment's value is a whole number of megabytes from 1 up to the
// computer's memory; anything else sets no budget.
TEST(MemoryBudget, EnvironmentValues) {
  constexpr uint64_t kMegabyte = uint64_t(1) << 20;
  constexpr uint64_t kPhysical = uint64_t(16) << 30;
  const struct {
    const char* text;
    uint64_t bytes;
  } cases[] = {
      {"48", 48 * kMegabyte},
      {"1", kMegabyte},
      {"0048", 48 * kMegabyte},
      {"16384", kPhysical},
      {"16385", 0},
      {"0", 0},
      {"-1", 0},
      {"-48", 0},
      {"+48", 0},
      {"abc", 0},
      {"500MB", 0},
      {"4.5", 0},
      {" 48", 0},
      {"48 ", 0},
      {"", 0},
      {"18446744073709551615", 0},
      {"17592186044416", 0},  // 2^44 megabytes: 2^64 bytes
      {"99999999999999999999999", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(model::EnvironmentBudgetBytes(c.text, kPhysical), c.bytes) << '"' << c.text << '"';
}

// The budget follows the process's own control group and its parents, not
// only the roots: a tree of folders laid out as the control-group file
// systems, and the /proc/self/cgroup text that places the process in it.
TEST(MemoryBudget, ControlGroupLimits) {
  constexpr uint64_t kNone = std::numeric_limits<uint64_t>::max();
  constexpr uint64_t kGiB = uint64_t(1) << 30;
  // v1's "no limit" is a number larger than any memory.
  const std::string v1Unlimited = "9223372036854771712";
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // path under the tree: contents
    std::string self;
    uint64_t limit;
  } cases[] = {
      {"v2, a limit on the group",
       {{"v2/user.slice/app.scope/memory.max", "3221225472\n"},
        {"v2/user.slice/app.scope/memory.high", "max\n"}},
       "0::/user.slice/app.scope\n",
       3 * kGiB},
      {"v2, a limit on a parent",
       {{"v2/user.slice/memory.max", "2147483648\n"},
        {"v2/user.slice/app.scope/memory.max", "max\n"}},
       "0::/user.slice/app.scope\n",
       2 * kGiB},
      {"v2, the lowest of the group and its parents",
       {{"v2/a/memory.max", "4294967296\n"},
        {"v2/a/b/memory.max", "1073741824\n"},
        {"v2/a/b/c/memory.max", "max\n"}},
       "0::/a/b/c\n",
       kGiB},
      {"v2, max everywhere",
       {{"v2/user.slice/memory.max", "max\n"}, {"v2/user.slice/app.scope/memory.max", "max\n"}},
       "0::/user.slice/app.scope\n",
       kNone},
      {"v2, memory.high lower than memory.max",
       {{"v2/app.scope/memory.max", "4294967296\n"}, {"v2/app.scope/memory.high", "1073741824\n"}},
       "0::/app.scope\n",
       kGiB},
      {"v2, a group without the memory controller's files",
       {{"v2/app.scope/cgroup.procs", "1\n"}},
       "0::/app.scope\n",
       kNone},
      {"v2 on a hybrid system, mounted apart",
       {{"unified/app.scope/memory.max", "1073741824\n"}},
       "4:memory:/\n1:name=systemd:/app.scope\n0::/app.scope\n",
       kGiB},
      {"v1, a limit on the group",
       {{"memory/memory.limit_in_bytes", v1Unlimited},
        {"memory/docker/abc/memory.limit_in_bytes", "1073741824\n"}},
       "5:cpu,cpuacct:/docker/abc\n4:memory:/docker/abc\n0::/\n",
       kGiB},
      {"v1, a limit on a parent",
       {{"memory/a/memory.limit_in_bytes", "536870912\n"},
        {"memory/a/b/memory.limit_in_bytes", v1Unlimited}},
       "4:memory:/a/b\n",
       kGiB / 2},
      {"v1, the memory controller among others on one line",
       {{"memory/g/memory.limit_in_bytes", "1073741824\n"}},
       "3:cpu,memory:/g\n",
       kGiB},
      {"v1, no limit",
       {{"memory/memory.limit_in_bytes", v1Unlimited},
        {"memory/g/memory.limit_in_bytes", v1Unlimited}},
       "4:memory:/g\n",
       9223372036854771712u},
      {"v1, the group's folder is not mounted here: the mount's own limit",
       {{"memory/memory.limit_in_bytes", "1073741824\n"}},
       "4:memory:/docker/abc\n",
       kGiB},
      {"v1, no memory controller line",
       {{"memory/g/memory.limit_in_bytes", "1073741824\n"}},
       "3:cpu:/g\n1:name=systemd:/g\n",
       kNone},
      {"v1 and v2 both limited: the lower",
       {{"memory/g/memory.limit_in_bytes", "2147483648\n"},
        {"unified/g/memory.max", "1073741824\n"}},
       "4:memory:/g\n0::/g\n",
       kGiB},
      {"a path that leaves the mount is read at the mount only",
       {{"outside/memory.max", "1073741824\n"}},
       "0::/../outside\n",
       kNone},
      {"a file that is not a number", {{"v2/g/memory.max", "lots\n"}}, "0::/g\n", kNone},
      {"no /proc/self/cgroup text", {{"v2/memory.max", "1073741824\n"}}, "", kNone},
  };
  const fs::path tree = fs::path(LORINDEL_TEST_DATA_DIR) / "memory_budget_cgroups";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(tree);
    for (const auto& [path, text] : c.files) {
      fs::create_directories((tree / path).parent_path());
      std::ofstream(tree / path) << text;
    }
    model::ControlGroupMounts mounts;
    mounts.unified = {(tree / "v2").string(), (tree / "unified").string()};
    mounts.memory = {(tree / "memory").string()};
    EXPECT_EQ(model::ControlGroupMemoryLimit(mounts, c.self), c.limit);
  }
  fs::remove_all(tree);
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

// The drop as the view's handler makes it: read, check the object cap,
// weigh, centre, key.
// `read` reads the model into the new scene.
std::function<Taken(CVelmoraDoc&)> DropRead(const std::string& path,
                                            std::function<int(VMRScene&)> read) {
  return [path, read](CVelmoraDoc& doc) -> Taken {
    auto scene = std::make_unique<VMRScene>();
    if (!read(*scene)) return {};
    if (scene->m_objects.size() >= VMRScene::kMaxObjects) {
      platform::AfxMessageBox("Can not add scene which includes more than 65530 objectss.",
                              platform::MB_OK);
      return {};
    }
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

// The model file at `path`.
std::function<Taken(CVelmoraDoc&)> Drop(const std::string& path) {
  return DropRead(path, [path](VMRScene& scene) { return scene.Load3ds(path); });
}

// A model of `file`'s bytes, named by `path`.
std::function<Taken(CVelmoraDoc&)> Drop(const std::string& path,
                                        std::function<std::vector<uint8_t>()> file) {
  return DropRead(path, [path, file](VMRScene& scene) { return scene.Load3dsBytes(file(), path); });
}

std::function<Taken(CVelmoraDoc&)> Drop(int meshes) {
  return Drop("/models/empty" + std::to_string(meshes) + ".3ds",
              [meshes] { return EmptyMeshes(meshes); });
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
  const std::string bigModelPath = TempPath("big.3ds");
  const CostlyCase cases[] = {
      {"100 empty meshes at 500 frames",
       [](CVelmoraDoc& doc) { doc.m_frameCount = 500; },
       Drop(100),
       {}},
      {"100 empty meshes at 20,000 frames",
       [](CVelmoraDoc& doc) { doc.m_frameCount = 20'000; },
       Drop(100),
       {"Dropping empty100.3ds needs about 198 MB for its 100 objects at 20,000 frames; this "
        "computer can "
        "give the document about 64 MB more. The model was not added."}},
      {"1,000 empty meshes at 20,000 frames",
       [](CVelmoraDoc& doc) { doc.m_frameCount = 20'000; },
       Drop(1000),
       {"Dropping empty1000.3ds needs about 1.9 GB for its 1,000 objects at 20,000 frames; this "
        "computer can "
        "give the document about 64 MB more. The model was not added."}},
      {"10,000 empty meshes at 20,000 frames",
       [](CVelmoraDoc& doc) { doc.m_frameCount = 20'000; },
       Drop(10'000),
       {"Dropping empty10000.3ds needs about 19 GB for its 10,000 objects at 20,000 frames; this "
        "computer can "
        "give the document about 59 MB more. The model was not added."}},
      {"65,529 empty meshes at 500 frames",
       [](CVelmoraDoc& doc) { doc.m_frameCount = 500; },
       Drop(65'529),
       {"Dropping empty65529.3ds needs about 3.2 GB for its 65,529 objects at 500 frames; this "
        "computer can "
        "give the document about 32 MB more. The model was not added."}},
      // Reading stops at the cap: 32 MB of objects, not 496 MB.
      {"1,000,000 empty meshes",
       [](CVelmoraDoc& doc) { doc.m_frameCount = 500; },
       Drop(1'000'000),
       {"Can not add scene which includes more than 65530 objectss."}},
      {"4 meshes of 65,535 faces at 500 frames: 26 MB from a file of 2.0 MB",
       [](CVelmoraDoc& doc) { doc.m_frameCount = 500; },
       Drop("/models/faces.3ds", [] { return ManyFaces(4); }),
       {}},
      {"the same beside 800 objects",
       [](CVelmoraDoc& doc) { AddObjects(doc, 800, 500); },
       Drop("/models/faces.3ds", [] { return ManyFaces(4); }),
       {"Reading faces.3ds needs more memory for its objects than this computer can give the "
        "document (about "
        "23 MB more). The model was not read."}},
      {"12 meshes of 65,535 faces: 78 MB from a file of 6.0 MB",
       [](CVelmoraDoc& doc) { doc.m_frameCount = 500; },
       Drop("/models/faces.3ds", [] { return ManyFaces(12); }),
       {"Reading faces.3ds needs more memory for its objects than this computer can give the "
        "document (about "
        "64 MB more). The model was not read."}},
      {"a model file of 76 MB is not read into memory",
       [&bigModelPath](CVelmoraDoc&) {
         std::vector<uint8_t> bytes(80'000'000);
         const uint32_t size = uint32_t(bytes.size());
         const uint8_t header[] = {0x4D,
                                   0x4D,
                                   uint8_t(size),
                                   uint8_t(size >> 8),
                                   uint8_t(size >> 16),
                                   uint8_t(size >> 24)};
         std::copy(std::begin(header), std::end(header), bytes.begin());
         ASSERT_TRUE(platform::WriteFileAtomically(bigModelPath, bytes));
       },
       Drop(bigModelPath),
       {"Reading big.3ds needs more memory for its objects than this computer can give the "
        "document (about "
        "64 MB more). The model was not read."}},
      {"400,000 nameless materials: 71 MB from a file of 5.0 MB",
       [](CVelmoraDoc& doc) { doc.m_frameCount = 500; },
       Drop("/models/materials.3ds", [] { return NamelessMaterials(400'000); }),
       {"Reading materials.3ds needs more memory for its objects than this computer can give the "
        "document "
        "(about 64 MB more). The model was not read."}},
      {"a frame count raised over 150 objects",
       [](CVelmoraDoc& doc) { AddObjects(doc, 150, 500); },
       FrameCount(20'000),
       {"Changing to 20,000 frames needs about 290 MB for the 150 objects; this computer can give "
        "the "
        "document about 56 MB more. The scene settings were not changed."}},
      {"a frame count doubled over 20 objects",
       [](CVelmoraDoc& doc) { AddObjects(doc, 20, 500); },
       FrameCount(1000),
       {}},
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
       {"Rebuilding the position path of the camera long needs about 649 MB for its 28,337 keys; "
        "this "
        "computer can give the document about 61 MB more. The path stays as it was.",
        "Rebuilding the target path of the camera long needs about 649 MB for its 28,337 keys; "
        "this "
        "computer can give the document about 61 MB more. The path stays as it was."}},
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
    const int64_t held = heapcount::LiveBytes();
    heapcount::ResetPeak();
    const Taken taken = c.step(doc);
    EXPECT_EQ(boxes.Texts(), c.messages);
    if (!c.messages.empty()) {
      EXPECT_TRUE(ShapeOf(doc) == before);
      // Refused before the memory was taken: the step never held more
      // than the budget, its file's bytes included.
      EXPECT_LE(uint64_t(heapcount::PeakBytes() - held), kTestBudget);
      continue;
    }
    // A step taken holds about what it was weighed at: never more, and
    // not so much less that the estimate would refuse what fits.
    EXPECT_FALSE(ShapeOf(doc) == before);
    EXPECT_GT(taken.bytes, 0);
    EXPECT_LE(uint64_t(taken.bytes), taken.estimate);
    EXPECT_GE(double(taken.bytes) * 1.25, double(taken.estimate));
  }
  fs::remove(bigModelPath);
}

// A document the budget let grow to its edge is saved (the save needs no
// memory in proportion to it) and opens again under the same budget, over
// the open document as well as into a new one, holding what it held.
TEST(MemoryBudget, ADocumentAtTheBudgetsEdgeSavesAndOpensAgain) {
  // A budget smaller than the other tests' keeps the document cheap to build,
  // save and read; its file still needs many times the room that the save
  // and the open may take beside the document.
  constexpr uint64_t kEdgeBudget = uint64_t(16) << 20;
  constexpr int64_t kBeside = int64_t(1) << 20;
  const SmallBudget budget(kEdgeBudget);
  const struct {
    const char* what;
    std::function<void(CVelmoraDoc&)> fill;
  } cases[] = {
      {"camera paths of 325,000 samples",
       [](CVelmoraDoc& doc) {
         auto camera = std::make_unique<VMRCamera>();
         camera->m_name = "a camera named at more length than fits in its string";
         camera->AddKey(0, 0, 0, 1);
         for (auto* p :
              {&camera->m_positionPathX, &camera->m_positionPathY, &camera->m_positionPathZ,
               &camera->m_targetPathX, &camera->m_targetPathY, &camera->m_targetPathZ}) {
           p->assign(325'000, 2.5);
         }
         doc.m_cameras.push_back(std::move(camera));
       }},
      {"30 objects at 5,000 frames, with their world meshes",
       [](CVelmoraDoc& doc) {
         AddObjects(doc, 30, 5'000);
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
    ASSERT_LE(held, kEdgeBudget);
    ASSERT_GT(held, kEdgeBudget / 2);
    const std::vector<uint8_t> bytes = Saved(doc);
    ASSERT_GT(held + bytes.size(), kEdgeBudget);
    ASSERT_GT(int64_t(bytes.size()), 4 * kBeside);

    platform::MessageBoxRecorder boxes;
    // The save holds no more than its pieces beside the document.
    int64_t before = heapcount::LiveBytes();
    heapcount::ResetPeak();
    ASSERT_TRUE(doc.OnSaveDocument(path));
    EXPECT_LT(heapcount::PeakBytes() - before, kBeside);
    std::vector<uint8_t> written;
    ASSERT_TRUE(platform::ReadFileBytes(path, written, uint64_t(1) << 30));
    EXPECT_TRUE(written == bytes);

    // The reader recomputes the normals the file holds: what it gives is
    // what reading the same bytes from memory gives.
    CVelmoraDoc fromMemory;
    platform::CArchive in(bytes);
    fromMemory.Serialize(in);
    const std::vector<uint8_t> expected = Saved(fromMemory);

    // Opening holds what the document holds, not its file as well.
    CVelmoraDoc again;
    before = heapcount::LiveBytes();
    heapcount::ResetPeak();
    ASSERT_TRUE(again.OnOpenDocument(path));
    EXPECT_LE(uint64_t(heapcount::PeakBytes() - before), held + uint64_t(kBeside));
    EXPECT_TRUE(Saved(again) == expected);
    EXPECT_TRUE(ShapeOf(again) == ShapeOf(doc));
    EXPECT_LE(model::DocumentBytes(again), held);
    // Over the open document, beside which it does not fit: the open one
    // makes room for it, and it takes its place.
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
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    bool opens;
  } cases[] = {
      {"a million empty names: 31 MB from 1 MB of file", withNames(1'000'000), true},
      {"three million empty names: 92 MB from 2.9 MB of file", withNames(3'000'000), false},
      {"200,000 faces: 20 MB and 20 MB of world mesh from 5.3 MB of file", FacesFile(200'000),
       true},
      {"400,000 faces: 40 MB and 40 MB of world mesh from 11 MB of file", FacesFile(400'000),
       false},
      {"700,000 faces: 70 MB from 19 MB of file, stopped while the faces are read",
       FacesFile(700'000), false},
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
    const int64_t held = heapcount::LiveBytes();
    heapcount::ResetPeak();
    EXPECT_EQ(doc.OnOpenDocument(path), c.opens);
    // Opened or refused, the reading never held more than the budget.
    EXPECT_LE(uint64_t(heapcount::PeakBytes() - held), kTestBudget);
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
              std::vector<std::string>{"Failed to open the document " + path +
                                       ".\nThe document needs more memory than this computer "
                                       "can give it: more than 64 MB for what its " +
                                       model::RoundedBytes(c.bytes.size()) + " file holds."});
    // The open document stays as it was.
    EXPECT_TRUE(Saved(doc) == before);
    EXPECT_TRUE(doc.IsModified());
  }
}

// A file opened over an open document: read beside it while the two fit the
// budget together, and alone once they would not, the open one given up
// first. Either way the two never hold more than the budget at once. A file
// that fails while the open document is still there leaves it as it was;
// one that fails after it was given up leaves an empty, untitled document.
TEST(MemoryBudget, OpeningOverAnOpenDocumentStaysInsideTheBudget) {
  const SmallBudget budget;
  const std::string smallPath = TempPath("small.lrdl");
  const std::string largePath = TempPath("large.lrdl");
  const std::string path = TempPath("over.lrdl");
  {
    CVelmoraDoc small;
    model_test::Fill(small);
    ASSERT_TRUE(small.OnSaveDocument(smallPath));
  }
  // 42 MB with its world mesh: the budget leaves 25 MB beside it.
  ASSERT_TRUE(platform::WriteFileAtomically(largePath, FacesFile(200'000)));
  // 63 MB with its world mesh, 31 MB of it at once for the faces.
  const std::vector<uint8_t> faces = FacesFile(300'000);
  const std::vector<uint8_t> cutAtEnd(faces.begin(), faces.end() - 4);
  const std::vector<uint8_t> cutInFaces(faces.begin(), faces.begin() + faces.size() / 2);
  // 73 MB at once for the faces; 42 MB and 42 MB of world mesh.
  const std::vector<uint8_t> tooManyFaces = FacesFile(700'000);
  const std::vector<uint8_t> tooLargeWorld = FacesFile(400'000);
  const std::string endOfFile =
      platform::ArchiveException(platform::ArchiveException::endOfFile).what();
  const std::string badCount =
      platform::ArchiveException(platform::ArchiveException::badCount).what();
  enum Outcome { kOpens, kStays, kEmpty };
  const struct {
    const char* what;
    const std::string& first;
    const std::vector<uint8_t>& bytes;
    Outcome outcome;
    std::string reason;
  } cases[] = {
      {"300,000 faces beside a small document", smallPath, faces, kOpens, ""},
      {"the same cut at its end, beside a small document", smallPath, cutAtEnd, kStays, endOfFile},
      {"300,000 faces over 200,000: read alone", largePath, faces, kOpens, ""},
      {"the same cut in its faces: found before the open one is given up", largePath, cutInFaces,
       kStays, badCount},
      {"the same cut at its end: found after the open one was given up", largePath, cutAtEnd,
       kEmpty, endOfFile},
      {"700,000 faces: more than the budget at once, the open one stays", largePath, tooManyFaces,
       kStays, model::OpenRefusal(tooManyFaces.size())},
      {"400,000 faces: more than the budget only with the world mesh", largePath, tooLargeWorld,
       kEmpty, model::OpenRefusal(tooLargeWorld.size())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(platform::WriteFileAtomically(path, c.bytes));
    const int64_t empty = heapcount::LiveBytes();
    CVelmoraDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(c.first));
    const int64_t firstHeld = heapcount::LiveBytes() - empty;
    doc.SetModifiedFlag();
    const std::vector<uint8_t> before = Saved(doc);
    int updates = 0;
    doc.SetViewUpdateHandler([&updates](void*, long, void*) { ++updates; });
    platform::MessageBoxRecorder boxes;
    // The open document and the one read never held more than the budget.
    const int64_t start = heapcount::LiveBytes() - firstHeld;
    heapcount::ResetPeak();
    EXPECT_EQ(doc.OnOpenDocument(path), c.outcome == kOpens);
    EXPECT_LE(uint64_t(heapcount::PeakBytes() - start), kTestBudget);
    EXPECT_EQ(updates, c.outcome == kStays ? 0 : 1);
    const std::string failed = "Failed to open the document " + path + ".\n" + c.reason;
    switch (c.outcome) {
      case kOpens: {
        EXPECT_TRUE(boxes.Texts().empty());
        EXPECT_EQ(doc.GetPathName(), path);
        EXPECT_FALSE(doc.IsModified());
        CVelmoraDoc fromMemory;
        platform::CArchive in(c.bytes);
        fromMemory.Serialize(in);
        EXPECT_TRUE(Saved(doc) == Saved(fromMemory));
        break;
      }
      case kStays:
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{failed});
        EXPECT_TRUE(Saved(doc) == before);
        EXPECT_EQ(doc.GetPathName(), c.first);
        EXPECT_TRUE(doc.IsModified());
        break;
      case kEmpty: {
        EXPECT_EQ(boxes.Texts(),
                  std::vector<std::string>{
                      failed + "\nThe document that was open was closed to make room for it."});
        CVelmoraDoc fresh;
        fresh.OnNewDocument();
        EXPECT_TRUE(Saved(doc) == Saved(fresh));
        EXPECT_TRUE(doc.GetPathName().empty());
        EXPECT_FALSE(doc.IsModified());
        break;
      }
    }
  }
  for (const std::string& p : {smallPath, largePath, path}) fs::remove(p);
}

// A file found wrong while it still fits beside the open document leaves
// that document, its name and its modified flag as they were, however much
// the whole file would take: every check that the values read so far decide
// (a count against the file's bytes, the key count against the frame count)
// comes before the records are charged, and a long list is read and checked
// a piece at a time beside the open document, which makes room only for a
// piece that would not fit beside it.
TEST(MemoryBudget, AFileFoundWrongBesideTheOpenDocumentLeavesIt) {
  const SmallBudget budget;
  // 60 MB with its world mesh: the budget leaves 6.8 MB beside it.
  const std::string largePath = TempPath("open-beside.lrdl");
  ASSERT_TRUE(platform::WriteFileAtomically(largePath, FacesFile(290'000)));
  const std::string path = TempPath("wrong.lrdl");
  // Lists of 300,000 records: 9.6 MB of names, 31 MB of faces or keys, more
  // than is left beside the open document and less than the budget.
  constexpr int32_t kListLength = 300'000;
  for (const model_test::ImpossibleFile& c : model_test::ImpossibleFiles(kListLength)) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(platform::WriteFileAtomically(path, c.bytes));
    const int64_t empty = heapcount::LiveBytes();
    CVelmoraDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(largePath));
    const int64_t held = heapcount::LiveBytes() - empty;
    ASSERT_GT(uint64_t(kListLength) * sizeof(std::string), kTestBudget - model::DocumentBytes(doc));
    doc.SetModifiedFlag();
    const std::vector<uint8_t> before = Saved(doc);
    int updates = 0, titles = 0;
    doc.SetViewUpdateHandler([&updates](void*, long, void*) { ++updates; });
    doc.SetTitleHandler([&titles] { ++titles; });
    platform::MessageBoxRecorder boxes;
    const int64_t start = heapcount::LiveBytes() - held;
    heapcount::ResetPeak();
    EXPECT_FALSE(doc.OnOpenDocument(path));
    EXPECT_LE(uint64_t(heapcount::PeakBytes() - start), kTestBudget);
    EXPECT_EQ(boxes.Texts(),
              std::vector<std::string>{
                  "Failed to open the document " + path + ".\n" +
                  platform::ArchiveException(platform::ArchiveException::badCount).what()});
    EXPECT_TRUE(Saved(doc) == before);
    EXPECT_EQ(doc.GetPathName(), largePath);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(updates, 0);
    EXPECT_EQ(titles, 0);
  }
  for (const std::string& p : {largePath, path}) fs::remove(p);
}

}  // namespace
