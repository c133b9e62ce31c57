#pragma once
// The screen-space copy of one object in a render job: its projected
// vertices, faces, mesh edges, intersection points and edges, the polylines
// that result, and the object's line settings. Records refer to each other by
// index into the arrays of this mesh; the mesh owns every record, held by
// value in contiguous arrays so that building a mesh costs a few allocations
// per array, not one per record.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/CPolyline.h"
#include "render/CRenderEdge.h"
#include "render/CRenderFace.h"
#include "render/CRenderPoint.h"
#include "render/CRenderVertex.h"
#include "render/EdgesByEnds.h"
#include "render/JobArrayPool.h"

class RenderFaceGrid;

class CRenderMesh {
public:
  lineart::JobVector<CRenderFace> m_faces;
  // The object's vertices in its order, then the split vertices.
  lineart::JobVector<CRenderVertex> m_vertices;
  // The object's intersection points in its order, then the split points.
  std::vector<CRenderPoint> m_intersectPoints;
  // Visible polylines (indices into m_vertices).
  std::vector<CPolyline> m_polylines;
  // Intersection polylines (indices into m_intersectPoints).
  std::vector<CPolyline> m_intersectPolylines;
  // Three per face, then pieces; ends index m_vertices.
  std::vector<CRenderEdge> m_edges;
  // One per intersection line, then pieces; ends index m_intersectPoints.
  std::vector<CRenderEdge> m_intersectEdges;

  // Line settings copied from the object. Colours are Windows colour values
  // (red in the low byte).
  int m_outlineColor = 0;
  int m_intersectColor = 0;
  int m_outlineWidth = 0;
  int m_intersectWidth = 0;
  int m_lineDensity = 0;
  int m_segmentChaos = 0;
  int m_segmentLength = 0;
  // Where the source object lives in the document.
  int m_sceneIndex = 0;
  int m_objectIndex = 0;

  CRenderMesh();
  ~CRenderMesh();
  CRenderMesh(const CRenderMesh&) = delete;
  CRenderMesh& operator=(const CRenderMesh&) = delete;

  // --- Building -------------------------------------------------------------
  // Appends a visible vertex; returns its index.
  int AddVertex(double x, double y, double depth, double worldX, double worldY, double worldZ);
  // Appends a face with the screen bounds of its corners, which must exist.
  int AddFace(int a, int b, int c, double normalX, double normalY, double normalZ);
  // Sets face `index` (which must exist) as AddFace makes it; for filling
  // the faces of a mesh in parallel, so it leaves the face grid alone: drop
  // it (DropFaceGrid) once before the faces change.
  void SetFace(size_t index, int a, int b, int c, double normalX, double normalY, double normalZ);
  void AddEdge(int a, int b, double facing, double normalX, double normalY, double normalZ);
  void AddIntersectEdge(int a, int b, double facing);
  void AddIntersectPoint(double x, double y, double depth, double worldX, double worldY,
                         double worldZ, int edgeScene, int edgeObject, int edgeVertex0,
                         int edgeVertex1, int faceScene, int faceObject, int face);
  // Deletes every record.
  void Clear();

  // --- Edge classes ---------------------------------------------------------
  // Silhouettes, creases and suppressed edges from the pairs of coincident
  // mesh edges; the rest stay border edges. Groups of coincident edges are
  // classified in parallel.
  void ClassifyEdges();
  // The same with the edges already grouped, as EdgesByEnds groups them.
  void ClassifyEdges(const std::vector<KeyedEdge>& byEnds);
  // What the edge classes ask of an edge's facing value, as bits: kFacesEye
  // (above 0), kFacesAway (below 0), kTurnedToEye and kTurnedAway (at least
  // kFacingEpsilon from 0 either way). A value that is not a number has none.
  enum : uint8_t { kFacesEye = 1, kFacesAway = 2, kTurnedToEye = 4, kTurnedAway = 8 };
  static uint8_t FacingBits(double facing) {
    return uint8_t((facing > 0.0 ? kFacesEye : 0) | (facing < 0.0 ? kFacesAway : 0) |
                   (facing >= kFacingEpsilon ? kTurnedToEye : 0) |
                   (facing <= -kFacingEpsilon ? kTurnedAway : 0));
  }
  // The kinds that the ordered pairs of one group of `count` coincident
  // edges leave, the edges in list order with their facing bits; dot(m, n)
  // is the dot product of the face normals of edges m and n, asked only of
  // two edges that both face the eye. `kinds` holds their kinds before
  // (EK_BORDER for new edges) and after.
  template <class Dot>
  static void ClassifyGroup(size_t count, const uint8_t* facing, Dot dot, EdgeKind* kinds) {
    // A pair and its reverse give the same kind, so two edges need one look.
    for (size_t m = 0; m < count; ++m) {
      for (size_t n = count == 2 ? m + 1 : 0; n < count; ++n) {
        if (m == n) continue;
        const uint8_t e = facing[m], f = facing[n];
        EdgeKind kind;
        if (e & f & kFacesEye) {
          const double d = dot(m, n);
          kind = (d >= kSmoothDot || d <= -kSmoothDot) ? EK_SUPPRESSED : EK_CREASE;
        } else if (e & f & kFacesAway) {
          kind = EK_SUPPRESSED;
        } else if (((e & kTurnedAway) && (f & kTurnedToEye)) || ((e & kTurnedToEye) && (f & kTurnedAway))) {
          kind = EK_SILHOUETTE;
        } else {
          continue;
        }
        kinds[m] = kind;
        kinds[n] = kind;
      }
    }
  }
  // Limits of the dot product of two visible faces' normals beyond which their
  // shared edge is smooth (nearly parallel) or folded flat (nearly opposite).
  static constexpr double kSmoothDot = 1.41421356237 * 0.5;
  // Facing values at least this far from 0 count as turned towards or away.
  static constexpr double kFacingEpsilon = 1e-7 * 100;

  // --- Hidden-edge tests ----------------------------------------------------
  // 1 when a face of this mesh hides the intersection point; the face it lies
  // on and the faces that own its crossing edge never do.
  int HidesIntersectPoint(const CRenderPoint& point, double eyeX, double eyeY, double eyeZ) const;
  // 1 when a face of this mesh hides the vertex.
  int HidesVertex(const CRenderVertex& vertex, double eyeX, double eyeY, double eyeZ) const;
  // 1 when a face of this mesh hides the point (midpoints of intersection edges).
  int HidesPoint(const CRenderPoint& point, double eyeX, double eyeY, double eyeZ) const;

  // Indexes the faces by their screen bounds so that the hidden-edge tests
  // ask only the faces that may cover a position; their answers stay the
  // same. Adding a face drops the index.
  void BuildFaceGrid();
  // BuildFaceGrid unless the index is there and the faces have not changed
  // since it was built.
  void KeepOrBuildFaceGrid();
  // Frees the index.
  void DropFaceGrid();
  // False when, by the index, no face of this mesh can hide a position at
  // window (x, y), so that the hidden-edge tests would answer 0; true when
  // some face may, or when there is no index for the present faces.
  bool MayCover(double x, double y) const {
    if (m_gridReachFaces != m_faces.size()) return true;
    const auto& r = m_gridReach;
    return r.any && x >= r.minX && x <= r.maxX && y >= r.minY && y <= r.maxY;
  }
  // Where MayCover can be true: anywhere when `everywhere` is set (no index
  // for the present faces), else nowhere when `any` is false and otherwise
  // only within the box.
  struct CoverArea {
    bool everywhere, any;
    double minX, maxX, minY, maxY;
  };
  CoverArea GetCoverArea() const {
    if (m_gridReachFaces != m_faces.size()) return {true, true, 0, 0, 0, 0};
    const auto& r = m_gridReach;
    return {false, r.any, r.minX, r.maxX, r.minY, r.maxY};
  }

  // --- Clipping and polylines -----------------------------------------------
  // Drops mesh edges wholly off the image (unless keepOffImageEdges is 1) and
  // the later copies of edges that join the same two ends.
  void ClipEdges(int width, int height, int keepOffImageEdges);
  // Chains the drawable mesh edges into visible polylines and the drawable
  // intersection edges into intersection polylines.
  void FindPolylines();
  // Joins visible polylines end to end.
  void JoinPolylines();

private:
  // True when `hides` answers true for a face that may cover (x, y); faces
  // are asked in face order.
  template <class Hides>
  bool AnyFaceAt(double x, double y, Hides hides) const;

  // Drops the index and what MayCover knows of it.
  void ResetFaceGrid();

  std::unique_ptr<RenderFaceGrid> m_faceGrid;
  // The index's reach, for the faces it was built over; a count no face
  // list has while there is no index.
  struct {
    bool any = false;
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
  } m_gridReach;
  size_t m_gridReachFaces = SIZE_MAX;
};
