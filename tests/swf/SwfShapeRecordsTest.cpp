// Style-change, straight-edge, curved-edge and end records.
#include <gtest/gtest.h>

#include "SwfTestBytes.h"
#include "swf/SwfShapeRecords.h"

namespace {

const SwfRgba kColor{0x11, 0x22, 0x33, 255, 0};

// Any partial last byte shows up zero-padded in m_bytes, as "C5 00" (11 bits) shows.
std::string RecordHex(SwfShapeRecord& record, SwfShapeRecordContext& c) {
  SwfBitWriter w;
  record.Write(w, c);
  return ToHex(w.m_bytes);
}

// A default context has fill and line index sizes of 0.
std::string RecordHex(SwfShapeRecord& record) {
  SwfShapeRecordContext c;
  return RecordHex(record, c);
}

}  // namespace

TEST(SwfShapeRecords, StraightEdgeGoldenBytes) {
  struct Case {
    int16_t dx, dy;
    const char* hex;
  } cases[] = {{100, 0, "D8 64"}, {0, 0, "C5 00"}, {0, -1, "C5 E0"}, {3, -4, "CA 78"}};
  for (const Case& c : cases) {
    SwfStraightEdgeRecord e(c.dx, c.dy);
    EXPECT_EQ(RecordHex(e), c.hex) << c.dx << "," << c.dy;
  }
}

TEST(SwfShapeRecords, EdgesRoundTrip) {
  const int16_t deltas[][2] = {{100, 0}, {0, -1}, {3, -4}, {32767, -32767}, {0, 32767}, {-20000, 0}, {1, 1}};
  for (const auto& d : deltas) {
    SwfStraightEdgeRecord e(d[0], d[1]);
    SwfBitWriter w;
    SwfShapeRecordContext c;
    e.Write(w, c);
    if (d[0] == 32767) {
      // 32767 and -32767 need 16-bit fields. The record is 2 flag bits, a 4-bit NumBits, one
      // general flag and two 16-bit deltas.
      EXPECT_EQ(w.m_bitCount, 2 + 4 + 1 + 32);  // NumBits 14: 16-bit fields
    }
    std::ostringstream os;
    w.Flush(os);
    auto in = InputOf(StreamBytes(os));
    SwfBitReader r(in);
    uint8_t flags = 0;
    // Read expects the two type bits to have been consumed already, so the test reads them first
    // and checks both are set for a straight edge.
    r.ReadBits(flags, 2);
    EXPECT_EQ(flags, 3);
    // Starting from 99 checks that a zero delta on a horizontal or vertical line is actually
    // written back.
    SwfStraightEdgeRecord back(99, 99);
    back.Read(r, c);
    EXPECT_EQ(back.m_deltaX, d[0]);
    EXPECT_EQ(back.m_deltaY, d[1]);
  }

  SwfCurvedEdgeRecord curve;
  curve.m_controlDeltaX = 10;
  curve.m_anchorDeltaX = 10;
  curve.m_anchorDeltaY = -5;
  // 10 is 01010, the widest value, so every delta takes 5 bits. 2 + 4 + 20 = 26 bits, which make
  // four bytes.
  EXPECT_EQ(RecordHex(curve), "8D 40 56 C0");
  auto in = InputOf(Hex("8D 40 56 C0"));
  SwfBitReader r(in);
  uint8_t flags = 0;
  r.ReadBits(flags, 2);
  SwfCurvedEdgeRecord back;
  SwfShapeRecordContext c;
  back.Read(r, c);
  EXPECT_EQ(back.m_controlDeltaX, 10);
  EXPECT_EQ(back.m_controlDeltaY, 0);
  EXPECT_EQ(back.m_anchorDeltaX, 10);
  EXPECT_EQ(back.m_anchorDeltaY, -5);
}

TEST(SwfShapeRecords, MoveToFieldSizes) {
  SwfStyleChangeRecord origin(0, 0);
  SwfBitWriter w;
  SwfShapeRecordContext c;
  origin.Write(w, c);
  // Six flag bits, a 5-bit MoveBits of 1, then one bit each for the zero x and y.
  EXPECT_EQ(w.m_bitCount, 6 + 5 + 2);
  EXPECT_EQ(ToHex(w.m_bytes), "04 20");  // 000001 00001 0 0

  SwfStyleChangeRecord left(-1, 0);
  SwfBitWriter w2;
  left.Write(w2, c);
  // -1 needs two signed bits (11), so MoveBits becomes 2.
  EXPECT_EQ(ToHex(w2.m_bytes), "04 58");  // 000001 00010 11 00
}

TEST(SwfShapeRecords, StyleChangeWithNewStylesGoldenBytes) {
  SwfFillStyleSolid fill(kColor);
  SwfLineStyle line(20, kColor);
  SwfFillStyleArray fills;
  fills.m_styles.push_back(&fill);
  SwfLineStyleArray lines;
  lines.m_styles.push_back(&line);

  SwfStyleChangeRecord record(200, 100);
  record.SetFillStyle1(0);
  record.SetLineStyle(1);
  record.SetNewStyles(fills, lines);
  record.SetVersion(3);
  SwfShapeRecordContext c;
  c.m_fillBits = 1;
  c.m_lineBits = 1;
  // 0x75 is type 0 with the new-styles, line, fill1 and move-to flags set. The bytes after the
  // move and indices are the arrays: count 01, solid 00, colour with alpha at version 3, count 01,
  // width 14 00, colour. The final 11 is a 1-bit fill size and a 1-bit line size.
  EXPECT_EQ(RecordHex(record, c), "75 2C 83 22 01 00 11 22 33 FF 01 14 00 11 22 33 FF 11");
  // One style in each new array keeps the context's index sizes at 1.
  EXPECT_EQ(c.m_fillBits, 1);
  EXPECT_EQ(c.m_lineBits, 1);
}

TEST(SwfShapeRecords, NewStylesSetIndexSizesAfterOwnIndices) {
  SwfFillStyleSolid f1, f2;
  SwfLineStyle l1, l2, l3;
  SwfFillStyleArray fills;
  fills.m_styles = {&f1, &f2};
  SwfLineStyleArray lines;
  lines.m_styles = {&l1, &l2, &l3};
  SwfStyleChangeRecord record;
  record.SetLineStyle(1);
  record.SetNewStyles(fills, lines);
  SwfShapeRecordContext c;  // index sizes 0: the line index writes no bits
  SwfBitWriter w;
  record.Write(w, c);
  // The line index is written with the context's old size 0. Only afterwards do two fills and
  // three lines set both sizes to 2.
  EXPECT_EQ(w.m_bytes[0], 0x60);  // 0 1 1 0 0 0, then alignment
  EXPECT_EQ(c.m_fillBits, 2);
  EXPECT_EQ(c.m_lineBits, 2);
}

TEST(SwfShapeRecords, StyleChangeRoundTripThroughReader) {
  SwfFillStyleSolid fill(kColor);
  SwfLineStyle line(40, kColor);
  SwfFillStyleArray fills;
  fills.m_styles.push_back(&fill);
  SwfLineStyleArray lines;
  lines.m_styles.push_back(&line);
  SwfStyleChangeRecord record(-3000, 2500);
  record.SetFillStyle1(1);
  record.SetLineStyle(1);
  record.SetNewStyles(fills, lines);
  record.SetVersion(3);
  SwfShapeRecordContext wc;
  wc.m_fillBits = 1;
  wc.m_lineBits = 1;
  SwfBitWriter w;
  record.Write(w, wc);
  SwfStraightEdgeRecord edge(5, 6);
  edge.Write(w, wc);
  std::ostringstream os;
  w.Flush(os);

  auto in = InputOf(StreamBytes(os));
  SwfBitReader r(in);
  uint32_t type = 0, flags = 0;
  r.ReadBits(type, 1);
  r.ReadBits(flags, 5);
  SwfShapeRecordContext rc;
  rc.m_fillBits = 1;
  rc.m_lineBits = 1;
  // The test reads the type bit and five flags itself and hands the flags in through m_flags, as
  // Read expects.
  rc.m_flags = int(flags);
  SwfStyleChangeRecord back;
  back.SetVersion(3);
  back.Read(r, rc);
  EXPECT_EQ(back.m_stateNewStyles, 1);
  EXPECT_EQ(back.m_stateMoveTo, 1);
  EXPECT_EQ(back.m_stateFillStyle0, 0);
  EXPECT_EQ(back.m_moveX, -3000);
  EXPECT_EQ(back.m_moveY, 2500);
  EXPECT_EQ(back.m_fillStyle1, 1);
  EXPECT_EQ(back.m_lineStyle, 1);
  ASSERT_EQ(back.m_lineStyles.m_styles.size(), 1u);
  EXPECT_EQ(back.m_lineStyles.m_styles[0]->m_width, 40);
  EXPECT_EQ(back.m_lineStyles.m_styles[0]->m_color.m_alpha, 255);
  // One new style per array leaves both sizes at 1, and the edge that follows reads with the same
  // context.
  EXPECT_EQ(rc.m_fillBits, 1);
  EXPECT_EQ(rc.m_lineBits, 1);
  uint32_t edgeFlags = 0;
  r.ReadBits(edgeFlags, 2);
  SwfStraightEdgeRecord backEdge;
  backEdge.Read(r, rc);
  EXPECT_EQ(backEdge.m_deltaX, 5);
  EXPECT_EQ(backEdge.m_deltaY, 6);
}

TEST(SwfShapeRecords, CopyOwnsClonedStyles) {
  SwfFillStyleSolid fill(kColor);
  SwfLineStyle line(20, kColor);
  SwfFillStyleArray fills;
  fills.m_styles.push_back(&fill);
  SwfLineStyleArray lines;
  lines.m_styles.push_back(&line);
  SwfStyleChangeRecord record(1, 2);
  record.SetNewStyles(fills, lines);
  // SetNewStyles borrows the caller's pointers and owns nothing. Copying and assigning clone each
  // style into m_ownedStyles, so the pointers differ.
  EXPECT_EQ(record.m_lineStyles.m_styles[0], &line);
  EXPECT_TRUE(record.m_lineStyles.m_ownedStyles.empty());
  SwfStyleChangeRecord copy(record);
  EXPECT_EQ(copy.m_lineStyles.m_ownedStyles.size(), 1u);
  EXPECT_NE(copy.m_lineStyles.m_styles[0], &line);
  EXPECT_EQ(copy.m_moveY, 2);
  SwfStyleChangeRecord assigned;
  assigned = copy;
  EXPECT_EQ(assigned.m_fillStyles.m_ownedStyles.size(), 1u);
  EXPECT_NE(assigned.m_fillStyles.m_styles[0], copy.m_fillStyles.m_styles[0]);
}

TEST(SwfShapeRecords, EndRecordIsSixZeroBits) {
  SwfEndShapeRecord end;
  SwfBitWriter w;
  SwfShapeRecordContext c;
  // Two leading bits plus the six zero bits of the end record fill one byte, C0.
  w.WriteBits(3, 2);
  end.Write(w, c);
  EXPECT_EQ(w.m_bitCount, 8);
  EXPECT_EQ(ToHex(w.m_bytes), "C0");
}
