#include "model/WorldFaceGrid.h"

#include <algorithm>
#include <cmath>

namespace {

// Cells per face on average, and the most cells along one axis.
constexpr double kCellsPerFace = 1.0;
constexpr int kMaxCellsPerAxis = 256;
// Cell entries per face beyond which the grid is made coarser.
constexpr double kMaxEntriesPerFace = 32.0;

bool FiniteBounds(const VMRFace& f) {
  return std::isfinite(f.m_minX) && std::isfinite(f.m_maxX) && std::isfinite(f.m_minY) &&
         std::isfinite(f.m_maxY) && std::isfinite(f.m_minZ) && std::isfinite(f.m_maxZ);
}

double Lo(const VMRFace& f, int axis) { return axis == 0 ? f.m_minX : axis == 1 ? f.m_minY : f.m_minZ; }
double Hi(const VMRFace& f, int axis) { return axis == 0 ? f.m_maxX : axis == 1 ? f.m_maxY : f.m_maxZ; }

// Cells along each axis so that their number is about `target` and they are
// about as long on every axis that has an extent.
void ChooseDims(const double extent[3], double target, int dims[3]) {
  bool fixed[3];
  for (int a = 0; a < 3; ++a) {
    dims[a] = 1;
    fixed[a] = !(extent[a] > 0.0);
  }
  for (int round = 0; round < 3; ++round) {
    double volume = 1.0, cells = target;
    int free = 0;
    for (int a = 0; a < 3; ++a) {
      if (fixed[a]) {
        cells /= dims[a];
      } else {
        volume *= extent[a];
        ++free;
      }
    }
    if (free == 0) return;
    const double side = std::pow(volume / std::max(cells, 1.0), 1.0 / free);
    bool changed = false;
    for (int a = 0; a < 3; ++a) {
      if (fixed[a]) continue;
      const double n = side > 0.0 ? extent[a] / side : 1.0;
      dims[a] = static_cast<int>(std::clamp(std::round(std::min(n, double(kMaxCellsPerAxis))), 1.0,
                                            double(kMaxCellsPerAxis)));
      if (n < 1.0) {
        fixed[a] = true;
        changed = true;
      }
    }
    if (!changed) return;
  }
}

}  // namespace

void WorldFaceGrid::Reserve(size_t faceCount) {
  m_all.reserve(faceCount);
  m_faceCells.reserve(faceCount * 6);
  m_cellStart.reserve(size_t(kCellsPerFace * double(faceCount)) + 2);
}

void WorldFaceGrid::Build(const std::vector<VMRFace>& faces, const std::vector<uint32_t>& faceIds) {
  BuildOver([&faces](size_t i) -> const VMRFace& { return faces[i]; }, faces.size(), faceIds);
}

void WorldFaceGrid::BuildOverRecords(const std::vector<std::unique_ptr<VMRFace>>& faces,
                                     std::span<const uint32_t> faceIds) {
  BuildOver([&faces](size_t i) -> const VMRFace& { return *faces[i]; }, faces.size(), faceIds);
}

template <class FaceAt>
void WorldFaceGrid::BuildOver(FaceAt faceAt, size_t faceCount, std::span<const uint32_t> faceIds) {
  m_all.assign(faceIds.begin(), faceIds.end());
  m_indexed = false;
  m_cellStart.clear();
  m_entries.clear();
  m_faceCells.clear();
  if (faceIds.empty()) return;

  for (int a = 0; a < 3; ++a) {
    m_min[a] = INFINITY;
    m_max[a] = -INFINITY;
  }
  for (uint32_t i : faceIds) {
    const VMRFace& face = faceAt(i);
    if (!FiniteBounds(face)) return;
    for (int a = 0; a < 3; ++a) {
      m_min[a] = std::min(m_min[a], Lo(face, a));
      m_max[a] = std::max(m_max[a], Hi(face, a));
    }
  }

  double extent[3];
  for (int a = 0; a < 3; ++a) extent[a] = m_max[a] - m_min[a];
  ChooseDims(extent, std::max(1.0, kCellsPerFace * double(faceIds.size())), m_dims);

  // Faces that each span many cells would fill the grid many times over;
  // halve the resolution until the entries fit.
  const double limit = kMaxEntriesPerFace * double(faceIds.size());
  m_indexed = true;
  m_faceCells.assign(faceCount * 6, 0);
  for (;;) {
    for (int a = 0; a < 3; ++a) m_scale[a] = extent[a] > 0.0 ? m_dims[a] / extent[a] : 0.0;
    if (FindFaceCells(faceAt, limit + CellCount())) break;
    for (int& d : m_dims) d = std::max(1, d / 2);
  }

  // Count the faces of every cell, then fill the cells in face order; the
  // filling moves each cell's start to the next cell's, so it is moved back.
  const size_t cellCount = size_t(CellCount());
  m_cellStart.assign(cellCount + 1, 0);
  for (uint32_t i : faceIds) {
    const uint16_t* r = &m_faceCells[size_t(i) * 6];
    for (int z = r[4]; z <= r[5]; ++z)
      for (int y = r[2]; y <= r[3]; ++y)
        for (int x = r[0]; x <= r[1]; ++x) ++m_cellStart[CellIndex(x, y, z) + 1];
  }
  for (size_t c = 0; c < cellCount; ++c) m_cellStart[c + 1] += m_cellStart[c];
  m_entries.resize(m_cellStart[cellCount]);
  for (uint32_t i : faceIds) {
    const uint16_t* r = &m_faceCells[size_t(i) * 6];
    for (int z = r[4]; z <= r[5]; ++z)
      for (int y = r[2]; y <= r[3]; ++y)
        for (int x = r[0]; x <= r[1]; ++x) m_entries[m_cellStart[CellIndex(x, y, z)]++] = i;
  }
  for (size_t c = cellCount; c > 0; --c) m_cellStart[c] = m_cellStart[c - 1];
  m_cellStart[0] = 0;
}

template <class FaceAt>
bool WorldFaceGrid::FindFaceCells(FaceAt faceAt, double limit) {
  const bool coarsest = m_dims[0] == 1 && m_dims[1] == 1 && m_dims[2] == 1;
  double entries = 0.0;
  int range[6];
  for (uint32_t i : m_all) {
    CellRange(faceAt(i), range);
    uint16_t* cells = &m_faceCells[size_t(i) * 6];
    for (int k = 0; k < 6; ++k) cells[k] = static_cast<uint16_t>(range[k]);
    entries += double(range[1] - range[0] + 1) * double(range[3] - range[2] + 1) *
               double(range[5] - range[4] + 1);
    if (entries > limit && !coarsest) return false;
  }
  return true;
}

// The same rounding maps a face's bounds and a box to cells, and it never
// decreases as the coordinate grows, so bounds that meet a box on an axis
// have a cell range there that meets the box's.
int WorldFaceGrid::Cell(int axis, double v) const {
  const double cell = (v - m_min[axis]) * m_scale[axis];
  if (!(cell > 0.0)) return 0;
  if (cell >= double(m_dims[axis])) return m_dims[axis] - 1;
  return static_cast<int>(cell);
}

void WorldFaceGrid::CellRange(const VMRFace& box, int range[6]) const {
  for (int a = 0; a < 3; ++a) {
    range[2 * a] = Cell(a, Lo(box, a));
    range[2 * a + 1] = Cell(a, Hi(box, a));
  }
}

std::span<const uint32_t> WorldFaceGrid::Candidates(const VMRFace& box,
                                                    std::vector<uint32_t>& scratch) const {
  if (!m_indexed) return m_all;
  // Beyond the bounds of all faces on some axis: no face meets the box.
  for (int a = 0; a < 3; ++a)
    if (Hi(box, a) < m_min[a] || Lo(box, a) > m_max[a]) return {};
  if (!FiniteBounds(box)) return m_all;

  int r[6];
  CellRange(box, r);
  if (r[0] == r[1] && r[2] == r[3] && r[4] == r[5]) {
    const size_t c = CellIndex(r[0], r[2], r[4]);
    return {m_entries.data() + m_cellStart[c], m_entries.data() + m_cellStart[c + 1]};
  }

  // A face that spans several of the box's cells is taken in the first of them.
  scratch.clear();
  for (int z = r[4]; z <= r[5]; ++z) {
    for (int y = r[2]; y <= r[3]; ++y) {
      for (int x = r[0]; x <= r[1]; ++x) {
        const size_t c = CellIndex(x, y, z);
        for (uint32_t k = m_cellStart[c]; k < m_cellStart[c + 1]; ++k) {
          const uint32_t f = m_entries[k];
          const uint16_t* first = &m_faceCells[size_t(f) * 6];
          if (std::max<int>(first[0], r[0]) == x && std::max<int>(first[2], r[2]) == y &&
              std::max<int>(first[4], r[4]) == z)
            scratch.push_back(f);
        }
      }
    }
  }
  std::sort(scratch.begin(), scratch.end());
  return scratch;
}
