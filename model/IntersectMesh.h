#pragma once
// One object's world mesh as the intersection search of a render job reads
// it: the world faces and vertex positions copied into flat arrays, and a
// grid over the faces' world bounds, built once per job.

#include <cstdint>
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
  // Copies the object's world faces and vertices and indexes the faces. Faces
  // whose corners lie outside the vertex list take no part in the search.
  void Build(const VMRObject& object);
  // Takes the memory for Build on the calling thread, so that a job reuses
  // what the job before it freed instead of every worker thread mapping
  // fresh pages.
  void Reserve(const VMRObject& object);

  std::vector<VMRFace> m_faces;
  std::vector<IntersectVertex> m_vertices;
  std::vector<uint32_t> m_searchFaces;  // the faces that take part, ascending
  WorldFaceGrid m_grid;
};
