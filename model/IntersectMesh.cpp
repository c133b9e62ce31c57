#include "model/IntersectMesh.h"

#include "model/VMRObject.h"

void IntersectMesh::Build(const VMRObject& object) {
  m_vertices.resize(object.m_worldVertices.size());
  for (size_t i = 0; i < m_vertices.size(); ++i) {
    const VMRVertex& v = *object.m_worldVertices[i];
    m_vertices[i] = {v.m_x, v.m_y, v.m_z};
  }
  m_faces.resize(object.m_worldFaces.size());
  m_searchFaces.clear();
  m_searchFaces.reserve(m_faces.size());
  for (size_t i = 0; i < m_faces.size(); ++i) {
    m_faces[i] = *object.m_worldFaces[i];
    if (m_faces[i].HasValidIndices(m_vertices.size())) m_searchFaces.push_back(uint32_t(i));
  }
  m_grid.Build(m_faces, m_searchFaces);
}
