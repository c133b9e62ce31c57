#include "swf/SwfBitWriter.h"

#include <algorithm>

// The fields go in whole pieces: each step fills the rest of the byte being
// written (or a new one) with as many of the field's top bits as it holds.
// The byte being written is always the last one begun.
void SwfBitWriter::WriteBits(int32_t value, int32_t n) {
  if (n <= 0) return;
  if (n > 32) n = 32;
  const uint64_t v = static_cast<uint32_t>(value);
  while (n > 0) {
    const int32_t used = m_bitCount % 8;
    if (used == 0) m_bytes.push_back(0);
    const int32_t room = 8 - used;
    const int32_t take = std::min(room, n);
    const auto bits = static_cast<uint32_t>((v >> (n - take)) & ((1u << take) - 1u));
    m_bytes.back() = static_cast<uint8_t>(m_bytes.back() | (bits << (room - take)));
    n -= take;
    m_bitCount += take;
  }
}

void SwfBitWriter::WriteBytes(const uint8_t* bytes, int32_t n) {
  if (n <= 0) return;
  if (m_bitCount % 8 == 0) {
    // On a byte boundary the bytes are copied as they are.
    m_bytes.insert(m_bytes.end(), bytes, bytes + n);
    m_bitCount += 8 * n;
    return;
  }
  for (int32_t k = 0; k < n; ++k) WriteBits(bytes[k], 8);
}

void SwfBitWriter::Align() {
  if (m_bitCount % 8 != 0) m_bitCount += 8 - m_bitCount % 8;
}

SwfOutStream& SwfBitWriter::Flush(SwfOutStream& os) const {
  return SwfPutBytes(os, m_bytes.data(), m_bytes.size());
}
