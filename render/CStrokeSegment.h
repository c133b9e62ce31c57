#pragma once
// One pen stroke of a frame: colour, start and end pixel (column, row; row 0
// at the top of the job's images) and pen width.

#include <cstdint>

class CStrokeSegment {
public:
  uint8_t m_red = 0;
  uint8_t m_green = 0;
  uint8_t m_blue = 0;
  int m_x0 = 0;
  int m_y0 = 0;
  int m_x1 = 0;
  int m_y1 = 0;
  int m_width = 0;

  CStrokeSegment(uint8_t red, uint8_t green, uint8_t blue) : m_red(red), m_green(green), m_blue(blue) {}
};
