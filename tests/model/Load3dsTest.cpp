// The 3DS model reader: the three checks and their messages, what is read
// from meshes, materials, lights and cameras, and files that break the rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "model/VMRScene.h"
#include "platform/MessageBox.h"
#include "tools/ThreeDsWriter.h"

namespace {

using threeds::ChunkWriter;

// Every message below names the file by this path, because Load passes it to Load3dsBytes unless a
// test gives another.
const std::string kPath = "models/box.3ds";
// On its own this is the whole message for a file refused by the chunk rules; the header checks
// add their own text after it.
const std::string kNotValid = kPath + " is not a valid 3ds file.";

// A single face over three vertices, with the third vertex 4 higher in z. The flags value 7 is
// checked later to show that face flags are kept.
threeds::Mesh Triangle(float z = 0.0f) {
  threeds::Mesh mesh;
  mesh.vertices = {{0, 0, z}, {10, 0, z}, {0, 20, z + 4}};
  mesh.faces = {{0, 1, 2, 7}};
  return mesh;
}

// The colour bytes are distinct, so each check can tell ambient, diffuse and specular apart and
// see which way the diffuse bytes are packed into an outline colour.
threeds::Material Red(const std::string& name = "red") {
  threeds::Material m;
  m.name = name;
  m.ambient = {1, 2, 3};
  m.diffuse = {200, 10, 20};
  m.specular = {4, 5, 6};
  return m;
}

// The bytes of a file holding `inner` as the editor chunk's contents.
std::vector<uint8_t> FileWith(const std::function<void(ChunkWriter&)>& inner) {
  ChunkWriter w;
  threeds::BeginFile(w);
  threeds::BeginEditor(w);
  inner(w);
  // The first End closes the editor and the second closes the file chunk, in the reverse of the
  // order they were begun.
  w.End().End();
  return w.Finish();
}

struct Loaded {
  // -1 shows that Load3dsBytes was never reached; the reader itself returns 0 or 1.
  int result = -1;
  std::vector<std::string> messages;
};

Loaded Load(VMRScene& scene, const std::vector<uint8_t>& bytes, const std::string& path = kPath) {
  // The recorder exists only while the load runs, so each Loaded holds just the message boxes of
  // its own load.
  platform::MessageBoxRecorder recorder;
  Loaded out;
  out.result = scene.Load3dsBytes(bytes, path);
  out.messages = recorder.Texts();
  return out;
}

TEST(Load3ds, OpeningChecksGiveTheirMessages) {
  const std::vector<uint8_t> good = threeds::BuildFile({{}, {{"o", Triangle()}}});
  std::vector<uint8_t> wrongId = good;
  // Changing the first byte breaks the identifier, while the length and every later byte stay
  // valid.
  wrongId[0] = 0x4E;
  std::vector<uint8_t> wrongLength = good;
  // Flipping the lowest bit of the length's low byte makes the length disagree with the buffer by
  // one byte.
  wrongLength[2] ^= 1;
  std::vector<uint8_t> noEditor = good;
  // Zeroing the byte at offset 16 means no editor chunk is found where the reader looks, so the
  // file passes the header checks but yields no mesh.
  noEditor[16] = 0x00;
  // A 12-byte main chunk whose length matches the buffer but leaves no room for an editor chunk
  // inside it.
  std::vector<uint8_t> shortMain = {0x4D, 0x4D, 12, 0, 0, 0, 2, 0, 10, 0, 0, 0};

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string message;
  };
  // Only a bad identifier or a bad length adds this second sentence; inputs too short to hold a
  // header get the bare message.
  const std::string headerError = kNotValid + "文件头错误 or 文件长度错误";
  const std::string noMesh = "No mesh data included in " + kPath;
  const Case cases[] = {
      {"empty", {}, kNotValid},
      {"six bytes", {0x4D, 0x4D, 6, 0, 0, 0}, kNotValid},
      {"wrong identifier", wrongId, headerError},
      {"wrong length", wrongLength, headerError},
      {"no editor at 16", noEditor, noMesh},
      {"too short for the editor", shortMain, noMesh},
  };
  for (const Case& c : cases) {
    VMRScene scene;
    const Loaded l = Load(scene, c.bytes);
    EXPECT_EQ(l.result, 0) << c.what;
    ASSERT_EQ(l.messages.size(), 1u) << c.what;
    EXPECT_EQ(l.messages[0], c.message) << c.what;
    // A refused file adds no objects and sets no scene name, whichever check refused it.
    EXPECT_TRUE(scene.m_objects.empty()) << c.what;
    EXPECT_EQ(scene.m_name, "") << c.what;
  }
}

TEST(Load3ds, ReadsMeshesWithBoundsCentreNormalsAndNames) {
  threeds::Mesh second = Triangle(-6);
  second.vertices[1].x = 30;
  ChunkWriter extra;
  const std::vector<uint8_t> bytes = FileWith([&](ChunkWriter& w) {
    // Two meshes in one named object: the second gets no name.
    w.Begin(threeds::kNamedObject).String("pair");
    threeds::WriteMesh(w, Triangle());
    threeds::WriteMesh(w, second);
    w.End();
    threeds::WriteNamedObject(w, {"third", Triangle(1)});
  });
  VMRScene scene;
  // The scene name is taken from this path with its directories and extension removed, so "chair"
  // is expected.
  const Loaded l = Load(scene, bytes, "/some/where/chair.3ds");
  EXPECT_EQ(l.result, 1);
  EXPECT_TRUE(l.messages.empty());
  EXPECT_EQ(scene.m_name, "chair");
  ASSERT_EQ(scene.m_objects.size(), 3u);
  EXPECT_EQ(scene.m_objects[0]->m_name, "pair");
  // Only the first mesh of a named object takes the object's name.
  EXPECT_EQ(scene.m_objects[1]->m_name, "");
  EXPECT_EQ(scene.m_objects[2]->m_name, "third");

  const VMRObject& o = *scene.m_objects[1];
  ASSERT_EQ(o.GetVertexCount(), 3);
  ASSERT_EQ(o.GetFaceCount(), 1);
  EXPECT_EQ(o.m_vertices[1]->m_x, 30.0f);
  EXPECT_EQ(o.m_faces[0]->m_c, 2);
  EXPECT_EQ(o.m_faces[0]->m_flags, 7);
  // The second mesh has vertices (0,0,-6), (30,0,-6) and (0,20,-2), giving x 0..30, y 0..20, z
  // -6..-2 and a centre at each range's midpoint, (15,10,-4).
  EXPECT_EQ(o.m_maxX, 30.0);
  EXPECT_EQ(o.m_minX, 0.0);
  EXPECT_EQ(o.m_maxY, 20.0);
  EXPECT_EQ(o.m_minZ, -6.0);
  EXPECT_EQ(o.m_maxZ, -2.0);
  EXPECT_EQ(o.m_centerX, 15.0);
  EXPECT_EQ(o.m_centerY, 10.0);
  EXPECT_EQ(o.m_centerZ, -4.0);
  // Face and vertex normals were computed, and the default material bound.
  EXPECT_GT(o.m_faces[0]->m_nz, 0.0f);
  // A vertex used by only one face gets that face's normal.
  EXPECT_EQ(o.m_vertices[0]->m_nz, o.m_faces[0]->m_nz);
  EXPECT_EQ(o.m_material.m_name, "Default");
  // A mesh with no material group is bound to the Default material and has index -1.
  EXPECT_EQ(o.m_materialIndex, -1);
  EXPECT_EQ(scene.m_maxX, 30.0);
  EXPECT_EQ(scene.m_minZ, -6.0);
  // The scene's bounds cover all three meshes: the third, Triangle(1), reaches z = 1 + 4 = 5, and
  // the second reaches down to -6.
  EXPECT_EQ(scene.m_maxZ, 5.0);
}

TEST(Load3ds, MaterialsBindByEarlierNameAndTheFirstGroup) {
  threeds::Material shiny = Red("shiny");
  shiny.shininess = 100;
  shiny.transparency = 0;
  threeds::Material glass = Red("glass");
  glass.transparency = 40;
  glass.shininess = 25;

  threeds::Mesh twoGroups = Triangle();
  // Both groups cover face 0; the expected result is glass, the first group.
  twoGroups.materialGroups = {{"glass", {0}}, {"shiny", {0}}};
  threeds::Mesh laterMaterial = Triangle();
  // This mesh names a material that is written only after the object.
  laterMaterial.materialGroups = {{"late", {0}}};

  const std::vector<uint8_t> bytes = FileWith([&](ChunkWriter& w) {
    threeds::WriteMaterial(w, shiny);
    threeds::WriteMaterial(w, glass);
    threeds::WriteNamedObject(w, {"two", twoGroups});
    threeds::WriteNamedObject(w, {"early", laterMaterial});
    threeds::WriteMaterial(w, Red("late"));
  });
  VMRScene scene;
  ASSERT_EQ(Load(scene, bytes).result, 1);
  // The scene keeps all three materials, late included, in file order.
  ASSERT_EQ(scene.m_materials.size(), 3u);
  ASSERT_EQ(scene.m_materialNames.size(), 3u);
  EXPECT_EQ(scene.m_materialNames[2], "late");
  EXPECT_EQ(scene.m_materials[1]->m_name, "glass");

  const VMRMaterial& s = *scene.m_materials[0];
  // A percentage is scaled by 0.01f widened to double, so 100 becomes 0.9999999776482582 and not
  // exactly 1.
  EXPECT_EQ(s.m_shininess, 0.9999999776482582);
  // Opacity is 100 less the transparency, scaled the same way: transparency 0 gives the same
  // 0.9999999776482582.
  EXPECT_EQ(s.m_opacity, 0.9999999776482582);
  EXPECT_EQ(s.m_ambient.m_blue, 3);
  EXPECT_EQ(s.m_diffuse.m_red, 200);
  EXPECT_EQ(s.m_specular.m_green, 5);
  // Transparency 40 gives (100 - 40) times 0.01f.
  EXPECT_EQ(scene.m_materials[1]->m_opacity, 60 * static_cast<double>(0.01f));
  EXPECT_EQ(scene.m_materials[1]->m_shininess, 25 * static_cast<double>(0.01f));
  EXPECT_EQ(scene.m_materials[2]->m_opacity, 1.0) << "no transparency chunk";

  const VMRObject& two = *scene.m_objects[0];
  EXPECT_EQ(two.m_materialName, "glass");
  EXPECT_EQ(two.m_materialIndex, 1);
  EXPECT_EQ(two.m_material.m_name, "glass");
  // The diffuse bytes are packed red, then green, then blue from the low byte up: 200 + 10·256 +
  // 20·65536.
  EXPECT_EQ(two.m_outlineColor, 200 | (10 << 8) | (20 << 16));

  const VMRObject& early = *scene.m_objects[1];
  EXPECT_EQ(early.m_materialName, "late");
  // A material written after the object cannot be bound, yet its name is still recorded on the
  // object.
  EXPECT_EQ(early.m_materialIndex, -1);
  EXPECT_EQ(early.m_material.m_name, "Default");
  EXPECT_EQ(early.m_outlineColor, 0);
}

TEST(Load3ds, ASharedMaterialNameBindsTheLastMaterialOfThatName) {
  threeds::Mesh mesh = Triangle();
  mesh.materialGroups = {{"paint", {0}}};
  threeds::Material second = Red("paint");
  second.diffuse = {1, 2, 3};
  const std::vector<uint8_t> bytes = FileWith([&](ChunkWriter& w) {
    threeds::WriteMaterial(w, Red("paint"));
    // A name that differs only in case comes between the two "paint" entries.
    threeds::WriteMaterial(w, Red("Paint"));
    threeds::WriteMaterial(w, second);
    threeds::WriteNamedObject(w, {"o", mesh});
  });
  VMRScene scene;
  ASSERT_EQ(Load(scene, bytes).result, 1);
  // Index 2 is the second material named exactly "paint"; its diffuse bytes 1, 2, 3 pack to
  // 0x030201.
  EXPECT_EQ(scene.m_objects[0]->m_materialIndex, 2);
  EXPECT_EQ(scene.m_objects[0]->m_outlineColor, 0x030201);
}

TEST(Load3ds, AnUnknownMeshChunkIsEnteredNotPassedOver) {
  // The face list sits inside an unknown chunk; the mesh walk goes on right
  // after the unknown chunk's header and so meets it.
  const std::vector<uint8_t> bytes = FileWith([&](ChunkWriter& w) {
    w.Begin(threeds::kNamedObject).String("o").Begin(threeds::kTriangleMesh);
    w.Begin(threeds::kVertexList).U16(3);
    for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) w.F32(f);
    w.End();
    // An id the mesh reader does not list; the face list is nested inside it.
    w.Begin(0x4190);
    w.Begin(threeds::kFaceList).U16(1).U16(0).U16(1).U16(2).U16(0).End();
    w.End();
    w.End().End();
  });
  VMRScene scene;
  ASSERT_EQ(Load(scene, bytes).result, 1);
  ASSERT_EQ(scene.m_objects.size(), 1u);
  // A face count of 1 shows the walk went into the unknown chunk instead of skipping its length.
  EXPECT_EQ(scene.m_objects[0]->GetFaceCount(), 1);
}

TEST(Load3ds, LightsAndCameras) {
  threeds::Light byteLight;
  byteLight.position = {1, 2, 3};
  byteLight.color = threeds::Rgb{255, 128, 0};
  threeds::Light floatLight;
  floatLight.color = threeds::RgbFloat{0.25f, 0.5f, 1.0f};
  threeds::Light darkLight;
  // A light written with no colour chunk at all.
  darkLight.color = std::monostate{};
  threeds::Camera camera;
  camera.position = {10, 20, 30};
  camera.target = {-1, -2, -3};
  camera.bank = 12;
  camera.lens = 35;

  const std::vector<uint8_t> bytes = FileWith([&](ChunkWriter& w) {
    threeds::WriteNamedObject(w, {"sun", byteLight});
    threeds::WriteNamedObject(w, {"lamp", floatLight});
    threeds::WriteNamedObject(w, {"dark", darkLight});
    threeds::WriteNamedObject(w, {"cam", camera});
  });
  VMRScene scene;
  ASSERT_EQ(Load(scene, bytes).result, 1);
  // Lights and cameras never become objects.
  EXPECT_TRUE(scene.m_objects.empty());
  // Only the three lights are listed here; the camera goes to the camera keys.
  ASSERT_EQ(scene.m_sceneLights.size(), 3u);

  const VMRSceneLight& sun = *scene.m_sceneLights[0];
  EXPECT_EQ(sun.m_name, "sun");
  EXPECT_EQ(sun.m_on, 1);
  EXPECT_EQ(sun.m_posZ, 3.0);
  // The values fit each byte times the float nearest 1/255, widened to double: 255 gives
  // 1.0000000591389835 and 128 gives 0.501960813999176.
  EXPECT_EQ(sun.m_colorRed, 1.0000000591389835);
  EXPECT_EQ(sun.m_colorGreen, 0.501960813999176);
  EXPECT_EQ(sun.m_colorBlue, 0.0);
  // The byte colour keeps the raw bytes beside the scaled values.
  EXPECT_EQ(sun.m_color.m_green, 128);

  const VMRSceneLight& lamp = *scene.m_sceneLights[1];
  EXPECT_EQ(lamp.m_colorRed, 0.25);
  EXPECT_EQ(lamp.m_colorBlue, 1.0);
  // A float colour fills only the scaled values and leaves the byte colour at 0.
  EXPECT_EQ(lamp.m_color.m_red, 0);
  EXPECT_EQ(lamp.m_color.m_blue, 0);

  const VMRSceneLight& dark = *scene.m_sceneLights[2];
  // A light with no colour is still switched on, and its colour is 0.
  EXPECT_EQ(dark.m_on, 1);
  EXPECT_EQ(dark.m_colorRed, 0.0);

  ASSERT_EQ(scene.m_cameraKeys.size(), 1u);
  const VMRCameraKey& key = *scene.m_cameraKeys[0];
  EXPECT_EQ(key.m_name, "cam");
  EXPECT_EQ(key.m_fov, 35.0f);
  // The camera's bank is read as the key's roll, and its lens as the key's fov.
  EXPECT_EQ(key.m_roll, 12.0f);
  EXPECT_EQ(key.m_posY, 20.0f);
  EXPECT_EQ(key.m_targetZ, -3.0f);
  EXPECT_EQ(key.m_frameContinuance, 5);
}

TEST(Load3ds, LightColourSearchEndsAtTheLightChunk) {
  // The colour chunk after the light belongs to the named object, not the light.
  const std::vector<uint8_t> bytes = FileWith([&](ChunkWriter& w) {
    w.Begin(threeds::kNamedObject).String("l");
    // Besides its position, the light holds one sub-chunk of two floats; the light chunk is closed
    // straight after it.
    w.Begin(threeds::kLight).F32(1).F32(2).F32(3).Begin(0x4610).F32(0).F32(0).End().End();
    // A 24-bit colour written after the light's end but still inside the named object.
    w.Begin(threeds::kColor24).U8(9).U8(9).U8(9).End();
    w.End();
  });
  VMRScene scene;
  ASSERT_EQ(Load(scene, bytes).result, 1);
  ASSERT_EQ(scene.m_sceneLights.size(), 1u);
  // The light keeps colour 0, so the colour search stopped at the light chunk's end.
  EXPECT_EQ(scene.m_sceneLights[0]->m_color.m_red, 0);
  EXPECT_EQ(scene.m_sceneLights[0]->m_colorRed, 0.0);
  EXPECT_EQ(scene.m_sceneLights[0]->m_posY, 2.0);
}

TEST(Load3ds, ChunksAfterTheEditorArePassedOver) {
  ChunkWriter w;
  threeds::BeginFile(w);
  threeds::BeginEditor(w);
  threeds::WriteNamedObject(w, {"o", Triangle()});
  w.End();
  // The keyframer chunk sits beside the editor inside the main chunk; it is skipped and the object
  // is still read.
  w.Begin(threeds::kKeyframer).U32(0).U32(0).End();
  w.End();
  VMRScene scene;
  EXPECT_EQ(Load(scene, w.Finish()).result, 1);
  EXPECT_EQ(scene.m_objects.size(), 1u);
}

// Files that pass the opening checks but break the chunk rules: each is
// refused with one message and leaves the scene as it was.
TEST(Load3ds, BrokenChunksAreRefusedAndLeaveTheScene) {
  struct Case {
    const char* what;
    std::function<void(ChunkWriter&)> inner;
  };
  const Case cases[] = {
      {"top-level chunk shorter than its header", [](ChunkWriter& w) { w.Header(0x1234, 3); }},
      {"top-level chunk of length 0", [](ChunkWriter& w) { w.Header(0x1234, 0).U32(0); }},
      {"top-level chunk past the end", [](ChunkWriter& w) { w.Header(0x1234, 600).U32(0); }},
      {"trailing bytes shorter than a header", [](ChunkWriter& w) { w.U16(0).U8(0); }},
      {"named object without terminated name",
       [](ChunkWriter& w) { w.Begin(threeds::kNamedObject).U8('a').U8('b').End(); }},
      {"sub-chunk of length 2 in a named object",
       [](ChunkWriter& w) { w.Begin(threeds::kNamedObject).String("x").Header(0x4100, 2).End(); }},
      {"vertex count past the chunk",
       [](ChunkWriter& w) {
         w.Begin(threeds::kNamedObject).String("x").Begin(threeds::kTriangleMesh);
         w.Begin(threeds::kVertexList).U16(500).F32(1).F32(2).F32(3).End();
         w.End().End();
       }},
      {"face count past the chunk",
       [](ChunkWriter& w) {
         w.Begin(threeds::kNamedObject).String("x").Begin(threeds::kTriangleMesh);
         w.Begin(threeds::kVertexList).U16(1).F32(1).F32(2).F32(3).End();
         w.Begin(threeds::kFaceList).U16(0xFFFF).U16(0).U16(0).U16(0).U16(0).End();
         w.End().End();
       }},
      {"face index outside the vertices",
       [](ChunkWriter& w) {
         threeds::Mesh m = Triangle();
         m.faces.push_back({0, 1, 3, 0});
         threeds::WriteNamedObject(w, {"x", m});
       }},
      {"listed mesh sub-chunk of length 0",
       [](ChunkWriter& w) {
         w.Begin(threeds::kNamedObject).String("x").Begin(threeds::kTriangleMesh);
         w.Header(threeds::kLocalAxes, 0).U32(0).U32(0);
         w.End().End();
       }},
      {"material group name past its chunk",
       [](ChunkWriter& w) {
         w.Begin(threeds::kNamedObject).String("x").Begin(threeds::kTriangleMesh);
         w.Begin(threeds::kFaceList).U16(0).Begin(threeds::kFaceMaterial).U8('m').End().End();
         w.End().End();
       }},
      {"light without its position",
       [](ChunkWriter& w) {
         w.Begin(threeds::kNamedObject).String("l").Begin(threeds::kLight).F32(1).End().End();
       }},
      {"light colour chunk of length 1",
       [](ChunkWriter& w) {
         w.Begin(threeds::kNamedObject).String("l").Begin(threeds::kLight).F32(1).F32(2).F32(3);
         w.Header(0x0011, 1).U8(0).U8(0).End().End();
       }},
      {"light byte colour cut short",
       [](ChunkWriter& w) {
         w.Begin(threeds::kNamedObject).String("l").Begin(threeds::kLight).F32(1).F32(2).F32(3);
         w.Begin(threeds::kColor24).U8(1).End().End().End();
       }},
      {"camera cut short",
       [](ChunkWriter& w) {
         w.Begin(threeds::kNamedObject).String("c").Begin(threeds::kCamera).F32(1).F32(2).End().End();
       }},
      {"material without name", [](ChunkWriter& w) { w.Begin(threeds::kMaterial).End(); }},
      {"material sub-chunk of length 0",
       [](ChunkWriter& w) {
         w.Begin(threeds::kMaterial).Begin(threeds::kMaterialName).String("m").End();
         w.Header(threeds::kMaterialDiffuse, 0).U32(0).End();
       }},
      {"material colour without its bytes",
       [](ChunkWriter& w) {
         w.Begin(threeds::kMaterial).Begin(threeds::kMaterialName).String("m").End();
         w.Begin(threeds::kMaterialDiffuse).U8(1).End().End();
       }},
      {"material shininess without its value",
       [](ChunkWriter& w) {
         w.Begin(threeds::kMaterial).Begin(threeds::kMaterialName).String("m").End();
         w.Begin(threeds::kMaterialShininess).Begin(threeds::kPercentInt).End().End().End();
       }},
  };
  for (const Case& c : cases) {
    VMRScene scene;
    // The scene is given one object and a name first, so each refusal can be shown to leave them
    // untouched.
    scene.m_objects.push_back(std::make_unique<VMRObject>());
    scene.m_name = "before";
    const Loaded l = Load(scene, FileWith(c.inner));
    EXPECT_EQ(l.result, 0) << c.what;
    ASSERT_EQ(l.messages.size(), 1u) << c.what;
    // Each broken chunk case gets only the bare message, never the header check text.
    EXPECT_EQ(l.messages[0], kNotValid) << c.what;
    EXPECT_EQ(scene.m_objects.size(), 1u) << c.what;
    EXPECT_TRUE(scene.m_materials.empty()) << c.what;
    EXPECT_TRUE(scene.m_sceneLights.empty()) << c.what;
    EXPECT_TRUE(scene.m_cameraKeys.empty()) << c.what;
    EXPECT_EQ(scene.m_name, "before") << c.what;
  }
}

// Every prefix of a rich file, with the main chunk claiming the prefix's
// length, in an allocation of exactly that size.
TEST(Load3ds, EveryTruncationIsReadOrRefusedSafely) {
  threeds::Mesh mesh = Triangle();
  mesh.materialGroups = {{"red", {0}}};
  // The material group, local axes, material percentages, light and camera give the prefixes many
  // different chunk kinds to cut through.
  mesh.localAxes = threeds::LocalAxes{};
  threeds::Material red = Red();
  red.shininess = 10;
  red.transparency = 20;
  threeds::Light light;
  const std::vector<uint8_t> full = threeds::BuildFile(
      {{red}, {{"mesh", mesh}, {"light", light}, {"camera", threeds::Camera{}}}});
  // Prefixes start at 22 bytes and end one byte short of the full file.
  for (size_t n = 22; n < full.size(); ++n) {
    std::vector<uint8_t> prefix(full.begin(), full.begin() + n);
    // The two low bytes of the main chunk's length are set to n, so the file passes the length
    // check and the cut falls inside the chunks.
    prefix[2] = static_cast<uint8_t>(n & 0xFF);
    prefix[3] = static_cast<uint8_t>((n >> 8) & 0xFF);
    VMRScene scene;
    const Loaded l = Load(scene, prefix);
    // Each prefix is either refused with exactly one bare message and no objects, or read with no
    // message at all.
    if (l.result == 0) {
      EXPECT_EQ(l.messages, std::vector<std::string>{kNotValid}) << n;
      EXPECT_TRUE(scene.m_objects.empty()) << n;
    } else {
      EXPECT_TRUE(l.messages.empty()) << n;
    }
  }
  VMRScene scene;
  EXPECT_EQ(Load(scene, full).result, 1);
  EXPECT_EQ(scene.m_objects.size(), 1u);
  // The full file binds the mesh to red, the only material, at index 0.
  EXPECT_EQ(scene.m_objects[0]->m_materialIndex, 0);
}

TEST(Load3ds, FileThatCannotBeOpenedIsReported) {
  VMRScene scene;
  platform::MessageBoxRecorder recorder;
  // Load3ds fails with 0 when the file cannot be opened, and its one message contains the path.
  EXPECT_EQ(scene.Load3ds("/nonexistent/dir/none.3ds"), 0);
  ASSERT_EQ(recorder.Texts().size(), 1u);
  EXPECT_NE(recorder.Texts()[0].find("/nonexistent/dir/none.3ds"), std::string::npos);
}

TEST(Load3ds, SampleModelLibraryLoads) {
  // The directory is required to exist, so a missing one fails the test instead of passing with
  // nothing read.
  const std::filesystem::path dir = std::filesystem::path(LORINDEL_SOURCE_DIR) / "3dlib";
  ASSERT_TRUE(std::filesystem::is_directory(dir));
  int models = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".3ds") continue;
    ++models;
    VMRScene scene;
    platform::MessageBoxRecorder recorder;
    // Every sample file must load with no message box and at least one object, and the scene must
    // be named after the file's stem.
    EXPECT_EQ(scene.Load3ds(entry.path().string()), 1) << entry.path();
    EXPECT_TRUE(recorder.Texts().empty()) << entry.path();
    EXPECT_FALSE(scene.m_objects.empty()) << entry.path();
    EXPECT_EQ(scene.m_name, entry.path().stem().string());
    for (const auto& o : scene.m_objects) {
      EXPECT_GT(o->GetFaceCount(), 0) << entry.path() << " " << o->m_name;
      for (const auto& f : o->m_faces) {
        // Each face's indices are checked against the vertex count of its own object.
        EXPECT_TRUE(f->HasValidIndices(o->m_vertices.size()));
      }
    }
  }
  // Needs at least one .3ds file, so an empty directory cannot pass.
  EXPECT_GT(models, 0);
}

}  // namespace
