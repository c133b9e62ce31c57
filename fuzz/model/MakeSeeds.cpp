// Writes the fuzzers' starting inputs: small documents written by the
// document's own Serialize and a few models with lights, cameras and
// materials besides the sample library.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "model/CVelmoraDoc.h"
#include "platform/FileIo.h"
#include "tools/ThreeDsWriter.h"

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

// A triangle as the palette would add it: keys for every frame, one more
// keyed frame half-way.
std::unique_ptr<VMRObject> Triangle(int frameCount) {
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
  object->ResetKeys(0, 0, 0, frameCount);
  ptd_ObjectKey& key = *object->m_keys[static_cast<size_t>(frameCount / 2)];
  key.m_positionKeyed = key.m_rotationKeyed = key.m_scaleKeyed = 1;
  key.m_posX = 400;
  key.m_rotZ = 90;
  key.m_scaleX = 2;
  object->InterpolateRotationKeys();
  object->InterpolateScaleKeys();
  object->InterpolatePositionKeys();
  return object;
}

// A camera as the camera tool makes it, with `keys` keys `continuance` frames apart.
std::unique_ptr<VMRCamera> Camera(int keys, int continuance) {
  auto camera = std::make_unique<VMRCamera>();
  camera->m_name = "Camera";
  for (int i = 0; i < keys; ++i) camera->AddKey(300.0 * i, 100.0 * (i % 2), 500, i + 1 < keys ? continuance : 1);
  camera->BuildPositionPath();
  camera->BuildTargetPath();
  return camera;
}

bool WriteDocuments(const std::filesystem::path& dir, const std::filesystem::path& library) {
  CVelmoraDoc doc;
  doc.OnNewDocument();
  bool ok = Save(dir / "empty.lrdl", Bytes(doc));

  // One scene with a small mesh, a camera with a path and a light.
  doc.m_frameCount = CVelmoraDoc::kMinFrameCount;
  auto scene = std::make_unique<VMRScene>();
  scene->m_objects.push_back(Triangle(doc.m_frameCount));
  scene->m_materials.push_back(std::make_unique<VMRMaterial>());
  scene->m_materialNames.push_back("Default");
  scene->m_cameraKeys.push_back(std::make_unique<VMRCameraKey>());
  scene->m_sceneLights.push_back(std::make_unique<VMRSceneLight>());
  doc.m_scenes.push_back(std::move(scene));
  doc.m_cameras.push_back(Camera(3, 5));
  auto light = std::make_unique<VMRLight>();
  light->m_name = std::string(300, 'L');  // a name with the three-byte length prefix
  doc.m_lights.push_back(std::move(light));
  ok = Save(dir / "scene.lrdl", Bytes(doc)) && ok;

  // The models of the sample library dropped into one document.
  doc.OnNewDocument();
  doc.m_frameCount = CVelmoraDoc::kMinFrameCount;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(library, ec)) {
    if (entry.path().extension() != ".3ds") continue;
    auto model = std::make_unique<VMRScene>();
    if (!model->Load3ds(entry.path().string())) continue;
    model->CenterObjects();
    model->ResetObjectKeys(100.0 * double(doc.m_scenes.size()), 0.0, 0.0, doc.m_frameCount, 0);
    doc.m_scenes.push_back(std::move(model));
  }
  ok = Save(dir / "library.lrdl", Bytes(doc)) && ok;

  // A long animation and a camera whose keys lie the longest span apart.
  doc.OnNewDocument();
  doc.m_frameCount = 400;
  scene = std::make_unique<VMRScene>();
  scene->m_objects.push_back(Triangle(doc.m_frameCount));
  doc.m_scenes.push_back(std::move(scene));
  doc.m_cameras.push_back(Camera(2, VMRCamera::kMaxFrameContinuance));
  doc.m_cameras[0]->m_positionPathX.resize(4);  // the stored path need not be whole
  doc.m_cameras[0]->m_positionPathY.resize(4);
  doc.m_cameras[0]->m_positionPathZ.resize(4);
  ok = Save(dir / "long.lrdl", Bytes(doc)) && ok;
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
  const bool ok = WriteDocuments(docs, argv[3]) && WriteModels(models, argv[3]);
  return ok ? 0 : 1;
}
