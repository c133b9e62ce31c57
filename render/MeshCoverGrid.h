#pragma once
// A screen grid over the meshes of a render job: for a window position it
// gives the meshes whose MayCover can be true there, so that a hidden-edge
// test asks those meshes instead of every mesh of the job. A mesh that has no
// face index for its present faces may cover any position and is given for
// every position; a mesh whose index reaches nowhere is never given.

#include <cstdint>
#include <memory>
#include <vector>

class CRenderMesh;

class MeshCoverGrid {
public:
  explicit MeshCoverGrid(const std::vector<std::unique_ptr<CRenderMesh>>& meshes);

  // True when hides(mesh index) is true for one of the meshes that may cover
  // (x, y): those whose box holds the position, ascending, then those that
  // may cover any position, ascending. Every mesh whose MayCover(x, y) is
  // true is among them.
  template <class Hides>
  bool AnyAt(double x, double y, Hides hides) const {
    if (x >= m_minX && x <= m_maxX && y >= m_minY && y <= m_maxY) {
      const size_t c = size_t(CellY(y)) * size_t(m_columns) + size_t(CellX(x));
      for (uint32_t k = m_cellStart[c]; k < m_cellStart[c + 1]; ++k)
        if (hides(m_entries[k])) return true;
    }
    for (uint32_t m : m_everywhere)
      if (hides(m)) return true;
    return false;
  }

private:
  int CellX(double x) const { return Cell(x, m_minX, m_scaleX, m_columns); }
  int CellY(double y) const { return Cell(y, m_minY, m_scaleY, m_rows); }
  // The same rounding for a box's ends and for a position, never decreasing
  // as v grows, so a position within a box falls in one of the box's cells.
  static int Cell(double v, double min, double scale, int cells) {
    const double c = (v - min) * scale;
    if (!(c > 0.0)) return 0;
    if (c >= double(cells)) return cells - 1;
    return static_cast<int>(c);
  }

  // The union of the boxes; no position is within it while there is no box.
  double m_minX = 1.0, m_maxX = 0.0, m_minY = 1.0, m_maxY = 0.0;
  double m_scaleX = 0.0, m_scaleY = 0.0;  // cells per pixel
  int m_columns = 1, m_rows = 1;
  std::vector<uint32_t> m_cellStart{0, 0};  // m_columns * m_rows + 1 offsets into m_entries
  std::vector<uint32_t> m_entries;          // the meshes of each cell, ascending
  std::vector<uint32_t> m_everywhere;       // the meshes without an index, ascending
};
