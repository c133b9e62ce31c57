/*
 * A line style is streamed as a 16-bit width and then a colour; the colour carries alpha only at
 * record version 3, and that flag is set just before the colour is written or read.
 */
#include "swf/SwfLineStyle.h"

SwfOutStream& WriteLineStyle(SwfOutStream& os, SwfLineStyle& style) {
  SwfPutU16(os, style.m_width);
  style.m_color.m_hasAlpha = style.GetVersion() == 3 ? 1 : 0;
  return WriteRgbBytes(os, style.m_color);
}

SwfInStream& ReadLineStyle(SwfInStream& is, SwfLineStyle& style) {
  style.m_width = SwfGetU16(is);
  style.m_color.m_hasAlpha = style.GetVersion() == 3 ? 1 : 0;
  return ReadRgbBytes(is, style.m_color);
}
