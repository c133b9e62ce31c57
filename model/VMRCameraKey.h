#pragma once
// One camera key: position, view target, field of view, roll and the number
// of frames to the next key. Also the record of a camera read from a 3DS file.

#include <string>

#include "platform/Archive.h"

class VMRCameraKey {
public:
  float m_posX = 100.0f;
  float m_posY = 100.0f;
  float m_posZ = 100.0f;
  float m_targetX = 0.0f;
  float m_targetY = 0.0f;
  float m_targetZ = 0.0f;
  float m_fov = 50.0f;  // degrees
  float m_roll = 0.0f;
  int m_positionSelected = 0;  // not stored
  int m_targetSelected = 0;    // not stored
  int m_frameContinuance = 5;
  std::string m_name;

  // Stored as float position x, y, z, target x, y, z, fov, roll, name,
  // int frame continuance.
  void Serialize(platform::CArchive& ar);
};
