/*
 * Fills an IntersectMesh from an object: Reserve sizes the buffers ahead of time, and Build copies
 * the world vertex positions, lists the faces whose indices fit those vertices, and builds the
 * grid over the listed faces only.
 */
#include "model/IntersectMesh.h"

#include "model/VMRObject.h"

void IntersectMesh::Reserve(const VMRObject& object) {
  m_vertices.reserve(object.m_worldVertices.size());
  m_searchFaces.reserve(object.m_worldFaces.size());
  m_grid.Reserve(object.m_worldFaces.size());
}

void IntersectMesh::Build(const VMRObject& object) {
  m_vertices.clear();
  m_vertices.reserve(object.m_worldVertices.size());
  for (const auto& v : object.m_worldVertices) m_vertices.push_back({v->m_x, v->m_y, v->m_z});
  m_faces = &object.m_worldFaces;
  m_searchFaces.clear();
  m_searchFaces.reserve(object.m_worldFaces.size());
  // Checked against the copied vertex count, so no listed face indexes past the vertex array.
  for (size_t i = 0; i < object.m_worldFaces.size(); ++i)
    if (object.m_worldFaces[i]->HasValidIndices(m_vertices.size()))
      m_searchFaces.push_back(uint32_t(i));
  m_grid.BuildOverRecords(object.m_worldFaces, m_searchFaces);
}
