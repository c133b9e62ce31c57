/*
 * Tests whether an index chain is closed, and appends another chain at its last index, taking it
 * forwards or reversed.
 */
#include "render/CPolyline.h"

int CPolyline::IsClosed() const {
  return m_indices.size() >= 3 && m_indices.front() == m_indices.back() ? 1 : 0;
}

int CPolyline::AppendPolyline(const CPolyline& other) {
  if (other.m_indices.empty() || m_indices.empty()) return 0;
  const std::vector<uint32_t>& more = other.m_indices;
  if (other.First() == Last()) {
    m_indices.insert(m_indices.end(), more.begin() + 1, more.end());
  } else if (other.Last() == Last()) {
    m_indices.insert(m_indices.end(), more.rbegin() + 1, more.rend());
  } else {
    return 0;
  }
  // A one-index chain adds nothing, so it reports 0.
  return more.size() >= 2 ? 1 : 0;
}
