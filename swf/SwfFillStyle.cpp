/*
 * Encodes the fill styles, each starting with its type byte: solid adds a colour, gradient a
 * matrix then a gradient, bitmap a 16-bit bitmap id then a matrix. Colours carry alpha only at
 * version 3, and each style sets that flag, or the gradient's version, just before encoding. Clone
 * copies a style as its own concrete class, and WriteFillStyle and ReadFillStyle dispatch
 * virtually. Each overriding Read expects the stream at the type byte.
 */
#include "swf/SwfFillStyle.h"

namespace {

// Colours carry alpha in DefineShape3 only.
uint8_t AlphaFor(int32_t version) { return version == 3 ? 1 : 0; }

}  // namespace

SwfOutStream& WriteGradient(SwfOutStream& os, SwfGradient& g) {
  const size_t count = g.m_ratios.size();
  // One count byte taken from the ratios; a ratio without a colour gets a default SwfRgba.
  SwfPutByte(os, static_cast<unsigned>(count));
  for (size_t i = 0; i < count; ++i) {
    SwfPutByte(os, g.m_ratios[i]);
    SwfRgba colour = i < g.m_colors.size() ? g.m_colors[i] : SwfRgba{};
    colour.m_hasAlpha = AlphaFor(g.GetVersion());
    // The stored colour's alpha flag is updated too, so it matches what was written.
    if (i < g.m_colors.size()) g.m_colors[i].m_hasAlpha = colour.m_hasAlpha;
    WriteRgbBytes(os, colour);
  }
  return os;
}

SwfInStream& ReadGradient(SwfInStream& is, SwfGradient& g) {
  const int n = SwfGetByte(is);
  // A count of 0, or the end of input, reads no entries; entries are appended to what the gradient
  // already holds, and reading stops once the input has ended.
  if (n <= 0) return is;
  for (int i = 0; i < n && !SwfInputEnded(is); ++i) {
    const int ratio = SwfGetByte(is);
    g.m_ratios.push_back(static_cast<uint8_t>(ratio < 0 ? 0 : ratio));
    SwfRgba colour;
    colour.m_hasAlpha = AlphaFor(g.GetVersion());
    ReadRgbBytes(is, colour);
    g.m_colors.push_back(colour);
  }
  return is;
}

// The base style writes and reads nothing.
SwfOutStream& SwfFillStyle::Write(SwfOutStream& os) { return os; }
SwfInStream& SwfFillStyle::Read(SwfInStream& is) { return is; }
std::unique_ptr<SwfFillStyle> SwfFillStyle::Clone() const { return std::make_unique<SwfFillStyle>(*this); }

SwfOutStream& SwfFillStyleSolid::Write(SwfOutStream& os) {
  SwfPutByte(os, kSwfFillSolid);
  m_color.m_hasAlpha = AlphaFor(GetVersion());
  return WriteRgbBytes(os, m_color);
}

SwfInStream& SwfFillStyleSolid::Read(SwfInStream& is) {
  SwfGetByte(is);  // the type byte
  m_color.m_hasAlpha = AlphaFor(GetVersion());
  return ReadRgbBytes(is, m_color);
}

std::unique_ptr<SwfFillStyle> SwfFillStyleSolid::Clone() const { return std::make_unique<SwfFillStyleSolid>(*this); }

SwfOutStream& SwfFillStyleGradient::Write(SwfOutStream& os) {
  SwfPutByte(os, m_type);
  m_gradient.SetVersion(GetVersion());
  WriteMatrix(os, m_matrix);
  return WriteGradient(os, m_gradient);
}

SwfInStream& SwfFillStyleGradient::Read(SwfInStream& is) {
  const int t = SwfGetByte(is);
  if (t >= 0) m_type = static_cast<uint8_t>(t);
  m_gradient.SetVersion(GetVersion());
  ReadMatrix(is, m_matrix);
  return ReadGradient(is, m_gradient);
}

std::unique_ptr<SwfFillStyle> SwfFillStyleGradient::Clone() const {
  return std::make_unique<SwfFillStyleGradient>(*this);
}

SwfOutStream& SwfFillStyleBitmap::Write(SwfOutStream& os) {
  SwfPutByte(os, m_repeat == 1 ? kSwfFillRepeatingBitmap : kSwfFillClippedBitmap);
  SwfPutU16(os, m_bitmapId);
  return WriteMatrix(os, m_matrix);
}

SwfInStream& SwfFillStyleBitmap::Read(SwfInStream& is) {
  const int t = SwfGetByte(is);
  // Any other type byte, or the end of input, leaves m_repeat and m_type as they were.
  if (t == kSwfFillRepeatingBitmap) {
    m_repeat = 1;
    m_type = kSwfFillRepeatingBitmap;
  } else if (t == kSwfFillClippedBitmap) {
    m_repeat = 0;
    m_type = kSwfFillClippedBitmap;
  }
  m_bitmapId = SwfGetU16(is);
  return ReadMatrix(is, m_matrix);
}

std::unique_ptr<SwfFillStyle> SwfFillStyleBitmap::Clone() const { return std::make_unique<SwfFillStyleBitmap>(*this); }

SwfOutStream& WriteFillStyle(SwfOutStream& os, SwfFillStyle& style) { return style.Write(os); }
SwfInStream& ReadFillStyle(SwfInStream& is, SwfFillStyle& style) { return style.Read(is); }
