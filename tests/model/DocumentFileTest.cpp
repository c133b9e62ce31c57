// The document file: exact bytes, the order of fields, reading back, and
// files that break off or hold impossible counts.
#include <gtest/gtest.h>

#include <cstring>

#include "DocFixture.h"
#include "model/CVelmoraDoc.h"

namespace {

using platform::ArchiveException;
using platform::CArchive;

// Serializes the whole document into a fresh archive and returns the bytes, so that tests can
// compare files byte for byte or cut them short.
std::vector<uint8_t> Write(CVelmoraDoc& doc) {
  CArchive ar;
  doc.Serialize(ar);
  return ar.Bytes();
}

// Does the same for one record of any type that has Serialize(CArchive&), giving the size and
// field layout of that record alone.
template <typename T>
std::vector<uint8_t> WriteRecord(T& record) {
  CArchive ar;
  record.Serialize(ar);
  return ar.Bytes();
}

// Uses memcpy because fields start at offsets such as 36 that need not be aligned for a double.
// The bytes are taken in host order, and offset plus 8 must lie within bytes.
double DoubleAt(const std::vector<uint8_t>& bytes, size_t offset) {
  double d;
  std::memcpy(&d, bytes.data() + offset, 8);
  return d;
}

// Reads a 4-byte integer the same way. Callers assert the size first, so offset plus 4 stays
// within bytes.
int32_t IntAt(const std::vector<uint8_t>& bytes, size_t offset) {
  int32_t v;
  std::memcpy(&v, bytes.data() + offset, 4);
  return v;
}

// The 64 bytes add up as 9 for the length byte and magic, 3 colour bytes, 4 for the frame count,
// 20 for five ints, 8 for the double, 8 for two more ints, and 12 for the scene, camera and light
// counts, which are all zero here.
TEST(DocumentFile, NewDocumentIsSixtyFourBytes) {
  CVelmoraDoc doc;
  doc.OnNewDocument();
  const std::vector<uint8_t> bytes = Write(doc);
  ASSERT_EQ(bytes.size(), 64u);
  const std::vector<uint8_t> head = {8, 'V', 'M', 'R', 'F', '1', '0', '1', '0', 239, 255, 255};
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 12), head);
  EXPECT_EQ(IntAt(bytes, 12), 500);
  const int32_t strokes[5] = {27, 25, 29, 11, 1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(IntAt(bytes, 16 + 4 * i), strokes[i]);
  EXPECT_EQ(DoubleAt(bytes, 36), 2.0943951023931953);
  EXPECT_EQ(IntAt(bytes, 44), 20);
  EXPECT_EQ(IntAt(bytes, 48), 120);
  for (size_t count : {52u, 56u, 60u}) EXPECT_EQ(IntAt(bytes, count), 0);
}

// A one-byte prefix cannot hold 300, so the writer puts 0xFF first and then the length as 16 bits,
// low byte first (300 = 0x012C gives 0x2C, 0x01). The rest is the 35 bytes of a light with an
// empty name, which is 36 minus its single length byte.
TEST(DocumentFile, LongStringsTakeTheThreeByteLengthPrefix) {
  VMRLight light;
  light.m_name = std::string(300, 'L');
  const std::vector<uint8_t> bytes = WriteRecord(light);
  ASSERT_EQ(bytes.size(), 3u + 300 + 4 + 4 + 24 + 3);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0x2C);
  EXPECT_EQ(bytes[2], 0x01);
  EXPECT_EQ(bytes[3], 'L');
}

TEST(DocumentFile, RecordSizesAndFieldOrders) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    size_t size;
  };
  VMRObject object;
  VMRScene scene;
  VMRVertex vertex;
  VMRFace face;
  ptd_ObjectKey key;
  VMRMaterial material;
  VMRCameraKey cameraKey;
  VMRSceneLight sceneLight;
  VMRCamera camera;
  VMRLight light;
  VMRColor color;
  const Case cases[] = {
      {"object", WriteRecord(object), 191},
      {"scene", WriteRecord(scene), 68},
      {"vertex", WriteRecord(vertex), 24},
      {"face", WriteRecord(face), 28},
      {"key", WriteRecord(key), 84},
      {"material", WriteRecord(material), 33},
      {"camera key", WriteRecord(cameraKey), 37},
      {"scene light", WriteRecord(sceneLight), 56},
      {"camera", WriteRecord(camera), 9},
      {"light", WriteRecord(light), 36},
      {"colour", WriteRecord(color), 3},
  };
  // Each size failure is tagged with its record name, so one run reports every wrong size.
  for (const Case& c : cases) EXPECT_EQ(c.bytes.size(), c.size) << c.what;

  // Object bounds: max x, y, z, then min x, y, z; scene bounds alternate.
  object.m_maxX = 1;
  object.m_maxY = 2;
  object.m_maxZ = 3;
  object.m_minX = 4;
  object.m_minY = 5;
  object.m_minZ = 6;
  object.m_centerY = 7;
  object.m_outlineColor = 0x11;
  object.m_intersectColor = 0x22;
  object.m_segmentChaos = 0x33;
  object.m_lineDensity = 0x44;
  object.m_segmentLength = 0x55;
  object.m_intersectWidth = 0x66;
  object.m_outlineWidth = 0x77;
  object.m_strokeWidth = 0x88;
  object.m_strokeLightness = 0x99;
  const std::vector<uint8_t> o = WriteRecord(object);
  // In a default object the six bound doubles start at byte 55. They are expected to read 1 to 6
  // in the order of the assignments above.
  const size_t bounds = 12 + 1 + 1 + 4 + 4 + 33;
  for (int i = 0; i < 6; ++i) EXPECT_EQ(DoubleAt(o, bounds + 8 * i), i + 1.0) << i;
  // The centre doubles follow the bounds, so centre Y is the second of them at bounds + 56. Centre
  // X, at bounds + 48, is left at zero.
  EXPECT_EQ(DoubleAt(o, bounds + 56), 7.0);
  // The ints begin past the six bounds and three centres, at byte 127. Their file order differs
  // from the order in which they are set above, and these checks pin that order.
  const size_t ints = bounds + 72;
  const int32_t expected[7] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(IntAt(o, ints + 4 * i), expected[i]) << i;
  // Bytes 44 and 60 after the ints begin hold the twelfth and sixteenth ints.
  EXPECT_EQ(IntAt(o, ints + 44), 0x88);
  EXPECT_EQ(IntAt(o, ints + 60), 0x99);

  scene.m_maxX = 1;
  scene.m_minX = 2;
  scene.m_maxY = 3;
  scene.m_minY = 4;
  scene.m_maxZ = 5;
  scene.m_minZ = 6;
  const std::vector<uint8_t> s = WriteRecord(scene);
  // Scene bounds alternate max and min per axis, starting after the scene's first 20 bytes.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(DoubleAt(s, 20 + 8 * i), i + 1.0) << i;
}

TEST(DocumentFile, WrittenDocumentReadsBackTheSame) {
  CVelmoraDoc doc;
  model_test::Fill(doc);
  const std::vector<uint8_t> first = Write(doc);

  CVelmoraDoc back;
  // The current frame is set before reading, to show that reading leaves it alone; this is checked
  // further down.
  back.m_currentFrame = 3;
  CArchive in(first);
  back.Serialize(in);
  // Every byte must be used, so no field was skipped or read twice.
  EXPECT_EQ(in.Remaining(), 0u);

  // Vertex normals are summed again from the stored ones on reading, which
  // keeps their direction up to rounding; every other stored byte is the same.
  for (size_t o = 0; o < 2; ++o) {
    auto& written = doc.m_scenes[0]->m_objects[o]->m_vertices;
    auto& read = back.m_scenes[0]->m_objects[o]->m_vertices;
    ASSERT_EQ(read.size(), written.size());
    for (size_t v = 0; v < read.size(); ++v) {
      EXPECT_NEAR(read[v]->m_nx, written[v]->m_nx, 1e-6);
      EXPECT_NEAR(read[v]->m_ny, written[v]->m_ny, 1e-6);
      EXPECT_NEAR(read[v]->m_nz, written[v]->m_nz, 1e-6);
      // Copies the written normals over the read ones, so the second write can match the first
      // byte for byte.
      read[v]->m_nx = written[v]->m_nx;
      read[v]->m_ny = written[v]->m_ny;
      read[v]->m_nz = written[v]->m_nz;
    }
  }
  const std::vector<uint8_t> second = Write(back);
  ASSERT_EQ(second.size(), first.size());
  // ASSERT stops at the first differing byte and reports its index, instead of flooding the
  // output.
  for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(second[i], first[i]) << "byte " << i;

  EXPECT_EQ(back.m_currentFrame, 3);
  EXPECT_EQ(back.m_bgBlue, 3);
  EXPECT_EQ(back.m_frameCount, 20);
  EXPECT_EQ(back.m_strokeAngleOffset, 1.5);
  ASSERT_EQ(back.m_scenes.size(), 1u);
  const VMRScene& scene = *back.m_scenes[0];
  EXPECT_EQ(scene.m_name, "") << "the scene name is not stored";
  ASSERT_EQ(scene.m_objects.size(), 2u);
  const VMRObject& seat = *scene.m_objects[1];
  EXPECT_EQ(seat.m_name, "seat");
  EXPECT_EQ(seat.m_keys.size(), 20u);
  EXPECT_EQ(seat.m_keys[6]->m_rotZ, 45.0);
  EXPECT_EQ(seat.m_keys[6]->m_scaleKeyed, 1);
  EXPECT_EQ(seat.m_faces[3]->m_flags, 3);
  EXPECT_EQ(seat.m_strokeLightness, 13);
  EXPECT_EQ(seat.m_material.m_shininess, 0.5);
  EXPECT_EQ(seat.m_selected, 0);
  EXPECT_NE(seat.m_faces[0]->m_maxX, 0.0) << "face bounds are recomputed";
  EXPECT_EQ(scene.m_materials[0]->m_opacity, 0.75);
  EXPECT_EQ(scene.m_materialNames[0], "wood");
  EXPECT_EQ(scene.m_cameraKeys[0]->m_name, "cam01");
  EXPECT_EQ(scene.m_sceneLights[0]->m_color.m_green, 128);
  ASSERT_EQ(back.m_cameras.size(), 1u);
  const VMRCamera& camera = *back.m_cameras[0];
  EXPECT_EQ(camera.m_name, "Camera 1");
  EXPECT_EQ(camera.m_keys.size(), 3u);
  EXPECT_EQ(camera.m_positionPathX.size(), 13u);
  EXPECT_EQ(camera.m_targetPathY.size(), 13u);
  EXPECT_EQ(camera.m_positionPathY.back(), 500.0);
  EXPECT_EQ(camera.m_keys[1]->m_fov, 40.0f);
  ASSERT_EQ(back.m_lights.size(), 1u);
  EXPECT_EQ(back.m_lights[0]->m_reserved, 77);
  EXPECT_EQ(back.m_lights[0]->m_on, 0);
  EXPECT_EQ(back.m_lights[0]->m_color.GetColorRef(), 0x336699);
}

TEST(DocumentFile, CameraPathsAreStoredNotRebuilt) {
  VMRCamera camera;
  camera.AddKey(0, 0, 0, 5);
  camera.AppendPositionSample(1, 2, 3);
  camera.AppendPositionSample(4, 5, 6);
  camera.AppendTargetSample(7, 8, 9);  // one target sample: the getter repeats it
  const std::vector<uint8_t> bytes = WriteRecord(camera);
  // The 142 bytes are an empty name, a key count, one 37-byte key, a sample count, and two samples
  // of 48 bytes, one for position and one for target. The single target sample is written twice.
  ASSERT_EQ(bytes.size(), 1u + 4 + 37 + 4 + 2 * 48);
  VMRCamera back;
  CArchive in(bytes);
  back.Serialize(in);
  ASSERT_EQ(back.m_positionPathX.size(), 2u);
  EXPECT_EQ(back.m_positionPathZ[1], 6.0);
  ASSERT_EQ(back.m_targetPathX.size(), 2u);
  EXPECT_EQ(back.m_targetPathX[1], 7.0);
  // Reading keeps the two stored samples rather than building paths from the one key.
  EXPECT_EQ(back.m_keys.size(), 1u);
}

TEST(DocumentFile, EveryTruncationRaisesTheArchiveError) {
  CVelmoraDoc doc;
  model_test::Fill(doc);
  const std::vector<uint8_t> full = Write(doc);
  // Every cut is tried, from the empty file up to one byte short of the whole, and each one must
  // throw.
  for (size_t n = 0; n < full.size(); ++n) {
    CVelmoraDoc back;
    CArchive in(std::vector<uint8_t>(full.begin(), full.begin() + n));
    EXPECT_THROW(back.Serialize(in), ArchiveException) << n;
  }
}

TEST(DocumentFile, ImpossibleCountsAndIndicesRaiseTheArchiveError) {
  // With list length 4, the mid-list bad face sits at index min(2, 5000) = 2, and the key case
  // writes max(4, 21) = 21 keys for 20 frames.
  for (const model_test::ImpossibleFile& c : model_test::ImpossibleFiles(4)) {
    CVelmoraDoc back;
    CArchive in(c.bytes);
    EXPECT_THROW(back.Serialize(in), ArchiveException) << c.what;
    if (c.stopsAt != 0) {
      // Where a stop is given, the reader must refuse as soon as the bad count or record is read,
      // before it reads anything further.
      EXPECT_EQ(in.Position(), c.stopsAt) << c.what;
    }
  }
}

TEST(DocumentFile, CountsOfZeroOrLessReadNothing) {
  CArchive ar;
  ar << std::string("VMRF1010") << uint8_t(1) << uint8_t(2) << uint8_t(3) << int32_t(40);
  for (int i = 0; i < 5; ++i) ar << int32_t(1);
  ar << 0.5 << int32_t(20) << int32_t(120);
  // Scene, camera and light counts of -5, 0 and the lowest int32 must each read as empty lists,
  // and nothing after them is consumed.
  ar << int32_t(-5) << int32_t(0) << int32_t(std::numeric_limits<int32_t>::min());
  CVelmoraDoc doc;
  CArchive in(ar.Bytes());
  doc.Serialize(in);
  EXPECT_TRUE(doc.m_scenes.empty());
  EXPECT_TRUE(doc.m_lights.empty());
  EXPECT_EQ(doc.m_frameCount, 40);
  EXPECT_EQ(in.Remaining(), 0u);
}

TEST(DocumentFile, WrongMagicStopsReading) {
  CArchive ar;
  ar << std::string("VMRF10100") << int32_t(7);
  CVelmoraDoc doc;
  model_test::Fill(doc);
  CArchive in(ar.Bytes());
  doc.Serialize(in);
  // Only the 9-character magic string is consumed. Reading returns without throwing, and the
  // 4-byte int after it stays unread.
  EXPECT_EQ(in.Remaining(), 4u);
  EXPECT_TRUE(doc.m_scenes.empty());
  // The scenes from Fill are gone, but the frame count keeps Fill's value, because no opening
  // fields were read.
  EXPECT_EQ(doc.m_frameCount, 20);
}

}  // namespace
