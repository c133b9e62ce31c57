#include "model/VMRObject.h"

#include <cmath>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "model/ArchiveLists.h"
#include "model/CSplineSegment.h"
#include "model/CSplineSolver.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kOneOver180 = 0.005555555555555556;

// Smallest number of bytes one record takes in a document, so that a count
// can be checked against what the file still holds.
constexpr size_t kVertexRecordBytes = 6 * 4;
constexpr size_t kFaceRecordBytes = 4 * 4 + 3 * 4;
constexpr size_t kKeyRecordBytes = 9 * 8 + 3 * 4;

using KeyFlag = int ptd_ObjectKey::*;

// The frames keyed in one channel, in frame order. Frame 0 always counts as
// keyed: every key list starts with a key in all channels, and a list read
// from a file that lacks the flag is filled in from frame 0 all the same.
std::vector<size_t> KeyedFrames(const std::vector<std::unique_ptr<ptd_ObjectKey>>& keys, KeyFlag flag) {
  std::vector<size_t> frames;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i == 0 || (*keys[i]).*flag) frames.push_back(i);
  }
  return frames;
}

unsigned int CountFlag(const std::vector<std::unique_ptr<ptd_ObjectKey>>& keys, KeyFlag flag) {
  unsigned int count = 0;
  for (const auto& key : keys) {
    if ((*key).*flag) ++count;
  }
  return count;
}

// Straight-line filling of three double fields between the keyed frames of
// one channel; frames after the last keyed frame take its values.
void InterpolateLinear(std::vector<std::unique_ptr<ptd_ObjectKey>>& keys, KeyFlag flag,
                       double ptd_ObjectKey::*fx, double ptd_ObjectKey::*fy,
                       double ptd_ObjectKey::*fz) {
  if (keys.empty()) return;
  const std::vector<size_t> keyed = KeyedFrames(keys, flag);
  const ptd_ObjectKey& first = *keys[0];
  if (keyed.size() == 1) {
    for (size_t f = 1; f < keys.size(); ++f) {
      keys[f].get()->*fx = first.*fx;
      keys[f].get()->*fy = first.*fy;
      keys[f].get()->*fz = first.*fz;
    }
    return;
  }
  for (size_t k = 0; k + 1 < keyed.size(); ++k) {
    const size_t p = keyed[k], q = keyed[k + 1];
    const ptd_ObjectKey& from = *keys[p];
    const ptd_ObjectKey& to = *keys[q];
    const double span = double(q - p);
    for (size_t f = p; f < q; ++f) {
      // from + (to - from) * (f - p) / (q - p), multiplied before dividing.
      const double step = double(f - p);
      keys[f].get()->*fx = from.*fx + (to.*fx - from.*fx) * step / span;
      keys[f].get()->*fy = from.*fy + (to.*fy - from.*fy) * step / span;
      keys[f].get()->*fz = from.*fz + (to.*fz - from.*fz) * step / span;
    }
  }
  const ptd_ObjectKey& last = *keys[keyed.back()];
  for (size_t f = keyed.back() + 1; f < keys.size(); ++f) {
    keys[f].get()->*fx = last.*fx;
    keys[f].get()->*fy = last.*fy;
    keys[f].get()->*fz = last.*fz;
  }
}

}  // namespace

using model_detail::ReadList;
using model_detail::WriteList;

VMRObject::VMRObject() = default;
VMRObject::~VMRObject() = default;

int VMRObject::GetVertexCount() const { return static_cast<int>(m_vertices.size()); }
int VMRObject::GetFaceCount() const { return static_cast<int>(m_faces.size()); }

void VMRObject::SetMaterial(const VMRMaterial& material) {
  m_material.m_ambient = material.m_ambient;
  m_material.m_diffuse = material.m_diffuse;
  m_material.m_specular = material.m_specular;
  m_material.m_shininess = material.m_shininess;
  m_material.m_opacity = material.m_opacity;
  m_material.m_name = material.m_name;
  m_outlineColor = material.m_diffuse.m_red | (material.m_diffuse.m_green << 8) |
                   (material.m_diffuse.m_blue << 16);
}

void VMRObject::ComputeFaceNormals() {
  for (auto& face : m_faces) face->ComputeNormalAndBounds(m_vertices);
}

void VMRObject::ComputeVertexNormals() {
  // Sum the face normals into the corners' normals.
  for (const auto& face : m_faces) {
    if (!face->HasValidIndices(m_vertices.size())) continue;
    for (int index : {face->m_a, face->m_b, face->m_c}) {
      VMRVertex& v = *m_vertices[index];
      v.m_nx += face->m_nx;
      v.m_ny += face->m_ny;
      v.m_nz += face->m_nz;
    }
  }
  // Normalise; a zero sum stays zero.
  for (auto& vertex : m_vertices) {
    VMRVertex& v = *vertex;
    const double length =
        std::sqrt(double(v.m_nx) * v.m_nx + double(v.m_ny) * v.m_ny + double(v.m_nz) * v.m_nz);
    if (length == 0.0) continue;
    v.m_nx = static_cast<float>(v.m_nx / length);
    v.m_ny = static_cast<float>(v.m_ny / length);
    v.m_nz = static_cast<float>(v.m_nz / length);
  }
}

void VMRObject::ResetKeys(double x, double y, double z, int keyCount) {
  m_keys.clear();
  if (keyCount > 0) m_keys.reserve(size_t(keyCount));
  for (int i = 0; i < keyCount; ++i) {
    auto key = std::make_unique<ptd_ObjectKey>();
    key->m_posX = x;
    key->m_posY = y;
    key->m_posZ = z;
    if (i == 0) key->m_positionKeyed = key->m_rotationKeyed = key->m_scaleKeyed = 1;
    m_keys.push_back(std::move(key));
  }
}

void VMRObject::SetFrameCount(unsigned int keyCount) {
  const size_t current = m_keys.size();
  if (keyCount == current) return;
  if (keyCount < current) {
    m_keys.resize(keyCount);
    return;
  }
  m_keys.reserve(keyCount);
  while (m_keys.size() < keyCount) m_keys.push_back(std::make_unique<ptd_ObjectKey>());
  InterpolateRotationKeys();
  InterpolateScaleKeys();
  InterpolatePositionKeys();
}

void VMRObject::InterpolatePositionKeys() {
  if (m_keys.empty()) return;
  const std::vector<size_t> keyed = KeyedFrames(m_keys, &ptd_ObjectKey::m_positionKeyed);
  const ptd_ObjectKey& first = *m_keys[0];
  if (keyed.size() == 1) {
    for (size_t f = 1; f < m_keys.size(); ++f) {
      m_keys[f]->m_posX = first.m_posX;
      m_keys[f]->m_posY = first.m_posY;
      m_keys[f]->m_posZ = first.m_posZ;
    }
    return;
  }

  // The keyed positions are the spline's points; the frames between two keyed
  // frames are the span's frame count.
  const int n = static_cast<int>(keyed.size());
  CSplineSolver solver;
  solver.Allocate(n);
  for (int i = 0; i < n; ++i) {
    const ptd_ObjectKey& key = *m_keys[keyed[i]];
    solver.m_pointX[i] = static_cast<float>(key.m_posX);
    solver.m_pointY[i] = static_cast<float>(key.m_posY);
    solver.m_pointZ[i] = static_cast<float>(key.m_posZ);
    solver.m_frames[i] = i + 1 < n ? static_cast<int>(keyed[i + 1] - keyed[i]) : 0;
  }
  solver.Solve();

  // One sample per frame up to the last keyed frame, which keeps its value.
  const size_t last = keyed.back();
  std::vector<float> x(last), y(last), z(last);
  int index = 0;
  for (int i = 0; i + 1 < n; ++i) {
    CSplineSegment span;
    span.Set(solver.m_deltaX[i], solver.m_deltaY[i], solver.m_deltaZ[i], solver.m_tangentX[i],
             solver.m_tangentY[i], solver.m_tangentZ[i], solver.m_endTangentX[i],
             solver.m_endTangentY[i], solver.m_endTangentZ[i], solver.m_frames[i]);
    span.Sample(solver.m_pointX[i], solver.m_pointY[i], solver.m_pointZ[i], x.data(), y.data(),
                z.data(), index);
  }
  solver.Free();
  for (size_t f = 0; f < last; ++f) {
    m_keys[f]->m_posX = x[f];
    m_keys[f]->m_posY = y[f];
    m_keys[f]->m_posZ = z[f];
  }
  const ptd_ObjectKey& end = *m_keys[last];
  for (size_t f = last + 1; f < m_keys.size(); ++f) {
    m_keys[f]->m_posX = end.m_posX;
    m_keys[f]->m_posY = end.m_posY;
    m_keys[f]->m_posZ = end.m_posZ;
  }
}

void VMRObject::InterpolateRotationKeys() {
  InterpolateLinear(m_keys, &ptd_ObjectKey::m_rotationKeyed, &ptd_ObjectKey::m_rotX,
                    &ptd_ObjectKey::m_rotY, &ptd_ObjectKey::m_rotZ);
}

void VMRObject::InterpolateScaleKeys() {
  InterpolateLinear(m_keys, &ptd_ObjectKey::m_scaleKeyed, &ptd_ObjectKey::m_scaleX,
                    &ptd_ObjectKey::m_scaleY, &ptd_ObjectKey::m_scaleZ);
}

std::vector<ptd_ObjectKey> VMRObject::CopyKeys() const {
  std::vector<ptd_ObjectKey> keys;
  keys.reserve(m_keys.size());
  for (const auto& key : m_keys) keys.push_back(*key);
  return keys;
}

void VMRObject::RestoreKeys(const std::vector<ptd_ObjectKey>& keys) {
  for (size_t i = 0; i < keys.size() && i < m_keys.size(); ++i) *m_keys[i] = keys[i];
}

unsigned int VMRObject::GetPositionKeyCount() const {
  return CountFlag(m_keys, &ptd_ObjectKey::m_positionKeyed);
}
unsigned int VMRObject::GetRotationKeyCount() const {
  return CountFlag(m_keys, &ptd_ObjectKey::m_rotationKeyed);
}
unsigned int VMRObject::GetScaleKeyCount() const {
  return CountFlag(m_keys, &ptd_ObjectKey::m_scaleKeyed);
}

namespace {

// Runs body(i) for i in 0..count, spread over the threads of the caller's
// arena; each call writes only its own slot.
template <class Body>
void ForEachSlot(size_t count, size_t grain, Body body) {
  tbb::parallel_for(tbb::blocked_range<size_t>(0, count, grain),
                    [&](const tbb::blocked_range<size_t>& r) {
                      for (size_t i = r.begin(); i != r.end(); ++i) body(i);
                    });
}

// Makes the list hold `count` records, each as a new one, reusing the
// records of the last frame: a frame of an export then allocates nothing.
template <class T>
void ResetRecords(std::vector<std::unique_ptr<T>>& records, size_t count) {
  records.resize(count);
  ForEachSlot(count, 4096, [&records](size_t i) {
    if (records[i])
      *records[i] = T();
    else
      records[i] = std::make_unique<T>();
  });
}

}  // namespace

void VMRObject::TransformToFrame(int frame) {
  if (frame < 0 || static_cast<size_t>(frame) >= m_keys.size()) return;

  const ptd_ObjectKey& key = *m_keys[frame];
  const double ax = key.m_rotX * kPi * kOneOver180;
  const double ay = key.m_rotY * kPi * kOneOver180;
  const double az = key.m_rotZ * kPi * kOneOver180;
  const double cx = std::cos(ax), sx = std::sin(ax);
  const double cy = std::cos(ay), sy = std::sin(ay);
  const double cz = std::cos(az), sz = std::sin(az);

  // Rotate about X, then Y, then Z; scale along the world axes; translate.
  ResetRecords(m_worldVertices, m_vertices.size());
  ForEachSlot(m_vertices.size(), 4096, [&](size_t i) {
    const VMRVertex& vertex = *m_vertices[i];
    const double vx = vertex.m_x, vy = vertex.m_y, vz = vertex.m_z;
    const double x1 = vx;
    const double y1 = vy * cx - vz * sx;
    const double z1 = vy * sx + vz * cx;
    const double x2 = x1 * cy + z1 * sy;
    const double z2 = -x1 * sy + z1 * cy;
    const double x3 = x2 * cz - y1 * sz;
    const double y3 = x2 * sz + y1 * cz;

    VMRVertex& world = *m_worldVertices[i];
    world.m_x = static_cast<float>(x3 * key.m_scaleX + key.m_posX);
    world.m_y = static_cast<float>(y3 * key.m_scaleY + key.m_posY);
    world.m_z = static_cast<float>(z2 * key.m_scaleZ + key.m_posZ);
  });

  // In vertex order: the first vertex starts the bounds, also when it is not
  // a number.
  for (size_t i = 0; i < m_worldVertices.size(); ++i) {
    const VMRVertex& world = *m_worldVertices[i];
    if (i == 0) {
      m_worldMaxX = m_worldMinX = world.m_x;
      m_worldMaxY = m_worldMinY = world.m_y;
      m_worldMaxZ = m_worldMinZ = world.m_z;
    } else {
      if (world.m_x > m_worldMaxX) m_worldMaxX = world.m_x;
      if (world.m_x < m_worldMinX) m_worldMinX = world.m_x;
      if (world.m_y > m_worldMaxY) m_worldMaxY = world.m_y;
      if (world.m_y < m_worldMinY) m_worldMinY = world.m_y;
      if (world.m_z > m_worldMaxZ) m_worldMaxZ = world.m_z;
      if (world.m_z < m_worldMinZ) m_worldMinZ = world.m_z;
    }
  }

  ResetRecords(m_worldFaces, m_faces.size());
  ForEachSlot(m_faces.size(), 2048, [&](size_t i) {
    const VMRFace& face = *m_faces[i];
    VMRFace& world = *m_worldFaces[i];
    world.m_a = face.m_a;
    world.m_b = face.m_b;
    world.m_c = face.m_c;
    world.ComputeNormalAndBounds(m_worldVertices);
  });
}

void VMRObject::MoveToCenter() {
  for (auto& v : m_vertices) {
    v->m_x = static_cast<float>(double(v->m_x) - m_centerX);
    v->m_y = static_cast<float>(double(v->m_y) - m_centerY);
    v->m_z = static_cast<float>(double(v->m_z) - m_centerZ);
  }
  m_maxX -= m_centerX;
  m_minX -= m_centerX;
  m_maxY -= m_centerY;
  m_minY -= m_centerY;
  m_maxZ -= m_centerZ;
  m_minZ -= m_centerZ;
}

void VMRObject::Serialize(platform::CArchive& ar) {
  if (ar.IsStoring()) {
    WriteList(ar, m_vertices);
    WriteList(ar, m_faces);
    WriteList(ar, m_keys);
    ar << m_materialName << m_name << m_smooth << m_materialIndex;
    m_material.Serialize(ar);
    ar << m_maxX << m_maxY << m_maxZ << m_minX << m_minY << m_minZ;
    ar << m_centerX << m_centerY << m_centerZ;
    ar << m_outlineColor << m_intersectColor << m_segmentChaos << m_lineDensity << m_segmentLength
       << m_intersectWidth << m_outlineWidth << m_strokeRedChaos << m_strokeGreenChaos
       << m_strokeBlueChaos << m_strokeLength << m_strokeWidth;
    ar << m_strokeAngleOffset << m_strokeDensity << m_strokeLightness;
    return;
  }

  ReadList(ar, kVertexRecordBytes, m_vertices);
  // Faces must index the vertices just read; anything else would be
  // dereferenced outside the vertex list later.
  ReadList(ar, kFaceRecordBytes, m_faces, [this](const VMRFace& face) {
    if (!face.HasValidIndices(m_vertices.size()))
      throw platform::ArchiveException(platform::ArchiveException::badCount);
  });
  // The key count is weighed against the document's frame count before a
  // key is charged.
  const int32_t keyCount = ar.ReadCount(kKeyRecordBytes);
  model::LoadMeter::CheckKeyCount(keyCount);
  model_detail::ReadRecords(ar, keyCount, m_keys);
  ar >> m_materialName >> m_name >> m_smooth >> m_materialIndex;
  m_material.Serialize(ar);
  ar >> m_maxX >> m_maxY >> m_maxZ >> m_minX >> m_minY >> m_minZ;
  ar >> m_centerX >> m_centerY >> m_centerZ;
  ar >> m_outlineColor >> m_intersectColor >> m_segmentChaos >> m_lineDensity >> m_segmentLength >>
      m_intersectWidth >> m_outlineWidth >> m_strokeRedChaos >> m_strokeGreenChaos >>
      m_strokeBlueChaos >> m_strokeLength >> m_strokeWidth;
  ar >> m_strokeAngleOffset >> m_strokeDensity >> m_strokeLightness;
}
