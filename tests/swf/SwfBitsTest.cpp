// Bit writer, bit reader and the bit-count functions.
#include <gtest/gtest.h>

#include <random>

#include "SwfTestBytes.h"
#include "swf/SwfBitCounts.h"
#include "swf/SwfBitReader.h"
#include "swf/SwfBitWriter.h"
#include "tests/reference/SwfBitWriterReference.h"

TEST(SwfBitWriter, PacksFieldsMostSignificantFirst) {
  SwfBitWriter w;
  // 5 in 3 bits is 101, placed at the top of the byte: 1010 0000 is A0.
  w.WriteBits(5, 3);
  EXPECT_EQ(ToHex(w.m_bytes), "A0");
  EXPECT_EQ(w.m_bitCount, 3);
  // 31 in 5 bits fills the low five bits: 101 11111 is BF, a full byte.
  w.WriteBits(31, 5);
  EXPECT_EQ(ToHex(w.m_bytes), "BF");
  EXPECT_EQ(w.m_bitCount, 8);
  // The ninth bit starts a second byte, with the 1 at its top: 80.
  w.WriteBits(1, 1);
  EXPECT_EQ(ToHex(w.m_bytes), "BF 80");
  // Widths of zero or below write nothing and leave the bit count at 9.
  w.WriteBits(7, 0);
  w.WriteBits(7, -2);
  EXPECT_EQ(w.m_bitCount, 9);
}

TEST(SwfBitWriter, SignedFieldIsLowBitsOfTwosComplement) {
  SwfBitWriter w;
  // -3 in 4 bits is 1101, the low bits of its two's complement, so the byte is 1101 0000.
  w.WriteBits(-3, 4);
  EXPECT_EQ(ToHex(w.m_bytes), "D0");
}

TEST(SwfBitWriter, AlignAddsNoByteAndNextBitStartsNewByte) {
  SwfBitWriter w;
  // Aligning an empty writer neither moves the count nor adds a byte.
  w.Align();
  EXPECT_EQ(w.m_bitCount, 0);
  EXPECT_TRUE(w.m_bytes.empty());
  w.WriteBits(7, 3);
  // After 3 bits the count rounds up to 8 and the byte already started is the only one.
  w.Align();
  EXPECT_EQ(w.m_bitCount, 8);
  EXPECT_EQ(w.m_bytes.size(), 1u);
  w.Align();
  EXPECT_EQ(w.m_bitCount, 8);
  // On a boundary Align changes nothing, and the next bit goes into a new byte: 111 00000 then 1
  // 0000000, E0 80.
  w.WriteBits(1, 1);
  EXPECT_EQ(ToHex(w.m_bytes), "E0 80");
}

TEST(SwfBitWriter, WriteBytesStraddlesByteBoundaries) {
  SwfBitWriter w;
  w.WriteBits(0, 3);
  const uint8_t ff = 0xFF;
  w.WriteBytes(&ff, 1);
  // Three zero bits then eight ones: 000 11111 and 111 00000, with the count at 3 + 8 = 11.
  EXPECT_EQ(ToHex(w.m_bytes), "1F E0");
  EXPECT_EQ(w.m_bitCount, 11);
}

TEST(SwfBitWriter, FlushPutsAllBytesAndKeepsThem) {
  std::ostringstream empty;
  // An empty writer writes no bytes.
  SwfBitWriter().Flush(empty);
  EXPECT_EQ(HexOf(empty), "");
  SwfBitWriter w;
  w.WriteBits(0x1234, 16);
  w.WriteBits(1, 1);
  std::ostringstream os;
  w.Flush(os);
  // Flush does not clear the writer, so a second Flush repeats the same three bytes.
  w.Flush(os);
  EXPECT_EQ(HexOf(os), "12 34 80 12 34 80");
}

TEST(SwfBitReader, PartlyReadByteIsPutBack) {
  auto in = InputOf(Hex("A0"));
  SwfBitReader r(in);
  uint8_t v = 0;
  r.ReadBits(v, 3);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(r.m_bitsUsed, 3);
  // The byte was only partly used, so it is put back and the stream is still at 0.
  EXPECT_EQ(in.tellg(), 0);
  // The last five bits of A0 are zeros; with the byte used up the bit position returns to 0 and
  // the stream moves on to 1.
  r.ReadBits(v, 5);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(r.m_bitsUsed, 0);
  EXPECT_EQ(in.tellg(), 1);
}

TEST(SwfBitReader, ReadAcrossTwoBytes) {
  auto in = InputOf(Hex("0F F0"));
  SwfBitReader r(in);
  uint8_t skip = 0;
  r.ReadBits(skip, 4);
  uint16_t v = 0;
  // The low nibble F of 0F and the high nibble F of F0 make 0xFF.
  r.ReadBits(v, 8);
  EXPECT_EQ(v, 0xFF);
  EXPECT_EQ(r.m_bitsUsed, 4);
  // F0 is half read, so it is put back and is still there to be read from the stream.
  EXPECT_EQ(RestOf(in), "F0");
}

TEST(SwfBitReader, WidthsTruncateAndZeroBitsLeaveResult) {
  auto in = InputOf(Hex("12 34 56 78 9A"));
  SwfBitReader r(in);
  uint32_t wide = 0;
  r.ReadBits(wide, 32);
  EXPECT_EQ(wide, 0x12345678u);
  uint8_t narrow = 0x55;
  // Reading zero bits leaves the target as it was.
  r.ReadBits(narrow, 0);
  EXPECT_EQ(narrow, 0x55);
  uint16_t mid = 0;
  // The next four bits are the high nibble of 9A.
  r.ReadBits(mid, 4);
  EXPECT_EQ(mid, 0x9);
}

TEST(SwfBitReader, FinishSkipsRestOfCurrentByteOnly) {
  auto in = InputOf(Hex("E0 42"));
  SwfBitReader r(in);
  // With no bits used Finish skips nothing.
  r.Finish();
  EXPECT_EQ(in.tellg(), 0);
  uint8_t v = 0;
  r.ReadBits(v, 3);
  // After 3 bits of E0 Finish skips its other 5 bits, leaving 42 next.
  r.Finish();
  EXPECT_EQ(r.m_bitsUsed, 0);
  EXPECT_EQ(RestOf(in), "42");
}

TEST(SwfBitReader, EndOfInputReadsOnes) {
  auto in = InputOf(Hex("00"));
  SwfBitReader r(in);
  uint16_t v = 0;
  r.ReadBits(v, 12);
  // Eight zero bits come from 00 and the four bits past the end read as ones, giving 0x00F, with
  // the stream in its failed state.
  EXPECT_EQ(v, 0x00F);
  EXPECT_TRUE(in.fail());
}

struct CountCase {
  int32_t value;
  int signedCount;
  int unsignedCount;
};

TEST(SwfBitCounts, SignedAndUnsignedCountsInBothWidths) {
  // A signed count includes the sign bit (255 needs 9, -1 needs 2, 0 needs 1); the unsigned count
  // is 0 for any negative value and for 0.
  const CountCase cases[] = {{0, 1, 0},       {1, 2, 1},         {-1, 2, 0},      {255, 9, 8},
                             {-256, 10, 0},   {16383, 15, 14},   {32767, 16, 15}, {-5, 4, 0},
                             {-32767, 16, 0}, {40000, 17, 16}};
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(SignedBitCount(c.value), c.signedCount);
    EXPECT_EQ(BitCountUnsigned(c.value), c.unsignedCount);
    // The int16_t overloads are checked only for values that fit them, so 40000 is tested as
    // int32_t alone.
    if (c.value >= -32767 && c.value <= 32767) {
      EXPECT_EQ(SignedBitCount(int16_t(c.value)), c.signedCount);
      EXPECT_EQ(BitCountUnsigned(int16_t(c.value)), c.unsignedCount);
    }
  }
  // 1 << 30 needs 31 bits of magnitude plus the sign bit.
  EXPECT_EQ(SignedBitCount(int32_t(1) << 30), 32);
}

TEST(SwfBitCounts, FieldFunctions) {
  // 5 in 3 bits is 101, whose top bit makes it -3; 3 is 011 and stays positive.
  EXPECT_EQ(SignExtend(int32_t(5), 3), -3);
  EXPECT_EQ(SignExtend(int32_t(3), 3), 3);
  EXPECT_EQ(SignExtend(int16_t(5), 3), -3);
  // 15 ones sign-extend to -1; a width of 0 gives 0.
  EXPECT_EQ(SignExtend(int16_t(0x7FFF), 15), -1);
  EXPECT_EQ(SignExtend(int32_t(0x1FFFF), 17), -1);
  EXPECT_EQ(SignExtend(int32_t(9), 0), 0);
  // 0xB4 is 1011 0100; bits 2 to 4 are 1, 0 and 1, so extracting them gives 5 and masking them in
  // place gives 0x14.
  EXPECT_EQ(ExtractBits(int32_t(0xB4), 2, 5), 5);
  EXPECT_EQ(ExtractBits(int16_t(0xB4), 2, 5), 5);
  EXPECT_EQ(MaskBits(int32_t(0xB4), 2, 5), 0x14);
  EXPECT_EQ(MaskBits(int16_t(0xB4), 2, 5), 0x14);
  EXPECT_EQ(ShiftRightKeepSign(int16_t(-32767), 2), int16_t(0x8000));  // 0x8001: rest 1 >> 2 = 0
  EXPECT_EQ(ShiftRightKeepSign(int16_t(0x4010), 4), 0x0401);
  // The sign bit stays where it is and only the rest shifts: 0x100 >> 8 is 1, giving 0x80000001.
  EXPECT_EQ(ShiftRightKeepSign(int32_t(0x80000100), 8), int32_t(0x80000001));
  EXPECT_TRUE(TestBit(int16_t(0x0008), 3));
  EXPECT_FALSE(TestBit(int16_t(0x0008), 2));
  for (int32_t v : {0, 1, -1, 255, -256, 32767, -32767, 1 << 29}) {
    // A count of 0 leaves the value unmasked, in both widths.
    EXPECT_EQ(MaskToBitCount(v, 0), v);
    if (v >= -32767 && v <= 32767) {
      EXPECT_EQ(MaskToBitCount(int16_t(v), 0), v);
    }
  }
}

// The writer of whole pieces against the one that writes a bit at a time:
// fields of every width (none, negative and too wide ones included) at every
// bit position, bytes on and off a byte boundary, and alignments between.
TEST(SwfBitWriter, WritesTheBytesOfTheBitByBitReference) {
  // A fixed seed makes every run repeatable, so a failing run and step can be reproduced.
  std::mt19937 random(12345);
  for (int run = 0; run < 200; ++run) {
    SwfBitWriter bulk;
    reference::SwfBitByBitWriter bitByBit;
    for (int step = 0; step < 300; ++step) {
      const int32_t value = static_cast<int32_t>(random());
      switch (random() % 8) {
        case 0:
          bulk.Align();
          bitByBit.Align();
          break;
        case 1: {
          uint8_t bytes[5];
          // 0 to 5 bytes, so writes of no bytes are also checked.
          const int32_t n = static_cast<int32_t>(random() % 6);
          for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
          bulk.WriteBytes(bytes, n);
          bitByBit.WriteBytes(bytes, n);
          break;
        }
        default: {
          // Widths from -2 to 35, so negative widths and ones wider than the 32-bit value are
          // included.
          const int32_t n = static_cast<int32_t>(random() % 38) - 2;
          bulk.WriteBits(value, n);
          bitByBit.WriteBits(value, n);
          break;
        }
      }
      // The bit counts are compared after each step, so the first step where the writers differ is
      // reported, not only the final bytes.
      ASSERT_EQ(bulk.m_bitCount, bitByBit.m_bitCount) << "run " << run << " step " << step;
    }
    ASSERT_EQ(bulk.m_bytes, bitByBit.m_bytes) << "run " << run;
  }
}
