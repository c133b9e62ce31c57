// The document: defaults, bounds, selection, frame count, open and save.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <fstream>

#include "DocFixture.h"
#include "model/CVelmoraDoc.h"
#include "platform/FileIo.h"
#include "platform/MessageBox.h"

namespace {

std::string TempPath(const std::string& name) {
  const auto dir = std::filesystem::path(LORINDEL_TEST_DATA_DIR) / "doc_test_files";
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  ASSERT_TRUE(platform::WriteFileAtomically(path, bytes));
}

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
  EXPECT_EQ(doc.GetSceneWidth(), 6.0 + 2000.0);
  EXPECT_EQ(doc.GetSceneCenterY(), (10.0 + 120.0 - 400.0) * 0.5);
}

TEST(CVelmoraDoc, ApplyFrameCountResizesEveryKeyList) {
  CVelmoraDoc doc;
  model_test::Fill(doc);
  doc.m_frameCount = 500;
  doc.ApplyFrameCount();
  doc.m_frameCount = 300;
  doc.ApplyFrameCount();
  for (const auto& o : doc.m_scenes[0]->m_objects) EXPECT_EQ(o->m_keys.size(), 300u);
  doc.m_frameCount = 800;
  doc.ApplyFrameCount();
  for (const auto& o : doc.m_scenes[0]->m_objects) {
    ASSERT_EQ(o->m_keys.size(), 800u);
    const ptd_ObjectKey& lastKeyed = *o->m_keys[6];
    EXPECT_EQ(o->m_keys[799]->m_posX, lastKeyed.m_posX);
    EXPECT_EQ(o->m_keys[650]->m_rotZ, 45.0);
    EXPECT_EQ(o->m_keys[500]->m_scaleY, 2.0);
  }
}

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
  EXPECT_GT(opened.m_maxX, 110.0);
}

TEST(CVelmoraDoc, OpenFailuresAreReported) {
  // A file that does not exist: the document stays as it was.
  {
    CVelmoraDoc doc;
    model_test::Fill(doc);
    platform::MessageBoxRecorder recorder;
    EXPECT_FALSE(doc.OnOpenDocument(TempPath("missing.lrdl")));
    ASSERT_EQ(recorder.Texts().size(), 1u);
    EXPECT_NE(recorder.Texts()[0].find("missing.lrdl"), std::string::npos);
    EXPECT_EQ(doc.m_scenes.size(), 1u);
    EXPECT_EQ(doc.m_bgRed, 1);
  }
  // A file that breaks off: the archive error is reported and a new document left.
  {
    CVelmoraDoc source;
    model_test::Fill(source);
    platform::CArchive ar;
    source.Serialize(ar);
    std::vector<uint8_t> bytes = ar.Bytes();
    bytes.resize(bytes.size() - 1);  // the last colour byte
    const std::string path = TempPath("cut.lrdl");
    WriteBytes(path, bytes);

    CVelmoraDoc doc;
    model_test::Fill(doc);
    platform::MessageBoxRecorder recorder;
    EXPECT_FALSE(doc.OnOpenDocument(path));
    ASSERT_EQ(recorder.Texts().size(), 1u);
    EXPECT_NE(recorder.Texts()[0].find("cut.lrdl"), std::string::npos);
    EXPECT_NE(recorder.Texts()[0].find(platform::ArchiveException(platform::ArchiveException::endOfFile).what()),
              std::string::npos);
    EXPECT_TRUE(doc.m_scenes.empty());
    EXPECT_TRUE(doc.m_cameras.empty());
    EXPECT_EQ(doc.m_bgRed, 239);
    EXPECT_EQ(doc.m_frameCount, 500);
    EXPECT_FALSE(doc.IsModified());
  }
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

TEST(CVelmoraDoc, ImpossibleDocumentsAreRefusedAndPossibleOnesOpen) {
  const std::string refused = platform::ArchiveException(platform::ArchiveException::badCount).what();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool opens;
    int frameCount;  // after opening
  };
  const Case cases[] = {
      {"frame count 2^31-1", NewDocumentWithFrameCount(0x7FFFFFFF), false, 500},
      {"frame count 0", NewDocumentWithFrameCount(0), false, 500},
      {"frame count -5", NewDocumentWithFrameCount(-5), false, 500},
      {"frame count 19", NewDocumentWithFrameCount(19), false, 500},
      {"frame count 20001", NewDocumentWithFrameCount(20001), false, 500},
      {"frame count 20", NewDocumentWithFrameCount(20), true, 20},
      {"frame count 20000", NewDocumentWithFrameCount(20000), true, 20000},
      {"continuance 2^31-1", DocumentWithCamera(0x7FFFFFFF), false, 500},
      {"continuance 0", DocumentWithCamera(0), false, 500},
      {"continuance -1", DocumentWithCamera(-1), false, 500},
      {"continuance 1001", DocumentWithCamera(1001), false, 500},
      {"continuance 1", DocumentWithCamera(1), true, 500},
      {"continuance 1000", DocumentWithCamera(1000), true, 500},
      {"fewer keys than frames", DocumentWithObjectKeys(40, 39), false, 500},
      {"more keys than frames", DocumentWithObjectKeys(40, 41), false, 500},
      {"no keys", DocumentWithObjectKeys(40, 0), false, 500},
      {"one key per frame", DocumentWithObjectKeys(40, 40), true, 40},
      {"200,000 nested wide markers", DocumentWithNestedWideMarkers(200000), false, 500},
      {"two wide markers", DocumentWithNestedWideMarkers(2), false, 500},
      {"one wide marker", DocumentWithNestedWideMarkers(1), true, 500},
  };
  const std::string path = TempPath("impossible.lrdl");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(path, c.bytes);
    CVelmoraDoc doc;
    model_test::Fill(doc);
    doc.m_currentFrame = 3;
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
      EXPECT_TRUE(doc.m_scenes.empty());
      EXPECT_TRUE(doc.m_cameras.empty());
      EXPECT_EQ(doc.m_bgRed, 239);
      EXPECT_EQ(doc.GetPathName(), "");
    }
    EXPECT_EQ(doc.m_frameCount, c.frameCount);

    // What a user does next stays within what the document allows: a model
    // dropped in gets one key per frame, camera paths one sample per frame.
    doc.m_scenes.push_back(Cube());
    doc.m_scenes.back()->ResetObjectKeys(100, 200, 0, doc.m_frameCount, doc.m_currentFrame);
    EXPECT_EQ(doc.m_scenes.back()->m_objects[0]->m_keys.size(), size_t(c.frameCount));
    doc.ApplyFrameCount();
    for (auto& camera : doc.m_cameras) {
      camera->BuildPositionPath();
      camera->BuildTargetPath();
      EXPECT_LE(camera->m_positionPathX.size(), 1u + 1000u * camera->m_keys.size());
    }
    doc.TransformAllToFrame(unsigned(doc.m_frameCount - 1));
    EXPECT_EQ(doc.m_scenes.back()->m_objects[0]->m_worldVertices.size(), 8u);
  }
}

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

TEST(CVelmoraDoc, SaveFailureIsReportedAndKeepsTheModifiedFlag) {
  CVelmoraDoc doc;
  model_test::Fill(doc);
  doc.SetModifiedFlag();
  platform::MessageBoxRecorder recorder;
  const std::string path = TempPath("no_such_dir") + "/doc.lrdl";
  EXPECT_FALSE(doc.OnSaveDocument(path));
  ASSERT_EQ(recorder.Texts().size(), 1u);
  EXPECT_NE(recorder.Texts()[0].find(path), std::string::npos);
  EXPECT_TRUE(doc.IsModified());
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(CVelmoraDoc, CloseDeletesEveryItem) {
  CVelmoraDoc doc;
  model_test::Fill(doc);
  doc.OnCloseDocument();
  EXPECT_TRUE(doc.m_scenes.empty());
  EXPECT_TRUE(doc.m_cameras.empty());
  EXPECT_TRUE(doc.m_lights.empty());
}

}  // namespace
