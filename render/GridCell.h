#pragma once
// The cell of the screen grids (faces, segments) that a position falls in:
// v is the position in cells from the grid's low edge, `count` the cells
// along that side. The rounding never decreases as v grows.

#include <algorithm>
#include <cmath>

inline int GridCell(double v, int count) {
  // Within the grid truncation is the floor, and no clamp is needed.
  if (v >= 0.0 && v < double(count - 1)) return static_cast<int>(v);
  return static_cast<int>(std::clamp(std::floor(v), 0.0, double(count - 1)));
}
