#include "model/IntersectMesh.h"

#include "model/VMRObject.h"

void IntersectMesh::Reserve(const VMRObject& object) {
  m_vertices.reserve(object.m_worldVertices.size());
  m_faces.reserve(object.m_worldFaces.size());
  m_searchFaces.reserve(object.m_worldFaces.size());
  m_grid.Reserve(object.m_worldFaces.size());
}

void IntersectMesh::Build(const VMRObject& object) {
  m_vertices.clear();
  m_vertices.reserve(object.m_worldVertices.size());
  for (const auto& v : object.m_worldVertices) m_vertices.push_back({v->m_x, v->m_y, v->m_z});
  m_faces.clear();
  m_faces.reserve(object.m_worldFaces.size());
  m_searchFaces.clear();
  m_searchFaces.reserve(object.m_worldFaces.size());
  for (const auto& f : object.m_worldFaces) {
    if (f->HasValidIndices(m_vertices.size())) m_searchFaces.push_back(uint32_t(m_faces.size()));
    m_faces.push_back(*f);
  }
  m_grid.Build(m_faces, m_searchFaces);
}
