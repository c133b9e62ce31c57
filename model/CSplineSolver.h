#pragma once
// Tangents of a cubic spline through n points, each span lasting a given
// number of frames, from the chord lengths of the neighbouring spans: a
// tridiagonal system solved by ten Jacobi iterations, in single precision.

#include <vector>

class CSplineSolver {
public:
  int m_count = 0;
  std::vector<float> m_pointX, m_pointY, m_pointZ;
  std::vector<int> m_frames;  // frames of the span from point i to point i+1
  std::vector<float> m_deltaX, m_deltaY, m_deltaZ;
  std::vector<float> m_tangentX, m_tangentY, m_tangentZ;
  std::vector<float> m_endTangentX, m_endTangentY, m_endTangentZ;
  std::vector<float> m_ratio;
  std::vector<float> m_lower, m_diag, m_upper;

  // Sets the point count and gives all seventeen arrays n zeroed entries.
  void Allocate(int n);
  // Fills differences, ratios, diagonals, tangents and end tangents.
  // Fewer than two points leave the solver as it is.
  void Solve();
  // Releases the seventeen arrays.
  void Free();
};
