#pragma once
// A uniform grid over the world bounds of one object's faces. For a box it
// gives, ascending and each once, the faces whose bounds may meet the box:
// every face whose bounds meet it (borders included) is among them, so a
// search that asks only those faces finds what a search over all faces finds,
// in the same order.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "model/VMRFace.h"

class WorldFaceGrid {
public:
  // Indexes faces[i] for every i in `faceIds` (ascending). When some of their
  // bounds are not finite, no grid is built and every listed face is a
  // candidate of every box.
  void Build(const std::vector<VMRFace>& faces, const std::vector<uint32_t>& faceIds);
  // The same over an object's face records, read in place.
  void BuildOverRecords(const std::vector<std::unique_ptr<VMRFace>>& faces,
                        std::span<const uint32_t> faceIds);
  // Takes the memory for a Build over up to `faceCount` faces.
  void Reserve(size_t faceCount);

  // The candidates for the bounds of `box`; `scratch` may hold them. A box
  // whose bounds are not finite gets every listed face.
  std::span<const uint32_t> Candidates(const VMRFace& box, std::vector<uint32_t>& scratch) const;

  bool IsIndexed() const { return m_indexed; }
  int CellCount() const { return m_dims[0] * m_dims[1] * m_dims[2]; }

private:
  int Cell(int axis, double v) const;
  // The cell ranges of bounds, as first x, last x, first y, last y, first z, last z.
  void CellRange(const VMRFace& box, int range[6]) const;
  size_t CellIndex(int x, int y, int z) const {
    return (size_t(z) * size_t(m_dims[1]) + size_t(y)) * size_t(m_dims[0]) + size_t(x);
  }
  // The cell ranges of the listed faces at this resolution; false when their
  // cells would hold more than `limit` entries and the grid can grow coarser.
  template <class FaceAt>
  bool FindFaceCells(FaceAt faceAt, double limit);
  // Build for faceAt(i), i below faceCount.
  template <class FaceAt>
  void BuildOver(FaceAt faceAt, size_t faceCount, std::span<const uint32_t> faceIds);

  template <class T>
  using Array = std::vector<T>;
  bool m_indexed = false;
  Array<uint32_t> m_all;  // every listed face, ascending
  double m_min[3] = {0, 0, 0};
  double m_max[3] = {0, 0, 0};
  double m_scale[3] = {0, 0, 0};  // cells per millimetre
  int m_dims[3] = {1, 1, 1};
  Array<uint32_t> m_cellStart;  // offsets into m_entries, one past the last cell too
  Array<uint32_t> m_entries;    // the faces of each cell, ascending
  Array<uint16_t> m_faceCells;  // per face: its cell range, as CellRange gives it
};
