/*
 * Declares the classes for these tags, with free functions that do the encoding behind each
 * class's Write and Read. SetBackgroundColor derives from SwfDefinitionTag and the others from
 * SwfControlTag; End and ShowFrame override only Write, having no payload to read.
 */
#pragma once
// The control and display-list tags a movie needs: SetBackgroundColor,
// End, ShowFrame and RemoveObject2 (PlaceObject2 has its own header).

#include <cstdint>

#include "swf/SwfTagHeader.h"

class SwfTagSetBackgroundColor : public SwfDefinitionTag {
public:
  SwfTagSetBackgroundColor() = default;
  SwfTagSetBackgroundColor(uint8_t red, uint8_t green, uint8_t blue) : m_red(red), m_green(green), m_blue(blue) {}
  SwfOutStream& Write(SwfOutStream& os) override;
  SwfInStream& Read(SwfInStream& is) override;

  uint8_t m_red = 0;
  uint8_t m_green = 0;
  uint8_t m_blue = 0;
};

class SwfTagEnd : public SwfControlTag {
public:
  SwfOutStream& Write(SwfOutStream& os) override;
};

class SwfTagShowFrame : public SwfControlTag {
public:
  SwfOutStream& Write(SwfOutStream& os) override;
  // Of these four classes only ShowFrame overrides this to answer true.
  bool IsShowFrame() const override { return true; }
};

class SwfTagRemoveObject2 : public SwfControlTag {
public:
  SwfOutStream& Write(SwfOutStream& os) override;
  SwfInStream& Read(SwfInStream& is) override;

  // Written and read as two little-endian bytes, the tag's whole payload.
  uint16_t m_depth = 0;
};

SwfOutStream& WriteSetBackgroundColor(SwfOutStream& os, const SwfTagSetBackgroundColor& tag);
SwfInStream& ReadSetBackgroundColor(SwfInStream& is, SwfTagSetBackgroundColor& tag);
SwfOutStream& WriteEndTag(SwfOutStream& os, const SwfTagEnd& tag);
SwfOutStream& WriteShowFrame(SwfOutStream& os, const SwfTagShowFrame& tag);
SwfOutStream& WriteRemoveObject2(SwfOutStream& os, const SwfTagRemoveObject2& tag);
SwfInStream& ReadRemoveObject2(SwfInStream& is, SwfTagRemoveObject2& tag);
