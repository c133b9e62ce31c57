#pragma once
// The SWF MATRIX: optional scale and rotate/skew terms (16.16 fixed point)
// and a translation in twips.

#include <cstdint>

#include "swf/SwfByteStreams.h"
#include "swf/SwfFixed.h"

struct SwfMatrix {
  uint8_t m_hasScale = 0;
  SwfFixed16 m_scaleX;
  SwfFixed16 m_scaleY;
  uint8_t m_hasRotate = 0;
  SwfFixed16 m_rotateSkew0;
  SwfFixed16 m_rotateSkew1;
  int16_t m_translateX = 0;
  int16_t m_translateY = 0;
};

SwfOutStream& WriteMatrix(SwfOutStream& os, const SwfMatrix& matrix);
SwfInStream& ReadMatrix(SwfInStream& is, SwfMatrix& matrix);
