#pragma once
// A screen grid over the faces of one render mesh: for a window position it
// gives, in face order, the faces whose screen bounds may hold it. Every face
// whose bounds hold the position is among them, so a test that asks only
// those faces answers as one that asks all faces.

#include <cstdint>
#include <memory>
#include <vector>

#include "render/JobArrayPool.h"

class CRenderFace;

class RenderFaceGrid {
public:
  // Null when the faces' bounds are not all finite: then every face is asked.
  static std::unique_ptr<RenderFaceGrid> Build(const lineart::JobVector<CRenderFace>& faces);

  // Face indices to ask about (x, y), ascending; empty when no face's bounds
  // can hold the position.
  struct Range {
    const uint32_t* first;
    const uint32_t* last;
    const uint32_t* begin() const { return first; }
    const uint32_t* end() const { return last; }
  };
  Range Candidates(double x, double y) const;

  size_t FaceCount() const { return m_faceCount; }

  // The grid's arrays go to the next grid (JobArrayPool).
  ~RenderFaceGrid();
  RenderFaceGrid(const RenderFaceGrid&) = delete;
  RenderFaceGrid& operator=(const RenderFaceGrid&) = delete;

  // Where Candidates can answer any face: false for every position outside
  // the box (or not a number), and for all positions when `any` is false.
  struct Reach {
    bool any;
    double minX, maxX, minY, maxY;
  };
  Reach GetReach() const { return {!m_faces.empty(), m_minX, m_maxX, m_minY, m_maxY}; }

private:
  RenderFaceGrid() = default;
  int CellX(double x) const;
  int CellY(double y) const;

  size_t m_faceCount = 0;
  double m_minX = 0, m_maxX = 0, m_minY = 0, m_maxY = 0;
  double m_scaleX = 0, m_scaleY = 0;  // cells per pixel
  int m_columns = 1, m_rows = 1;
  using Indices = lineart::FillArray<uint32_t>;
  Indices m_cellStart;  // m_columns * m_rows + 1 offsets into m_faces
  Indices m_faces;
};
