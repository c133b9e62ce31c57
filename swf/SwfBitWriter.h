#pragma once
// Collects the bit fields of one bit-packed structure, most significant bit
// first, and puts the finished bytes into an output stream. Bits never
// written are 0, so a flushed structure always ends on a byte boundary.

#include <cstdint>
#include <vector>

#include "swf/SwfByteStreams.h"

class SwfBitWriter {
public:
  // Appends the low n bits of value, most significant first; nothing for n <= 0.
  void WriteBits(int32_t value, int32_t n);
  // Appends n whole bytes at the current bit position, without aligning first.
  void WriteBytes(const uint8_t* bytes, int32_t n);
  // Moves the bit count up to the next multiple of 8; adds no byte.
  void Align();
  // Puts every byte begun so far into the stream; the writer keeps them.
  SwfOutStream& Flush(SwfOutStream& os) const;

  int32_t m_bitCount = 0;
  std::vector<uint8_t> m_bytes;
};
