/*
 * Tests the chunk writer and the 3ds file builders. Small cases compare the output byte for byte
 * with hand-built arrays, and larger ones parse the output back with chunktree to check chunk ids,
 * lengths and nesting. The last tests cover the 16-bit count limits and whole-file replacement on
 * disk.
 */
#include "tools/ThreeDsWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

#include "ChunkTree.h"

namespace {

using threeds::ChunkWriter;
using Bytes = std::vector<uint8_t>;

// Collects only the ids of the direct children, in order, so a test can check a chunk's layout
// without comparing payloads.
std::vector<uint16_t> ChildIds(const chunktree::Node& n) {
  std::vector<uint16_t> ids;
  for (const chunktree::Node& c : n.children) ids.push_back(c.id);
  return ids;
}

TEST(ChunkWriter, WritesValuesLittleEndian) {
  ChunkWriter w;
  // Worked values: -2 is FE FF, 1.0f has the bits 0x3F800000 (00 00 80 3F), -2.5f has 0xC0200000,
  // and the empty string writes a single zero byte.
  w.U8(0xAB).U16(0x1234).I16(-2).U32(0x89ABCDEF).F32(1.0f).F32(-2.5f).String("ab").String("");
  const Bytes expected = {0xAB, 0x34, 0x12, 0xFE, 0xFF, 0xEF, 0xCD, 0xAB, 0x89,
                          0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x20, 0xC0, 'a', 'b', 0x00, 0x00};
  EXPECT_EQ(w.Finish(), expected);
}

TEST(ChunkWriter, NestedChunksGetExactLengths) {
  ChunkWriter w;
  w.Begin(0x1111).U8(7).Begin(0x2222).U32(5).End().Begin(0x3333).End().End();
  // Lengths include the 6-byte header: the inner chunks are 6 + 4 = 10 and 6, so the outer one is
  // 6 + 1 + 10 + 6 = 23.
  const Bytes expected = {0x11, 0x11, 23, 0, 0, 0, 7,
                          0x22, 0x22, 0x0A, 0, 0, 0, 5, 0, 0, 0,
                          0x33, 0x33, 0x06, 0, 0, 0};
  EXPECT_EQ(w.OpenChunks(), 0u);
  EXPECT_EQ(w.Finish(), expected);
}

TEST(ChunkWriter, RawCallsWriteAnyLength) {
  ChunkWriter w;
  const Bytes payload = {1, 2, 3};
  w.Chunk(0x0011, payload);                // exact: 9
  w.Header(0x4D4D, 0xFFFFFFFF);            // a header claiming far too much
  w.Begin(0x4120).U16(1).EndWithLength(2); // a length below the header size
  // Header writes a zero length, and the patch at Size() - 4 then overwrites exactly that field
  // with 1234 = 0x04D2, which gives D2 04 00 00.
  w.Header(0x3D3D, 0).PatchU32(w.Size() - 4, 1234);
  // Header and EndWithLength write their lengths without checking them, so 0xFFFFFFFF and 2 appear
  // as given; Header opens no chunk, so Finish succeeds.
  const Bytes expected = {0x11, 0x00, 9, 0, 0, 0, 1, 2, 3,
                          0x4D, 0x4D, 0xFF, 0xFF, 0xFF, 0xFF,
                          0x20, 0x41, 2, 0, 0, 0, 1, 0,
                          0x3D, 0x3D, 0xD2, 0x04, 0, 0};
  EXPECT_EQ(w.Finish(), expected);
}

TEST(ChunkWriter, MisuseThrows) {
  ChunkWriter closed;
  EXPECT_THROW(closed.End(), std::logic_error);
  EXPECT_THROW(closed.EndWithLength(6), std::logic_error);
  // On an empty buffer offset 0 is in range, but fewer than 4 bytes follow it.
  EXPECT_THROW(closed.PatchU32(0, 1), std::out_of_range);
  closed.U16(1).U16(2);
  // The buffer holds 4 bytes, so offset 1 leaves only 3.
  EXPECT_THROW(closed.PatchU32(1, 1), std::out_of_range);
  EXPECT_NO_THROW(closed.PatchU32(0, 1));

  ChunkWriter open;
  open.Begin(0x4D4D);
  // Finish refuses while a Begin has no matching End.
  EXPECT_THROW(open.Finish(), std::logic_error);
}

TEST(ThreeDsWriter, TruncatedKeepsAPrefix) {
  const Bytes bytes = {1, 2, 3, 4};
  EXPECT_EQ(threeds::Truncated(bytes, 0), Bytes{});
  EXPECT_EQ(threeds::Truncated(bytes, 3), (Bytes{1, 2, 3}));
  // A length at or beyond the size returns the whole buffer.
  EXPECT_EQ(threeds::Truncated(bytes, 9), bytes);
}

// The main chunk spans the file, the version chunk is 10 bytes, and the editor
// chunk starts at offset 16 with its mesh version first.
TEST(ThreeDsWriter, EmptyModelHasTheFixedFileStart) {
  // 32 = 6 main header + 10 version chunk + 16 editor chunk, and the editor's 16 = 6 + 10 for its
  // mesh version; both versions hold the value 3.
  const Bytes expected = {0x4D, 0x4D, 32, 0, 0, 0,
                          0x02, 0x00, 10, 0, 0, 0, 3, 0, 0, 0,
                          0x3D, 0x3D, 16, 0, 0, 0,
                          0x3E, 0x3D, 10, 0, 0, 0, 3, 0, 0, 0};
  EXPECT_EQ(threeds::BuildFile({}), expected);
}

TEST(ThreeDsWriter, MaterialLayout) {
  threeds::Material m;
  m.name = "M";
  m.ambient = {1, 2, 3};
  m.diffuse = {4, 5, 6};
  m.specular = {7, 8, 9};
  m.shininess = 100;
  m.transparency = 25;
  ChunkWriter w;
  threeds::WriteMaterial(w, m);
  // 87 = 6 header + 8 name chunk + 3 × 15 colour chunks (6 + a 9-byte 24-bit colour) + 2 × 14
  // percent chunks (6 + an 8-byte integer percent).
  const Bytes expected = {
      0xFF, 0xAF, 87, 0, 0, 0,
      0x00, 0xA0, 8, 0, 0, 0, 'M', 0,
      0x10, 0xA0, 15, 0, 0, 0, 0x11, 0x00, 9, 0, 0, 0, 1, 2, 3,
      0x20, 0xA0, 15, 0, 0, 0, 0x11, 0x00, 9, 0, 0, 0, 4, 5, 6,
      0x30, 0xA0, 15, 0, 0, 0, 0x11, 0x00, 9, 0, 0, 0, 7, 8, 9,
      0x40, 0xA0, 14, 0, 0, 0, 0x30, 0x00, 8, 0, 0, 0, 100, 0,
      0x50, 0xA0, 14, 0, 0, 0, 0x30, 0x00, 8, 0, 0, 0, 25, 0};
  EXPECT_EQ(w.Finish(), expected);

  // Unset percentages are left out; the name stays the first sub-chunk.
  m.shininess.reset();
  m.transparency.reset();
  ChunkWriter plain;
  threeds::WriteMaterial(plain, m);
  const chunktree::Node n = chunktree::ParseChunk(plain.Data(), 0, plain.Size());
  // 59 = 87 - 2 × 14, because the two percent chunks are gone.
  EXPECT_EQ(n.length, 59u);
  EXPECT_EQ(ChildIds(n), (std::vector<uint16_t>{0xA000, 0xA010, 0xA020, 0xA030}));
}

TEST(ThreeDsWriter, MeshLayout) {
  threeds::Mesh mesh;
  mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  mesh.faces = {{0, 1, 2, threeds::kAllEdges}};
  mesh.materialGroups = {{"M", {0}}};
  ChunkWriter w;
  threeds::WriteNamedObject(w, {"T", mesh});
  // 86 = 6 + "T\0" + 78 for the mesh. The mesh's 78 = 6 + 44 vertex list (6 + count + 3 × 12) + 28
  // face list (6 + count + one 8-byte face + a 12-byte group). There is no axes chunk because
  // localAxes is unset, and flag value 7 is kAllEdges.
  const Bytes expected = {
      0x00, 0x40, 86, 0, 0, 0, 'T', 0,
      0x00, 0x41, 78, 0, 0, 0,
      0x10, 0x41, 44, 0, 0, 0, 3, 0,
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0,
      0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0,
      0x20, 0x41, 28, 0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 0, 7, 0,
      0x30, 0x41, 12, 0, 0, 0, 'M', 0, 1, 0, 0, 0};
  EXPECT_EQ(w.Finish(), expected);
}

// The local axes come before the face list, so that the face list is the
// mesh's last sub-chunk and its first material group is the one read.
TEST(ThreeDsWriter, MeshWithLocalAxesAndGroups) {
  threeds::Mesh mesh;
  mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  mesh.faces = {{0, 2, 1, 3}, {0, 1, 3, 6}};
  mesh.materialGroups = {{"first", {0}}, {"second", {1}}};
  mesh.localAxes = threeds::LocalAxes{};
  mesh.localAxes->origin = {5, 6, 7};
  ChunkWriter w;
  threeds::WriteMesh(w, mesh);
  const Bytes bytes = w.Finish();
  const chunktree::Node n = chunktree::ParseChunk(bytes, 0, bytes.size());
  // The writer puts the vertex list first, the local axes second and the face list last.
  ASSERT_EQ(ChildIds(n), (std::vector<uint16_t>{0x4110, 0x4160, 0x4120}));
  const chunktree::Node& axes = n.children[1];
  // 48 bytes are four Vec3s; the default axes are the identity, so x.x, y.y and z.z at offsets 0,
  // 16 and 32 are 1, and origin.z is at 44.
  ASSERT_EQ(axes.data.size(), 48u);
  EXPECT_EQ(chunktree::GetF32(axes.data, 0), 1.0f);
  EXPECT_EQ(chunktree::GetF32(axes.data, 16), 1.0f);
  EXPECT_EQ(chunktree::GetF32(axes.data, 32), 1.0f);
  EXPECT_EQ(chunktree::GetF32(axes.data, 44), 7.0f);
  const chunktree::Node& faces = n.children[2];
  // The face list data starts with its u16 face count.
  EXPECT_EQ(chunktree::Get16(faces.data, 0), 2);
  EXPECT_EQ(chunktree::Get16(faces.data, 2 + 8 + 6), 6);  // second face's flags
  ASSERT_EQ(ChildIds(faces), (std::vector<uint16_t>{0x4130, 0x4130}));
  // A group's data starts with its NUL-terminated material name.
  EXPECT_EQ(std::string(faces.children[0].data.begin(), faces.children[0].data.begin() + 5), "first");
}

TEST(ThreeDsWriter, LightAndCameraLayout) {
  struct Case {
    std::variant<std::monostate, threeds::RgbFloat, threeds::Rgb> color;
    uint32_t length;
    std::vector<uint16_t> children;
  };
  // 18 = 6 header + 12-byte position; a float colour chunk adds 18 (6 + 12) and a 24-bit one adds
  // 9.
  const Case cases[] = {
      {std::monostate{}, 18, {}},
      {threeds::RgbFloat{1.0f, 0.5f, 0.0f}, 36, {0x0010}},
      {threeds::Rgb{255, 128, 0}, 27, {0x0011}},
  };
  for (const Case& c : cases) {
    threeds::Light light;
    light.position = {1, 2, 3};
    light.color = c.color;
    ChunkWriter w;
    threeds::WriteLight(w, light);
    const chunktree::Node n = chunktree::ParseChunk(w.Data(), 0, w.Size());
    EXPECT_EQ(n.id, 0x4600);
    EXPECT_EQ(n.length, c.length);
    EXPECT_EQ(chunktree::GetF32(n.data, 8), 3.0f);
    EXPECT_EQ(ChildIds(n), c.children);
  }

  // Aggregate order is position, target, bank, lens.
  threeds::Camera camera{{1, 2, 3}, {4, 5, 6}, 7, 35};
  ChunkWriter w;
  threeds::WriteCamera(w, camera);
  const chunktree::Node n = chunktree::ParseChunk(w.Data(), 0, w.Size());
  EXPECT_EQ(n.id, 0x4700);
  ASSERT_EQ(n.length, 38u);
  for (int i = 0; i < 8; ++i) {
    // The eight floats are the position, the target, bank 7 and lens 35.
    EXPECT_EQ(chunktree::GetF32(n.data, 4 * i), static_cast<float>(i < 6 ? i + 1 : i == 6 ? 7 : 35));
  }
}

TEST(ThreeDsWriter, WholeFileNestsExactly) {
  threeds::Model model;
  // Fields are name, ambient, diffuse, specular, shininess and transparency; material "b" leaves
  // both percentages unset.
  model.materials = {{"a", {}, {10, 20, 30}, {}, 50, 0}, {"b", {}, {}, {}, {}, {}}};
  threeds::Mesh mesh;
  mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  mesh.faces = {{0, 1, 2}};
  mesh.materialGroups = {{"a", {0}}};
  mesh.localAxes = threeds::LocalAxes{};
  model.objects = {{"mesh", mesh}, {"lamp", threeds::Light{}}, {"cam", threeds::Camera{}}};
  const Bytes bytes = threeds::BuildFile(model);

  chunktree::Node main;
  ASSERT_NO_THROW(main = chunktree::ParseFile(bytes));
  EXPECT_EQ(main.id, 0x4D4D);
  // The main chunk's length covers the whole file.
  EXPECT_EQ(main.length, bytes.size());
  ASSERT_EQ(ChildIds(main), (std::vector<uint16_t>{0x0002, 0x3D3D}));
  EXPECT_EQ(main.children[1].offset, 16u);
  // The editor holds its mesh version, then the materials in model order, then the objects in
  // model order.
  EXPECT_EQ(ChildIds(main.children[1]),
            (std::vector<uint16_t>{0x3D3E, 0xAFFF, 0xAFFF, 0x4000, 0x4000, 0x4000}));
  const auto& objects = main.children[1].children;
  EXPECT_EQ(ChildIds(objects[3]), std::vector<uint16_t>{0x4100});
  EXPECT_EQ(ChildIds(objects[4]), std::vector<uint16_t>{0x4600});
  EXPECT_EQ(ChildIds(objects[5]), std::vector<uint16_t>{0x4700});
}

// A list longer than its 16-bit count is refused instead of written with a
// wrapped count.
TEST(ThreeDsWriter, RefusesCountsAbove16Bits) {
  threeds::Mesh tooManyVertices;
  // 65536 is one past the largest u16 count.
  tooManyVertices.vertices.resize(65536);
  threeds::Mesh tooManyGroupFaces;
  tooManyGroupFaces.materialGroups = {{"m", std::vector<uint16_t>(65536)}};
  threeds::Mesh tooManyFaces;
  tooManyFaces.faces.resize(65536);
  for (const threeds::Mesh* mesh : {&tooManyVertices, &tooManyGroupFaces, &tooManyFaces}) {
    threeds::Model model;
    model.objects = {{"big", *mesh}};
    // The length_error from a mesh list passes out of BuildFile.
    EXPECT_THROW(threeds::BuildFile(model), std::length_error);
  }
  threeds::Model atLimit;
  threeds::Mesh full;
  full.vertices.resize(65535);
  atLimit.objects = {{"full", full}};
  // 65535 vertices still fit the count.
  EXPECT_NO_THROW(threeds::BuildFile(atLimit));
}

TEST(ThreeDsWriter, WriteFileReplacesWholeFile) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tools_writer_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "out.3ds").string();
  const Bytes first = threeds::BuildFile({});
  const Bytes second = {1, 2, 3};
  ASSERT_TRUE(threeds::WriteFile(path, first));
  // The shorter second write must leave no trailing bytes from the first.
  ASSERT_TRUE(threeds::WriteFile(path, second));
  std::ifstream in(path, std::ios::binary);
  const Bytes back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(back, second);
  // The test requires that no temporary file remains next to the target.
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  // The parent directory does not exist, so the write must report false.
  EXPECT_FALSE(threeds::WriteFile((dir / "missing" / "x.3ds").string(), second));
  std::filesystem::remove_all(dir);
}

}  // namespace
