// File header and record header.
#include <gtest/gtest.h>

#include "SwfTestBytes.h"
#include "swf/SwfHeader.h"
#include "swf/SwfTagHeader.h"

TEST(SwfHeader, GoldenBytesOf600By500Movie) {
  // Width and height are in twips, 12000 x 10000 for 600 x 500. The length 0x79 = 121 is 21 header
  // bytes plus the 100-byte body. The rate 15.8 is 8.8 fixed point with the fraction first: 0.8 x
  // 256 = 204.8 becomes 0xCC.
  SwfHeader h(5, 100, 12000, 10000, 15.8, 1);
  std::ostringstream os;
  WriteSwfHeader(os, h);
  EXPECT_EQ(HexOf(os), "46 57 53 05 79 00 00 00 78 00 05 DC 00 00 13 88 00 CC 0F 01 00");
}

TEST(SwfHeader, FileLengthIsExactFileSize) {
  struct Case {
    int32_t width, height;
    size_t rectBytes;
  } cases[] = {{16000, 6000, 9}, {40000, 100, 10}, {20, 20, 4}, {0, 0, 2}};
  for (const Case& c : cases) {
    const uint32_t body = 37;
    SwfHeader h(5, body, c.width, c.height, 12.0, 3);
    std::ostringstream os;
    WriteSwfHeader(os, h);
    const Bytes b = StreamBytes(os);
    ASSERT_EQ(b.size(), 12 + c.rectBytes);
    const uint32_t fileLength = b[4] | (b[5] << 8) | (b[6] << 16) | (uint32_t(b[7]) << 24);
    EXPECT_EQ(fileLength, b.size() + body);
    EXPECT_EQ(b[b.size() - 4], 0x00);  // 12.0 frames per second
    EXPECT_EQ(b[b.size() - 3], 0x0C);
  }
}

TEST(SwfTagHeader, ShortAndLongForms) {
  struct Case {
    uint16_t code;
    uint32_t length;
    const char* hex;
  } cases[] = {{9, 3, "43 02"},   {1, 0, "40 00"},   {0, 0, "00 00"},   {26, 5, "85 06"},
               {32, 62, "3E 08"}, {32, 63, "3F 08 3F 00 00 00"}, {32, 1000, "3F 08 E8 03 00 00"},
               {1023, 70000, "FF FF 70 11 01 00"}};
  // Lengths up to 62 use code << 6 | length, as 26 << 6 | 5 = 0x0685. From 63 on, the low six bits
  // are 0x3F and a 32-bit length follows.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    std::ostringstream os;
    WriteTagHeader(os, SwfTagHeader(c.code, c.length));
    EXPECT_EQ(HexOf(os), c.hex);
    auto in = InputOf(Hex(c.hex));
    SwfTagHeader back;
    ReadTagHeader(in, back);
    EXPECT_EQ(back.m_code, c.code);
    EXPECT_EQ(back.m_length, c.length);
    EXPECT_FALSE(in.fail());
  }
}

TEST(SwfTagHeader, RootWriteAndReadUseTheRecordHeader) {
  SwfTagHeader h(26, 5);
  std::ostringstream os;
  h.Write(os);
  EXPECT_EQ(HexOf(os), "85 06");
  auto in = InputOf(Hex("3F 08 E8 03 00 00"));
  SwfTagHeader back;
  back.Read(in);
  EXPECT_EQ(back.m_code, 32);
  EXPECT_EQ(back.m_length, 1000u);
}
