#pragma once
// The SWF RECT: a rectangle in twips, bit-packed with one common field size.

#include <cstdint>

#include "swf/SwfByteStreams.h"

struct SwfRect {
  int32_t m_xMin = 0;
  int32_t m_yMin = 0;
  int32_t m_xMax = 0;
  int32_t m_yMax = 0;
};

// The field size WriteRect chooses for the rectangle.
int SwfRectBits(const SwfRect& rect);

SwfOutStream& WriteRect(SwfOutStream& os, const SwfRect& rect);
SwfInStream& ReadRect(SwfInStream& is, SwfRect& rect);
