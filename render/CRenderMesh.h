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

class RenderFaceGrid;

class CRenderMesh {
public:
  std::vector<CRenderFace> m_faces;
  // The object's vertices in its order, then the split vertices.
  std::vector<CRenderVertex> m_vertices;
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
  // The kinds that the ordered pairs of one group of `count` coincident
  // edges leave, the edges in list order with their facing values and face
  // normals (x, y, z each); `kinds` holds their kinds before (EK_BORDER for
  // new edges) and after.
  static void ClassifyGroup(size_t count, const double* facing, const double* normals,
                            EdgeKind* kinds);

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
