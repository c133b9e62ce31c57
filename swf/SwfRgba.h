#pragma once
// A colour of the SWF format, as whole bytes (RGB, RGBA) or as bit fields
// inside a colour transform.

#include <cstdint>

#include "swf/SwfBitReader.h"
#include "swf/SwfBitWriter.h"
#include "swf/SwfByteStreams.h"

struct SwfRgba {
  int16_t m_red = 0;
  int16_t m_green = 0;
  int16_t m_blue = 0;
  int16_t m_alpha = 255;
  uint8_t m_hasAlpha = 0;  // the alpha component belongs to the encoding
};

// Components as SB[n] each, or UB[8] each when n is -1.
void WriteRgbBits(const SwfRgba& colour, SwfBitWriter& writer, int n);
void ReadRgbBits(SwfRgba& colour, SwfBitReader& reader, int n);

// Components as one byte each; 255 and more is written as 0xFF.
SwfOutStream& WriteRgbBytes(SwfOutStream& os, const SwfRgba& colour);
SwfInStream& ReadRgbBytes(SwfInStream& is, SwfRgba& colour);
