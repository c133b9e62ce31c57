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
template <class Record, class MakeRecord>
void ClipEdgeList(std::vector<CRenderEdge>& edges, std::vector<Record>& records,
                  const std::vector<double>& side, MakeRecord makeRecord) {
  std::unordered_map<uint64_t, int> cutPoints;  // (front end, back end) -> new record
  for (auto& edge : edges) {
    const double sa = side[edge.m_a], sb = side[edge.m_b];
    if (sa >= 0.0 && sb >= 0.0) continue;
    if (sa < 0.0 && sb < 0.0) continue;  // removed below
    const int front = sa >= 0.0 ? edge.m_a : edge.m_b;
    const int back = sa >= 0.0 ? edge.m_b : edge.m_a;
    const uint64_t key = (uint64_t(uint32_t(front)) << 32) | uint32_t(back);
    auto found = cutPoints.find(key);
    if (found == cutPoints.end()) {
      const double t = side[front] / (side[front] - side[back]);
      Record made = makeRecord(records[front], records[back], t);
      records.push_back(made);
      found = cutPoints.emplace(key, static_cast<int>(records.size()) - 1).first;
    }
    (edge.m_a == back ? edge.m_a : edge.m_b) = found->second;
  }
  edges.erase(std::remove_if(edges.begin(), edges.end(),
                             [&side](const CRenderEdge& e) {
                               return e.m_a < static_cast<int>(side.size()) &&
                                      e.m_b < static_cast<int>(side.size()) && side[e.m_a] < 0.0 &&
                                      side[e.m_b] < 0.0;
                             }),
              edges.end());
}

}  // namespace

void CLineArtRenderer::ClipAtNearPlane(CRenderMesh& mesh) const {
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
    ClipEdgeList(mesh.m_edges, mesh.m_vertices, vertexSide,
                 [&](const CRenderVertex& front, const CRenderVertex& back, double t) {
                   CRenderVertex made;
                   onPlane(made, front, back, t);
                   return made;
                 });
  }
  const std::vector<double> pointSide = sides(mesh.m_intersectPoints);
  if (std::any_of(pointSide.begin(), pointSide.end(), [](double s) { return s < 0.0; })) {
    ClipEdgeList(mesh.m_intersectEdges, mesh.m_intersectPoints, pointSide,
                 [&](const CRenderPoint& front, const CRenderPoint& back, double t) {
                   // The cut lies on the same line of the same two faces.
                   CRenderPoint made = front;
                   onPlane(made, front, back, t);
                   return made;
                 });
  }
}

void CLineArtRenderer::ClipEdges() {
  lineart::ForEachIndex(m_meshes.size(), [this](size_t i) {
    m_meshes[i]->ClipEdges(m_width, m_height, m_keepOffImageEdges);
  }, 1);
}
