/*
 * Packs and unpacks a RECT as a five-bit field size shared by all four coordinates, then the
 * coordinates in the order xMin, xMax, yMin, yMax, padded to a whole byte.
 */
#include "swf/SwfRect.h"

#include <algorithm>

#include "swf/SwfBitCounts.h"
#include "swf/SwfBitReader.h"
#include "swf/SwfBitWriter.h"

int SwfRectBits(const SwfRect& rect) {
  return std::max({SignedBitCount(rect.m_xMin), SignedBitCount(rect.m_xMax), SignedBitCount(rect.m_yMin),
                   SignedBitCount(rect.m_yMax)});
}

SwfOutStream& WriteRect(SwfOutStream& os, const SwfRect& rect) {
  const int nbits = SwfRectBits(rect);
  SwfBitWriter w;
  w.WriteBits(nbits, 5);
  for (int32_t v : {rect.m_xMin, rect.m_xMax, rect.m_yMin, rect.m_yMax}) w.WriteBits(MaskToBitCount(v, nbits), nbits);
  return w.Flush(os);
}

SwfInStream& ReadRect(SwfInStream& is, SwfRect& rect) {
  // The field size sits in the top five bits of the first byte.
  const int first = SwfGetByte(is);
  // A failed read is taken as 0xFF, which gives a field size of 31.
  const int nbits = ((first < 0 ? 0xFF : first) >> 3) & 0x1F;
  // The byte goes back so the bit reader starts on it, with its five size bits counted as already
  // used.
  is.unget();
  SwfBitReader r(is);
  r.m_bitsUsed = 5;
  int32_t* fields[4] = {&rect.m_xMin, &rect.m_xMax, &rect.m_yMin, &rect.m_yMax};
  for (int32_t* f : fields) {
    uint32_t raw = 0;
    r.ReadBits(raw, nbits);
    *f = SignExtend(static_cast<int32_t>(raw), nbits);
  }
  r.Finish();
  return is;
}
