#pragma once
// A named point light of the document.

#include <string>

#include "model/VMRColor.h"
#include "platform/Archive.h"

class VMRLight {
public:
  std::string m_name;
  int m_on = 1;
  VMRColor m_color;
  double m_posX = 0.0;
  double m_posY = 0.0;
  double m_posZ = 0.0;
  int m_reserved = 0;
  int m_selected = 0;  // not stored

  // Stored as name, on, reserved, position x, y, z, colour.
  void Serialize(platform::CArchive& ar);
};
