#pragma once
// One inserted 3DS model file: its objects, materials, camera keys, lights and
// material names, with the bounds of all its objects.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/VMRCameraKey.h"
#include "model/VMRMaterial.h"
#include "model/VMRObject.h"
#include "model/VMRSceneLight.h"
#include "platform/Archive.h"

class VMRScene {
public:
  // A model of this many objects or more is never added to a document (the
  // picking colours keep them apart from the background); reading a model
  // stops once it has this many.
  static constexpr size_t kMaxObjects = 65530;

  std::vector<std::unique_ptr<VMRObject>> m_objects;
  std::vector<std::unique_ptr<VMRMaterial>> m_materials;
  std::vector<std::unique_ptr<VMRCameraKey>> m_cameraKeys;
  std::vector<std::unique_ptr<VMRSceneLight>> m_sceneLights;
  std::vector<std::string> m_materialNames;
  std::string m_name;  // not stored

  double m_maxX = 0.0;
  double m_minX = 0.0;
  double m_maxY = 0.0;
  double m_minY = 0.0;
  double m_maxZ = 0.0;
  double m_minZ = 0.0;

  VMRScene();
  ~VMRScene();
  VMRScene(const VMRScene&) = delete;
  VMRScene& operator=(const VMRScene&) = delete;

  // Reads a 3DS model file into this (new) scene. Returns 1 when the file was
  // read, 0 after a message box; a refused file, or one whose records would
  // pass the memory budget, leaves the scene as it was.
  int Load3ds(const std::string& path);
  // The same for a file already in memory; `path` names it in the messages
  // and gives the scene its name. Safe for any input bytes.
  int Load3dsBytes(const std::vector<uint8_t>& bytes, const std::string& path);

  void ComputeFaceNormals();
  void ComputeVertexNormals();
  void ComputeBounds();
  void BindMaterials();

  // ResetKeys then TransformToFrame for every object.
  void ResetObjectKeys(double x, double y, double z, int keyCount, int frame);
  // MoveToCenter for every object.
  void CenterObjects();

  // Stored as objects, materials, camera keys, scene lights, material names
  // and bounds; loading recomputes face normals, vertex normals and bounds.
  void Serialize(platform::CArchive& ar);
};
