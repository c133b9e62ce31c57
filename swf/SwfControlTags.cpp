/*
 * Encodes four tag types, each class's Write and Read forwarding to a free function. Writers emit
 * a tag header with the tag code and the exact payload byte count, then the payload, with 16-bit
 * values little-endian. Readers take only the payload, so the header must already have been read.
 */
#include "swf/SwfControlTags.h"

namespace {
constexpr uint16_t kTagEnd = 0;
constexpr uint16_t kTagShowFrame = 1;
constexpr uint16_t kTagSetBackgroundColor = 9;
constexpr uint16_t kTagRemoveObject2 = 28;
}  // namespace

SwfOutStream& SwfTagSetBackgroundColor::Write(SwfOutStream& os) { return WriteSetBackgroundColor(os, *this); }
SwfInStream& SwfTagSetBackgroundColor::Read(SwfInStream& is) { return ReadSetBackgroundColor(is, *this); }
SwfOutStream& SwfTagEnd::Write(SwfOutStream& os) { return WriteEndTag(os, *this); }
SwfOutStream& SwfTagShowFrame::Write(SwfOutStream& os) { return WriteShowFrame(os, *this); }
SwfOutStream& SwfTagRemoveObject2::Write(SwfOutStream& os) { return WriteRemoveObject2(os, *this); }
SwfInStream& SwfTagRemoveObject2::Read(SwfInStream& is) { return ReadRemoveObject2(is, *this); }

SwfOutStream& WriteSetBackgroundColor(SwfOutStream& os, const SwfTagSetBackgroundColor& tag) {
  // The length 3 must match the three colour bytes written below.
  WriteTagHeader(os, SwfTagHeader(kTagSetBackgroundColor, 3));
  SwfPutByte(os, tag.m_red);
  SwfPutByte(os, tag.m_green);
  return SwfPutByte(os, tag.m_blue);
}

SwfInStream& ReadSetBackgroundColor(SwfInStream& is, SwfTagSetBackgroundColor& tag) {
  // Zeroed first: bytes past the end of input are left as they were, so a short payload reads as
  // 0.
  uint8_t rgb[3] = {0, 0, 0};
  SwfGetBytes(is, rgb, 3);
  tag.m_red = rgb[0];
  tag.m_green = rgb[1];
  tag.m_blue = rgb[2];
  return is;
}

// End and ShowFrame have empty payloads, hence length 0.
SwfOutStream& WriteEndTag(SwfOutStream& os, const SwfTagEnd&) { return WriteTagHeader(os, SwfTagHeader(kTagEnd, 0)); }

SwfOutStream& WriteShowFrame(SwfOutStream& os, const SwfTagShowFrame&) {
  return WriteTagHeader(os, SwfTagHeader(kTagShowFrame, 0));
}

SwfOutStream& WriteRemoveObject2(SwfOutStream& os, const SwfTagRemoveObject2& tag) {
  WriteTagHeader(os, SwfTagHeader(kTagRemoveObject2, 2));
  return SwfPutU16(os, tag.m_depth);
}

SwfInStream& ReadRemoveObject2(SwfInStream& is, SwfTagRemoveObject2& tag) {
  tag.m_depth = SwfGetU16(is);
  return is;
}
