#pragma once
// The line style of SWF shapes: a width in twips and a colour.

#include <cstdint>
#include <memory>

#include "swf/SwfByteStreams.h"
#include "swf/SwfCloneable.h"
#include "swf/SwfRgba.h"
#include "swf/SwfVersionedRecord.h"

class SwfLineStyle : public SwfVersionedRecord, public SwfCloneable<SwfLineStyle> {
public:
  SwfLineStyle() = default;
  SwfLineStyle(uint16_t width, const SwfRgba& color) : m_width(width), m_color(color) {}
  std::unique_ptr<SwfLineStyle> Clone() const override { return std::make_unique<SwfLineStyle>(*this); }

  uint16_t m_width = 0;
  SwfRgba m_color;
};

SwfOutStream& WriteLineStyle(SwfOutStream& os, SwfLineStyle& style);
SwfInStream& ReadLineStyle(SwfInStream& is, SwfLineStyle& style);
