#pragma once
// A screen grid over the boxes of segments (the occluding edges of the
// splitting steps): for a query box it gives, ascending and each once, the
// segments whose boxes may overlap it, borders included. Every segment whose
// box overlaps the query box is among them, so a scan over only those, in
// that order, meets the same segments in the same order as a scan over all.

#include <cstdint>
#include <memory>
#include <vector>

class RenderSegmentGrid {
public:
  struct Box {
    double minX, maxX, minY, maxY;
  };

  // Null when a box is not finite: then every segment is asked.
  static std::unique_ptr<RenderSegmentGrid> Build(std::vector<Box> boxes);

  // Appends the candidates for `box` to `out` (cleared first). False, with
  // `out` empty, when the query box is not finite: ask every segment then.
  bool Candidates(const Box& box, std::vector<uint32_t>& out) const;

  size_t SegmentCount() const { return m_boxes.size(); }

private:
  int CellX(double x) const;
  int CellY(double y) const;
  // Cell entries the boxes need at the present resolution.
  double Entries() const;
  void Fill();

  std::vector<Box> m_boxes;
  std::vector<int> m_firstColumn, m_firstRow;  // cell of each box's lower corner
  double m_minX = 0, m_maxX = 0, m_minY = 0, m_maxY = 0;
  double m_scaleX = 0, m_scaleY = 0;  // cells per pixel
  int m_columns = 1, m_rows = 1;
  std::vector<uint32_t> m_cellStart;  // m_columns * m_rows + 1 offsets into m_entries
  std::vector<uint32_t> m_entries;
};
