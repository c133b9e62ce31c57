#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/CVelmoraDoc.h"
#include "platform/RenderProgress.h"
#include "render/CLineArtRenderer.h"
#include "render/EdgesByEnds.h"
#include "render/LineArtStage.h"

using lineart::ForEachIndex;
using lineart::Fraction;

// ---------------------------------------------------------------------------
// Mesh building

void CLineArtRenderer::BuildRenderMeshes() {
  if (!m_pDoc) return;
  const int total = m_pDoc->GetObjectCount();

  // Vertex i of a mesh is vertex i of its object, face f face f, and the
  // edges of face f are edges 3f to 3f + 2; there is room for the records the
  // later steps append.
  std::vector<const VMRObject*> objects;
  for (const auto& scene : m_pDoc->m_scenes)
    for (const auto& object : scene->m_objects) objects.push_back(object.get());
  std::vector<std::unique_ptr<CRenderMesh>> made(objects.size());
  // The arrays are allocated on this thread, from the heap that the last
  // job's arrays went back to, and filled on all threads.
  for (size_t i = 0; i < objects.size(); ++i) {
    auto mesh = std::make_unique<CRenderMesh>();
    const size_t vertices = objects[i]->m_worldVertices.size();
    const size_t faces = objects[i]->m_worldFaces.size();
    mesh->m_vertices.reserve(vertices + vertices / 2);
    mesh->m_faces.reserve(faces);
    // Memory that is never written costs nothing, while growing the array
    // when the splitting steps append pieces would copy every edge.
    mesh->m_edges.reserve(3 * faces + 3 * faces / 2);
    mesh->m_intersectPoints.reserve(objects[i]->m_intersectPoints.size());
    mesh->m_intersectEdges.reserve(objects[i]->m_intersectLines.size());
    made[i] = std::move(mesh);
  }

  // Meshes are made side by side, each by its own records in its own slot.
  ForEachIndex(objects.size(), [&](size_t k) {
    const VMRObject& object = *objects[k];
    CRenderMesh& mesh = *made[k];
    mesh.m_vertices.resize(object.m_worldVertices.size());
    mesh.m_faces.assign(object.m_worldFaces.size(), CRenderFace(0, 0, 0));
    mesh.m_edges.resize(3 * object.m_worldFaces.size());

    const auto& vertices = object.m_worldVertices;
    ForEachIndex(vertices.size(), [&](size_t i) {
      const VMRVertex& v = *vertices[i];
      CRenderVertex& r = mesh.m_vertices[i];
      Project(v.m_x, v.m_y, v.m_z, r.m_x, r.m_y, r.m_depth);
      r.m_visible = 1;
      r.m_worldX = v.m_x;
      r.m_worldY = v.m_y;
      r.m_worldZ = v.m_z;
    });

    const auto& faces = object.m_worldFaces;
    // The edges' pairs of ends come along with the edges, for ClassifyEdges.
    std::vector<KeyedEdge> keyed(mesh.m_edges.size());
    // Once here: the workers below must not all write the grid's pointer.
    mesh.DropFaceGrid();
    ForEachIndex(faces.size(), [&](size_t fi) {
      const VMRFace& f = *faces[fi];
      const double nx = f.m_nx, ny = f.m_ny, nz = f.m_nz;
      mesh.SetFace(fi, f.m_a, f.m_b, f.m_c, nx, ny, nz);
      const int ends[3][2] = {{f.m_a, f.m_b}, {f.m_a, f.m_c}, {f.m_b, f.m_c}};
      for (int e = 0; e < 3; ++e) {
        const CRenderVertex& p = mesh.m_vertices[ends[e][0]];
        const CRenderVertex& q = mesh.m_vertices[ends[e][1]];
        const double dx = m_eyeX - (p.m_worldX + q.m_worldX) * 0.5;
        const double dy = m_eyeY - (p.m_worldY + q.m_worldY) * 0.5;
        const double dz = m_eyeZ - (p.m_worldZ + q.m_worldZ) * 0.5;
        const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
        // An edge whose middle is the eye itself is seen edge-on.
        const double facing =
            length > 0.0 ? (dx / length) * nx + (dy / length) * ny + (dz / length) * nz : 0.0;
        CRenderEdge& edge = mesh.m_edges[3 * fi + e];
        edge = CRenderEdge(ends[e][0], ends[e][1], facing);
        keyed[3 * fi + e] = {EndsKey(ends[e][0], ends[e][1]), static_cast<uint32_t>(3 * fi + e)};
        edge.m_normalX = nx;
        edge.m_normalY = ny;
        edge.m_normalZ = nz;
      }
    });

    for (const auto& p : object.m_intersectPoints) {
      double wx, wy, wz;
      Project(p->m_x, p->m_y, p->m_z, wx, wy, wz);
      mesh.AddIntersectPoint(wx, wy, wz, p->m_x, p->m_y, p->m_z, p->m_edgeScene,
                              p->m_edgeObject, p->m_edgeVertex0, p->m_edgeVertex1,
                              p->m_faceScene, p->m_faceObject, p->m_face);
    }
    for (const auto& l : object.m_intersectLines) mesh.AddIntersectEdge(l->m_a, l->m_b, 0.0);

    mesh.m_outlineColor = object.m_outlineColor;
    mesh.m_intersectColor = object.m_intersectColor;
    mesh.m_outlineWidth = object.m_outlineWidth;
    mesh.m_intersectWidth = object.m_intersectWidth;
    mesh.m_lineDensity = object.m_lineDensity;
    mesh.m_segmentChaos = object.m_segmentChaos;
    mesh.m_segmentLength = object.m_segmentLength;
    mesh.ClassifyEdges(SortByEnds(std::move(keyed)));
    ClipAtNearPlane(mesh);
  }, 1);

  // In document order; the mesh knows where its object lives.
  size_t k = 0;
  for (size_t s = 0; s < m_pDoc->m_scenes.size(); ++s) {
    for (size_t o = 0; o < m_pDoc->m_scenes[s]->m_objects.size(); ++o, ++k) {
      platform::SendRenderProgress(FormatStatus("%d/%d Render vertices and intersect lines..."),
                                   Fraction(static_cast<int>(k), total));
      made[k]->m_sceneIndex = static_cast<int>(s);
      made[k]->m_objectIndex = static_cast<int>(o);
      m_meshes.push_back(std::move(made[k]));
    }
  }
}
