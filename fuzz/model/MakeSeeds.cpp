// Writes the fuzzers' starting inputs: small documents written by the
// document's own Serialize and, when the 3DS writer is built, a few models
// with lights, cameras and materials besides the sample library.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "model/CVelmoraDoc.h"
#include "platform/FileIo.h"
#ifdef LORINDEL_HAVE_3DS_WRITER
#include "tools/ThreeDsWriter.h"
#endif

namespace {

bool Save(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  if (platform::WriteFileAtomically(path.string(), bytes)) return true;
  std::cerr << "cannot write " << path << "\n";
  return false;
}

std::vector<uint8_t> Bytes(CVelmoraDoc& doc) {
  platform::CArchive ar;
  doc.Serialize(ar);
  return ar.Bytes();
}

bool WriteDocuments(const std::filesystem::path& dir) {
  CVelmoraDoc doc;
  doc.OnNewDocument();
  bool ok = Save(dir / "empty.lrdl", Bytes(doc));

  // One scene with a small mesh, a camera with a path and a light.
  auto scene = std::make_unique<VMRScene>();
  auto object = std::make_unique<VMRObject>();
  object->m_name = "tri";
  const float corners[3][3] = {{0, 0, 0}, {100, 0, 0}, {0, 100, 50}};
  for (const auto& c : corners) {
    auto v = std::make_unique<VMRVertex>();
    v->m_x = c[0];
    v->m_y = c[1];
    v->m_z = c[2];
    object->m_vertices.push_back(std::move(v));
  }
  auto face = std::make_unique<VMRFace>();
  face->m_b = 1;
  face->m_c = 2;
  object->m_faces.push_back(std::move(face));
  object->ResetKeys(0, 0, 0, 3);
  scene->m_objects.push_back(std::move(object));
  scene->m_materials.push_back(std::make_unique<VMRMaterial>());
  scene->m_materialNames.push_back("Default");
  scene->m_cameraKeys.push_back(std::make_unique<VMRCameraKey>());
  scene->m_sceneLights.push_back(std::make_unique<VMRSceneLight>());
  doc.m_scenes.push_back(std::move(scene));
  doc.m_frameCount = 3;
  auto camera = std::make_unique<VMRCamera>();
  camera->m_name = "Camera";
  camera->AddKey(0, 0, 500, 2);
  camera->AddKey(300, 0, 500, 2);
  camera->BuildPositionPath();
  camera->BuildTargetPath();
  doc.m_cameras.push_back(std::move(camera));
  auto light = std::make_unique<VMRLight>();
  light->m_name = "Light";
  doc.m_lights.push_back(std::move(light));
  ok = Save(dir / "scene.lrdl", Bytes(doc)) && ok;
  return ok;
}

bool WriteModels(const std::filesystem::path& dir, const std::filesystem::path& library) {
  bool ok = true;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(library, ec)) {
    if (entry.path().extension() != ".3ds") continue;
    std::filesystem::copy_file(entry.path(), dir / entry.path().filename(),
                               std::filesystem::copy_options::overwrite_existing, ec);
    ok = ok && !ec;
  }
#ifdef LORINDEL_HAVE_3DS_WRITER
  threeds::Model model;
  threeds::Material material;
  material.name = "paint";
  material.diffuse = {200, 100, 50};
  material.shininess = 30;
  material.transparency = 10;
  model.materials.push_back(material);
  threeds::Mesh mesh;
  mesh.vertices = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}};
  mesh.faces = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
  mesh.materialGroups = {{"paint", {0, 1}}, {"paint", {2, 3}}};
  mesh.localAxes = threeds::LocalAxes{};
  model.objects.push_back({"mesh", mesh});
  threeds::Light byteLight;
  model.objects.push_back({"light", byteLight});
  threeds::Light floatLight;
  floatLight.color = threeds::RgbFloat{0.5f, 0.5f, 1.0f};
  model.objects.push_back({"lamp", floatLight});
  model.objects.push_back({"camera", threeds::Camera{{0, -100, 50}, {0, 0, 0}, 0.0f, 35.0f}});
  ok = Save(dir / "mixed.3ds", threeds::BuildFile(model)) && ok;
#endif
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: " << argv[0] << " <document seed dir> <3ds seed dir> <model library>\n";
    return 2;
  }
  const std::filesystem::path docs = argv[1], models = argv[2];
  std::filesystem::create_directories(docs);
  std::filesystem::create_directories(models);
  const bool ok = WriteDocuments(docs) && WriteModels(models, argv[3]);
  return ok ? 0 : 1;
}
