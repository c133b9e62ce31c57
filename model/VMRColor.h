#pragma once
// Serializable RGB byte triple used by lights and the colour dialogs.

#include <cstdint>

#include "platform/Archive.h"

class VMRColor {
public:
  uint8_t m_red = 255;
  uint8_t m_green = 255;
  uint8_t m_blue = 127;

  // Windows colour value: red in the low byte, then green, then blue.
  void SetColorRef(int colorRef);
  int GetColorRef() const;

  // Stored as byte red, green, blue.
  void Serialize(platform::CArchive& ar);
};
