/*
 * Packs a colour transform into bits: the add and mult flags, a 4-bit field size, then the mult
 * and the add channels, padded to a whole byte. Both directions first set m_hasAlpha on both
 * colours from the version, so the version must be set before either call, and writing changes the
 * cxform.
 */
#include "swf/SwfCxform.h"

#include <algorithm>

#include "swf/SwfBitCounts.h"
#include "swf/SwfBitReader.h"
#include "swf/SwfBitWriter.h"

namespace {

// The widest signed field over the channels; a red of 255 gives 9 bits.
int TermBits(const SwfRgba& c) {
  int n = std::max({SignedBitCount(c.m_red), SignedBitCount(c.m_green), SignedBitCount(c.m_blue)});
  if (c.m_hasAlpha) n = std::max(n, SignedBitCount(c.m_alpha));
  return n;
}

}  // namespace

SwfOutStream& WriteCxform(SwfOutStream& os, SwfCxform& cx) {
  const uint8_t alpha = cx.GetVersion() > 1 ? 1 : 0;
  cx.m_addTerms.m_hasAlpha = alpha;
  cx.m_multTerms.m_hasAlpha = alpha;
  SwfBitWriter w;
  w.WriteBits(cx.m_hasAddTerms ? 1 : 0, 1);
  w.WriteBits(cx.m_hasMultTerms ? 1 : 0, 1);
  // Both colours size the field, present or not.
  const int nbits = std::max(TermBits(cx.m_addTerms), TermBits(cx.m_multTerms));
  w.WriteBits(nbits, 4);
  if (cx.m_hasMultTerms) WriteRgbBits(cx.m_multTerms, w, nbits);
  if (cx.m_hasAddTerms) WriteRgbBits(cx.m_addTerms, w, nbits);
  return w.Flush(os);
}

SwfInStream& ReadCxform(SwfInStream& is, SwfCxform& cx) {
  // The alpha terms are part of the encoding above version 1 only, as the
  // writer writes them.
  const uint8_t alpha = cx.GetVersion() > 1 ? 1 : 0;
  cx.m_addTerms.m_hasAlpha = alpha;
  cx.m_multTerms.m_hasAlpha = alpha;
  SwfBitReader r(is);
  r.ReadBits(cx.m_hasAddTerms, 1);
  r.ReadBits(cx.m_hasMultTerms, 1);
  uint32_t nbits = 0;
  r.ReadBits(nbits, 4);
  if (cx.m_hasMultTerms) ReadRgbBits(cx.m_multTerms, r, int(nbits));
  if (cx.m_hasAddTerms) ReadRgbBits(cx.m_addTerms, r, int(nbits));
  // Skips the rest of the last partly read byte so the stream stands at the next whole byte.
  r.Finish();
  return is;
}
