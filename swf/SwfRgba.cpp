/*
 * Moves a colour's red, green and blue, then alpha only when the colour carries one, between two
 * SWF encodings: bit fields of a chosen width inside a transform, or whole bytes.
 */
#include "swf/SwfRgba.h"

#include "swf/SwfBitCounts.h"

namespace {

// With n of -1 the value goes out as an unsigned byte; otherwise its low n bits in two's
// complement are kept, so -3 with n of 4 becomes 1101.
void WriteComponent(SwfBitWriter& writer, int16_t value, int n) {
  if (n == -1)
    writer.WriteBits(value, 8);
  else
    writer.WriteBits(MaskToBitCount(int32_t(value), n), n);
}

// Fields of n bits are sign-extended back, so 1101 with n of 4 reads as -3; bytes stay unsigned.
void ReadComponent(SwfBitReader& reader, int16_t& value, int n) {
  uint32_t raw = 0;
  if (n == -1) {
    reader.ReadBits(raw, 8);
    value = static_cast<int16_t>(raw);
  } else {
    reader.ReadBits(raw, n);
    value = SignExtend(static_cast<int16_t>(raw), n);
  }
}

void PutComponent(SwfOutStream& os, int16_t value) {
  // Values of 255 and more become 0xFF; below that only the low byte is kept, so -2 goes out as
  // 0xFE.
  SwfPutByte(os, value >= 255 ? 0xFFu : static_cast<unsigned>(value) & 0xFFu);
}

void GetComponent(SwfInStream& is, int16_t& value) {
  const int c = SwfGetByte(is);
  // On a failed read the component keeps its earlier value.
  if (c >= 0) value = static_cast<int16_t>(c);
}

}  // namespace

void WriteRgbBits(const SwfRgba& colour, SwfBitWriter& writer, int n) {
  WriteComponent(writer, colour.m_red, n);
  WriteComponent(writer, colour.m_green, n);
  WriteComponent(writer, colour.m_blue, n);
  if (colour.m_hasAlpha) WriteComponent(writer, colour.m_alpha, n);
}

void ReadRgbBits(SwfRgba& colour, SwfBitReader& reader, int n) {
  ReadComponent(reader, colour.m_red, n);
  ReadComponent(reader, colour.m_green, n);
  ReadComponent(reader, colour.m_blue, n);
  if (colour.m_hasAlpha) ReadComponent(reader, colour.m_alpha, n);
}

SwfOutStream& WriteRgbBytes(SwfOutStream& os, const SwfRgba& colour) {
  PutComponent(os, colour.m_red);
  PutComponent(os, colour.m_green);
  PutComponent(os, colour.m_blue);
  if (colour.m_hasAlpha) PutComponent(os, colour.m_alpha);
  return os;
}

SwfInStream& ReadRgbBytes(SwfInStream& is, SwfRgba& colour) {
  GetComponent(is, colour.m_red);
  GetComponent(is, colour.m_green);
  GetComponent(is, colour.m_blue);
  if (colour.m_hasAlpha) GetComponent(is, colour.m_alpha);
  return is;
}
