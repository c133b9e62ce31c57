#include "render/MeshCoverGrid.h"

#include <algorithm>
#include <cmath>

#include "render/CRenderMesh.h"

namespace {

// Cells per mesh on average, and the most cells along one axis.
constexpr double kCellsPerMesh = 4.0;
constexpr int kMaxCellsPerAxis = 256;
// Cell entries per mesh beyond which the grid is made coarser.
constexpr double kMaxEntriesPerMesh = 16.0;

}  // namespace

MeshCoverGrid::MeshCoverGrid(const std::vector<std::unique_ptr<CRenderMesh>>& meshes) {
  std::vector<CRenderMesh::CoverArea> areas;
  std::vector<uint32_t> boxed;
  areas.reserve(meshes.size());
  double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
  for (size_t m = 0; m < meshes.size(); ++m) {
    const CRenderMesh::CoverArea area = meshes[m]->GetCoverArea();
    areas.push_back(area);
    if (area.everywhere) {
      m_everywhere.push_back(uint32_t(m));
    } else if (area.any) {
      boxed.push_back(uint32_t(m));
      minX = std::min(minX, area.minX);
      maxX = std::max(maxX, area.maxX);
      minY = std::min(minY, area.minY);
      maxY = std::max(maxY, area.maxY);
    }
  }
  if (boxed.empty()) return;
  m_minX = minX;
  m_maxX = maxX;
  m_minY = minY;
  m_maxY = maxY;

  // Cells about as wide as high, kCellsPerMesh a mesh; one cell along an
  // axis without a finite extent.
  const double width = maxX - minX, height = maxY - minY;
  const double target = kCellsPerMesh * double(boxed.size());
  auto clampCells = [](double n) {
    return std::isfinite(n) ? int(std::clamp(std::round(n), 1.0, double(kMaxCellsPerAxis))) : 1;
  };
  if (width > 0.0 && height > 0.0 && std::isfinite(width) && std::isfinite(height)) {
    m_columns = clampCells(std::sqrt(target * width / height));
    m_rows = clampCells(target / m_columns);
  } else {
    m_columns = width > 0.0 && std::isfinite(width) ? clampCells(target) : 1;
    m_rows = height > 0.0 && std::isfinite(height) ? clampCells(target) : 1;
  }

  // Boxes that each span many cells would fill the grid many times over;
  // halve the resolution until the entries fit.
  std::vector<int> ranges(4 * boxed.size());
  for (;;) {
    m_scaleX = width > 0.0 && std::isfinite(width) ? m_columns / width : 0.0;
    m_scaleY = height > 0.0 && std::isfinite(height) ? m_rows / height : 0.0;
    double entries = 0.0;
    for (size_t k = 0; k < boxed.size(); ++k) {
      const CRenderMesh::CoverArea& a = areas[boxed[k]];
      int* r = &ranges[4 * k];
      r[0] = CellX(a.minX);
      r[1] = CellX(a.maxX);
      r[2] = CellY(a.minY);
      r[3] = CellY(a.maxY);
      entries += double(r[1] - r[0] + 1) * double(r[3] - r[2] + 1);
    }
    const bool coarsest = m_columns == 1 && m_rows == 1;
    if (coarsest ||
        entries <= kMaxEntriesPerMesh * double(boxed.size()) + double(m_columns) * m_rows)
      break;
    m_columns = std::max(1, m_columns / 2);
    m_rows = std::max(1, m_rows / 2);
  }

  // Count the meshes of every cell, then fill the cells in mesh order.
  const size_t cells = size_t(m_columns) * size_t(m_rows);
  m_cellStart.assign(cells + 1, 0);
  for (size_t k = 0; k < boxed.size(); ++k) {
    const int* r = &ranges[4 * k];
    for (int y = r[2]; y <= r[3]; ++y)
      for (int x = r[0]; x <= r[1]; ++x) ++m_cellStart[size_t(y) * m_columns + size_t(x) + 1];
  }
  for (size_t c = 0; c < cells; ++c) m_cellStart[c + 1] += m_cellStart[c];
  m_entries.resize(m_cellStart[cells]);
  std::vector<uint32_t> next(m_cellStart.begin(), m_cellStart.end() - 1);
  for (size_t k = 0; k < boxed.size(); ++k) {
    const int* r = &ranges[4 * k];
    for (int y = r[2]; y <= r[3]; ++y)
      for (int x = r[0]; x <= r[1]; ++x)
        m_entries[next[size_t(y) * m_columns + size_t(x)]++] = boxed[k];
  }
}
