#include "platform/gfx/CBitmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "platform/gfx/CDC.h"

namespace {

using platform::CBitmap;

TEST(CBitmapTest, RefusesSidesThatAreNotPositive) {
  const struct { int w, h; } cases[] = {{0, 5}, {5, 0}, {-1, 5}, {5, -3}, {0, 0}};
  for (const auto& c : cases) {
    CBitmap bitmap;
    EXPECT_FALSE(bitmap.CreateBitmap(c.w, c.h)) << c.w << " x " << c.h;
    EXPECT_TRUE(bitmap.IsNull());
    EXPECT_EQ(bitmap.ByteCount(), 0u);
    EXPECT_EQ(bitmap.Bits(), nullptr);
    uint8_t byte = 7;
    EXPECT_EQ(bitmap.GetBitmapBits(1, &byte), 0u);
    EXPECT_EQ(bitmap.SetBitmapBits(1, &byte), 0u);
  }
}

TEST(CBitmapTest, NewBitmapIsBlackWithRowsOfFourBytesAPixel) {
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateBitmap(3, 2));  // odd width: still no padding
  EXPECT_EQ(bitmap.Width(), 3);
  EXPECT_EQ(bitmap.Height(), 2);
  EXPECT_EQ(bitmap.WidthBytes(), 12u);
  EXPECT_EQ(bitmap.ByteCount(), 24u);
  std::vector<uint8_t> bytes(24, 0x55);
  EXPECT_EQ(bitmap.GetBitmapBits(bytes.size(), bytes.data()), 24u);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 4 != 3) {
      EXPECT_EQ(bytes[i], 0) << i;
    }
  }
}

TEST(CBitmapTest, BytesAreBlueGreenRedTopRowFirst) {
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateBitmap(3, 2));
  // Row 1, column 2 gets red 10, green 20, blue 30 through the image.
  bitmap.Image().setPixel(2, 1, qRgb(10, 20, 30));
  std::vector<uint8_t> bytes(bitmap.ByteCount());
  bitmap.GetBitmapBits(bytes.size(), bytes.data());
  const size_t at = (1 * 3 + 2) * 4;
  EXPECT_EQ(bytes[at + 0], 30);
  EXPECT_EQ(bytes[at + 1], 20);
  EXPECT_EQ(bytes[at + 2], 10);
  EXPECT_EQ(bitmap.Bits()[at + 2], 10);

  // And the other way: bytes set at (row 0, column 1) show as that pixel.
  bytes.assign(bytes.size(), 0);
  bytes[4 + 0] = 200;  // blue
  bytes[4 + 1] = 100;  // green
  bytes[4 + 2] = 50;   // red
  EXPECT_EQ(bitmap.SetBitmapBits(bytes.size(), bytes.data()), bytes.size());
  EXPECT_EQ(bitmap.Image().pixel(1, 0) & 0xFFFFFFu, qRgb(50, 100, 200) & 0xFFFFFFu);
  EXPECT_EQ(bitmap.Image().pixel(2, 1) & 0xFFFFFFu, 0u);
}

TEST(CBitmapTest, ExchangeCopiesAtMostTheBitmap) {
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateBitmap(2, 2));
  std::vector<uint8_t> in(40);
  std::iota(in.begin(), in.end(), uint8_t(1));
  // More than the bitmap holds: only its 16 bytes are taken.
  EXPECT_EQ(bitmap.SetBitmapBits(in.size(), in.data()), 16u);
  std::vector<uint8_t> out(40, 0);
  EXPECT_EQ(bitmap.GetBitmapBits(out.size(), out.data()), 16u);
  for (size_t i = 0; i < 16; ++i) {
    // The unused fourth byte of each pixel is kept opaque.
    EXPECT_EQ(out[i], i % 4 == 3 ? 0xFF : in[i]) << i;
  }
  EXPECT_EQ(out[16], 0);

  // Fewer: only those bytes change, or are copied out.
  const uint8_t five[5] = {9, 9, 9, 9, 9};
  EXPECT_EQ(bitmap.SetBitmapBits(5, five), 5u);
  std::vector<uint8_t> part(6, 0);
  EXPECT_EQ(bitmap.GetBitmapBits(6, part.data()), 6u);
  EXPECT_EQ(part, (std::vector<uint8_t>{9, 9, 9, 0xFF, 9, in[5]}));
}

TEST(CBitmapTest, RecreatingReplacesAndDeleteEmpties) {
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateCompatibleBitmap(nullptr, 4, 4));
  ASSERT_TRUE(bitmap.CreateBitmap(7, 1));
  EXPECT_EQ(bitmap.Width(), 7);
  EXPECT_EQ(bitmap.Height(), 1);
  EXPECT_FALSE(bitmap.CreateBitmap(0, 1));
  EXPECT_TRUE(bitmap.IsNull());
  ASSERT_TRUE(bitmap.CreateBitmap(2, 2));
  bitmap.DeleteObject();
  EXPECT_TRUE(bitmap.IsNull());
  EXPECT_EQ(bitmap.Width(), 0);
}

TEST(CBitmapTest, LargestExportSizeHasExactByteCount) {
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateBitmap(5000, 5000));
  EXPECT_EQ(bitmap.ByteCount(), size_t(100000000));
  // The last pixel is reachable at its computed offset.
  bitmap.Image().setPixel(4999, 4999, qRgb(1, 2, 3));
  const uint8_t* last = bitmap.Bits() + (size_t(4999) * 5000 + 4999) * 4;
  EXPECT_EQ(last[0], 3);
  EXPECT_EQ(last[2], 1);
}

}  // namespace
