// Fixed-point numbers, colours, RECT, MATRIX and CXFORM.
#include <gtest/gtest.h>

#include "SwfTestBytes.h"
#include "swf/SwfCxform.h"
#include "swf/SwfFixed.h"
#include "swf/SwfMatrix.h"
#include "swf/SwfRect.h"
#include "swf/SwfRgba.h"

namespace {

// Fills a RECT from its four bounds and returns the hex of the bytes WriteRect emits, so each
// golden case can list its values in xMin, xMax, yMin, yMax order.
std::string RectHex(int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax) {
  SwfRect r;
  r.m_xMin = xMin;
  r.m_xMax = xMax;
  r.m_yMin = yMin;
  r.m_yMax = yMax;
  std::ostringstream os;
  WriteRect(os, r);
  return HexOf(os);
}

std::string MatrixHex(const SwfMatrix& m) {
  std::ostringstream os;
  WriteMatrix(os, m);
  return HexOf(os);
}

}  // namespace

// 1.5 splits into integer 1 and fraction 0.5 * 65536 = 32768. -1.25 floors to -2 plus 0.75 * 65536
// = 49152, and -2 * 65536 + 49152 gives -81920. The 8-bit form truncates 0.8 * 256 = 204.8 to 204.
TEST(SwfFixed, FromDouble) {
  SwfFixed16 f;
  f.FixedFromDouble(1.5);
  EXPECT_EQ(f.m_integer, 1);
  EXPECT_EQ(f.m_fraction, 32768);
  f.FixedFromDouble(-1.25);
  EXPECT_EQ(f.m_integer, -2);
  EXPECT_EQ(f.m_fraction, 49152);
  EXPECT_EQ(f.FixedToInt32(), -81920);
  SwfFixed8 r;
  EXPECT_EQ(r.m_integer, 0);
  r.Fixed8FromDouble(15.8);
  EXPECT_EQ(r.m_integer, 15);
  EXPECT_EQ(r.m_fraction, 204);
}

// 300 is clamped to FF, but -2 keeps only its low byte, FE. The alpha byte is written only once
// m_hasAlpha is set.
TEST(SwfRgba, BytesClampHighAndKeepLowByte) {
  SwfRgba c;
  c.m_red = 300;
  c.m_green = 128;
  c.m_blue = -2;
  std::ostringstream os;
  WriteRgbBytes(os, c);
  EXPECT_EQ(HexOf(os), "FF 80 FE");
  c.m_hasAlpha = 1;
  c.m_alpha = 7;
  std::ostringstream withAlpha;
  WriteRgbBytes(withAlpha, c);
  EXPECT_EQ(HexOf(withAlpha), "FF 80 FE 07");
  auto in = InputOf(Hex("11 22 33 44"));
  SwfRgba back;
  back.m_hasAlpha = 1;
  ReadRgbBytes(in, back);
  EXPECT_EQ(back.m_red, 0x11);
  EXPECT_EQ(back.m_alpha, 0x44);
}

TEST(SwfRgba, BitFormsRoundTrip) {
  SwfRgba c;
  c.m_red = -5;
  c.m_green = 100;
  c.m_blue = 0;
  c.m_alpha = -100;
  c.m_hasAlpha = 1;
  SwfBitWriter w;
  // With alpha, four 9-bit fields take 36 bits. Signed values such as -5 and -100 survive the
  // round trip.
  WriteRgbBits(c, w, 9);
  EXPECT_EQ(w.m_bitCount, 36);
  std::ostringstream os;
  w.Flush(os);
  auto in = InputOf(StreamBytes(os));
  SwfBitReader r(in);
  SwfRgba back;
  back.m_hasAlpha = 1;
  ReadRgbBits(back, r, 9);
  EXPECT_EQ(back.m_red, -5);
  EXPECT_EQ(back.m_green, 100);
  EXPECT_EQ(back.m_blue, 0);
  EXPECT_EQ(back.m_alpha, -100);

  SwfRgba bytes;
  bytes.m_red = 0xAB;
  SwfBitWriter w8;
  // A bit size of -1 writes each component as a whole byte. With no alpha, exactly three bytes
  // come out.
  WriteRgbBits(bytes, w8, -1);
  EXPECT_EQ(ToHex(w8.m_bytes), "AB 00 00");
}

TEST(SwfRect, GoldenBytes) {
  struct Case {
    int32_t xMin, xMax, yMin, yMax;
    const char* hex;
  } cases[] = {
      {0, 12000, 0, 10000, "78 00 05 DC 00 00 13 88 00"},
      {0, 0, 0, 0, "08 00"},
      {-3000, 100, 0, 100, "6D 12 00 C8 00 00 32 00"},
      {-120, 2100, -100, 300, "6F E2 10 69 F9 C0 96 00"},
  };
  for (const Case& c : cases) EXPECT_EQ(RectHex(c.xMin, c.xMax, c.yMin, c.yMax), c.hex);
}

TEST(SwfRect, RoundTripLeavesStreamAtNextRecord) {
  // Braced values follow member order, in which the third member is m_xMax (see the 40000 case
  // below). The range ±32767 needs full 16-bit fields.
  const SwfRect rects[] = {{0, 0, 12000, 10000}, {-3000, 0, 100, 100}, {-120, -100, 2100, 300}, {0, 0, 0, 0},
                           {-32767, -1, 32767, 1}};
  for (const SwfRect& r : rects) {
    std::ostringstream os;
    WriteRect(os, r);
    // The trailing 0x5A shows ReadRect consumes the record and its padding byte exactly, leaving
    // the next record untouched.
    os.put('\x5A');
    auto in = InputOf(StreamBytes(os));
    // The fields start at 1, so each zero value must really be written by ReadRect.
    SwfRect back{1, 1, 1, 1};
    ReadRect(in, back);
    EXPECT_EQ(back.m_xMin, r.m_xMin);
    EXPECT_EQ(back.m_yMin, r.m_yMin);
    EXPECT_EQ(back.m_xMax, r.m_xMax);
    EXPECT_EQ(back.m_yMax, r.m_yMax);
    EXPECT_EQ(RestOf(in), "5A");
  }
}

TEST(SwfRect, ReaderKeepsValuesBeyondSixteenBits) {
  std::ostringstream os;
  WriteRect(os, SwfRect{0, 0, 40000, 0});
  auto in = InputOf(StreamBytes(os));
  SwfRect back;
  ReadRect(in, back);
  EXPECT_EQ(back.m_xMax, 40000);
}

TEST(SwfMatrix, GoldenBytes) {
  // "02 00" is no scale, no rotate, and a 5-bit translate width of 1, followed by two 1-bit zeros.
  EXPECT_EQ(MatrixHex(SwfMatrix{}), "02 00");
  SwfMatrix t;
  t.m_translateX = 100;
  t.m_translateY = -50;
  // A width of 8 holds 100 (01100100) and -50 (11001110), so the 23 bits pad out to three bytes.
  EXPECT_EQ(MatrixHex(t), "10 C9 9C");
  SwfMatrix s;
  s.m_hasScale = 1;
  s.m_scaleX.FixedFromDouble(1.0);
  s.m_scaleY.FixedFromDouble(1.0);
  // 1.0 is 65536, which needs 17 bits plus a sign, so the scale width field reads 18.
  EXPECT_EQ(MatrixHex(s), "C9 00 00 40 00 01 00");
}

TEST(SwfMatrix, RoundTrip) {
  SwfMatrix m;
  m.m_hasScale = 1;
  m.m_scaleX.FixedFromDouble(-1.25);
  m.m_scaleY.FixedFromDouble(2.5);
  m.m_hasRotate = 1;
  m.m_rotateSkew0.FixedFromDouble(0.5);
  m.m_rotateSkew1.FixedFromDouble(-0.75);
  m.m_translateX = -32000;
  m.m_translateY = 17;
  std::ostringstream os;
  WriteMatrix(os, m);
  os.put('\x33');
  auto in = InputOf(StreamBytes(os));
  SwfMatrix back;
  ReadMatrix(in, back);
  EXPECT_EQ(back.m_hasScale, 1);
  EXPECT_EQ(back.m_scaleX.FixedToInt32(), m.m_scaleX.FixedToInt32());
  EXPECT_EQ(back.m_scaleY.FixedToInt32(), m.m_scaleY.FixedToInt32());
  EXPECT_EQ(back.m_hasRotate, 1);
  EXPECT_EQ(back.m_rotateSkew0.FixedToInt32(), m.m_rotateSkew0.FixedToInt32());
  EXPECT_EQ(back.m_rotateSkew1.FixedToInt32(), m.m_rotateSkew1.FixedToInt32());
  EXPECT_EQ(back.m_translateX, -32000);
  EXPECT_EQ(back.m_translateY, 17);
  EXPECT_EQ(RestOf(in), "33");
}

TEST(SwfMatrix, ZeroTranslateBitsReadsZeroTranslation) {
  auto in = InputOf(Hex("00"));  // no scale, no rotate, NTranslateBits 0
  SwfMatrix m;
  m.m_translateX = 5;
  m.m_translateY = 6;
  ReadMatrix(in, m);
  EXPECT_EQ(m.m_translateX, 0);
  EXPECT_EQ(m.m_translateY, 0);
  // With a translate width of 0, only the one header byte is consumed, and the stale 5 and 6 are
  // overwritten with 0.
  EXPECT_EQ(in.tellg(), 1);
}

TEST(SwfCxform, GoldenBytes) {
  SwfCxform plain;
  std::ostringstream v1;
  WriteCxform(v1, plain);
  EXPECT_EQ(HexOf(v1), "04");
  plain.SetVersion(2);
  std::ostringstream v2;
  WriteCxform(v2, plain);
  EXPECT_EQ(HexOf(v2), "24");

  SwfCxform mult;
  mult.SetVersion(2);
  mult.m_hasMultTerms = 1;
  mult.m_multTerms.m_red = mult.m_multTerms.m_green = mult.m_multTerms.m_blue = mult.m_multTerms.m_alpha = 256;
  std::ostringstream os;
  WriteCxform(os, mult);
  // 0x69 sets the mult flag with a 4-bit width of 10, since 256 needs 10 signed bits. Four 10-bit
  // terms plus 6 header bits fill 46 bits, or six bytes.
  EXPECT_EQ(HexOf(os), "69 00 40 10 04 00");
}

TEST(SwfCxform, RoundTripInBothVersions) {
  // Version 1 carries no alpha terms, so alpha is compared only in version 2. The 0x77 sentinel
  // must still follow the record in both versions.
  for (int version : {1, 2}) {
    SCOPED_TRACE(version);
    SwfCxform cx;
    cx.SetVersion(version);
    cx.m_hasAddTerms = 1;
    cx.m_hasMultTerms = 1;
    cx.m_multTerms = {256, 128, -3, 200, 0};
    cx.m_addTerms = {-255, 0, 16383, -16383, 0};
    std::ostringstream os;
    WriteCxform(os, cx);
    os.put('\x77');
    auto in = InputOf(StreamBytes(os));
    SwfCxform back;
    back.SetVersion(version);
    ReadCxform(in, back);
    EXPECT_EQ(back.m_hasAddTerms, 1);
    EXPECT_EQ(back.m_hasMultTerms, 1);
    EXPECT_EQ(back.m_multTerms.m_red, 256);
    EXPECT_EQ(back.m_multTerms.m_blue, -3);
    EXPECT_EQ(back.m_addTerms.m_red, -255);
    EXPECT_EQ(back.m_addTerms.m_blue, 16383);
    if (version == 2) {
      EXPECT_EQ(back.m_multTerms.m_alpha, 200);
      EXPECT_EQ(back.m_addTerms.m_alpha, -16383);
    }
    EXPECT_EQ(RestOf(in), "77");
  }
}
