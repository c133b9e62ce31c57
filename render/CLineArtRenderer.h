#pragma once
// One render job: one frame of the document, seen from the captured eye
// through the captured OpenGL matrices, becomes one screen-space mesh per
// object with visible and intersection polylines, and, when strokes are
// wanted, pen strokes taken from three images of the frame.
//
// The starter fills the matrices, viewport, eye, document and size on the GUI
// thread; RunRenderJobSteps (render/RenderJobSteps.h) runs the pipeline steps
// on the worker, each heavy step spread over the threads of the worker's
// oneTBB arena with results the same as one thread gives; the image and
// stroke operations and DrawPolylines run on the GUI thread afterwards.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/CRenderMesh.h"
#include "render/CStrokeSegment.h"
#include "render/RenderSegmentGrid.h"

class CVelmoraDoc;
namespace lineart {
struct MeshRange;
}
namespace platform {
class CBitmap;
class CBitmapPool;
class CDC;
}  // namespace platform

// Whether the cancel flag of a long step, when it has one, is set.
inline bool IsCancelled(const std::atomic<bool>* cancelled) {
  return cancelled != nullptr && cancelled->load(std::memory_order_relaxed);
}

class CLineArtRenderer {
public:
  // One mesh per object, in document order: scene by scene, object by object.
  std::vector<std::unique_ptr<CRenderMesh>> m_meshes;
  // Pen strokes collected for the SWF movie.
  std::vector<std::unique_ptr<CStrokeSegment>> m_strokes;
  // Progress text and fraction of the pipeline steps.
  std::string m_status = "Preparing rendering...";
  double m_progress = 0.0;
  // Set to 1 once the steps have run, also after a cancel.
  int m_finished = 0;
  // OpenGL model-view and projection matrices as glGetDoublev gives them
  // (column-major) and the viewport x, y, width, height.
  double m_modelview[16] = {};
  double m_projection[16] = {};
  int m_viewport[4] = {};
  // Eye position in world millimetres.
  double m_eyeX = 0.0;
  double m_eyeY = 0.0;
  double m_eyeZ = 0.0;
  CVelmoraDoc* m_pDoc = nullptr;  // not owned
  // Shaded, object-ID and normal images of the frame; owned.
  platform::CBitmap* m_pShadeBitmap = nullptr;
  platform::CBitmap* m_pIdBitmap = nullptr;
  platform::CBitmap* m_pNormalBitmap = nullptr;
  // Where CreateBitmaps borrows the bitmaps from when it is set and of the
  // job's size (the frames of a movie share it), and where DeleteBitmaps
  // gives them back; which of the three came from it (bits 0, 1, 2 for
  // shade, ID, normal).
  std::shared_ptr<platform::CBitmapPool> m_bitmapPool;
  unsigned m_pooledBitmaps = 0;
  // Output image size in pixels.
  int m_width = 0;
  int m_height = 0;
  // 1: mesh edges wholly outside the image stay.
  int m_keepOffImageEdges = 1;

  // The heap's settings for jobs are made once at the program's start
  // (KeepFreedRenderJobMemory, render/RenderJobSteps.h).
  CLineArtRenderer();
  ~CLineArtRenderer();
  CLineArtRenderer(const CLineArtRenderer&) = delete;
  CLineArtRenderer& operator=(const CLineArtRenderer&) = delete;

  // Deletes every mesh and every stroke segment.
  void Clear();

  // --- Pipeline steps (worker thread), in this order ------------------------
  void BuildRenderMeshes();
  void FindHiddenEdges();
  void SeparateIntersectEdges();
  void SeparateVisibleEdges();
  void FindSeparatedHiddenEdges();
  void ClipEdges();
  void FindPolylines();
  void JoinPolylines();

  // --- Images and strokes (GUI thread) --------------------------------------
  // Makes each missing bitmap, width x height, compatible with dc.
  void CreateBitmaps(platform::CDC& dc, int width, int height);
  // Deletes the bitmaps that exist.
  void DeleteBitmaps();
  // Appends the frame's strokes to m_strokes; returns 0.
  int CollectStrokes();
  // Draws the frame's strokes and then the polylines into dc. With
  // `cancelled`, stops soon after it is set (the picture then unfinished).
  void PaintStrokes(platform::CDC& dc, int targetWidth, int targetHeight, int imageWidth,
                    int imageHeight, const std::atomic<bool>* cancelled = nullptr);
  // Screen direction of strokes on a surface with the given (decoded) normal.
  double GetStrokeAngle(double nx, double ny, double nz) const;
  // Once the job has finished: keeps only what the SWF movie writer reads
  // (the polylines, the points they name, the line settings and the
  // strokes) and the images the strokes are collected from, and frees the
  // rest.
  void KeepOnlyMovieData();
  // Draws the visible and intersection polylines, the image centred in the
  // target area.
  void DrawPolylines(platform::CDC& dc, int targetWidth, int targetHeight, int imageWidth,
                     int imageHeight, const std::atomic<bool>* cancelled = nullptr);

  // --- Projections with the captured matrices (no GL context needed) --------
  // World position to window position. A point that cannot be projected (it
  // lies in the eye's plane) gives the window position (0, 0, 0) and false.
  bool Project(double x, double y, double z, double& winX, double& winY, double& winZ) const;
  // Window position to world position; false and nothing written when the
  // matrices cannot be inverted.
  bool UnProject(double winX, double winY, double winZ, double& x, double& y, double& z) const;

  // With a perspective projection, cuts the mesh's edges and intersection
  // edges at the near plane: an edge with one end behind it ends on it
  // instead, an edge wholly behind it is removed. Behind the eye gluProject
  // mirrors points, so such ends would draw lines that are not there. Part of
  // BuildRenderMeshes.
  void ClipAtNearPlane(CRenderMesh& mesh) const;

private:
  // Signed distance in clip space in front of the near plane (z + w); only
  // meaningful for a perspective projection.
  double NearPlaneSide(double x, double y, double z) const;
  // "%d/%d <what>" with the document's current frame and frame count.
  std::string FormatStatus(const char* format) const;
  // Stores the text and fraction of a pipeline step and reports them.
  void ReportProgress(const char* format, int index, int count);
  // The meshes in groups by their items (lineart::ForEachMeshGroup), each
  // mesh reported with `format` before its group runs.
  void ForEachMeshGroupReported(const char* format, const std::function<size_t(size_t)>& items,
                                const std::function<void(const lineart::MeshRange&)>& run);
  // The occluders of a splitting step, in the order the step meets them, and
  // a screen index over them: the mesh edges that hide what lies behind them
  // (silhouettes and borders) and, when asked, the intersection edges not
  // wholly hidden.
  struct Occluders;
  Occluders ListOccluders(bool withIntersectEdges) const;
  // Calls visit(entry) for the occluders whose screen boxes may overlap `box`,
  // in the order of the list; `candidates` is scratch space of the thread.
  template <class Visit>
  void ForEachOccluder(const Occluders& occluders, const RenderSegmentGrid::Box& box,
                       std::vector<uint32_t>& candidates, Visit visit) const;
  // The splitting work of SeparateIntersectEdges / SeparateVisibleEdges for
  // one edge; each writes only that edge's split points.
  struct SplitScratch;
  void SplitIntersectEdge(CRenderMesh& mesh, CRenderEdge& edge, const Occluders& occluders,
                          SplitScratch& scratch) const;
  void SplitMeshEdge(int meshIndex, int edgeIndex, const Occluders& occluders, SplitScratch& scratch);

  // --- Mesh building from the faces' edges (CLineArtRendererMeshes.cpp) ----
  // Classifies the three edges of every face of the mesh (whose vertices and
  // faces are made) from their grouped ends and makes the records of those
  // that can be drawn, in face order.
  void BuildFaceEdgeRecords(CRenderMesh& mesh) const;
  // ClipAtNearPlane for such a mesh: the cut points are made, and numbered,
  // in the order of all its faces' edges, as for a mesh with a record for
  // every one of them.
  void ClipFaceEdgesAtNearPlane(CRenderMesh& mesh) const;
  // Both, with the edges whose cut points are made given as count and ends.
  template <class EndsOf>
  void ClipAtNearPlaneInOrderOf(CRenderMesh& mesh, size_t edgeCount, EndsOf endsOf) const;
};
