/*
 * Converts between the three colour bytes and one packed int, and stores the bytes.
 */
#include "model/VMRColor.h"

void VMRColor::SetColorRef(int colorRef) {
  // Working on the unsigned value keeps the shifts defined for a negative int; bits above blue's
  // byte are dropped, so 0x123456 gives red 0x56, green 0x34 and blue 0x12.
  const auto value = static_cast<uint32_t>(colorRef);
  m_red = static_cast<uint8_t>(value & 0xFF);
  m_green = static_cast<uint8_t>((value >> 8) & 0xFF);
  m_blue = static_cast<uint8_t>((value >> 16) & 0xFF);
}

// Packs the bytes the same way SetColorRef unpacks them, with the top byte always zero.
int VMRColor::GetColorRef() const { return m_red | (m_green << 8) | (m_blue << 16); }

void VMRColor::Serialize(platform::CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_red << m_green << m_blue;
  } else {
    ar >> m_red >> m_green >> m_blue;
  }
}
