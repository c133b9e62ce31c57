// The document: defaults, bounds, selection, frame count, open and save.
#include <gtest/gtest.h>

#include <filesystem>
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
