#pragma once
// One span of a cubic spline in Hermite form, sampled at whole frames.

#include <vector>

class CSplineSegment {
public:
  float m_deltaX = 0.0f;
  float m_deltaY = 0.0f;
  float m_deltaZ = 0.0f;
  float m_startTangentX = 0.0f;
  float m_startTangentY = 0.0f;
  float m_startTangentZ = 0.0f;
  float m_endTangentX = 0.0f;
  float m_endTangentY = 0.0f;
  float m_endTangentZ = 0.0f;
  int m_frames = 0;

  void Set(float deltaX, float deltaY, float deltaZ, float startTangentX, float startTangentY,
           float startTangentZ, float endTangentX, float endTangentY, float endTangentZ,
           int frames);

  // Number of samples the span yields: at least 1.
  int GetFrameCount();

  // Writes GetFrameCount() samples (the start point first, never the end
  // point) into the arrays from `index` on and advances `index`. The arrays
  // must hold at least index + GetFrameCount() entries.
  void Sample(float startX, float startY, float startZ, float* outX, float* outY, float* outZ,
              int& index);
};
