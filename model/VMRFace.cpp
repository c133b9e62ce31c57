/*
 * Checks a triangle's three vertex indices against a vertex list and derives its unit normal and
 * per-axis bounds from the corners. It also writes or reads the indices, the flags and the normal.
 */
#include "model/VMRFace.h"

#include <algorithm>
#include <cmath>

#include "model/VMRVertex.h"

bool VMRFace::HasValidIndices(size_t vertexCount) const {
  // Negative indices, and indices at or past the list's size, do not fit.
  auto fits = [vertexCount](int i) { return i >= 0 && static_cast<size_t>(i) < vertexCount; };
  return fits(m_a) && fits(m_b) && fits(m_c);
}

void VMRFace::ComputeNormalAndBounds(const std::vector<std::unique_ptr<VMRVertex>>& vertices) {
  // A face with unusable indices never touches the list and gets a zero normal and zero bounds.
  if (!HasValidIndices(vertices.size())) {
    m_nx = m_ny = m_nz = 0.0f;
    m_maxX = m_minX = m_maxY = m_minY = m_maxZ = m_minZ = 0.0;
    return;
  }
  const VMRVertex& a = *vertices[m_a];
  const VMRVertex& b = *vertices[m_b];
  const VMRVertex& c = *vertices[m_c];

  // n = (B - A) x (C - B) in double precision.
  const double ux = double(b.m_x) - a.m_x, uy = double(b.m_y) - a.m_y, uz = double(b.m_z) - a.m_z;
  const double vx = double(c.m_x) - b.m_x, vy = double(c.m_y) - b.m_y, vz = double(c.m_z) - b.m_z;
  const double nx = uy * vz - uz * vy;
  const double ny = uz * vx - ux * vz;
  const double nz = ux * vy - uy * vx;
  const double lengthSquared = nx * nx + ny * ny + nz * nz;
  // Collinear or coincident corners give a zero cross product, and the normal stays zero instead
  // of being divided by zero.
  if (lengthSquared == 0.0) {
    m_nx = m_ny = m_nz = 0.0f;
  } else {
    const double length = std::sqrt(lengthSquared);
    m_nx = static_cast<float>(nx / length);
    m_ny = static_cast<float>(ny / length);
    m_nz = static_cast<float>(nz / length);
  }

  // The bounds come from the corners' own float coordinates.
  m_maxX = std::max({a.m_x, b.m_x, c.m_x});
  m_minX = std::min({a.m_x, b.m_x, c.m_x});
  m_maxY = std::max({a.m_y, b.m_y, c.m_y});
  m_minY = std::min({a.m_y, b.m_y, c.m_y});
  m_maxZ = std::max({a.m_z, b.m_z, c.m_z});
  m_minZ = std::min({a.m_z, b.m_z, c.m_z});
}

void VMRFace::Serialize(platform::CArchive& ar) {
  if (ar.IsStoring()) {
    // The bounds are not stored, so after loading they hold only what a later
    // ComputeNormalAndBounds sets.
    ar << m_a << m_b << m_c << m_flags << m_nx << m_ny << m_nz;
  } else {
    ar >> m_a >> m_b >> m_c >> m_flags >> m_nx >> m_ny >> m_nz;
  }
}
