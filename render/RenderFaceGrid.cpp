#include "render/RenderFaceGrid.h"

#include <algorithm>
#include <cmath>

#include "render/CRenderFace.h"
#include "render/GridCell.h"

namespace {
// Cells per face on average, and the most cells along one side.
constexpr double kCellsPerFace = 1.0;
constexpr int kMaxCellsPerSide = 1024;
// Cell entries per face beyond which the grid is not worth its memory.
constexpr double kMaxEntriesPerFace = 64.0;
}  // namespace

std::unique_ptr<RenderFaceGrid> RenderFaceGrid::Build(
    const lineart::JobVector<CRenderFace>& faces) {
  auto grid = std::unique_ptr<RenderFaceGrid>(new RenderFaceGrid);
  grid->m_faceCount = faces.size();
  if (faces.empty()) return grid;

  grid->m_minX = grid->m_minY = INFINITY;
  grid->m_maxX = grid->m_maxY = -INFINITY;
  for (const auto& f : faces) {
    if (!std::isfinite(f.m_minX) || !std::isfinite(f.m_maxX) || !std::isfinite(f.m_minY) ||
        !std::isfinite(f.m_maxY))
      return nullptr;
    grid->m_minX = std::min(grid->m_minX, f.m_minX);
    grid->m_maxX = std::max(grid->m_maxX, f.m_maxX);
    grid->m_minY = std::min(grid->m_minY, f.m_minY);
    grid->m_maxY = std::max(grid->m_maxY, f.m_maxY);
  }

  const double width = grid->m_maxX - grid->m_minX;
  const double height = grid->m_maxY - grid->m_minY;
  const double cells = std::max(1.0, kCellsPerFace * static_cast<double>(faces.size()));
  const double side = std::sqrt(cells);
  grid->m_columns = width > 0 ? std::clamp(static_cast<int>(side), 1, kMaxCellsPerSide) : 1;
  grid->m_rows = height > 0 ? std::clamp(static_cast<int>(side), 1, kMaxCellsPerSide) : 1;
  grid->m_scaleX = width > 0 ? grid->m_columns / width : 0.0;
  grid->m_scaleY = height > 0 ? grid->m_rows / height : 0.0;

  // The cells of every face, found once for the three passes below.
  struct Cells {
    int x0, x1, y0, y1;
  };
  using CellsArray = lineart::FillArray<Cells>;
  CellsArray faceCells = lineart::JobArrayPool<CellsArray>::Take(faces.size());
  faceCells.resize(faces.size());
  struct GiveBack {
    CellsArray& cells;
    ~GiveBack() { lineart::JobArrayPool<CellsArray>::GiveBack(cells); }
  } giveBack{faceCells};
  // Faces that each cover much of the screen would fill the cells many times
  // over; such meshes are better asked face by face.
  const size_t cellCount = size_t(grid->m_columns) * size_t(grid->m_rows);
  double entries = 0;
  for (size_t i = 0; i < faces.size(); ++i) {
    const CRenderFace& f = faces[i];
    Cells& c = faceCells[i];
    c = {grid->CellX(f.m_minX), grid->CellX(f.m_maxX), grid->CellY(f.m_minY),
         grid->CellY(f.m_maxY)};
    entries += double(c.x1 - c.x0 + 1) * double(c.y1 - c.y0 + 1);
  }
  if (entries > kMaxEntriesPerFace * double(faces.size()) + double(cellCount)) return nullptr;

  // Count the faces of every cell, then fill the cells in face order: every
  // entry is written once, so the list is not cleared before.
  Indices& starts = grid->m_cellStart;
  starts = lineart::JobArrayPool<Indices>::Take(cellCount + 1);
  starts.assign(cellCount + 1, 0);
  const size_t columns = size_t(grid->m_columns);
  auto forEachCell = [columns](const Cells& c, auto&& visit) {
    for (int y = c.y0; y <= c.y1; ++y)
      for (int x = c.x0; x <= c.x1; ++x) visit(size_t(y) * columns + size_t(x));
  };
  for (const Cells& c : faceCells) forEachCell(c, [&starts](size_t cell) { ++starts[cell + 1]; });
  for (size_t c = 0; c < cellCount; ++c) starts[c + 1] += starts[c];
  Indices next = lineart::JobArrayPool<Indices>::Take(cellCount);
  next.assign(starts.begin(), starts.end() - 1);
  grid->m_faces = lineart::JobArrayPool<Indices>::Take(starts[cellCount]);
  grid->m_faces.resize(starts[cellCount]);
  for (size_t i = 0; i < faces.size(); ++i)
    forEachCell(faceCells[i], [&](size_t cell) { grid->m_faces[next[cell]++] = uint32_t(i); });
  lineart::JobArrayPool<Indices>::GiveBack(next);
  return grid;
}

RenderFaceGrid::~RenderFaceGrid() {
  lineart::JobArrayPool<Indices>::GiveBack(m_cellStart);
  lineart::JobArrayPool<Indices>::GiveBack(m_faces);
}

// The same rounding maps a face's bounds and a position to cells, and it never
// decreases as the coordinate grows, so a position within a face's bounds maps
// to a cell within the face's cells.
int RenderFaceGrid::CellX(double x) const { return GridCell((x - m_minX) * m_scaleX, m_columns); }

int RenderFaceGrid::CellY(double y) const { return GridCell((y - m_minY) * m_scaleY, m_rows); }

RenderFaceGrid::Range RenderFaceGrid::Candidates(double x, double y) const {
  // Outside every face's bounds (or not a number).
  if (m_faces.empty() || !(x >= m_minX && x <= m_maxX && y >= m_minY && y <= m_maxY))
    return {nullptr, nullptr};
  const size_t cell = size_t(CellY(y)) * size_t(m_columns) + size_t(CellX(x));
  const uint32_t* base = m_faces.data();
  return {base + m_cellStart[cell], base + m_cellStart[cell + 1]};
}
