/*
 * Runs the scene-wide steps over its objects: face and vertex normals, the union of their bounds,
 * binding each object's material by index, resetting keys and centring. Serialize writes and reads
 * the lists in one fixed order and, on loading, rebuilds what is not stored.
 */
#include "model/VMRScene.h"

#include "model/ArchiveLists.h"
#include "model/MemoryBudget.h"

using model_detail::ReadList;
using model_detail::WriteList;

namespace {

// Smallest stored size of each record, for checking counts against the file.
constexpr size_t kObjectRecordBytes = 3 * 4 + 2 * 1 + 2 * 4 + 26 + 6 * 8 + 3 * 8 + 12 * 4 + 8 + 2 * 4;
constexpr size_t kMaterialRecordBytes = 3 * 3 + 2 * 8 + 1;
constexpr size_t kCameraKeyRecordBytes = 8 * 4 + 1 + 4;
constexpr size_t kSceneLightRecordBytes = 6 * 8 + 3 + 4 + 1;
constexpr size_t kStringRecordBytes = 1;

}  // namespace

VMRScene::VMRScene() = default;
VMRScene::~VMRScene() = default;

void VMRScene::ComputeFaceNormals() {
  for (auto& object : m_objects) object->ComputeFaceNormals();
}

void VMRScene::ComputeVertexNormals() {
  for (auto& object : m_objects) object->ComputeVertexNormals();
}

// The first object copies its bounds and later ones only widen them; with no objects the scene
// bounds keep their earlier values.
void VMRScene::ComputeBounds() {
  bool first = true;
  for (const auto& object : m_objects) {
    const VMRObject& o = *object;
    if (first) {
      m_maxX = o.m_maxX;
      m_minX = o.m_minX;
      m_maxY = o.m_maxY;
      m_minY = o.m_minY;
      m_maxZ = o.m_maxZ;
      m_minZ = o.m_minZ;
      first = false;
      continue;
    }
    if (o.m_maxX > m_maxX) m_maxX = o.m_maxX;
    if (o.m_minX < m_minX) m_minX = o.m_minX;
    if (o.m_maxY > m_maxY) m_maxY = o.m_maxY;
    if (o.m_minY < m_minY) m_minY = o.m_minY;
    if (o.m_maxZ > m_maxZ) m_maxZ = o.m_maxZ;
    if (o.m_minZ < m_minZ) m_minZ = o.m_minZ;
  }
}

void VMRScene::BindMaterials() {
  for (auto& object : m_objects) {
    const int index = object->m_materialIndex;
    // An index outside the material list, such as the default -1, binds a default material
    // instead; SetMaterial also takes the diffuse colour as the outline colour.
    if (index >= 0 && static_cast<size_t>(index) < m_materials.size()) {
      object->SetMaterial(*m_materials[index]);
    } else {
      object->SetMaterial(VMRMaterial());
    }
  }
}

void VMRScene::ResetObjectKeys(double x, double y, double z, int keyCount, int frame) {
  for (auto& object : m_objects) {
    object->ResetKeys(x, y, z, keyCount);
    object->TransformToFrame(frame);
  }
}

void VMRScene::CenterObjects() {
  for (auto& object : m_objects) object->MoveToCenter();
}

void VMRScene::Serialize(platform::CArchive& ar) {
  if (ar.IsStoring()) {
    WriteList(ar, m_objects);
    WriteList(ar, m_materials);
    WriteList(ar, m_cameraKeys);
    WriteList(ar, m_sceneLights);
    // Names go as an int32 count followed by each string, the order the loading branch reads them
    // back.
    ar << static_cast<int32_t>(m_materialNames.size());
    for (const std::string& name : m_materialNames) ar << name;
    ar << m_maxX << m_minX << m_maxY << m_minY << m_maxZ << m_minZ;
    return;
  }

  // Each ReadList checks its count against the smallest stored record size, so the read order must
  // match the write order above.
  ReadList(ar, kObjectRecordBytes, m_objects);
  ReadList(ar, kMaterialRecordBytes, m_materials);
  ReadList(ar, kCameraKeyRecordBytes, m_cameraKeys);
  ReadList(ar, kSceneLightRecordBytes, m_sceneLights);
  model_detail::ReadInPieces(m_materialNames, ar.ReadCount(kStringRecordBytes), sizeof(std::string),
                             [&] {
                               std::string name;
                               ar >> name;
                               m_materialNames.push_back(std::move(name));
                             });
  ar >> m_maxX >> m_minX >> m_maxY >> m_minY >> m_maxZ >> m_minZ;

  // What the file does not hold: face bounds and normals, vertex normals
  // (from the stored ones), scene bounds.
  ComputeFaceNormals();
  // Vertex normals come after face normals because they sum the adjacent face normals.
  ComputeVertexNormals();
  ComputeBounds();
}
