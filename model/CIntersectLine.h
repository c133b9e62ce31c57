#pragma once
// An intersection line: two indices into its object's intersection points.

#include "platform/Archive.h"

class CIntersectLine {
public:
  int m_a = 0;
  int m_b = 0;

  // Intersection data is never stored.
  void Serialize(platform::CArchive&) {}
};
