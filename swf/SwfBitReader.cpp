/*
 * Reads bit fields one source byte at a time, and puts back a partly consumed byte so that
 * m_bitsUsed and the stream position stay in step.
 */
#include "swf/SwfBitReader.h"

// The first byte yields only its bits after m_bitsUsed: with 5 used and n 6, it gives 3 bits and
// the next byte 3 more, leaving m_bitsUsed 3 with that byte put back.
uint32_t SwfBitReader::Read(int32_t n) {
  if (n > 32) n = 32;
  uint64_t value = 0;
  int32_t remaining = n;
  int32_t used = m_bitsUsed;
  while (remaining > 0) {
    const int c = SwfGetByte(*m_pStream);
    const uint32_t byte = (c < 0) ? 0xFFu : static_cast<uint32_t>(c);
    const int32_t avail = 8 - used;
    const int32_t take = remaining < avail ? remaining : avail;
    const uint32_t bits = (byte >> (avail - take)) & ((1u << take) - 1u);
    value = (value << take) | bits;
    remaining -= take;
    used = 0;
  }
  m_bitsUsed = (m_bitsUsed + n) % 8;
  if (m_bitsUsed != 0) m_pStream->unget();
  return static_cast<uint32_t>(value);
}

void SwfBitReader::ReadBits(uint8_t& result, int32_t n) {
  if (n > 0) result = static_cast<uint8_t>(Read(n));
}

void SwfBitReader::ReadBits(uint16_t& result, int32_t n) {
  if (n > 0) result = static_cast<uint16_t>(Read(n));
}

void SwfBitReader::ReadBits(uint32_t& result, int32_t n) {
  if (n > 0) result = Read(n);
}

void SwfBitReader::Finish() {
  if (m_bitsUsed != 0) {
    SwfGetByte(*m_pStream);
    m_bitsUsed = 0;
  }
}
