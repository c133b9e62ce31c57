/*
 * Builds and writes the uncompressed SWF file header. The constructor spans the frame rectangle
 * from the origin to width and height and turns the frame rate into 8.8 fixed point.
 */
#include "swf/SwfHeader.h"

namespace {
// Signature, version, file length, frame rate and frame count.
constexpr uint32_t kFixedHeaderBytes = 12;
}  // namespace

SwfHeader::SwfHeader(uint8_t version, uint32_t bodyLength, int32_t width, int32_t height, double frameRate,
                     uint16_t frameCount)
    : m_version(version), m_bodyLength(bodyLength), m_frameCount(frameCount) {
  m_frameRect.m_xMax = width;
  m_frameRect.m_yMax = height;
  m_frameRate.Fixed8FromDouble(frameRate);
}

SwfOutStream& WriteSwfHeader(SwfOutStream& os, const SwfHeader& h) {
  // The rectangle is a 5-bit size field and then four fields of that size, rounded up to whole
  // bytes; with 15-bit fields that is 5 + 60 = 65 bits, so 9 bytes.
  const uint32_t rectBytes = static_cast<uint32_t>((5 + 4 * SwfRectBits(h.m_frameRect) + 7) / 8);
  SwfPutBytes(os, "FWS", 3);
  SwfPutByte(os, h.m_version);
  SwfPutU32(os, kFixedHeaderBytes + rectBytes + h.m_bodyLength);
  WriteRect(os, h.m_frameRect);
  // The fractional byte comes before the integer byte.
  SwfPutByte(os, h.m_frameRate.m_fraction);
  SwfPutByte(os, h.m_frameRate.m_integer);
  return SwfPutU16(os, h.m_frameCount);
}
