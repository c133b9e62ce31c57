#pragma once
// Builds 3D Studio (.3ds) chunk files in memory: the sample model library is
// made with it, and the model reader's tests and fuzz seeds use it for good
// and deliberately broken files.
//
// Two levels:
// - ChunkWriter writes chunk headers and little-endian values; Begin/End nest
//   chunks and patch their lengths, and the raw calls (Header, EndWithLength,
//   Chunk) write any identifier and any length, exact or not.
// - Model, NamedObject, Mesh, Light, Camera and Material describe a file as the
//   program's reader expects it; BuildFile writes the whole file, and the
//   Write* functions write one part into a ChunkWriter so that unusual layouts
//   (a material after the object that uses it, two meshes in one named object,
//   extra chunks) can be put together by hand:
//
//     ChunkWriter w;
//     BeginFile(w);
//     BeginEditor(w);
//     WriteNamedObject(w, {"box", mesh});  // names material "red"...
//     WriteMaterial(w, red);               // ...which comes only after it
//     w.End().End();                       // editor, main
//     std::vector<uint8_t> bytes = w.Finish();
//
// A file made by BuildFile has the layout the reader relies on: the main chunk
// spans the whole file, a 10-byte version chunk follows it, and the editor
// chunk starts at offset 16. A material's name is its first sub-chunk, and a
// face list's material groups are the first chunks nested in it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace threeds {

// Chunk identifiers.
enum ChunkId : uint16_t {
  kColorFloat = 0x0010,         // 3 floats red, green, blue in 0..1
  kColor24 = 0x0011,            // 3 bytes red, green, blue
  kPercentInt = 0x0030,         // i16 percentage
  kVersion = 0x0002,            // u32 file version
  kMain = 0x4D4D,
  kEditor = 0x3D3D,
  kMeshVersion = 0x3D3E,        // u32 mesh version
  kNamedObject = 0x4000,        // name string, then sub-chunks
  kTriangleMesh = 0x4100,
  kVertexList = 0x4110,         // u16 count, count x 3 floats
  kFaceList = 0x4120,           // u16 count, count x 4 u16 (a, b, c, flags), then nested chunks
  kFaceMaterial = 0x4130,       // name string, u16 count, count x u16 face index
  kLocalAxes = 0x4160,          // 4 x 3 floats: x axis, y axis, z axis, origin
  kLight = 0x4600,              // 3 floats position, then colour sub-chunk
  kCamera = 0x4700,             // 8 floats: position, target, bank angle, lens
  kMaterial = 0xAFFF,
  kMaterialName = 0xA000,       // name string
  kMaterialAmbient = 0xA010,    // colour sub-chunk
  kMaterialDiffuse = 0xA020,
  kMaterialSpecular = 0xA030,
  kMaterialShininess = 0xA040,  // percentage sub-chunk
  kMaterialTransparency = 0xA050,
  kKeyframer = 0xB000,
};

constexpr uint32_t kChunkHeaderSize = 6;
constexpr uint32_t kFileVersion = 3;

// Writes chunks and values, all little-endian. Chunks opened with Begin are
// closed with End (exact length) or EndWithLength (any length), innermost
// first. Misuse (End without Begin, Finish with chunks still open) throws
// std::logic_error.
class ChunkWriter {
public:
  // Opens a chunk: writes its header with a length patched by End.
  ChunkWriter& Begin(uint16_t id);
  // Closes the innermost open chunk with its exact length.
  ChunkWriter& End();
  // Closes the innermost open chunk but stores `length` as its length.
  ChunkWriter& EndWithLength(uint32_t length);

  // A whole chunk: header with the exact length, then `payload`.
  ChunkWriter& Chunk(uint16_t id, std::span<const uint8_t> payload);
  // A bare header with any length, nothing else.
  ChunkWriter& Header(uint16_t id, uint32_t length);

  ChunkWriter& U8(uint8_t v);
  ChunkWriter& U16(uint16_t v);
  ChunkWriter& I16(int16_t v);
  ChunkWriter& U32(uint32_t v);
  ChunkWriter& F32(float v);
  // The string's bytes and a terminating zero byte.
  ChunkWriter& String(const std::string& s);
  ChunkWriter& Bytes(std::span<const uint8_t> bytes);

  // Overwrites 4 bytes at `offset` (for lengths broken after the fact).
  ChunkWriter& PatchU32(std::size_t offset, uint32_t v);

  std::size_t Size() const { return m_bytes.size(); }
  std::size_t OpenChunks() const { return m_open.size(); }
  const std::vector<uint8_t>& Data() const { return m_bytes; }

  // Takes the bytes out; every chunk must be closed.
  std::vector<uint8_t> Finish();

private:
  std::vector<uint8_t> m_bytes;
  std::vector<std::size_t> m_open;  // offsets of the open chunks' headers
};

struct Vec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

struct Rgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
};

struct RgbFloat {
  float red = 0.0f;
  float green = 0.0f;
  float blue = 0.0f;
};

// 3DS face flags: which of the triangle's edges are visible in the editor.
enum FaceFlags : uint16_t {
  kEdgeCA = 0x1,
  kEdgeBC = 0x2,
  kEdgeAB = 0x4,
  kAllEdges = 0x7,
};

struct Face {
  uint16_t a = 0;
  uint16_t b = 0;
  uint16_t c = 0;
  uint16_t flags = kAllEdges;
};

// The faces of a mesh that use one material.
struct MaterialGroup {
  std::string material;
  std::vector<uint16_t> faces;
};

// The object's local coordinate system: three axes and the origin.
struct LocalAxes {
  Vec3 x{1.0f, 0.0f, 0.0f};
  Vec3 y{0.0f, 1.0f, 0.0f};
  Vec3 z{0.0f, 0.0f, 1.0f};
  Vec3 origin;
};

// Written as vertex list, local axes (when set), face list with the material
// groups nested in it.
struct Mesh {
  std::vector<Vec3> vertices;
  std::vector<Face> faces;
  std::vector<MaterialGroup> materialGroups;
  std::optional<LocalAxes> localAxes;
};

struct Light {
  Vec3 position;
  // Written as a float colour chunk, a byte colour chunk, or not at all.
  std::variant<std::monostate, RgbFloat, Rgb> color = Rgb{255, 255, 255};
};

struct Camera {
  Vec3 position;
  Vec3 target;
  float bank = 0.0f;  // degrees
  float lens = 50.0f; // millimetres
};

struct NamedObject {
  std::string name;
  std::variant<Mesh, Light, Camera> content;
};

// Percentages are written as i16 percentage chunks; an unset one is left out.
struct Material {
  std::string name;
  Rgb ambient;
  Rgb diffuse;
  Rgb specular;
  std::optional<int16_t> shininess;
  std::optional<int16_t> transparency;
};

// A whole file: the materials first, so that every object can be bound to
// its material, then the named objects, in order.
struct Model {
  std::vector<Material> materials;
  std::vector<NamedObject> objects;
};

// Opens the main chunk and writes the version chunk.
void BeginFile(ChunkWriter& w);
// Opens the editor chunk and writes the mesh version chunk.
void BeginEditor(ChunkWriter& w);

void WriteMaterial(ChunkWriter& w, const Material& material);
void WriteNamedObject(ChunkWriter& w, const NamedObject& object);
void WriteMesh(ChunkWriter& w, const Mesh& mesh);
void WriteLight(ChunkWriter& w, const Light& light);
void WriteCamera(ChunkWriter& w, const Camera& camera);

// The whole file. Throws std::length_error when a list does not fit its
// 16-bit count.
std::vector<uint8_t> BuildFile(const Model& model);

// The first `length` bytes of `bytes` (all of them when shorter).
std::vector<uint8_t> Truncated(const std::vector<uint8_t>& bytes, std::size_t length);

// Writes the bytes to a temporary file beside `path` and renames it over
// `path`, so that a failed write leaves any earlier file alone. Returns false
// when the file cannot be written.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace threeds
