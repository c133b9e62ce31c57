#include "render/RenderSegmentGrid.h"

#include <algorithm>
#include <cmath>

#include "render/GridCell.h"

namespace {
// Cells per segment on average, and the most cells along one side.
constexpr double kCellsPerSegment = 4.0;
constexpr int kMaxCellsPerSide = 2048;
// Cell entries per segment beyond which the grid is made coarser.
constexpr double kMaxEntriesPerSegment = 32.0;

bool Finite(const RenderSegmentGrid::Box& b) {
  return std::isfinite(b.minX) && std::isfinite(b.maxX) && std::isfinite(b.minY) &&
         std::isfinite(b.maxY);
}

bool Overlap(const RenderSegmentGrid::Box& a, const RenderSegmentGrid::Box& b) {
  return a.maxX >= b.minX && b.maxX >= a.minX && a.maxY >= b.minY && b.maxY >= a.minY;
}
}  // namespace

std::unique_ptr<RenderSegmentGrid> RenderSegmentGrid::Build(std::vector<Box> boxes) {
  auto grid = std::unique_ptr<RenderSegmentGrid>(new RenderSegmentGrid);
  grid->m_boxes = std::move(boxes);
  if (grid->m_boxes.empty()) return grid;
  grid->m_minX = grid->m_minY = INFINITY;
  grid->m_maxX = grid->m_maxY = -INFINITY;
  for (const Box& b : grid->m_boxes) {
    if (!Finite(b)) return nullptr;
    grid->m_minX = std::min(grid->m_minX, b.minX);
    grid->m_maxX = std::max(grid->m_maxX, b.maxX);
    grid->m_minY = std::min(grid->m_minY, b.minY);
    grid->m_maxY = std::max(grid->m_maxY, b.maxY);
  }

  // Square cells where the extent allows, about one per segment.
  const double width = grid->m_maxX - grid->m_minX;
  const double height = grid->m_maxY - grid->m_minY;
  const double cells = std::max(1.0, kCellsPerSegment * static_cast<double>(grid->m_boxes.size()));
  double columns = 1, rows = 1;
  if (width > 0 && height > 0) {
    columns = std::sqrt(cells * width / height);
    rows = std::sqrt(cells * height / width);
  } else if (width > 0) {
    columns = cells;
  } else if (height > 0) {
    rows = cells;
  }
  grid->m_columns = static_cast<int>(std::clamp(columns, 1.0, double(kMaxCellsPerSide)));
  grid->m_rows = static_cast<int>(std::clamp(rows, 1.0, double(kMaxCellsPerSide)));
  // Long segments fill many cells; a coarser grid holds them with fewer entries.
  for (;;) {
    grid->m_scaleX = width > 0 ? grid->m_columns / width : 0.0;
    grid->m_scaleY = height > 0 ? grid->m_rows / height : 0.0;
    const double limit = kMaxEntriesPerSegment * double(grid->m_boxes.size()) +
                         double(grid->m_columns) * double(grid->m_rows);
    if ((grid->m_columns == 1 && grid->m_rows == 1) || grid->Entries() <= limit) break;
    grid->m_columns = std::max(1, grid->m_columns / 2);
    grid->m_rows = std::max(1, grid->m_rows / 2);
  }
  grid->Fill();
  return grid;
}

double RenderSegmentGrid::Entries() const {
  double entries = 0;
  for (const Box& b : m_boxes)
    entries += double(CellX(b.maxX) - CellX(b.minX) + 1) * double(CellY(b.maxY) - CellY(b.minY) + 1);
  return entries;
}

void RenderSegmentGrid::Fill() {
  // Count the segments of every cell, then fill the cells in segment order.
  const size_t cellCount = size_t(m_columns) * size_t(m_rows);
  std::vector<uint32_t> counts(cellCount + 1, 0);
  auto forEachCell = [this](const Box& b, auto&& visit) {
    const int x0 = CellX(b.minX), x1 = CellX(b.maxX);
    const int y0 = CellY(b.minY), y1 = CellY(b.maxY);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) visit(size_t(y) * size_t(m_columns) + size_t(x));
  };
  m_firstColumn.resize(m_boxes.size());
  m_firstRow.resize(m_boxes.size());
  for (size_t i = 0; i < m_boxes.size(); ++i) {
    m_firstColumn[i] = CellX(m_boxes[i].minX);
    m_firstRow[i] = CellY(m_boxes[i].minY);
    forEachCell(m_boxes[i], [&counts](size_t cell) { ++counts[cell + 1]; });
  }
  for (size_t c = 0; c < cellCount; ++c) counts[c + 1] += counts[c];
  m_cellStart = counts;
  m_entries.resize(counts[cellCount]);
  for (size_t i = 0; i < m_boxes.size(); ++i)
    forEachCell(m_boxes[i], [&](size_t cell) { m_entries[counts[cell]++] = uint32_t(i); });
}

// The same rounding maps boxes and query boxes to cells, and it never
// decreases as the coordinate grows, so boxes that overlap, also only at a
// border, map to cell ranges that overlap.
int RenderSegmentGrid::CellX(double x) const {
  return GridCell((x - m_minX) * m_scaleX, m_columns);
}

int RenderSegmentGrid::CellY(double y) const { return GridCell((y - m_minY) * m_scaleY, m_rows); }

bool RenderSegmentGrid::Candidates(const Box& box, std::vector<uint32_t>& out) const {
  out.clear();
  if (!Finite(box)) return false;
  if (m_boxes.empty() || box.maxX < m_minX || box.minX > m_maxX || box.maxY < m_minY ||
      box.minY > m_maxY)
    return true;
  const int x0 = CellX(box.minX), x1 = CellX(box.maxX);
  const int y0 = CellY(box.minY), y1 = CellY(box.maxY);
  // Entries in the query's cells, row by row: a tall, narrow query covers few
  // of the entries of the rows it crosses.
  size_t visited = 0;
  for (int y = y0; y <= y1 && visited < m_boxes.size(); ++y) {
    const size_t row = size_t(y) * size_t(m_columns);
    visited += m_cellStart[row + size_t(x1) + 1] - m_cellStart[row + size_t(x0)];
  }
  if (visited >= m_boxes.size()) {
    // The query spans most of the grid: testing the boxes one by one is cheaper.
    for (size_t i = 0; i < m_boxes.size(); ++i)
      if (Overlap(m_boxes[i], box)) out.push_back(uint32_t(i));
    return true;
  }
  // A box is taken in the first cell of the query's range that it covers, so
  // once; each cell holds its boxes ascending, so the runs of the cells only
  // need merging.
  size_t runs = 0;
  for (int y = y0; y <= y1; ++y) {
    const size_t row = size_t(y) * size_t(m_columns);
    for (int x = x0; x <= x1; ++x) {
      const size_t before = out.size();
      for (uint32_t e = m_cellStart[row + size_t(x)]; e < m_cellStart[row + size_t(x) + 1]; ++e) {
        const uint32_t i = m_entries[e];
        if ((x != x0 && m_firstColumn[i] < x) || (y != y0 && m_firstRow[i] < y)) continue;
        if (Overlap(m_boxes[i], box)) out.push_back(i);
      }
      runs += out.size() != before;
    }
  }
  if (runs > 1) std::sort(out.begin(), out.end());
  return true;
}
