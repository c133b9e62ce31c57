// Scene mesh records: defaults, face and vertex normals, bounds, materials, colours.
#include <gtest/gtest.h>

#include <cmath>

#include "model/VMRColor.h"
#include "model/VMRScene.h"

namespace {

void AddVertex(VMRObject& o, float x, float y, float z) {
  auto v = std::make_unique<VMRVertex>();
  v->m_x = x;
  v->m_y = y;
  v->m_z = z;
  o.m_vertices.push_back(std::move(v));
}

// Appends a face by vertex indices; nothing here checks them against m_vertices, which the
// out-of-range test relies on.
void AddFace(VMRObject& o, int a, int b, int c) {
  auto f = std::make_unique<VMRFace>();
  f->m_a = a;
  f->m_b = b;
  f->m_c = c;
  o.m_faces.push_back(std::move(f));
}

TEST(VMRRecords, DefaultsAreThoseOfANewRecord) {
  VMRObject o;
  EXPECT_EQ(o.m_smooth, 1);
  EXPECT_EQ(o.m_materialIndex, -1);
  EXPECT_EQ(o.m_material.m_name, "Default");
  EXPECT_EQ(o.m_material.m_opacity, 1.0);
  EXPECT_EQ(o.m_outlineColor, 0);
  // The intersection colour reads as red 127, green 127, blue 192.
  EXPECT_EQ(o.m_intersectColor & 0xFF, 127);
  EXPECT_EQ((o.m_intersectColor >> 8) & 0xFF, 127);
  EXPECT_EQ((o.m_intersectColor >> 16) & 0xFF, 192);
  EXPECT_EQ(o.m_lineDensity, 3);
  EXPECT_EQ(o.m_strokeRedChaos, 27);
  EXPECT_EQ(o.m_strokeGreenChaos, 25);
  EXPECT_EQ(o.m_strokeBlueChaos, 29);
  EXPECT_EQ(o.m_strokeLength, 11);
  EXPECT_EQ(o.m_strokeDensity, 20);
  EXPECT_EQ(o.m_strokeLightness, 160);

  VMRCameraKey key;
  EXPECT_EQ(key.m_posX, 100.0f);
  EXPECT_EQ(key.m_targetZ, 0.0f);
  EXPECT_EQ(key.m_fov, 50.0f);
  EXPECT_EQ(key.m_frameContinuance, 5);

  VMRColor color;
  EXPECT_EQ(color.m_red, 255);
  EXPECT_EQ(color.m_blue, 127);
  VMRSceneLight light;
  EXPECT_EQ(light.m_on, 0);
  EXPECT_EQ(light.m_color.m_red, 0);
}

// Colour values hold red in the low byte, green in the next and blue in the third, so 0x00C08040
// splits into 0x40, 0x80 and 0xC0, and the default 0x7FFFFF means red and green 255, blue 127.
TEST(VMRColor, ConvertsWindowsColourValues) {
  VMRColor color;
  EXPECT_EQ(color.GetColorRef(), 0x7FFFFF);
  color.SetColorRef(0x00C08040);
  EXPECT_EQ(color.m_red, 0x40);
  EXPECT_EQ(color.m_green, 0x80);
  EXPECT_EQ(color.m_blue, 0xC0);
  EXPECT_EQ(color.GetColorRef(), 0xC08040);
  color.SetColorRef(static_cast<int>(0xFF010203));  // the top byte is not a colour
  EXPECT_EQ(color.GetColorRef(), 0x010203);
}

// The face normal is (B - A) x (C - B) scaled to unit length, and each face also records the
// bounds of its three corners.
TEST(VMRScene, FaceNormalIsTheUnitCrossProductWithBounds) {
  VMRScene scene;
  auto o = std::make_unique<VMRObject>();
  AddVertex(*o, 0, 0, 0);
  AddVertex(*o, 2, 0, 0);
  AddVertex(*o, 0, 3, 1);
  AddFace(*o, 0, 1, 2);
  // Collinear and coinciding corners.
  AddVertex(*o, 4, 4, 4);
  AddVertex(*o, 5, 5, 5);
  // Face 1's corners (4,4,4), (5,5,5) and (0,0,0) lie on one line and face 2 repeats a corner, so
  // both cross products are zero; their normals must stay zero rather than come from dividing by
  // zero.
  AddFace(*o, 3, 4, 0);
  AddFace(*o, 3, 3, 3);
  scene.m_objects.push_back(std::move(o));
  scene.ComputeFaceNormals();

  const VMRFace& f = *scene.m_objects[0]->m_faces[0];
  // (B - A) x (C - B) = (2,0,0) x (-2,3,1) = (0, -2, 6).
  const double len = std::sqrt(40.0);
  EXPECT_EQ(f.m_nx, 0.0f);
  EXPECT_EQ(f.m_ny, static_cast<float>(-2.0 / len));
  EXPECT_EQ(f.m_nz, static_cast<float>(6.0 / len));
  EXPECT_EQ(f.m_maxX, 2.0);
  EXPECT_EQ(f.m_minX, 0.0);
  EXPECT_EQ(f.m_maxY, 3.0);
  EXPECT_EQ(f.m_maxZ, 1.0);

  for (int i : {1, 2}) {
    const VMRFace& d = *scene.m_objects[0]->m_faces[i];
    EXPECT_EQ(d.m_nx, 0.0f) << i;
    EXPECT_EQ(d.m_ny, 0.0f) << i;
    EXPECT_EQ(d.m_nz, 0.0f) << i;
    // Bounds still come from the corners: x from 0 to 5 for face 1, and just 4 for face 2.
    EXPECT_EQ(d.m_maxX, i == 1 ? 5.0 : 4.0) << "a degenerate face still gets bounds";
    EXPECT_EQ(d.m_minX, i == 1 ? 0.0 : 4.0);
  }
}

TEST(VMRScene, VertexNormalsAreNormalisedSumsAndStableWhenRepeated) {
  VMRScene scene;
  auto o = std::make_unique<VMRObject>();
  // Two faces folded along the x axis, one facing +z and one facing +y.
  AddVertex(*o, 0, 0, 0);
  AddVertex(*o, 1, 0, 0);
  AddVertex(*o, 0, 1, 0);
  AddVertex(*o, 0, 0, -1);
  AddVertex(*o, 9, 9, 9);  // used by no face
  // Face 0 faces +z; face 1 gives (1,0,0) x (-1,0,-1) = (0,1,0). Vertex 0 is shared by both, so
  // their sum (0,1,1) becomes 1/sqrt(2) on y and z, while vertices 2 and 3 keep their single
  // face's normal.
  AddFace(*o, 0, 1, 2);
  AddFace(*o, 0, 1, 3);
  scene.m_objects.push_back(std::move(o));
  scene.ComputeFaceNormals();
  scene.ComputeVertexNormals();

  const auto& v = scene.m_objects[0]->m_vertices;
  const float h = static_cast<float>(1.0 / std::sqrt(2.0));
  EXPECT_FLOAT_EQ(v[0]->m_ny, h);
  EXPECT_FLOAT_EQ(v[0]->m_nz, h);
  EXPECT_FLOAT_EQ(v[2]->m_nz, 1.0f);
  EXPECT_FLOAT_EQ(v[3]->m_ny, 1.0f);
  EXPECT_EQ(v[4]->m_nx, 0.0f);
  EXPECT_EQ(v[4]->m_ny, 0.0f);
  EXPECT_EQ(v[4]->m_nz, 0.0f);

  const float before[3] = {v[0]->m_nx, v[0]->m_ny, v[0]->m_nz};
  // A second pass must give the same normals as the first.
  scene.ComputeVertexNormals();
  EXPECT_FLOAT_EQ(v[0]->m_nx, before[0]);
  EXPECT_FLOAT_EQ(v[0]->m_ny, before[1]);
  EXPECT_FLOAT_EQ(v[0]->m_nz, before[2]);
  EXPECT_FLOAT_EQ(v[2]->m_nz, 1.0f);
}

// With one vertex, face 0 names vertex 7 and face 1 names -1; both must be skipped, leaving zero
// normals on the face and the vertex.
TEST(VMRScene, FaceWithIndicesOutsideTheVerticesIsNeverDereferenced) {
  VMRScene scene;
  auto o = std::make_unique<VMRObject>();
  AddVertex(*o, 1, 1, 1);
  AddFace(*o, 0, 0, 7);
  AddFace(*o, -1, 0, 0);
  scene.m_objects.push_back(std::move(o));
  scene.ComputeFaceNormals();
  scene.ComputeVertexNormals();
  EXPECT_EQ(scene.m_objects[0]->m_faces[0]->m_nz, 0.0f);
  EXPECT_EQ(scene.m_objects[0]->m_vertices[0]->m_nz, 0.0f);
}

// An empty scene keeps the bounds it has; with objects, each axis takes the largest max and
// smallest min, here x from -1 to 11 and y from -12 to 2.
TEST(VMRScene, BoundsFoldTheObjectsAndAnEmptySceneKeepsItsOwn) {
  VMRScene scene;
  scene.m_maxX = 42.0;
  scene.ComputeBounds();
  EXPECT_EQ(scene.m_maxX, 42.0);

  for (double shift : {0.0, 10.0}) {
    auto o = std::make_unique<VMRObject>();
    o->m_maxX = 1 + shift;
    o->m_minX = -1 + shift;
    o->m_maxY = 2 - shift;
    o->m_minY = -2 - shift;
    o->m_maxZ = 3;
    o->m_minZ = 0;
    scene.m_objects.push_back(std::move(o));
  }
  scene.ComputeBounds();
  EXPECT_EQ(scene.m_maxX, 11.0);
  EXPECT_EQ(scene.m_minX, -1.0);
  EXPECT_EQ(scene.m_maxY, 2.0);
  EXPECT_EQ(scene.m_minY, -12.0);
  EXPECT_EQ(scene.m_maxZ, 3.0);
  EXPECT_EQ(scene.m_minZ, 0.0);
}

// Of the indices, only 1 is among the three materials. That object copies material 1, and its
// outline becomes the diffuse colour packed as 11 | 20 << 8 | 30 << 16; the others get the default
// material and outline 0 in place of 0x123456.
TEST(VMRScene, BindMaterialsCopiesByIndexOrGivesTheDefault) {
  VMRScene scene;
  for (int i = 0; i < 3; ++i) {
    auto m = std::make_unique<VMRMaterial>();
    m->m_name = "m" + std::to_string(i);
    m->m_diffuse.m_red = static_cast<uint8_t>(10 + i);
    m->m_diffuse.m_green = 20;
    m->m_diffuse.m_blue = 30;
    m->m_shininess = 0.5;
    m->m_opacity = 0.25;
    scene.m_materials.push_back(std::move(m));
  }
  for (int index : {1, -1, 5, 3, -7}) {
    auto o = std::make_unique<VMRObject>();
    o->m_materialIndex = index;
    o->m_outlineColor = 0x123456;
    scene.m_objects.push_back(std::move(o));
  }
  scene.BindMaterials();

  const VMRObject& bound = *scene.m_objects[0];
  EXPECT_EQ(bound.m_material.m_name, "m1");
  EXPECT_EQ(bound.m_material.m_diffuse.m_red, 11);
  EXPECT_EQ(bound.m_material.m_shininess, 0.5);
  EXPECT_EQ(bound.m_material.m_opacity, 0.25);
  EXPECT_EQ(bound.m_outlineColor, 11 | (20 << 8) | (30 << 16));
  for (size_t i = 1; i < scene.m_objects.size(); ++i) {
    const VMRObject& o = *scene.m_objects[i];
    EXPECT_EQ(o.m_material.m_name, "Default") << o.m_materialIndex;
    EXPECT_EQ(o.m_material.m_diffuse.m_red, 0);
    EXPECT_EQ(o.m_material.m_opacity, 1.0);
    EXPECT_EQ(o.m_outlineColor, 0) << o.m_materialIndex;
  }
}

}  // namespace
