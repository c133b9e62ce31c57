// Reading a 3D Studio model file into a scene.
//
// The file is a tree of chunks, each opening with a 16-bit identifier and a
// 32-bit length that counts the 6-byte header itself. Only what the program
// uses is read; everything else is passed over by its length. The reader
// keeps the format's usual layout assumptions (the mesh data chunk right
// after the version chunk, the material name first in a material, the chunks
// nested in a face list read as the mesh's next chunks).
//
// Safe for any input: every read is checked against the chunk it belongs to
// and the file's end; a file that breaks these rules is refused as a whole
// and the scene is left as it was. What the records take is weighed against
// the memory budget before they are made, and reading stops at the object
// cap, so that a small file of many records takes about what it may.

#include <cstring>
#include <filesystem>
#include <unordered_map>

#include "model/MemoryBudget.h"
#include "model/VMRScene.h"
#include "platform/FileIo.h"
#include "platform/MessageBox.h"

namespace {

enum ChunkId : uint16_t {
  kMain = 0x4D4D,
  kMeshData = 0x3D3D,
  kNamedObject = 0x4000,
  kTriMesh = 0x4100,
  kVertexList = 0x4110,
  kVertexFlags = 0x4111,
  kFaceList = 0x4120,
  kFaceMaterial = 0x4130,
  kMappingCoords = 0x4140,
  kSmoothGroups = 0x4150,
  kLocalAxes = 0x4160,
  kMeshColor = 0x4165,
  kTextureInfo = 0x4170,
  kLight = 0x4600,
  kColorFloat = 0x0010,
  kColorBytes = 0x0011,
  kCamera = 0x4700,
  kMaterial = 0xAFFF,
  kMaterialAmbient = 0xA010,
  kMaterialDiffuse = 0xA020,
  kMaterialSpecular = 0xA030,
  kMaterialShininess = 0xA040,
  kMaterialTransparency = 0xA050,
};

constexpr size_t kHeaderBytes = 6;
constexpr size_t kMinimumFileBytes = 7;
constexpr size_t kMeshDataOffset = 16;
constexpr size_t kFirstWalkOffset = 22;
// Both factors are single-precision constants widened to double.
constexpr double kByteToUnit = static_cast<double>(1.0f / 255.0f);
constexpr double kPercent = static_cast<double>(0.01f);

// What a material's name takes beside the material: its slot in the scene's
// name list and its entry in the reader's index of names.
constexpr uint64_t kMaterialNameBytes = 2 * sizeof(std::string) + 4 * sizeof(void*);

struct Chunk {
  uint16_t id = 0;
  uint64_t length = 0;
  size_t pos = 0;
  uint64_t End() const { return pos + length; }
};

class ThreeDsReader {
public:
  ThreeDsReader(const std::vector<uint8_t>& bytes, VMRScene& out, model::ModelReadMeter& meter)
      : m_bytes(bytes), m_scene(out), m_meter(meter) {}

  // Walks the chunks after the three opening checks; false for a file that
  // breaks the format's rules or whose records pass the meter (which then
  // says so).
  bool Walk();

private:
  // Charges the records about to be made; false once they pass the budget.
  bool Charge(uint64_t bytes) { return m_meter.Charge(bytes); }
  // The object cap is reached: nothing more is read.
  bool Full() const { return m_scene.m_objects.size() >= VMRScene::kMaxObjects; }

  bool Fits(uint64_t pos, uint64_t n, uint64_t limit) const {
    return limit <= m_bytes.size() && pos <= limit && n <= limit - pos;
  }
  uint16_t U16(size_t pos) const { return uint16_t(m_bytes[pos] | (m_bytes[pos + 1] << 8)); }
  uint32_t U32(size_t pos) const {
    return uint32_t(m_bytes[pos]) | (uint32_t(m_bytes[pos + 1]) << 8) |
           (uint32_t(m_bytes[pos + 2]) << 16) | (uint32_t(m_bytes[pos + 3]) << 24);
  }
  float F32(size_t pos) const {
    const uint32_t bits = U32(pos);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }

  // Reads the header at `pos`, which must lie before `limit`.
  bool Header(size_t pos, uint64_t limit, Chunk& chunk) const;
  // A chunk that is passed over or read by its length must be at least a
  // header long and lie inside `limit`.
  static bool Sound(const Chunk& chunk, uint64_t limit) {
    return chunk.length >= kHeaderBytes && chunk.End() <= limit;
  }
  // Reads a zero-terminated string at `pos` that ends before `limit`.
  bool String(size_t pos, uint64_t limit, std::string& out, size_t& after) const;

  bool NamedObject(const Chunk& chunk);
  bool Mesh(const Chunk& chunk, std::string& name);
  bool VertexList(const Chunk& chunk, VMRObject& object, size_t& pos);
  bool FaceList(const Chunk& chunk, VMRObject& object, size_t& pos);
  bool Light(const Chunk& chunk, std::string& name);
  bool Camera(const Chunk& chunk, std::string& name);
  bool Material(const Chunk& chunk);

  const std::vector<uint8_t>& m_bytes;
  VMRScene& m_scene;
  model::ModelReadMeter& m_meter;
  // The last index of every material name met so far.
  std::unordered_map<std::string, int> m_materialIndex;
};

bool ThreeDsReader::Header(size_t pos, uint64_t limit, Chunk& chunk) const {
  if (!Fits(pos, kHeaderBytes, limit)) return false;
  chunk.id = U16(pos);
  chunk.length = U32(pos + 2);
  chunk.pos = pos;
  return true;
}

bool ThreeDsReader::String(size_t pos, uint64_t limit, std::string& out, size_t& after) const {
  if (limit > m_bytes.size() || pos >= limit) return false;
  const void* zero = std::memchr(m_bytes.data() + pos, 0, static_cast<size_t>(limit - pos));
  if (!zero) return false;
  const size_t end = static_cast<size_t>(static_cast<const uint8_t*>(zero) - m_bytes.data());
  out.assign(reinterpret_cast<const char*>(m_bytes.data() + pos), end - pos);
  after = end + 1;
  return true;
}

bool ThreeDsReader::Walk() {
  const uint64_t fileEnd = m_bytes.size();
  size_t p = kFirstWalkOffset;
  while (p < fileEnd && !Full()) {
    Chunk chunk;
    if (!Header(p, fileEnd, chunk) || !Sound(chunk, fileEnd)) return false;
    if (chunk.id == kNamedObject && !NamedObject(chunk)) return false;
    if (chunk.id == kMaterial && !Material(chunk)) return false;
    p = static_cast<size_t>(chunk.End());
  }
  return true;
}

bool ThreeDsReader::NamedObject(const Chunk& chunk) {
  const uint64_t end = chunk.End();
  std::string name;
  size_t q = 0;
  if (!String(chunk.pos + kHeaderBytes, end, name, q)) return false;
  while (q < end && !Full()) {
    Chunk sub;
    if (!Header(q, end, sub) || !Sound(sub, end)) return false;
    // The first mesh, light or camera takes the name; later ones get none.
    bool ok = true;
    if (sub.id == kTriMesh) ok = Mesh(sub, name);
    else if (sub.id == kLight) ok = Light(sub, name);
    else if (sub.id == kCamera) ok = Camera(sub, name);
    if (!ok) return false;
    q = static_cast<size_t>(sub.End());
  }
  return true;
}

bool ThreeDsReader::Mesh(const Chunk& chunk, std::string& name) {
  if (!Charge(model::HeldRecordBytes<VMRObject>())) return false;
  auto object = std::make_unique<VMRObject>();
  object->m_name = name;
  name.clear();

  const uint64_t end = chunk.End();
  size_t pos = chunk.pos + kHeaderBytes;
  uint64_t lengthSum = 0;
  // The sub-chunks are read one after another at the read position, which
  // for a face list stays right after its entries; the walk ends once the
  // lengths read add up to the mesh's own length.
  do {
    Chunk sub;
    if (!Header(pos, end, sub)) break;
    lengthSum += sub.length;
    switch (sub.id) {
      case kVertexList:
        if (!VertexList(sub, *object, pos)) return false;
        break;
      case kFaceList:
        if (!FaceList(sub, *object, pos)) return false;
        break;
      case kFaceMaterial: {
        if (!Sound(sub, end)) return false;
        size_t after = 0;
        if (!String(sub.pos + kHeaderBytes, sub.End(), object->m_materialName, after)) return false;
        // Only materials met earlier in the file can match; the last match wins.
        const auto match = m_materialIndex.find(object->m_materialName);
        if (match != m_materialIndex.end()) object->m_materialIndex = match->second;
        pos = static_cast<size_t>(sub.End());
        break;
      }
      case kVertexFlags:
      case kMappingCoords:
      case kSmoothGroups:
      case kLocalAxes:
      case kMeshColor:
      case kTextureInfo:
        if (sub.length < kHeaderBytes) return false;
        if (sub.End() >= end) {
          pos = static_cast<size_t>(end);
        } else {
          pos = static_cast<size_t>(sub.End());
        }
        break;
      default:
        // Unknown: carry on right after its header, inside the chunk.
        pos += kHeaderBytes;
        break;
    }
  } while (lengthSum < chunk.length && pos < end);

  // Faces must index the object's vertices.
  for (const auto& face : object->m_faces) {
    if (!face->HasValidIndices(object->m_vertices.size())) return false;
  }

  object->m_centerX = (object->m_minX + object->m_maxX) * 0.5;
  object->m_centerY = (object->m_minY + object->m_maxY) * 0.5;
  object->m_centerZ = (object->m_minZ + object->m_maxZ) * 0.5;
  m_scene.m_objects.push_back(std::move(object));
  return true;
}

bool ThreeDsReader::VertexList(const Chunk& chunk, VMRObject& object, size_t& pos) {
  const size_t data = chunk.pos + kHeaderBytes;
  if (!Fits(data, 2, chunk.End())) return false;
  const size_t count = U16(data);
  if (!Fits(data + 2, count * 12, chunk.End())) return false;
  if (!Charge(count * model::HeldRecordBytes<VMRVertex>())) return false;
  size_t at = data + 2;
  for (size_t i = 0; i < count; ++i, at += 12) {
    auto v = std::make_unique<VMRVertex>();
    v->m_x = F32(at);
    v->m_y = F32(at + 4);
    v->m_z = F32(at + 8);
    // The first vertex sets the bounds; later ones widen them.
    if (object.m_vertices.empty()) {
      object.m_maxX = object.m_minX = v->m_x;
      object.m_maxY = object.m_minY = v->m_y;
      object.m_maxZ = object.m_minZ = v->m_z;
    } else {
      if (v->m_x > object.m_maxX) object.m_maxX = v->m_x;
      if (v->m_x < object.m_minX) object.m_minX = v->m_x;
      if (v->m_y > object.m_maxY) object.m_maxY = v->m_y;
      if (v->m_y < object.m_minY) object.m_minY = v->m_y;
      if (v->m_z > object.m_maxZ) object.m_maxZ = v->m_z;
      if (v->m_z < object.m_minZ) object.m_minZ = v->m_z;
    }
    object.m_vertices.push_back(std::move(v));
  }
  pos = at;
  return true;
}

bool ThreeDsReader::FaceList(const Chunk& chunk, VMRObject& object, size_t& pos) {
  const size_t data = chunk.pos + kHeaderBytes;
  if (!Fits(data, 2, chunk.End())) return false;
  const size_t count = U16(data);
  if (!Fits(data + 2, count * 8, chunk.End())) return false;
  if (!Charge(count * model::HeldRecordBytes<VMRFace>())) return false;
  size_t at = data + 2;
  for (size_t i = 0; i < count; ++i, at += 8) {
    auto f = std::make_unique<VMRFace>();
    f->m_a = U16(at);
    f->m_b = U16(at + 2);
    f->m_c = U16(at + 4);
    f->m_flags = U16(at + 6);
    object.m_faces.push_back(std::move(f));
  }
  // The chunks nested in the face list are the mesh's next chunks.
  pos = at;
  return true;
}

bool ThreeDsReader::Light(const Chunk& chunk, std::string& name) {
  const uint64_t end = chunk.End();
  const size_t data = chunk.pos + kHeaderBytes;
  if (!Fits(data, 12, end)) return false;
  if (!Charge(model::HeldRecordBytes<VMRSceneLight>())) return false;
  auto light = std::make_unique<VMRSceneLight>();
  light->m_posX = F32(data);
  light->m_posY = F32(data + 4);
  light->m_posZ = F32(data + 8);
  light->m_name = name;
  name.clear();

  // The first colour sub-chunk inside the light gives its colour; a light
  // without one stays black.
  size_t pos = data + 12;
  while (pos < end) {
    Chunk sub;
    if (!Header(pos, end, sub) || !Sound(sub, end)) return false;
    const size_t value = sub.pos + kHeaderBytes;
    if (sub.id == kColorFloat) {
      if (!Fits(value, 12, sub.End())) return false;
      light->m_colorRed = F32(value);
      light->m_colorGreen = F32(value + 4);
      light->m_colorBlue = F32(value + 8);
      break;
    }
    if (sub.id == kColorBytes) {
      if (!Fits(value, 3, sub.End())) return false;
      light->m_color.m_red = m_bytes[value];
      light->m_color.m_green = m_bytes[value + 1];
      light->m_color.m_blue = m_bytes[value + 2];
      light->m_colorRed = light->m_color.m_red * kByteToUnit;
      light->m_colorGreen = light->m_color.m_green * kByteToUnit;
      light->m_colorBlue = light->m_color.m_blue * kByteToUnit;
      break;
    }
    pos = static_cast<size_t>(sub.End());
  }
  light->m_on = 1;
  m_scene.m_sceneLights.push_back(std::move(light));
  return true;
}

bool ThreeDsReader::Camera(const Chunk& chunk, std::string& name) {
  const size_t data = chunk.pos + kHeaderBytes;
  if (!Fits(data, 32, chunk.End())) return false;
  if (!Charge(model::HeldRecordBytes<VMRCameraKey>())) return false;
  auto key = std::make_unique<VMRCameraKey>();
  key->m_posX = F32(data);
  key->m_posY = F32(data + 4);
  key->m_posZ = F32(data + 8);
  key->m_targetX = F32(data + 12);
  key->m_targetY = F32(data + 16);
  key->m_targetZ = F32(data + 20);
  key->m_roll = F32(data + 24);
  // The lens in millimetres, taken as it is.
  key->m_fov = F32(data + 28);
  key->m_name = name;
  name.clear();
  m_scene.m_cameraKeys.push_back(std::move(key));
  return true;
}

bool ThreeDsReader::Material(const Chunk& chunk) {
  const uint64_t end = chunk.End();
  if (!Charge(model::HeldRecordBytes<VMRMaterial>() + kMaterialNameBytes)) return false;
  auto material = std::make_unique<VMRMaterial>();
  // The name chunk is taken to come first.
  size_t r = 0;
  if (!String(chunk.pos + 2 * kHeaderBytes, end, material->m_name, r)) return false;
  m_materialIndex[material->m_name] = static_cast<int>(m_scene.m_materialNames.size());
  m_scene.m_materialNames.push_back(material->m_name);

  while (r < end) {
    Chunk sub;
    if (!Header(r, end, sub) || !Sound(sub, end)) return false;
    // The value follows the header of a colour or percentage sub-chunk.
    const size_t value = sub.pos + 2 * kHeaderBytes;
    VMRMaterialColor* color = nullptr;
    if (sub.id == kMaterialAmbient) color = &material->m_ambient;
    if (sub.id == kMaterialDiffuse) color = &material->m_diffuse;
    if (sub.id == kMaterialSpecular) color = &material->m_specular;
    if (color) {
      if (!Fits(value, 3, sub.End())) return false;
      color->m_red = m_bytes[value];
      color->m_green = m_bytes[value + 1];
      color->m_blue = m_bytes[value + 2];
    } else if (sub.id == kMaterialShininess || sub.id == kMaterialTransparency) {
      if (!Fits(value, 2, sub.End())) return false;
      const int16_t percent = static_cast<int16_t>(U16(value));
      if (sub.id == kMaterialShininess) material->m_shininess = percent * kPercent;
      else material->m_opacity = (100 - percent) * kPercent;
    }
    r = static_cast<size_t>(sub.End());
  }
  m_scene.m_materials.push_back(std::move(material));
  return true;
}

std::string FileTitle(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  return file.size() > 4 ? file.substr(0, file.size() - 4) : std::string();
}

template <typename T>
void AppendAll(std::vector<T>& to, std::vector<T>& from) {
  for (auto& item : from) to.push_back(std::move(item));
  from.clear();
}

}  // namespace

int VMRScene::Load3ds(const std::string& path) {
  // A file whose bytes alone pass the budget is not read into memory.
  std::error_code ec;
  if (const uintmax_t size = std::filesystem::file_size(path, ec); !ec) {
    const model::ModelReadMeter meter(size);
    if (!meter.Fits()) {
      platform::AfxMessageBox(meter.Refusal(path), platform::MB_OK);
      return 0;
    }
  }
  std::vector<uint8_t> bytes;
  if (!platform::ReadFileBytes(path, bytes)) {
    platform::AfxMessageBox("Cannot open the file " + path + ".", platform::MB_OK);
    return 0;
  }
  return Load3dsBytes(bytes, path);
}

int VMRScene::Load3dsBytes(const std::vector<uint8_t>& bytes, const std::string& path) {
  const std::string notValid = path + " is not a valid 3ds file.";
  const size_t length = bytes.size();
  if (length < kMinimumFileBytes) {
    platform::AfxMessageBox(notValid, platform::MB_OK);
    return 0;
  }
  const auto u16 = [&](size_t pos) { return uint16_t(bytes[pos] | (bytes[pos + 1] << 8)); };
  const uint32_t mainLength = uint32_t(bytes[2]) | (uint32_t(bytes[3]) << 8) |
                              (uint32_t(bytes[4]) << 16) | (uint32_t(bytes[5]) << 24);
  if (u16(0) != kMain || mainLength != length) {
    platform::AfxMessageBox(notValid + "文件头错误 or 文件长度错误", platform::MB_OK);
    return 0;
  }
  if (length < kMeshDataOffset + kHeaderBytes || u16(kMeshDataOffset) != kMeshData) {
    platform::AfxMessageBox("No mesh data included in " + path, platform::MB_OK);
    return 0;
  }

  // Read into a scene of its own so that a refused file changes nothing.
  VMRScene read;
  model::ModelReadMeter meter(length);
  ThreeDsReader reader(bytes, read, meter);
  if (!reader.Walk()) {
    platform::AfxMessageBox(meter.Fits() ? notValid : meter.Refusal(path), platform::MB_OK);
    return 0;
  }

  const int materialBase = static_cast<int>(m_materials.size());
  for (auto& object : read.m_objects) {
    if (object->m_materialIndex >= 0) object->m_materialIndex += materialBase;
  }
  AppendAll(m_objects, read.m_objects);
  AppendAll(m_materials, read.m_materials);
  AppendAll(m_cameraKeys, read.m_cameraKeys);
  AppendAll(m_sceneLights, read.m_sceneLights);
  AppendAll(m_materialNames, read.m_materialNames);

  m_name = FileTitle(path);
  BindMaterials();
  ComputeFaceNormals();
  ComputeVertexNormals();
  ComputeBounds();
  return 1;
}
