#pragma once
// One colour of a material as three bytes.

#include <cstdint>

#include "platform/Archive.h"

class VMRMaterialColor {
public:
  uint8_t m_red = 0;
  uint8_t m_green = 0;
  uint8_t m_blue = 0;

  // Stored as byte red, green, blue.
  void Serialize(platform::CArchive& ar);
};
