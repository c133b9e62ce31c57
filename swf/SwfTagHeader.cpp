/*
 * Packs a tag's code and body length into a 16-bit record header: code times 64 plus length, or
 * code times 64 plus 63 followed by a 32-bit length.
 */
#include "swf/SwfTagHeader.h"

namespace {
constexpr uint32_t kLongLength = 63;  // the short-form length that announces the long form
}

SwfOutStream& SwfTagHeader::Write(SwfOutStream& os) { return WriteTagHeader(os, *this); }

SwfInStream& SwfTagHeader::Read(SwfInStream& is) { return ReadTagHeader(is, *this); }

SwfOutStream& WriteTagHeader(SwfOutStream& os, const SwfTagHeader& h) {
  // Example: code 12 with 10 body bytes writes 778; with 100 bytes it writes 831, then 100.
  if (h.m_length < kLongLength) return SwfPutU16(os, static_cast<unsigned>(h.m_code * 64u + h.m_length) & 0xFFFFu);
  SwfPutU16(os, static_cast<unsigned>(h.m_code * 64u + kLongLength) & 0xFFFFu);
  return SwfPutU32(os, h.m_length);
}

SwfInStream& ReadTagHeader(SwfInStream& is, SwfTagHeader& h) {
  const uint16_t v = SwfGetU16(is);
  h.m_code = v / 64;
  h.m_length = v % 64;
  if (h.m_length == kLongLength) h.m_length = SwfGetU32(is);
  return is;
}
