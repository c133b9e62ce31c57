// The document: defaults, bounds, selection, frame count, open and save.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "DocFixture.h"
#include "model/CVelmoraDoc.h"
#include "platform/FileIo.h"
#include "platform/MessageBox.h"
#include "tests/platform/SmallFileSystem.h"

namespace {

// Each call makes sure the doc_test_files folder exists under the test data folder; files from
// earlier runs stay, so every test writes what it reads.
std::string TempPath(const std::string& name) {
  const auto dir = std::filesystem::path(LORINDEL_TEST_DATA_DIR) / "doc_test_files";
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

// A fatal assertion here only returns from this helper; the calling test goes on.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  ASSERT_TRUE(platform::WriteFileAtomically(path, bytes));
}

// The document is filled and changed first, so each default below shows that OnNewDocument reset
// it; the update handler must run once with a null sender, hint 0 and a null object.
TEST(CVelmoraDoc, NewDocumentHasTheDefaults) {
  CVelmoraDoc doc;
  model_test::Fill(doc);
  doc.m_currentFrame = 9;
  doc.m_maxX = 77;
  doc.SetModifiedFlag();
  int updates = 0;
  doc.SetViewUpdateHandler([&](void* sender, long hint, void* object) {
    EXPECT_EQ(sender, nullptr);
    EXPECT_EQ(hint, 0);
    EXPECT_EQ(object, nullptr);
    ++updates;
  });
  EXPECT_TRUE(doc.OnNewDocument());
  EXPECT_EQ(updates, 1);
  EXPECT_FALSE(doc.IsModified());
  EXPECT_TRUE(doc.m_scenes.empty());
  EXPECT_TRUE(doc.m_cameras.empty());
  EXPECT_TRUE(doc.m_lights.empty());
  EXPECT_EQ(doc.m_bgRed, 239);
  EXPECT_EQ(doc.m_bgGreen, 255);
  EXPECT_EQ(doc.m_bgBlue, 255);
  EXPECT_EQ(doc.m_frameCount, 500);
  EXPECT_EQ(doc.m_currentFrame, 0);
  EXPECT_EQ(doc.m_strokeRedChaos, 27);
  EXPECT_EQ(doc.m_strokeGreenChaos, 25);
  EXPECT_EQ(doc.m_strokeBlueChaos, 29);
  EXPECT_EQ(doc.m_strokeLength, 11);
  EXPECT_EQ(doc.m_strokeWidth, 1);
  EXPECT_EQ(doc.m_strokeAngleOffset, 2.0943951023931953);
  EXPECT_EQ(doc.m_strokeDensity, 20);
  EXPECT_EQ(doc.m_strokeLightness, 120);
  EXPECT_EQ(doc.GetSceneWidth(), 2000.0);
  EXPECT_EQ(doc.GetSceneHeight(), 2000.0);
  EXPECT_EQ(doc.GetSceneCenterX(), -200.0);
  EXPECT_EQ(doc.GetSceneCenterY(), -200.0);
}

// With no objects ComputeSceneBounds leaves the bounds alone; with two, each bound is the extreme
// over both boxes: minX = min(3, 8) = 3, maxY = max(110, 120) = 120, maxZ = max(-4, 4) = 4.
TEST(CVelmoraDoc, SceneBoundsFoldWorldBoundsOfEveryObject) {
  CVelmoraDoc doc;
  doc.m_minZ = 123;
  doc.ComputeSceneBounds();
  EXPECT_EQ(doc.m_minZ, 123.0) << "no object keeps the bounds";

  struct Box {
    double minY, minZ, maxX;
  };
  for (const Box b : {Box{10, -5, 4}, Box{20, 3, 9}}) {
    auto scene = std::make_unique<VMRScene>();
    auto o = std::make_unique<VMRObject>();
    o->m_worldMinY = b.minY;
    o->m_worldMinZ = b.minZ;
    o->m_worldMaxX = b.maxX;
    o->m_worldMaxY = b.minY + 100;
    o->m_worldMaxZ = b.minZ + 1;
    o->m_worldMinX = b.maxX - 1;
    scene->m_objects.push_back(std::move(o));
    doc.m_scenes.push_back(std::move(scene));
  }
  doc.ComputeSceneBounds();
  EXPECT_EQ(doc.m_minZ, -5.0);
  EXPECT_EQ(doc.m_minY, 10.0);
  EXPECT_EQ(doc.m_maxX, 9.0);
  EXPECT_EQ(doc.m_minX, 3.0);
  EXPECT_EQ(doc.m_maxY, 120.0);
  EXPECT_EQ(doc.m_maxZ, 4.0);
  // Width is maxX - minX = 6 plus 2000, and the centre is the mid-point less 200: (10 + 120 - 400)
  // / 2.
  EXPECT_EQ(doc.GetSceneWidth(), 6.0 + 2000.0);
  EXPECT_EQ(doc.GetSceneCenterY(), (10.0 + 120.0 - 400.0) * 0.5);
}

TEST(CVelmoraDoc, ApplyFrameCountResizesEveryKeyList) {
  CVelmoraDoc doc;
  model_test::Fill(doc);
  doc.m_frameCount = 500;
  // ApplyFrameCount runs at 500, then at 300 to cut every key list, then at 800 to grow it again.
  doc.ApplyFrameCount();
  doc.m_frameCount = 300;
  doc.ApplyFrameCount();
  for (const auto& o : doc.m_scenes[0]->m_objects) EXPECT_EQ(o->m_keys.size(), 300u);
  doc.m_frameCount = 800;
  doc.ApplyFrameCount();
  for (const auto& o : doc.m_scenes[0]->m_objects) {
    ASSERT_EQ(o->m_keys.size(), 800u);
    const ptd_ObjectKey& lastKeyed = *o->m_keys[6];
    // Frames added past the cut repeat the values of key 6, so position, rotation and scale hold
    // still to the end.
    EXPECT_EQ(o->m_keys[799]->m_posX, lastKeyed.m_posX);
    EXPECT_EQ(o->m_keys[650]->m_rotZ, 45.0);
    EXPECT_EQ(o->m_keys[500]->m_scaleY, 2.0);
  }
}

// Clearing an empty document must touch nothing. ClearCameraKeySelection clears only the camera
// and its position and target key flags; ClearSelection clears objects and lights too.
TEST(CVelmoraDoc, SelectionIsClearedEverywhereOrForCamerasOnly) {
  CVelmoraDoc empty;
  empty.ClearSelection();
  empty.ClearCameraKeySelection();
  EXPECT_TRUE(empty.m_scenes.empty());

  CVelmoraDoc doc;
  model_test::Fill(doc);
  auto selectAll = [&] {
    for (auto& o : doc.m_scenes[0]->m_objects) o->m_selected = 1;
    doc.m_cameras[0]->m_selected = 1;
    for (auto& k : doc.m_cameras[0]->m_keys) k->m_positionSelected = k->m_targetSelected = 1;
    doc.m_lights[0]->m_selected = 1;
  };
  selectAll();
  doc.ClearCameraKeySelection();
  EXPECT_EQ(doc.m_scenes[0]->m_objects[1]->m_selected, 1);
  EXPECT_EQ(doc.m_lights[0]->m_selected, 1);
  EXPECT_EQ(doc.m_cameras[0]->m_selected, 0);
  EXPECT_EQ(doc.m_cameras[0]->m_keys[2]->m_targetSelected, 0);
  EXPECT_EQ(doc.m_cameras[0]->m_keys[1]->m_positionSelected, 0);

  selectAll();
  doc.ClearSelection();
  for (auto& o : doc.m_scenes[0]->m_objects) EXPECT_EQ(o->m_selected, 0);
  EXPECT_EQ(doc.m_lights[0]->m_selected, 0);
  EXPECT_EQ(doc.m_cameras[0]->m_selected, 0);
  EXPECT_EQ(doc.m_cameras[0]->m_keys[0]->m_positionSelected, 0);
}

// Saving clears the modified flag; opening calls the update handler once, takes the path as the
// document's name and shows no message.
TEST(CVelmoraDoc, SaveAndOpenGiveTheDocumentBack) {
  const std::string path = TempPath("round.lrdl");
  CVelmoraDoc doc;
  model_test::Fill(doc);
  doc.SetModifiedFlag();
  platform::MessageBoxRecorder recorder;
  ASSERT_TRUE(doc.OnSaveDocument(path));
  EXPECT_FALSE(doc.IsModified());

  CVelmoraDoc opened;
  int updates = 0;
  opened.SetViewUpdateHandler([&](void*, long, void*) { ++updates; });
  ASSERT_TRUE(opened.OnOpenDocument(path));
  EXPECT_TRUE(recorder.Texts().empty());
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(opened.GetPathName(), path);
  ASSERT_EQ(opened.m_scenes.size(), 1u);
  EXPECT_EQ(opened.m_scenes[0]->m_objects.size(), 2u);
  // Bounds come from the world meshes at the current frame: at frame 0 the
  // leg spans x 0..10 and the seat x 100..110, both y 100..110, z 0..10.
  EXPECT_EQ(opened.m_maxX, 110.0);
  EXPECT_EQ(opened.m_minX, 0.0);
  EXPECT_EQ(opened.m_minY, 100.0);
  EXPECT_EQ(opened.m_maxY, 110.0);
  EXPECT_EQ(opened.m_maxZ, 10.0);
  EXPECT_EQ(opened.m_scenes[0]->m_objects[1]->m_worldVertices.size(), 4u);

  // Opening leaves the current frame as it was.
  opened.m_currentFrame = 6;
  ASSERT_TRUE(opened.OnOpenDocument(path));
  EXPECT_EQ(opened.m_currentFrame, 6);
  // The bounds follow the current frame: at frame 6 the objects have moved, so maxX is past the
  // 110 of frame 0.
  EXPECT_GT(opened.m_maxX, 110.0);
}

// What a document holds, as its file would, with its name and modified flag.
struct Snapshot {
  std::vector<uint8_t> bytes;
  std::string path;
  bool modified = false;
  // The defaulted == compares all three members, so one comparison checks contents, name and flag
  // together.
  bool operator==(const Snapshot&) const = default;
};
Snapshot SnapshotOf(CVelmoraDoc& doc) {
  platform::CArchive ar;
  doc.Serialize(ar);
  return {ar.Bytes(), doc.GetPathName(), doc.IsModified()};
}

// Fill's document with every key list resized to frames, as bytes; 500 frames give more than 1,000
// bytes, which the cut cases need.
std::vector<uint8_t> FilledDocumentBytes(int frames) {
  CVelmoraDoc source;
  model_test::Fill(source);
  source.m_frameCount = frames;
  source.ApplyFrameCount();
  platform::CArchive ar;
  source.Serialize(ar);
  return ar.Bytes();
}

// Every file that cannot be read whole leaves the open document as it was:
// its contents, its name and its modified flag; only the reason is shown.
TEST(CVelmoraDoc, OpenFailuresLeaveTheOpenDocument) {
  const std::string endOfFile =
      platform::ArchiveException(platform::ArchiveException::endOfFile).what();
  const std::string badCount =
      platform::ArchiveException(platform::ArchiveException::badCount).what();
  const std::vector<uint8_t> full = FilledDocumentBytes(500);
  ASSERT_GT(full.size(), 1000u);
  struct Case {
    const char* what;
    std::string path;
    std::vector<uint8_t> bytes;  // written to the path unless empty
    std::string message;         // the whole text
  };
  // Path problems found before reading give "Cannot open"; faults in the bytes give "Failed to
  // open" with the exception's text.
  const auto cannotOpen = [](const std::string& path, const std::string& reason) {
    return "Cannot open the document " + path + ".\n" + reason;
  };
  const std::string cut1 = TempPath("cut1.lrdl"), cut1000 = TempPath("cut1000.lrdl"),
                    empty = TempPath("empty.lrdl");
  const std::string folder = TempPath("a_folder.lrdl");
  std::filesystem::create_directories(folder);
  const std::string missing = TempPath("missing.lrdl"), fifo = TempPath("a_pipe.lrdl");
  std::filesystem::remove(fifo);
  // A pipe must be turned away as not a regular file: opening one for reading blocks until a
  // writer appears.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Through the empty document, which is a file.
  const std::string inFile = empty + "/x.lrdl";
  const Case cases[] = {
      {"a file that does not exist", missing, {}, cannotOpen(missing, "The file does not exist.")},
      {"a folder", folder, {}, cannotOpen(folder, folder + " is a folder.")},
      {"a pipe", fifo, {}, cannotOpen(fifo, fifo + " is not a regular file.")},
      {"a path through a file", inFile, {}, cannotOpen(inFile, "A part of the path is not a folder.")},
      {"the last byte cut off", cut1, std::vector<uint8_t>(full.begin(), full.end() - 1),
       "Failed to open the document " + cut1 + ".\n" + endOfFile},
      // Cut in the keys: their count is more than the file still holds.
      {"cut to 1,000 bytes", cut1000, std::vector<uint8_t>(full.begin(), full.begin() + 1000),
       "Failed to open the document " + cut1000 + ".\n" + badCount},
      {"a document file of no bytes",
       empty,
       {},
       "Failed to open the document " + empty + ".\n" + endOfFile},
  };
  // Written before the loop, since the empty case and inFile both need the file and an empty byte
  // list means nothing is written.
  ASSERT_TRUE(platform::WriteFileAtomically(empty, {}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.bytes.empty()) WriteBytes(c.path, c.bytes);
    CVelmoraDoc doc;
    model_test::Fill(doc);
    doc.SetPathName("/home/user/open.lrdl");
    doc.SetModifiedFlag();
    doc.m_currentFrame = 4;
    const Snapshot before = SnapshotOf(doc);
    // maxX, the current frame and the update count are checked apart from the snapshot.
    const double maxX = doc.m_maxX;
    int updates = 0;
    doc.SetViewUpdateHandler([&](void*, long, void*) { ++updates; });
    platform::MessageBoxRecorder recorder;
    EXPECT_FALSE(doc.OnOpenDocument(c.path));
    EXPECT_EQ(recorder.Texts(), std::vector<std::string>{c.message});
    EXPECT_TRUE(SnapshotOf(doc) == before);
    EXPECT_EQ(doc.m_currentFrame, 4);
    EXPECT_EQ(doc.m_maxX, maxX);
    // A failed open must not call the update handler.
    EXPECT_EQ(updates, 0);
  }
}

// A file the user may not read says so, and the open document stays; run
// as an unprivileged user, so that the permission bits bind.
TEST(CVelmoraDoc, AnUnreadableFileSaysWhy) {
  // The file gets mode 0200, write-only for its owner, and is opened by a forked child that gives
  // up its privileges, so the permission bits apply.
  const std::string folder = TempPath("unreadable");
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/locked.lrdl";
  WriteBytes(path, FilledDocumentBytes(2));
  ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeFds[0]);
    // ActAsUser returns an empty text on success, otherwise its reason, which then goes to the
    // parent in place of the result.
    std::string text = testfs::ActAsUser(folder);
    if (text.empty()) {
      CVelmoraDoc doc;
      doc.OnNewDocument();
      platform::MessageBoxRecorder recorder;
      const bool opened = doc.OnOpenDocument(path);
      text = opened ? "opened" : recorder.Texts().empty() ? "no message" : recorder.Texts()[0];
      if (!doc.m_scenes.empty()) text += " (the document changed)";
    }
    // The child reports through the pipe and leaves with _exit, which skips the exit handlers of
    // the test process it copied.
    const ssize_t written = ::write(pipeFds[1], text.data(), text.size());
    ::_exit(written == ssize_t(text.size()) ? 0 : 1);
  }
  ::close(pipeFds[1]);
  // The parent has closed its write end, so the read loop ends once the child exits and its end
  // closes.
  std::string told;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) told.append(buffer, size_t(n));
  ::close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(told, "Cannot open the document " + path + ".\nPermission to read it was denied.");
}

// Documents that hold values the program never writes, built by hand.
std::vector<uint8_t> NewDocumentWithFrameCount(int32_t frameCount) {
  CVelmoraDoc doc;
  doc.OnNewDocument();
  platform::CArchive ar;
  doc.Serialize(ar);
  std::vector<uint8_t> bytes = ar.Bytes();
  std::memcpy(bytes.data() + 12, &frameCount, 4);  // the frame count follows magic and colour
  return bytes;
}

// Two camera keys, the first with the given continuance, the second with 1.
std::vector<uint8_t> DocumentWithCamera(int32_t firstContinuance) {
  CVelmoraDoc doc;
  doc.OnNewDocument();
  auto camera = std::make_unique<VMRCamera>();
  camera->m_name = "Camera 1";
  camera->AddKey(0, 0, 1000, firstContinuance);
  camera->AddKey(500, 0, 1000, 1);
  doc.m_cameras.push_back(std::move(camera));
  platform::CArchive ar;
  doc.Serialize(ar);
  return ar.Bytes();
}

// Every object gets keyCount keys while the document says frameCount frames, so the two can
// disagree.
std::vector<uint8_t> DocumentWithObjectKeys(int32_t frameCount, int keyCount) {
  CVelmoraDoc doc;
  model_test::Fill(doc);
  doc.m_frameCount = frameCount;
  for (auto& object : doc.m_scenes[0]->m_objects) object->ResetKeys(0, 0, 0, keyCount);
  platform::CArchive ar;
  doc.Serialize(ar);
  return ar.Bytes();
}

std::vector<uint8_t> DocumentWithNestedWideMarkers(size_t markers) {
  // A camera whose name's length prefix repeats the 16-bit character marker.
  std::vector<uint8_t> bytes = NewDocumentWithFrameCount(500);
  const int32_t one = 1;
  std::memcpy(bytes.data() + 56, &one, 4);  // the camera count
  // Cut after the camera count, then markers groups of three bytes before the name, so the caller
  // sets how many markers are nested.
  bytes.resize(60);
  for (size_t i = 0; i < markers; ++i) bytes.insert(bytes.end(), {0xFF, 0xFE, 0xFF});
  bytes.insert(bytes.end(), {0x01, 'C', 0x00});
  bytes.resize(bytes.size() + 8, 0);  // no keys, no path samples
  bytes.resize(bytes.size() + 4, 0);  // no lights
  return bytes;
}

// A cube dropped from the model library, as the view adds it.
std::unique_ptr<VMRScene> Cube() {
  auto scene = std::make_unique<VMRScene>();
  auto object = std::make_unique<VMRObject>();
  for (int i = 0; i < 8; ++i) {
    auto v = std::make_unique<VMRVertex>();
    v->m_x = float(i & 1) * 10;
    v->m_y = float((i >> 1) & 1) * 10;
    v->m_z = float((i >> 2) & 1) * 10;
    object->m_vertices.push_back(std::move(v));
  }
  scene->m_objects.push_back(std::move(object));
  return scene;
}

// Accepted ranges, as the cases show: frame counts 20 to 20000, first continuance 1 to 1000,
// exactly one key per frame, and a single wide marker; one past either end is refused.
TEST(CVelmoraDoc, ImpossibleDocumentsAreRefusedAndPossibleOnesOpen) {
  const std::string refused = platform::ArchiveException(platform::ArchiveException::badCount).what();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool opens;
    int frameCount;  // after opening; a refused file leaves the open document's 20
  };
  const Case cases[] = {
      {"frame count 2^31-1", NewDocumentWithFrameCount(0x7FFFFFFF), false, 20},
      {"frame count 0", NewDocumentWithFrameCount(0), false, 20},
      {"frame count -5", NewDocumentWithFrameCount(-5), false, 20},
      {"frame count 19", NewDocumentWithFrameCount(19), false, 20},
      {"frame count 20001", NewDocumentWithFrameCount(20001), false, 20},
      {"frame count 20", NewDocumentWithFrameCount(20), true, 20},
      {"frame count 20000", NewDocumentWithFrameCount(20000), true, 20000},
      {"continuance 2^31-1", DocumentWithCamera(0x7FFFFFFF), false, 20},
      {"continuance 0", DocumentWithCamera(0), false, 20},
      {"continuance -1", DocumentWithCamera(-1), false, 20},
      {"continuance 1001", DocumentWithCamera(1001), false, 20},
      {"continuance 1", DocumentWithCamera(1), true, 500},
      {"continuance 1000", DocumentWithCamera(1000), true, 500},
      {"fewer keys than frames", DocumentWithObjectKeys(40, 39), false, 20},
      {"more keys than frames", DocumentWithObjectKeys(40, 41), false, 20},
      {"no keys", DocumentWithObjectKeys(40, 0), false, 20},
      {"one key per frame", DocumentWithObjectKeys(40, 40), true, 40},
      {"200,000 nested wide markers", DocumentWithNestedWideMarkers(200000), false, 20},
      {"two wide markers", DocumentWithNestedWideMarkers(2), false, 20},
      {"one wide marker", DocumentWithNestedWideMarkers(1), true, 500},
  };
  const std::string path = TempPath("impossible.lrdl");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(path, c.bytes);
    CVelmoraDoc doc;
    model_test::Fill(doc);
    doc.m_currentFrame = 3;
    const Snapshot before = SnapshotOf(doc);
    platform::MessageBoxRecorder recorder;
    EXPECT_EQ(doc.OnOpenDocument(path), c.opens);
    if (c.opens) {
      EXPECT_TRUE(recorder.Texts().empty());
      EXPECT_EQ(doc.GetPathName(), path);
      // What the program writes of it is read back without a fault.
      platform::CArchive again;
      doc.Serialize(again);
      CVelmoraDoc reread;
      platform::CArchive in(again.Bytes());
      EXPECT_NO_THROW(reread.Serialize(in));
      EXPECT_EQ(reread.m_frameCount, c.frameCount);
      EXPECT_EQ(reread.m_cameras.size(), doc.m_cameras.size());
      EXPECT_EQ(reread.m_scenes.size(), doc.m_scenes.size());
    } else {
      ASSERT_EQ(recorder.Texts().size(), 1u);
      EXPECT_EQ(recorder.Texts()[0], "Failed to open the document " + path + ".\n" + refused);
      // A refusal leaves contents, name and modified flag as before.
      EXPECT_TRUE(SnapshotOf(doc) == before);
    }
    // Either way the frame count afterwards is the expected one: the file's on success, 20 on
    // refusal.
    EXPECT_EQ(doc.m_frameCount, c.frameCount);

    // What a user does next stays within what the document allows: a model
    // dropped in gets one key per frame, camera paths one sample per frame.
    doc.m_scenes.push_back(Cube());
    // The dropped cube is keyed for the document's frame count, so its key list has exactly
    // c.frameCount entries.
    doc.m_scenes.back()->ResetObjectKeys(100, 200, 0, doc.m_frameCount, doc.m_currentFrame);
    EXPECT_EQ(doc.m_scenes.back()->m_objects[0]->m_keys.size(), size_t(c.frameCount));
    doc.ApplyFrameCount();
    for (auto& camera : doc.m_cameras) {
      camera->BuildPositionPath();
      camera->BuildTargetPath();
      // Each key adds at most 1000 path samples, the largest continuance accepted, plus one.
      EXPECT_LE(camera->m_positionPathX.size(), 1u + 1000u * camera->m_keys.size());
    }
    // The last frame is frameCount - 1; every frame count left here is at least 20, so the cast
    // never sees a negative.
    doc.TransformAllToFrame(unsigned(doc.m_frameCount - 1));
    EXPECT_EQ(doc.m_scenes.back()->m_objects[0]->m_worldVertices.size(), 8u);
  }
}

// A file with another magic string opens as an empty document with no message; the three 9s after
// it are not taken as colour, and the settings stay as they were.
TEST(CVelmoraDoc, WrongMagicOpensEmptyKeepingTheSettings) {
  const std::string path = TempPath("other.lrdl");
  platform::CArchive ar;
  ar << std::string("VMRF1011") << uint8_t(9) << uint8_t(9) << uint8_t(9);
  WriteBytes(path, ar.Bytes());

  CVelmoraDoc doc;
  model_test::Fill(doc);
  platform::MessageBoxRecorder recorder;
  EXPECT_TRUE(doc.OnOpenDocument(path));
  EXPECT_TRUE(recorder.Texts().empty());
  EXPECT_TRUE(doc.m_scenes.empty());
  EXPECT_TRUE(doc.m_cameras.empty());
  EXPECT_TRUE(doc.m_lights.empty());
  EXPECT_EQ(doc.m_bgRed, 1);
  EXPECT_EQ(doc.m_frameCount, 20);
  EXPECT_EQ(doc.m_strokeLightness, 37);
}

// Each place a save can be sent: what the user is told, and that the old
// file, the document's name and its modified flag stay when it fails.
TEST(CVelmoraDoc, SaveTargetsSayWhyAndKeepTheOldFile) {
  // As the program does: a reader that goes away makes the write fail.
  std::signal(SIGPIPE, SIG_IGN);
  // A folder per process id, emptied first, so the final listing sees only what this run made.
  const std::filesystem::path dir = TempPath("targets_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::vector<uint8_t> old{'o', 'l', 'd'};
  // Larger than a pipe holds, so that a reader that stops early is noticed.
  CVelmoraDoc doc;
  model_test::Fill(doc);
  doc.m_frameCount = 20000;
  doc.ApplyFrameCount();
  // inMemory holds the exact bytes every successful save must produce.
  platform::CArchive inMemory;
  doc.Serialize(inMemory);
  ASSERT_GT(inMemory.Bytes().size(), size_t(1) << 20);

  const std::string fifo = (dir / "pipe.lrdl").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A reader of the pipe that takes `limit` bytes and goes away.
  struct Reader {
    int fd = -1;
    std::vector<uint8_t> got;
    std::thread thread;
    // The read end is opened non-blocking, since a blocking open of a FIFO waits for a writer;
    // O_NONBLOCK is then cleared so reads wait for data.
    Reader(const std::string& path, size_t limit)
        : fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK)) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      thread = std::thread([this, limit] {
        // Until the save opens the pipe a read would see its end at once:
        // the first wait is for the writer (a pipe's reader is told of a
        // writer that went away only once one has come).
        pollfd ready{fd, POLLIN, 0};
        // poll waits, retrying on EINTR, until the writer has opened the pipe and data or its end
        // arrives.
        while (::poll(&ready, 1, -1) < 0 && errno == EINTR) {
        }
        uint8_t buffer[4096];
        // Reads at most limit bytes and closes; with a limit of 1000 the saving writer then finds
        // no reader, and with size_t(-1) it reads to the end of the data.
        for (ssize_t n; got.size() < limit &&
                        (n = ::read(fd, buffer, std::min(sizeof buffer, limit - got.size()))) > 0;)
          got.insert(got.end(), buffer, buffer + n);
        ::close(fd);
      });
    }
    // Joins the reader's thread if it was not joined before.
    ~Reader() {
      if (thread.joinable()) thread.join();
    }
  };
  const std::string disk = (dir / "disk").string();
  // Making a block device needs privilege; if mknod fails the disk case is left out.
  const bool haveDisk = ::mknod(disk.c_str(), S_IFBLK | 0600, makedev(7, 0)) == 0;
  // A single name of 256 bytes, one past the 255-byte limit of common Linux file systems.
  const std::string longName = (dir / std::string(256, 'n')).string();
  const std::string folderReason = dir.string() + " is a folder.";
  const std::string pipeReason = "No program is reading " + fifo + ".";
  const std::string diskReason = disk + " is a disk device, not a file.";
  struct Case {
    const char* what;
    std::string path;
    const char* reason;      // nullptr: saved
    bool oldFile = false;    // a file of that name is there before
    size_t readerLimit = 0;  // a reader of the pipe that takes this many bytes
  };
  std::vector<Case> cases = {
      {"a new file", (dir / "new.lrdl").string(), nullptr},
      {"over an old file", (dir / "old.lrdl").string(), nullptr, true},
      {"a folder that does not exist", (dir / "none" / "doc.lrdl").string(),
       "The folder does not exist."},
      {"a name of 256 bytes", longName, "The file name is too long."},
      {"a folder", dir.string(), folderReason.c_str()},
      {"a pipe nobody reads", fifo, pipeReason.c_str()},
      {"a pipe whose reader stops after 1,000 bytes", fifo,
       "The program reading it stopped before the end.", false, 1000},
      {"a pipe read to its end", fifo, nullptr, false, size_t(-1)},
      {"/dev/null", "/dev/null", nullptr},
  };
  // Every write to /dev/full fails with no space left, giving the full-disk message.
  if (std::filesystem::exists("/dev/full"))
    cases.push_back({"/dev/full", "/dev/full", "The disk is full."});
  if (haveDisk) cases.push_back({"a disk", disk, diskReason.c_str()});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.oldFile) WriteBytes(c.path, old);
    // The same document is saved for every case, so its name and modified flag are reset each
    // time.
    doc.SetPathName("/home/user/before.lrdl");
    doc.SetModifiedFlag();
    std::unique_ptr<Reader> reader;
    if (c.readerLimit != 0) reader = std::make_unique<Reader>(c.path, c.readerLimit);
    platform::MessageBoxRecorder recorder;
    const bool saved = doc.OnSaveDocument(c.path);
    // Joined before the checks, so got holds all the reader took.
    if (reader) reader->thread.join();
    if (c.reason == nullptr) {
      EXPECT_TRUE(saved);
      EXPECT_EQ(recorder.Texts(), std::vector<std::string>{});
      EXPECT_FALSE(doc.IsModified());
      EXPECT_EQ(doc.GetPathName(), c.path);
      // The file, or what the pipe's reader got, is the document's bytes.
      std::vector<uint8_t> written;
      if (reader) {
        written = reader->got;
      } else if (std::filesystem::is_regular_file(c.path)) {
        ASSERT_TRUE(platform::ReadFileBytes(c.path, written));
      } else {
        // /dev/null keeps nothing to compare, so only the success checks apply.
        continue;
      }
      EXPECT_TRUE(written == inMemory.Bytes());
      continue;
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(recorder.Texts(),
              std::vector<std::string>{"Failed to save the document " + c.path + ".\n" + c.reason});
    // A failed save keeps the modified flag and the name from before.
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.GetPathName(), "/home/user/before.lrdl");
    if (c.oldFile) {
      std::vector<uint8_t> kept;
      ASSERT_TRUE(platform::ReadFileBytes(c.path, kept));
      EXPECT_EQ(kept, old);
    }
  }
  // Nothing was left beside the targets.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  // disk exists only when mknod succeeded, so it is taken out; no folder "none" and no leftover
  // file may appear.
  names.erase("disk");
  EXPECT_EQ(names, (std::set<std::string>{"new.lrdl", "old.lrdl", "pipe.lrdl"}));
}

// A full disk and a read-only folder, on a small file system of the test's
// own: the reason is given and the old file stays byte for byte.
TEST(CVelmoraDoc, SavesToAFullDiskOrAReadOnlyFolderKeepTheOldFile) {
  struct Case {
    const char* what;
    const char* folder;
    std::function<void(const std::string& folder)> spoil;
    const char* reason;
  };
  const Case cases[] = {
      {"disk full", "small_full", [](const std::string& folder) { testfs::FillUp(folder); },
       "The disk is full."},
      {"read-only folder", "small_read_only",
       [](const std::string& folder) {
         ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=64k");
       },
       "The folder is read-only."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = TempPath(c.folder);
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/doc.lrdl";
    std::string failure, skip;
    // RunOnSmallFilesystem reports whether the lambda could run; the lambda returns an empty text
    // on success or what went wrong, and skip says why it could not run.
    const bool ran = testfs::RunOnSmallFilesystem(
        folder,
        [&]() -> std::string {
          CVelmoraDoc small;
          // A first save of an empty document leaves an old file to compare against after the
          // spoiled save.
          if (!small.OnSaveDocument(path)) return "the first save failed";
          std::vector<uint8_t> old;
          platform::ReadFileBytes(path, old);
          c.spoil(folder);
          CVelmoraDoc doc;
          model_test::Fill(doc);
          doc.SetModifiedFlag();
          platform::MessageBoxRecorder recorder;
          if (doc.OnSaveDocument(path)) return "the save claimed success";
          const std::vector<std::string> expected{"Failed to save the document " + path + ".\n" +
                                                  c.reason};
          if (recorder.Texts() != expected) return "the message was " + recorder.Texts().at(0);
          if (!doc.IsModified()) return "the document was marked saved";
          std::vector<uint8_t> kept;
          platform::ReadFileBytes(path, kept);
          if (kept != old) return "the old file changed";
          return "";
        },
        failure, skip);
    // GTEST_SKIP returns from the test, so a skip in the first case skips the second as well.
    if (!ran) GTEST_SKIP() << "needs a small file system of its own: " << skip;
    EXPECT_EQ(failure, "");
  }
}

TEST(CVelmoraDoc, CloseDeletesEveryItem) {
  CVelmoraDoc doc;
  model_test::Fill(doc);
  // OnCloseDocument must empty the scenes, cameras and lights lists.
  doc.OnCloseDocument();
  EXPECT_TRUE(doc.m_scenes.empty());
  EXPECT_TRUE(doc.m_cameras.empty());
  EXPECT_TRUE(doc.m_lights.empty());
}

}  // namespace
