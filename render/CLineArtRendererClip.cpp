#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "render/CLineArtRenderer.h"
#include "render/LineArtStage.h"

// ---------------------------------------------------------------------------
// The cut at the near plane (part of mesh building) and the cut at the image

double CLineArtRenderer::NearPlaneSide(double x, double y, double z) const {
  const double* m = m_modelview;
  const double* p = m_projection;
  double eye[4];
  for (int i = 0; i < 4; ++i) eye[i] = m[i] * x + m[4 + i] * y + m[8 + i] * z + m[12 + i];
  double clipZ = 0.0, clipW = 0.0;
  for (int j = 0; j < 4; ++j) {
    clipZ += p[j * 4 + 2] * eye[j];
    clipW += p[j * 4 + 3] * eye[j];
  }
  return clipZ + clipW;
}

namespace {

// One end of an edge behind the near plane is replaced by the point where the
// edge meets the plane; the two copies of a shared edge get the same point.
// The points are made in the order of the `count` edges whose ends
// endsOf(i, a, b) gives, which `edges` (the records) follow.
template <class Records, class MakeRecord, class EndsOf>
void ClipEdgeList(std::vector<CRenderEdge>& edges, size_t count, EndsOf endsOf, Records& records,
                  const std::vector<double>& side, MakeRecord makeRecord) {
  std::unordered_map<uint64_t, int> cutPoints;  // (front end, back end) -> new record
  auto key = [&side](int a, int b, int& back) {
    const int front = side[a] >= 0.0 ? a : b;
    back = side[a] >= 0.0 ? b : a;
    return (uint64_t(uint32_t(front)) << 32) | uint32_t(back);
  };
  // Both ends in front stay, both behind go below; the rest (also an end
  // whose side is not a number) are cut.
  auto crosses = [&side](int a, int b) {
    return !(side[a] >= 0.0 && side[b] >= 0.0) && !(side[a] < 0.0 && side[b] < 0.0);
  };
  for (size_t i = 0; i < count; ++i) {
    int a, b, back;
    endsOf(i, a, b);
    if (!crosses(a, b)) continue;
    const uint64_t cut = key(a, b, back);
    if (cutPoints.count(cut)) continue;
    const int front = a == back ? b : a;
    const double t = side[front] / (side[front] - side[back]);
    auto made = makeRecord(records[front], records[back], t);
    records.push_back(made);
    cutPoints.emplace(cut, static_cast<int>(records.size()) - 1);
  }
  for (auto& edge : edges) {
    if (!crosses(edge.m_a, edge.m_b)) continue;
    int back;
    const int point = cutPoints.at(key(edge.m_a, edge.m_b, back));
    (edge.m_a == back ? edge.m_a : edge.m_b) = point;
  }
  edges.erase(std::remove_if(edges.begin(), edges.end(),
                             [&side](const CRenderEdge& e) {
                               return e.m_a < static_cast<int>(side.size()) &&
                                      e.m_b < static_cast<int>(side.size()) && side[e.m_a] < 0.0 &&
                                      side[e.m_b] < 0.0;
                             }),
              edges.end());
}

// The ends of the edges of a list, read before the cut changes them.
auto EndsOfList(const std::vector<CRenderEdge>& edges) {
  return [&edges](size_t i, int& a, int& b) {
    a = edges[i].m_a;
    b = edges[i].m_b;
  };
}

}  // namespace

template <class EndsOf>
void CLineArtRenderer::ClipAtNearPlaneInOrderOf(CRenderMesh& mesh, size_t edgeCount,
                                                EndsOf endsOf) const {
  // Only a perspective projection mirrors what lies behind the eye.
  if (m_projection[3] == 0.0 && m_projection[7] == 0.0 && m_projection[11] == 0.0) return;

  auto sides = [this](const auto& records) {
    std::vector<double> side;
    side.reserve(records.size());
    for (const auto& r : records) side.push_back(NearPlaneSide(r.m_worldX, r.m_worldY, r.m_worldZ));
    return side;
  };
  auto onPlane = [this](auto& made, const auto& front, const auto& back, double t) {
    made.m_worldX = front.m_worldX + t * (back.m_worldX - front.m_worldX);
    made.m_worldY = front.m_worldY + t * (back.m_worldY - front.m_worldY);
    made.m_worldZ = front.m_worldZ + t * (back.m_worldZ - front.m_worldZ);
    Project(made.m_worldX, made.m_worldY, made.m_worldZ, made.m_x, made.m_y, made.m_depth);
    made.m_visible = 1;
  };

  const std::vector<double> vertexSide = sides(mesh.m_vertices);
  if (std::any_of(vertexSide.begin(), vertexSide.end(), [](double s) { return s < 0.0; })) {
    ClipEdgeList(mesh.m_edges, edgeCount, endsOf, mesh.m_vertices, vertexSide,
                 [&](const CRenderVertex& front, const CRenderVertex& back, double t) {
                   CRenderVertex made;
                   onPlane(made, front, back, t);
                   return made;
                 });
  }
  const std::vector<double> pointSide = sides(mesh.m_intersectPoints);
  if (std::any_of(pointSide.begin(), pointSide.end(), [](double s) { return s < 0.0; })) {
    ClipEdgeList(mesh.m_intersectEdges, mesh.m_intersectEdges.size(),
                 EndsOfList(mesh.m_intersectEdges), mesh.m_intersectPoints, pointSide,
                 [&](const CRenderPoint& front, const CRenderPoint& back, double t) {
                   // The cut lies on the same line of the same two faces.
                   CRenderPoint made = front;
                   onPlane(made, front, back, t);
                   return made;
                 });
  }
}

void CLineArtRenderer::ClipAtNearPlane(CRenderMesh& mesh) const {
  ClipAtNearPlaneInOrderOf(mesh, mesh.m_edges.size(), EndsOfList(mesh.m_edges));
}

void CLineArtRenderer::ClipFaceEdgesAtNearPlane(CRenderMesh& mesh) const {
  const auto& faces = mesh.m_faces;
  ClipAtNearPlaneInOrderOf(mesh, 3 * faces.size(), [&faces](size_t i, int& a, int& b) {
    faces[i / 3].EdgeEnds(static_cast<int>(i % 3), a, b);
  });
}

void CLineArtRenderer::ClipEdges() {
  lineart::ForEachIndex(m_meshes.size(), [this](size_t i) {
    m_meshes[i]->ClipEdges(m_width, m_height, m_keepOffImageEdges);
  }, 1);
}
