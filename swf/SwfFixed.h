#pragma once
// Fixed-point numbers of the SWF format: 16.16 (matrix terms) and 8.8
// (the frame rate).

#include <cstdint>

class SwfFixed16 {
public:
  // Integer part floor(x), fraction the rest in units of 1/65536, truncated.
  void FixedFromDouble(double x);
  // The value as one 32-bit number, as it goes into a bit field.
  int32_t FixedToInt32() const;

  int16_t m_integer = 0;
  uint16_t m_fraction = 0;
};

class SwfFixed8 {
public:
  // Integer part floor(x), fraction the rest in units of 1/256, truncated.
  void Fixed8FromDouble(double x);

  uint8_t m_integer = 0;
  uint8_t m_fraction = 0;
};
