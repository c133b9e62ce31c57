#pragma once
// One object's world mesh as the intersection search of a render job reads
// it: the object's world faces read in place, the vertex positions copied
// into a flat array, and a grid over the faces' world bounds, built once per
// job.

#include <cstdint>
#include <memory>
#include <vector>

#include "model/VMRFace.h"
#include "model/WorldFaceGrid.h"

class VMRObject;

// A world vertex position in millimetres.
struct IntersectVertex {
  float m_x = 0.0f;
  float m_y = 0.0f;
  float m_z = 0.0f;
};

class IntersectMesh {
public:
  // Reads the object's world faces (which must stay as they are while the
  // mesh is used), copies its world vertices and indexes the faces. Faces
  // whose corners lie outside the vertex list take no part in the search.
  void Build(const VMRObject& object);
  // Takes the memory for Build on the calling thread, so that a job reuses
  // what the job before it freed instead of every worker thread mapping
  // fresh pages.
  void Reserve(const VMRObject& object);

  // Face i of the object.
  const VMRFace& Face(size_t i) const { return *(*m_faces)[i]; }

  const std::vector<std::unique_ptr<VMRFace>>* m_faces = nullptr;
  std::vector<IntersectVertex> m_vertices;
  std::vector<uint32_t> m_searchFaces;  // the faces that take part, ascending
  WorldFaceGrid m_grid;
};
