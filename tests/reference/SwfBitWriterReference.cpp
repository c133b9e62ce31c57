/*
 * Writes bit fields one bit at a time, most significant bit first, into a byte vector that gains a
 * zeroed byte at each byte boundary.
 */
#include "SwfBitWriterReference.h"

namespace reference {

void SwfBitByBitWriter::WriteBit(bool bit) {
  if (m_bitCount % 8 == 0) m_bytes.push_back(0);
  if (bit)
    m_bytes[static_cast<size_t>(m_bitCount / 8)] |= static_cast<uint8_t>(0x80u >> (m_bitCount % 8));
  ++m_bitCount;
}

void SwfBitByBitWriter::WriteBits(int32_t value, int32_t n) {
  if (n > 32) n = 32;
  const uint32_t v = static_cast<uint32_t>(value);
  for (int32_t i = n - 1; i >= 0; --i) WriteBit((v >> i) & 1u);
}

void SwfBitByBitWriter::WriteBytes(const uint8_t* bytes, int32_t n) {
  for (int32_t k = 0; k < n; ++k) WriteBits(bytes[k], 8);
}

void SwfBitByBitWriter::Align() {
  // Only the count moves: the skipped bits of the current byte stay zero, and the next bit starts
  // a fresh byte.
  if (m_bitCount % 8 != 0) m_bitCount += 8 - m_bitCount % 8;
}

}  // namespace reference
