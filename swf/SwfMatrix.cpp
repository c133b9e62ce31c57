/*
 * Packs and unpacks the SWF MATRIX as a bit field. It holds a flag bit and an optional scale pair,
 * then a flag bit and an optional rotate/skew pair, and always ends with a translation pair. Each
 * pair shares one 5-bit field size, and the writer flushes its bits to whole bytes. Fixed-point
 * terms travel as 32-bit 16.16 numbers.
 */
#include "swf/SwfMatrix.h"

#include <algorithm>

#include "swf/SwfBitCounts.h"
#include "swf/SwfBitReader.h"
#include "swf/SwfBitWriter.h"

namespace {

// A pair of signed values sharing one field size stored in five bits.
void WritePair(SwfBitWriter& w, int32_t a, int32_t b) {
  // The shared size is the larger of the two signed widths, so both values fit.
  const int n = std::max(SignedBitCount(a), SignedBitCount(b));
  w.WriteBits(n, 5);
  w.WriteBits(MaskToBitCount(a, n), n);
  w.WriteBits(MaskToBitCount(b, n), n);
}

int32_t ReadSigned(SwfBitReader& r, int n) {
  uint32_t raw = 0;
  r.ReadBits(raw, n);
  // Turns the n-bit two's-complement value back into a negative number where its top bit is set.
  return SignExtend(static_cast<int32_t>(raw), n);
}

void SetFixed(SwfFixed16& f, int32_t v) {
  // The high 16 bits become the integer part and the low 16 bits the fraction; 0x00018000 gives
  // integer 1, fraction 0x8000, or 1.5.
  f.m_integer = static_cast<int16_t>(static_cast<uint32_t>(v) >> 16);
  f.m_fraction = static_cast<uint16_t>(v & 0xFFFF);
}

void ReadFixedPair(SwfBitReader& r, SwfFixed16& a, SwfFixed16& b) {
  uint32_t n = 0;
  r.ReadBits(n, 5);
  SetFixed(a, ReadSigned(r, int(n)));
  SetFixed(b, ReadSigned(r, int(n)));
}

}  // namespace

SwfOutStream& WriteMatrix(SwfOutStream& os, const SwfMatrix& m) {
  SwfBitWriter w;
  w.WriteBits(m.m_hasScale ? 1 : 0, 1);
  if (m.m_hasScale) WritePair(w, m.m_scaleX.FixedToInt32(), m.m_scaleY.FixedToInt32());
  w.WriteBits(m.m_hasRotate ? 1 : 0, 1);
  if (m.m_hasRotate) WritePair(w, m.m_rotateSkew0.FixedToInt32(), m.m_rotateSkew1.FixedToInt32());
  WritePair(w, m.m_translateX, m.m_translateY);
  return w.Flush(os);
}

SwfInStream& ReadMatrix(SwfInStream& is, SwfMatrix& m) {
  SwfBitReader r(is);
  r.ReadBits(m.m_hasScale, 1);
  if (m.m_hasScale) ReadFixedPair(r, m.m_scaleX, m.m_scaleY);
  r.ReadBits(m.m_hasRotate, 1);
  if (m.m_hasRotate) ReadFixedPair(r, m.m_rotateSkew0, m.m_rotateSkew1);
  uint32_t n = 0;
  r.ReadBits(n, 5);
  // A field size of 0 holds no bits, so both translations are 0.
  if (n == 0) {
    m.m_translateX = 0;
    m.m_translateY = 0;
  } else {
    m.m_translateX = static_cast<int16_t>(ReadSigned(r, int(n)));
    m.m_translateY = static_cast<int16_t>(ReadSigned(r, int(n)));
  }
  r.Finish();
  return is;
}
