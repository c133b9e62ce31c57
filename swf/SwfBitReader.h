#pragma once
// Takes bit fields, most significant bit first, out of an input stream.
// While part of a byte is consumed, that byte has been put back into the
// stream, so the next read, bit-wise or byte-wise, gets it again. The end of
// input is not tested: missing bits read as 1, and the stream's state tells
// the caller that the input has ended.

#include <cstdint>

#include "swf/SwfByteStreams.h"

class SwfBitReader {
public:
  explicit SwfBitReader(SwfInStream& is) : m_pStream(&is) {}

  // Reads n bits as an unsigned number, truncated to the result's width.
  // n of 0 or less reads nothing and leaves result untouched.
  void ReadBits(uint8_t& result, int32_t n);
  void ReadBits(uint16_t& result, int32_t n);
  void ReadBits(uint32_t& result, int32_t n);
  // Skips the rest of a partly consumed byte.
  void Finish();

  SwfInStream* m_pStream;
  int32_t m_bitsUsed = 0;

private:
  uint32_t Read(int32_t n);
};
