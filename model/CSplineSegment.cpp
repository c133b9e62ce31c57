/*
 * Holds one Hermite span as a delta and two tangents, filled by Set, and expands it into per-frame
 * points with Sample; GetFrameCount and Sample both treat a stored frame count of zero as one, so
 * the sample count and the number of points written agree.
 */
#include "model/CSplineSegment.h"

void CSplineSegment::Set(float deltaX, float deltaY, float deltaZ, float startTangentX,
                         float startTangentY, float startTangentZ, float endTangentX,
                         float endTangentY, float endTangentZ, int frames) {
  m_deltaX = deltaX;
  m_deltaY = deltaY;
  m_deltaZ = deltaZ;
  m_startTangentX = startTangentX;
  m_startTangentY = startTangentY;
  m_startTangentZ = startTangentZ;
  m_endTangentX = endTangentX;
  m_endTangentY = endTangentY;
  m_endTangentZ = endTangentZ;
  m_frames = frames;
}

// A zero count is stored back as 1, so a later Sample writes the same count; a negative count also
// yields 1 but stays as stored.
int CSplineSegment::GetFrameCount() {
  if (m_frames == 0) m_frames = 1;
  return m_frames < 2 ? 1 : m_frames;
}

void CSplineSegment::Sample(float startX, float startY, float startZ, float* outX, float* outY,
                            float* outZ, int& index) {
  if (m_frames == 0) m_frames = 1;
  outX[index] = startX;
  outY[index] = startY;
  outZ[index] = startZ;
  ++index;
  // Example: with m_frames = 4, t runs 0.25, 0.5 and 0.75; t = 1, the end point, is left to the
  // next span's first sample. A count of 1 or less writes only the start point.
  for (int i = 1; i < m_frames; ++i) {
    // Hermite basis at t = i / frames.
    const double t = double(i) / m_frames;
    // h1 = 3t² − 2t³ weights the delta, h2 = t³ − t² the end tangent and h3 = t³ − 2t² + t the
    // start tangent; at t = 0.5 they are 0.5, −0.125 and 0.125, computed in double and cast to
    // float.
    const double h1 = t * t * (3.0 - 2.0 * t);
    const double h2 = t * t * (t - 1.0);
    const double h3 = t * (t - 1.0) * (t - 1.0);
    outX[index] = static_cast<float>(startX + h1 * m_deltaX + h2 * m_endTangentX + h3 * m_startTangentX);
    outY[index] = static_cast<float>(startY + h1 * m_deltaY + h2 * m_endTangentY + h3 * m_startTangentY);
    outZ[index] = static_cast<float>(startZ + h1 * m_deltaZ + h2 * m_endTangentZ + h3 * m_startTangentZ);
    ++index;
  }
}
