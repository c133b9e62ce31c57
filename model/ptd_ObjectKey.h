#pragma once
// An object's transform at one animation frame, with the channels keyed there.

#include "platform/Archive.h"

class ptd_ObjectKey {
public:
  double m_scaleX = 1.0;
  double m_scaleY = 1.0;
  double m_scaleZ = 1.0;
  double m_rotX = 0.0;  // degrees
  double m_rotY = 0.0;
  double m_rotZ = 0.0;
  double m_posX = 0.0;  // millimetres
  double m_posY = 0.0;
  double m_posZ = 0.0;
  int m_positionKeyed = 0;
  int m_rotationKeyed = 0;
  int m_scaleKeyed = 0;

  // Stored as nine doubles (scale, rotation, position) and the three flags.
  void Serialize(platform::CArchive& ar);
};
