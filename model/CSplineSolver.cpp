#include "model/CSplineSolver.h"

#include <cmath>

namespace {

constexpr int kJacobiIterations = 10;

// Euclidean length of span i, in double precision.
double SpanLength(const CSplineSolver& s, int i) {
  const double dx = s.m_deltaX[i], dy = s.m_deltaY[i], dz = s.m_deltaZ[i];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Tangents of one axis: right-hand side from the span vectors, then a fixed
// number of Jacobi iterations on the tridiagonal system; the result replaces
// the right-hand side.
void SolveAxis(const CSplineSolver& s, const std::vector<float>& delta, std::vector<float>& tangent) {
  const int n = s.m_count;
  const std::vector<float>& r = s.m_ratio;
  tangent[0] = static_cast<float>(3.0 * delta[0]);
  for (int j = 1; j <= n - 2; ++j) {
    tangent[j] = static_cast<float>(3.0 * (double(r[j - 1]) * r[j - 1] * delta[j] + delta[j - 1]));
  }
  tangent[n - 1] = static_cast<float>(3.0 * delta[n - 2]);

  const std::vector<float>& a = s.m_lower;
  const std::vector<float>& b = s.m_diag;
  const std::vector<float>& c = s.m_upper;
  const std::vector<float> rhs = tangent;
  std::vector<float> x(n), next(n);
  for (int j = 0; j < n; ++j) x[j] = static_cast<float>(double(rhs[j]) / b[j]);
  for (int k = 0; k < kJacobiIterations; ++k) {
    next[0] = static_cast<float>((double(rhs[0]) - double(c[0]) * x[1]) / b[0]);
    for (int j = 1; j <= n - 2; ++j) {
      next[j] = static_cast<float>(
          (double(rhs[j]) - double(a[j]) * x[j - 1] - double(c[j]) * x[j + 1]) / b[j]);
    }
    next[n - 1] = static_cast<float>((double(rhs[n - 1]) - double(a[n - 1]) * x[n - 2]) / b[n - 1]);
    x.swap(next);
  }
  tangent = x;
}

}  // namespace

void CSplineSolver::Allocate(int n) {
  m_count = n < 0 ? 0 : n;
  const size_t size = static_cast<size_t>(m_count);
  for (std::vector<float>* v :
       {&m_pointX, &m_pointY, &m_pointZ, &m_deltaX, &m_deltaY, &m_deltaZ, &m_tangentX, &m_tangentY,
        &m_tangentZ, &m_endTangentX, &m_endTangentY, &m_endTangentZ, &m_ratio, &m_lower, &m_diag,
        &m_upper}) {
    v->assign(size, 0.0f);
  }
  m_frames.assign(size, 0);
}

void CSplineSolver::Solve() {
  const int n = m_count;
  if (n < 2 || m_pointX.size() < size_t(n) || m_frames.size() < size_t(n)) return;

  // Span vectors.
  for (int i = 0; i <= n - 2; ++i) {
    m_deltaX[i] = static_cast<float>(double(m_pointX[i + 1]) - m_pointX[i]);
    m_deltaY[i] = static_cast<float>(double(m_pointY[i + 1]) - m_pointY[i]);
    m_deltaZ[i] = static_cast<float>(double(m_pointZ[i + 1]) - m_pointZ[i]);
  }

  // Chord ratios. Where either span has no length the ratio has no meaning
  // (and would divide by zero or empty a diagonal); 1 keeps the system sound.
  for (int i = 0; i <= n - 3; ++i) {
    const double here = SpanLength(*this, i);
    const double next = SpanLength(*this, i + 1);
    m_ratio[i] = (here == 0.0 || next == 0.0) ? 1.0f : static_cast<float>(here / next);
  }
  m_ratio[n - 2] = 1.0f;

  // The three diagonals.
  m_diag[0] = 2.0f;
  m_upper[0] = m_ratio[0];
  for (int j = 1; j <= n - 2; ++j) {
    const double r = m_ratio[j - 1];
    m_lower[j] = 1.0f;
    m_diag[j] = static_cast<float>(2.0 * r * (r + 1.0));
    m_upper[j] = static_cast<float>(r * r * m_ratio[j]);
  }
  m_lower[n - 1] = 1.0f;
  m_diag[n - 1] = static_cast<float>(2.0 * m_ratio[n - 2]);

  SolveAxis(*this, m_deltaX, m_tangentX);
  SolveAxis(*this, m_deltaY, m_tangentY);
  SolveAxis(*this, m_deltaZ, m_tangentZ);

  // A span between coincident points stays where it is: no tangent at either
  // of its ends, so the curve does not swing out and back.
  for (int i = 0; i <= n - 2; ++i) {
    if (SpanLength(*this, i) == 0.0) {
      m_tangentX[i] = m_tangentY[i] = m_tangentZ[i] = 0.0f;
      m_tangentX[i + 1] = m_tangentY[i + 1] = m_tangentZ[i + 1] = 0.0f;
    }
  }

  // Tangent at the end of every span, rescaled to that span.
  for (int i = 0; i <= n - 2; ++i) {
    m_endTangentX[i] = static_cast<float>(double(m_ratio[i]) * m_tangentX[i + 1]);
    m_endTangentY[i] = static_cast<float>(double(m_ratio[i]) * m_tangentY[i + 1]);
    m_endTangentZ[i] = static_cast<float>(double(m_ratio[i]) * m_tangentZ[i + 1]);
  }
}

void CSplineSolver::Free() {
  for (std::vector<float>* v :
       {&m_pointX, &m_pointY, &m_pointZ, &m_deltaX, &m_deltaY, &m_deltaZ, &m_tangentX, &m_tangentY,
        &m_tangentZ, &m_endTangentX, &m_endTangentY, &m_endTangentZ, &m_ratio, &m_lower, &m_diag,
        &m_upper}) {
    std::vector<float>().swap(*v);
  }
  std::vector<int>().swap(m_frames);
  m_count = 0;
}
