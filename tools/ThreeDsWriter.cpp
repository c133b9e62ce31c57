/*
 * Builds 3ds files in memory. ChunkWriter appends little-endian values to one byte buffer and
 * keeps a stack of the start offsets of open chunks: Begin writes a header with a zero length, and
 * End patches in the measured length. The structure writers nest on that stack. BuildFile opens
 * the main and editor chunks, writes every material and then every named object, closes both
 * chunks and takes the buffer with Finish. A list longer than a u16 count throws length_error
 * partway through.
 */
#include "tools/ThreeDsWriter.h"

#include "platform/FileIo.h"

#include <bit>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <type_traits>

namespace threeds {

// ---------------------------------------------------------------- ChunkWriter

ChunkWriter& ChunkWriter::Begin(uint16_t id) {
  // The header's start offset is pushed, and End later patches the length 2 bytes past it.
  m_open.push_back(m_bytes.size());
  return Header(id, 0);
}

ChunkWriter& ChunkWriter::End() {
  if (m_open.empty()) {
    throw std::logic_error("ChunkWriter::End without an open chunk");
  }
  // The measured length runs from the header start, so it includes the 6-byte header: Begin
  // followed by U32 gives 10.
  const std::size_t length = m_bytes.size() - m_open.back();
  if (length > std::numeric_limits<uint32_t>::max()) {
    throw std::length_error("chunk longer than a 32-bit length");
  }
  return EndWithLength(static_cast<uint32_t>(length));
}

// Pops the innermost chunk and writes the given length without comparing it to the bytes actually
// written.
ChunkWriter& ChunkWriter::EndWithLength(uint32_t length) {
  if (m_open.empty()) {
    throw std::logic_error("ChunkWriter::EndWithLength without an open chunk");
  }
  const std::size_t start = m_open.back();
  m_open.pop_back();
  return PatchU32(start + 2, length);
}

ChunkWriter& ChunkWriter::Chunk(uint16_t id, std::span<const uint8_t> payload) {
  Begin(id);
  Bytes(payload);
  return End();
}

// Writes a raw header and registers no open chunk, so no End must follow it.
ChunkWriter& ChunkWriter::Header(uint16_t id, uint32_t length) {
  U16(id);
  return U32(length);
}

ChunkWriter& ChunkWriter::U8(uint8_t v) {
  m_bytes.push_back(v);
  return *this;
}

// Low byte first: 0x1234 becomes 34 12.
ChunkWriter& ChunkWriter::U16(uint16_t v) {
  m_bytes.push_back(static_cast<uint8_t>(v));
  m_bytes.push_back(static_cast<uint8_t>(v >> 8));
  return *this;
}

// The two's-complement bits are kept, so -2 is written as FE FF.
ChunkWriter& ChunkWriter::I16(int16_t v) {
  return U16(static_cast<uint16_t>(v));
}

ChunkWriter& ChunkWriter::U32(uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) {
    m_bytes.push_back(static_cast<uint8_t>(v >> shift));
  }
  return *this;
}

// Writes the IEEE bit pattern: 1.0f is 0x3F800000, written as 00 00 80 3F.
ChunkWriter& ChunkWriter::F32(float v) {
  return U32(std::bit_cast<uint32_t>(v));
}

// Adds a NUL terminator, so an empty string takes one byte.
ChunkWriter& ChunkWriter::String(const std::string& s) {
  m_bytes.insert(m_bytes.end(), s.begin(), s.end());
  return U8(0);
}

ChunkWriter& ChunkWriter::Bytes(std::span<const uint8_t> bytes) {
  m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
  return *this;
}

ChunkWriter& ChunkWriter::PatchU32(std::size_t offset, uint32_t v) {
  // Checks offset first so that size - offset cannot underflow; the patch may target any 4 bytes
  // of the buffer, inside or outside open chunks.
  if (offset > m_bytes.size() || m_bytes.size() - offset < 4) {
    throw std::out_of_range("ChunkWriter::PatchU32 past the end");
  }
  for (int i = 0; i < 4; ++i) {
    m_bytes[offset + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  return *this;
}

std::vector<uint8_t> ChunkWriter::Finish() {
  if (!m_open.empty()) {
    throw std::logic_error("ChunkWriter::Finish with open chunks");
  }
  std::vector<uint8_t> out;
  // Swapping with an empty vector leaves the writer empty and ready for reuse.
  out.swap(m_bytes);
  return out;
}

// ------------------------------------------------------------- file structure

namespace {

// A list count is a u16; a longer list cannot be written faithfully.
uint16_t Count16(std::size_t n, const char* what) {
  // 65535 passes and 65536 throws.
  if (n > std::numeric_limits<uint16_t>::max()) {
    throw std::length_error(std::string("too many ") + what + " for a 3ds count");
  }
  return static_cast<uint16_t>(n);
}

void WriteVec3(ChunkWriter& w, const Vec3& v) {
  w.F32(v.x).F32(v.y).F32(v.z);
}

void WriteColor24(ChunkWriter& w, const Rgb& c) {
  w.Begin(kColor24).U8(c.red).U8(c.green).U8(c.blue).End();
}

void WriteColorFloat(ChunkWriter& w, const RgbFloat& c) {
  w.Begin(kColorFloat).F32(c.red).F32(c.green).F32(c.blue).End();
}

// A wrapper chunk around an integer percent chunk, 14 bytes in all.
void WritePercent(ChunkWriter& w, uint16_t id, int16_t percent) {
  w.Begin(id).Begin(kPercentInt).I16(percent).End().End();
}

void WriteVertexList(ChunkWriter& w, const std::vector<Vec3>& vertices) {
  w.Begin(kVertexList).U16(Count16(vertices.size(), "vertices"));
  for (const Vec3& v : vertices) {
    WriteVec3(w, v);
  }
  w.End();
}

void WriteLocalAxes(ChunkWriter& w, const LocalAxes& axes) {
  w.Begin(kLocalAxes);
  WriteVec3(w, axes.x);
  WriteVec3(w, axes.y);
  WriteVec3(w, axes.z);
  WriteVec3(w, axes.origin);
  w.End();
}

void WriteMaterialGroup(ChunkWriter& w, const MaterialGroup& group) {
  // Writes the material name, the face count, then each face index; the indices are not checked
  // against the mesh.
  w.Begin(kFaceMaterial).String(group.material).U16(Count16(group.faces.size(), "faces"));
  for (uint16_t f : group.faces) {
    w.U16(f);
  }
  w.End();
}

// The face entries, then the material groups nested in the face list.
void WriteFaceList(ChunkWriter& w, const Mesh& mesh) {
  w.Begin(kFaceList).U16(Count16(mesh.faces.size(), "faces"));
  for (const Face& f : mesh.faces) {
    // Each face entry is 8 bytes: three corner indices, then the flags.
    w.U16(f.a).U16(f.b).U16(f.c).U16(f.flags);
  }
  // The groups sit inside the face list chunk after the entries, so the face list's length
  // includes them.
  for (const MaterialGroup& group : mesh.materialGroups) {
    WriteMaterialGroup(w, group);
  }
  w.End();
}

}  // namespace

void BeginFile(ChunkWriter& w) {
  // Leaves the main chunk open; the version chunk comes first at offset 6.
  w.Begin(kMain).Begin(kVersion).U32(kFileVersion).End();
}

void BeginEditor(ChunkWriter& w) {
  // Leaves the editor chunk open and puts the mesh version first inside it.
  w.Begin(kEditor).Begin(kMeshVersion).U32(kFileVersion).End();
}

// The name chunk always comes first and the three colours always follow; each percent chunk is
// written only when its optional value is set.
void WriteMaterial(ChunkWriter& w, const Material& material) {
  w.Begin(kMaterial);
  w.Begin(kMaterialName).String(material.name).End();
  w.Begin(kMaterialAmbient);
  WriteColor24(w, material.ambient);
  w.End().Begin(kMaterialDiffuse);
  WriteColor24(w, material.diffuse);
  w.End().Begin(kMaterialSpecular);
  WriteColor24(w, material.specular);
  w.End();
  if (material.shininess) {
    WritePercent(w, kMaterialShininess, *material.shininess);
  }
  if (material.transparency) {
    WritePercent(w, kMaterialTransparency, *material.transparency);
  }
  w.End();
}

void WriteMesh(ChunkWriter& w, const Mesh& mesh) {
  w.Begin(kTriangleMesh);
  WriteVertexList(w, mesh.vertices);
  // The axes come between the vertices and the faces, so the face list stays the mesh's last
  // sub-chunk.
  if (mesh.localAxes) {
    WriteLocalAxes(w, *mesh.localAxes);
  }
  WriteFaceList(w, mesh);
  w.End();
}

void WriteLight(ChunkWriter& w, const Light& light) {
  w.Begin(kLight);
  WriteVec3(w, light.position);
  // A light with no colour (monostate) gets no colour chunk.
  if (const auto* f = std::get_if<RgbFloat>(&light.color)) {
    WriteColorFloat(w, *f);
  } else if (const auto* b = std::get_if<Rgb>(&light.color)) {
    WriteColor24(w, *b);
  }
  w.End();
}

void WriteCamera(ChunkWriter& w, const Camera& camera) {
  w.Begin(kCamera);
  WriteVec3(w, camera.position);
  WriteVec3(w, camera.target);
  w.F32(camera.bank).F32(camera.lens);
  w.End();
}

void WriteNamedObject(ChunkWriter& w, const NamedObject& object) {
  // The object's name comes before the one content chunk chosen by the variant.
  w.Begin(kNamedObject).String(object.name);
  std::visit(
      [&w](const auto& content) {
        using T = std::decay_t<decltype(content)>;
        if constexpr (std::is_same_v<T, Mesh>) {
          WriteMesh(w, content);
        } else if constexpr (std::is_same_v<T, Light>) {
          WriteLight(w, content);
        } else {
          WriteCamera(w, content);
        }
      },
      object.content);
  w.End();
}

// The writer is local, so when a count throws the partial bytes are discarded along with it.
std::vector<uint8_t> BuildFile(const Model& model) {
  ChunkWriter w;
  BeginFile(w);
  BeginEditor(w);
  for (const Material& material : model.materials) {
    WriteMaterial(w, material);
  }
  for (const NamedObject& object : model.objects) {
    WriteNamedObject(w, object);
  }
  w.End();  // editor
  w.End();  // main
  return w.Finish();
}

std::vector<uint8_t> Truncated(const std::vector<uint8_t>& bytes, std::size_t length) {
  // A length at or past the size returns a full copy.
  if (length >= bytes.size()) {
    return bytes;
  }
  return std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  return platform::WriteFileAtomically(path, bytes);
}

}  // namespace threeds
