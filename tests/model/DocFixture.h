#pragma once
// A small document with something in every list, for the document tests.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/CVelmoraDoc.h"

namespace model_test {

inline void AddVertex(VMRObject& o, float x, float y, float z) {
  auto v = std::make_unique<VMRVertex>();
  v->m_x = x;
  v->m_y = y;
  v->m_z = z;
  o.m_vertices.push_back(std::move(v));
}

inline std::unique_ptr<VMRObject> Tetrahedron(const std::string& name, float shift) {
  auto o = std::make_unique<VMRObject>();
  o->m_name = name;
  o->m_materialName = "wood";
  o->m_materialIndex = 0;
  AddVertex(*o, shift, 0, 0);
  AddVertex(*o, shift + 10, 0, 0);
  AddVertex(*o, shift, 10, 0);
  AddVertex(*o, shift, 0, 10);
  const int faces[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
  for (const auto& f : faces) {
    auto face = std::make_unique<VMRFace>();
    face->m_a = f[0];
    face->m_b = f[1];
    face->m_c = f[2];
    face->m_flags = 3;
    o->m_faces.push_back(std::move(face));
  }
  o->m_maxX = shift + 10;
  o->m_minX = shift;
  o->m_maxY = 10;
  o->m_maxZ = 10;
  o->m_centerX = shift + 5;
  o->m_centerY = 5;
  o->m_centerZ = 5;
  o->m_smooth = 0;
  o->m_outlineColor = 0x102030;
  o->m_intersectColor = 0x405060;
  o->m_outlineWidth = 2;
  o->m_intersectWidth = 3;
  o->m_lineDensity = 4;
  o->m_segmentChaos = 5;
  o->m_segmentLength = 6;
  o->m_strokeRedChaos = 7;
  o->m_strokeGreenChaos = 8;
  o->m_strokeBlueChaos = 9;
  o->m_strokeLength = 10;
  o->m_strokeWidth = 11;
  o->m_strokeAngleOffset = 0.125;
  o->m_strokeDensity = 12;
  o->m_strokeLightness = 13;
  o->ResetKeys(shift, 100, 0, 20);
  o->m_keys[6]->m_posX = shift + 60;
  o->m_keys[6]->m_rotZ = 45;
  o->m_keys[6]->m_scaleY = 2;
  o->m_keys[6]->m_positionKeyed = o->m_keys[6]->m_rotationKeyed = o->m_keys[6]->m_scaleKeyed = 1;
  o->InterpolateRotationKeys();
  o->InterpolateScaleKeys();
  o->InterpolatePositionKeys();
  o->m_material.m_name = "wood";
  o->m_material.m_diffuse.m_red = 0x30;
  o->m_material.m_shininess = 0.5;
  return o;
}

// Makes `doc` a document of one object at 20 frames: one triangle's corners
// (of a tetrahedron's four) with `faces` faces over them. Its file takes 28
// bytes a face; in memory it takes about 100 bytes a face, and as much again
// for the world mesh built after reading.
inline void FillFaces(CVelmoraDoc& doc, size_t faces) {
  doc.m_frameCount = 20;
  auto scene = std::make_unique<VMRScene>();
  auto object = Tetrahedron("many faces", 0);
  object->m_faces.clear();
  object->m_faces.reserve(faces);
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
}

inline void Fill(CVelmoraDoc& doc) {
  doc.OnNewDocument();
  doc.m_bgRed = 1;
  doc.m_bgGreen = 2;
  doc.m_bgBlue = 3;
  doc.m_frameCount = 20;
  doc.m_strokeRedChaos = 31;
  doc.m_strokeGreenChaos = 32;
  doc.m_strokeBlueChaos = 33;
  doc.m_strokeLength = 34;
  doc.m_strokeWidth = 35;
  doc.m_strokeAngleOffset = 1.5;
  doc.m_strokeDensity = 36;
  doc.m_strokeLightness = 37;

  auto scene = std::make_unique<VMRScene>();
  scene->m_name = "chair";
  scene->m_objects.push_back(Tetrahedron("leg", 0));
  scene->m_objects.push_back(Tetrahedron("seat", 50));
  auto wood = std::make_unique<VMRMaterial>();
  wood->m_name = "wood";
  wood->m_ambient = {1, 2, 3};
  wood->m_diffuse = {0x30, 0x20, 0x10};
  wood->m_specular = {7, 8, 9};
  wood->m_shininess = 0.5;
  wood->m_opacity = 0.75;
  scene->m_materials.push_back(std::move(wood));
  scene->m_materialNames.push_back("wood");
  auto key = std::make_unique<VMRCameraKey>();
  key->m_name = "cam01";
  key->m_fov = 35;
  key->m_roll = 4;
  scene->m_cameraKeys.push_back(std::move(key));
  auto sceneLight = std::make_unique<VMRSceneLight>();
  sceneLight->m_name = "sun";
  sceneLight->m_on = 1;
  sceneLight->m_posX = 9;
  sceneLight->m_colorGreen = 0.5;
  sceneLight->m_color.m_green = 128;
  scene->m_sceneLights.push_back(std::move(sceneLight));
  scene->ComputeFaceNormals();
  scene->ComputeVertexNormals();
  scene->ComputeBounds();
  doc.m_scenes.push_back(std::move(scene));

  auto camera = std::make_unique<VMRCamera>();
  camera->m_name = "Camera 1";
  camera->AddKey(0, 0, 1000, 6);
  camera->AddKey(500, 0, 1000, 6);
  camera->AddKey(500, 500, 1000, 6);
  camera->m_keys[1]->m_fov = 40;
  camera->BuildPositionPath();
  camera->BuildTargetPath();
  doc.m_cameras.push_back(std::move(camera));

  auto light = std::make_unique<VMRLight>();
  light->m_name = "Light 1";
  light->m_on = 0;
  light->m_reserved = 77;
  light->m_posX = -10;
  light->m_posY = 20;
  light->m_posZ = 3000;
  light->m_color.SetColorRef(0x00336699);
  doc.m_lights.push_back(std::move(light));
}

// A document file the reader must refuse, and where the reading must stop
// when that is what shows the check (0: anywhere).
struct ImpossibleFile {
  std::string what;
  std::vector<uint8_t> bytes;
  size_t stopsAt = 0;
};

// Files that name counts no file can hold, or records the program never
// writes; those of records come with lists of `listLength` records (at
// least 2), the wrong one first or a few thousand records in.
inline std::vector<ImpossibleFile> ImpossibleFiles(int32_t listLength) {
  using platform::CArchive;
  constexpr int32_t kFrames = 20;
  // The document's opening fields, for files built by hand.
  auto opening = [] {
    CArchive ar;
    ar << std::string("VMRF1010") << uint8_t(1) << uint8_t(2) << uint8_t(3) << kFrames;
    for (int i = 0; i < 5; ++i) ar << int32_t(1);
    ar << 0.5 << int32_t(20) << int32_t(120);
    return ar;
  };
  auto objectHead = [](CArchive& ar, int32_t vertices, int32_t faces) {
    ar << int32_t(1) << int32_t(1);  // one scene, one object
    ar << vertices;
    for (int32_t i = 0; i < vertices && i < 3; ++i)
      ar << 0.0f << 0.0f << 0.0f << 0.0f << 0.0f << 0.0f;
    ar << faces;
  };
  auto face = [](CArchive& ar, int32_t a) {
    ar << a << int32_t(1) << int32_t(2) << int32_t(0) << 0.0f << 0.0f << 0.0f;
  };
  // The rest of a plausible object, so that only what is named is wrong.
  auto padding = [](CArchive& ar) {
    for (int i = 0; i < 200; ++i) ar << uint8_t(0);
  };

  std::vector<ImpossibleFile> files;
  {
    CArchive ar = opening();
    ar << int32_t(0x7FFFFFFF);
    files.push_back({"huge scene count", ar.Bytes()});
  }
  {
    CArchive ar = opening();
    ar << int32_t(0) << int32_t(0) << int32_t(0x10000000);
    files.push_back({"huge light count", ar.Bytes()});
  }
  {
    CArchive ar = opening();
    objectHead(ar, 0x40000000, 0);
    files.push_back({"huge vertex count", ar.Bytes()});
  }
  {
    CArchive ar = opening();
    objectHead(ar, 3, 0x7FFFFFFF);
    const size_t countEnd = ar.Bytes().size();
    padding(ar);
    files.push_back({"huge face count", ar.Bytes(), countEnd});
  }
  {
    CArchive ar = opening();
    ar << int32_t(0) << int32_t(1) << std::string("cam") << int32_t(0) << int32_t(0x7FFFFFF0);
    files.push_back({"huge path sample count", ar.Bytes()});
  }
  {
    CArchive ar = opening();
    ar << int32_t(0) << int32_t(0) << int32_t(1) << uint8_t(0xFF) << uint16_t(0xFFFF)
       << uint32_t(0xFFFFFFF0);
    files.push_back({"huge string length", ar.Bytes()});
  }
  for (int32_t badIndex : {3, -1, 1000000}) {
    CArchive ar = opening();
    objectHead(ar, 3, listLength);
    face(ar, badIndex);
    const size_t faceEnd = ar.Bytes().size();
    for (int32_t i = 1; i < listLength; ++i) face(ar, 0);
    padding(ar);
    files.push_back({"first face index " + std::to_string(badIndex) + " of three vertices",
                     ar.Bytes(), faceEnd});
  }
  {
    CArchive ar = opening();
    objectHead(ar, 3, listLength);
    // Beyond the first pieces the reader takes, not far into the list.
    const int32_t bad = std::min(listLength / 2, int32_t(5000));
    for (int32_t i = 0; i < bad; ++i) face(ar, 0);
    face(ar, 3);
    const size_t faceEnd = ar.Bytes().size();
    for (int32_t i = bad + 1; i < listLength; ++i) face(ar, 0);
    padding(ar);
    files.push_back(
        {"a face index outside the vertices at face " + std::to_string(bad), ar.Bytes(), faceEnd});
  }
  {
    // Keys at every frame and one more: a key list of another length than
    // the frame count read before it.
    CArchive ar = opening();
    objectHead(ar, 3, 0);
    const int32_t keys = std::max(listLength, kFrames + 1);
    ar << keys;
    const size_t countEnd = ar.Bytes().size();
    ptd_ObjectKey key;
    for (int32_t i = 0; i < keys; ++i) key.Serialize(ar);
    padding(ar);
    files.push_back({std::to_string(keys) + " keys at " + std::to_string(kFrames) + " frames",
                     ar.Bytes(), countEnd});
  }
  {
    CArchive ar = opening();
    ar << int32_t(0) << int32_t(1) << std::string("cam") << listLength;
    VMRCameraKey key;
    key.m_frameContinuance = 0;
    key.Serialize(ar);
    const size_t keyEnd = ar.Bytes().size();
    key.m_frameContinuance = 10;
    for (int32_t i = 1; i < listLength; ++i) key.Serialize(ar);
    ar << int32_t(0) << int32_t(0);
    files.push_back({"a camera key lasting no frame", ar.Bytes(), keyEnd});
  }
  {
    CArchive ar = opening();
    ar << int32_t(1) << int32_t(0) << int32_t(0) << int32_t(0) << int32_t(0) << listLength;
    // Two markers of 16-bit characters in one length prefix.
    ar << uint8_t(0xFF) << uint16_t(0xFFFE) << uint8_t(0xFF) << uint16_t(0xFFFE);
    const size_t nameEnd = ar.Bytes().size();
    ar << uint8_t(0);
    for (int32_t i = 1; i < listLength; ++i) ar << std::string();
    padding(ar);
    files.push_back({"a material name of two 16-bit markers", ar.Bytes(), nameEnd});
  }
  return files;
}

}  // namespace model_test
