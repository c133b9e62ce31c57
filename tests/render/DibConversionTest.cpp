#include "render/DibConversion.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/CBitmap.h"

namespace {

using Rgb = std::array<uint8_t, 3>;
using Entry = std::array<uint8_t, 4>;  // blue, green, red, reserved

// A packed DIB from its parts: header fields, colour table and the pixel
// rows exactly as they lie in the block (bottom row first, with padding).
std::vector<uint8_t> MakeDib(int width, int height, int bitCount, const std::vector<Entry>& table,
                             const std::vector<uint8_t>& bits) {
  BITMAPINFOHEADER h;
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = uint16_t(bitCount);
  std::vector<uint8_t> dib(40);
  WriteBitmapInfoHeader(h, dib.data());
  for (const Entry& e : table) dib.insert(dib.end(), e.begin(), e.end());
  dib.insert(dib.end(), bits.begin(), bits.end());
  return dib;
}

// Converts and returns the rows as one top-down list of pixels; an empty
// list and the error text when the conversion fails.
std::vector<Rgb> Convert(const std::vector<uint8_t>& dib, int width, int height, std::string* errorOut = nullptr) {
  std::vector<std::vector<uint8_t>> rows(height, std::vector<uint8_t>(size_t(width) * 3, 0xEE));
  std::vector<uint8_t*> pointers;
  for (auto& r : rows) pointers.push_back(r.data());
  std::string error = "untouched";
  const int ok = DibToRgbRows(dib, width * 3, pointers.data(), &error);
  if (errorOut) *errorOut = error;
  if (!ok) return {};
  EXPECT_EQ(error, "untouched") << "success leaves the text alone";
  std::vector<Rgb> out;
  for (const auto& r : rows)
    for (int x = 0; x < width; ++x) out.push_back({r[3 * x], r[3 * x + 1], r[3 * x + 2]});
  return out;
}

TEST(Rgb555ToRgbTest, FiveBitLevelsAndChannelPositions) {
  const struct { int level, value; } levels[] = {{0, 0}, {1, 16}, {2, 24}, {15, 128}, {30, 248}, {31, 255}};
  for (const auto& l : levels) {
    EXPECT_EQ(Rgb555ToRgb(uint16_t(l.level)), l.value) << "blue level " << l.level;
    EXPECT_EQ(Rgb555ToRgb(uint16_t(l.level << 5)), l.value << 8) << "green level " << l.level;
    EXPECT_EQ(Rgb555ToRgb(uint16_t(l.level << 10)), l.value << 16) << "red level " << l.level;
  }
  // Bit 15 is not a colour bit.
  EXPECT_EQ(Rgb555ToRgb(0x8000), 0);
  EXPECT_EQ(Rgb555ToRgb(0xFFFF), 0xFFFFFF);
}

TEST(DibRowBytesTest, RowsArePaddedToFourBytes) {
  const struct { int width, bits; uint64_t bytes; } cases[] = {
      {10, 1, 4}, {33, 1, 8}, {3, 4, 4}, {9, 4, 8}, {5, 8, 8}, {4, 8, 4},
      {3, 16, 8}, {2, 16, 4}, {3, 24, 12}, {4, 24, 12}, {3, 32, 12}, {5000, 32, 20000}};
  for (const auto& c : cases) EXPECT_EQ(DibRowBytes(c.width, c.bits), c.bytes) << c.width << " x " << c.bits;
}

// One case per bit count: two rows, the DIB's bottom row first, padding
// filled with bytes (or bits) that must not show.
struct BitCountCase {
  const char* name;
  int bitCount;
  int width;
  std::vector<Entry> table;
  std::vector<uint8_t> bits;  // bottom row, then top row
  std::vector<Rgb> expected;  // top row, then bottom row
};

std::vector<Entry> Table(size_t n, std::initializer_list<std::pair<size_t, Entry>> set) {
  std::vector<Entry> t(n, Entry{0, 0, 0, 0});
  for (const auto& [i, e] : set) t[i] = e;
  return t;
}

TEST(DibToRgbRowsTest, EveryBitCountOddWidthsAndPadding) {
  const Entry e0{1, 2, 3, 0}, e1{10, 20, 30, 99}, e5{50, 60, 70, 0}, eF{0xB0, 0xC0, 0xD0, 0};
  const Rgb c0{3, 2, 1}, c1{30, 20, 10}, c5{70, 60, 50}, cF{0xD0, 0xC0, 0xB0};
  const std::vector<BitCountCase> cases = {
      // Width 10: 2 bytes used of 4; the second byte gives only two pixels,
      // its other six bits are padding (set here) and not read.
      {"1 bit", 1, 10, Table(2, {{0, e0}, {1, e1}}),
       {0x80, 0x7F, 0xFF, 0xFF,   // bottom: 1 0 0 0 0 0 0 0 | 0 1
        0x01, 0x80, 0x00, 0x00},  // top:    0 0 0 0 0 0 0 1 | 1 0
       {c0, c0, c0, c0, c0, c0, c0, c1, c1, c0,  //
        c1, c0, c0, c0, c0, c0, c0, c0, c0, c1}},
      // Width 3: high nibble first; the low nibble of byte 1 is padding.
      {"4 bits", 4, 3, Table(16, {{0, e0}, {1, e1}, {5, e5}, {15, eF}}),
       {0x15, 0xFF, 0xAA, 0xAA,  //
        0x51, 0x0F, 0xAA, 0xAA},
       {c5, c1, c0,  //
        c1, c5, cF}},
      {"8 bits", 8, 5, Table(256, {{0, e0}, {1, e1}, {5, e5}, {255, eF}}),
       {255, 0, 1, 5, 0, 0xAA, 0xAA, 0xAA,  //
        5, 5, 1, 0, 255, 0xAA, 0xAA, 0xAA},
       {c5, c5, c1, c0, cF,  //
        cF, c0, c1, c5, c0}},
      // Width 3: rows of 6 bytes padded to 8; words little-endian.
      {"16 bits", 16, 3, {},
       {0x1F, 0x00, 0xE0, 0x03, 0x00, 0x7C, 0xAA, 0xAA,  // blue 31, green 31, red 31
        0x01, 0x04, 0xFF, 0x7F, 0x00, 0x00, 0xAA, 0xAA},  // red 1 + blue 1, white, black
       {{16, 0, 16}, {255, 255, 255}, {0, 0, 0},  //
        {0, 0, 255}, {0, 255, 0}, {255, 0, 0}}},
      {"24 bits", 24, 3, {},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xAA, 0xAA, 0xAA,  //
        11, 12, 13, 14, 15, 16, 17, 18, 19, 0xAA, 0xAA, 0xAA},
       {{13, 12, 11}, {16, 15, 14}, {19, 18, 17},  //
        {3, 2, 1}, {6, 5, 4}, {9, 8, 7}}},
      // The fourth byte of each pixel is not used.
      {"32 bits", 32, 3, {},
       {1, 2, 3, 0xAA, 4, 5, 6, 0xAA, 7, 8, 9, 0xAA,  //
        11, 12, 13, 0, 14, 15, 16, 0, 17, 18, 19, 0},
       {{13, 12, 11}, {16, 15, 14}, {19, 18, 17},  //
        {3, 2, 1}, {6, 5, 4}, {9, 8, 7}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto dib = MakeDib(c.width, 2, c.bitCount, c.table, c.bits);
    EXPECT_EQ(Convert(dib, c.width, 2), c.expected);
  }
}

TEST(DibToRgbRowsTest, RefusesWhatItCannotConvert) {
  const auto good = MakeDib(2, 1, 32, {}, std::vector<uint8_t>(8, 0));
  uint8_t row[6];
  uint8_t* rows[1] = {row};
  const struct {
    const char* name;
    std::vector<uint8_t> dib;
    int rowBytes;
    const char* error;
  } cases[] = {
      {"no DIB", {}, 6, "Invalid input data"},
      {"row size 0", good, 0, "Invalid input data"},
      {"row size negative", good, -6, "Invalid input data"},
      {"rows shorter than the width", good, 5, "Invalid input data"},
      {"bit count 2", MakeDib(2, 1, 2, Table(4, {}), std::vector<uint8_t>(4, 0)), 6, "Invalid bitmap bit count"},
      {"bit count 0", MakeDib(2, 1, 0, {}, std::vector<uint8_t>(8, 0)), 6, "Invalid bitmap bit count"},
      {"bit count 15", MakeDib(2, 1, 15, {}, std::vector<uint8_t>(8, 0)), 6, "Invalid bitmap bit count"},
      {"bit count 33", MakeDib(2, 1, 33, {}, std::vector<uint8_t>(12, 0)), 6, "Invalid bitmap bit count"},
      {"width 0", MakeDib(0, 1, 32, {}, {}), 6, "Invalid input data"},
      {"top-down height", MakeDib(2, -1, 32, {}, std::vector<uint8_t>(8, 0)), 6, "Invalid input data"},
      {"pixels missing", MakeDib(2, 2, 32, {}, std::vector<uint8_t>(15, 0)), 6, "Invalid input data"},
      {"table missing", MakeDib(2, 1, 8, Table(255, {}), {}), 6, "Invalid input data"},
      {"huge width", MakeDib(0x7FFFFFFF, 1, 32, {}, std::vector<uint8_t>(8, 0)), 6, "Invalid input data"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(DibToRgbRows(c.dib, c.rowBytes, rows, &error), 0) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
  // A header size that points past the block, or one too small.
  for (uint32_t size : {39u, 4000u, 0xFFFFFFF0u}) {
    auto dib = good;
    dib[0] = uint8_t(size);
    dib[1] = uint8_t(size >> 8);
    dib[2] = uint8_t(size >> 16);
    dib[3] = uint8_t(size >> 24);
    std::string error;
    EXPECT_EQ(DibToRgbRows(dib, 6, rows, &error), 0) << size;
    EXPECT_EQ(error, "Invalid input data") << size;
  }
  // Without a place for the text: 0 and nothing else.
  EXPECT_EQ(DibToRgbRows(good, 6, rows, nullptr), 0);
  EXPECT_EQ(DibToRgbRows({}, 6, rows, nullptr), 0);
}

TEST(DibToRgbRowsTest, EveryShortenedBlockIsRefused) {
  const auto dib = MakeDib(5, 3, 8, Table(256, {}), std::vector<uint8_t>(24, 7));
  EXPECT_FALSE(Convert(dib, 5, 3).empty());
  for (size_t n = 0; n < dib.size(); ++n) {
    // A fresh block of exactly n bytes, so that a read past it is seen.
    auto part = std::make_unique<uint8_t[]>(n == 0 ? 1 : n);
    std::memcpy(part.get(), dib.data(), n);
    std::string error;
    std::vector<uint8_t> row(15);
    uint8_t* rows[3] = {row.data(), row.data(), row.data()};
    EXPECT_EQ(DibToRgbRows({part.get(), n}, 15, rows, &error), 0) << n;
    EXPECT_EQ(error, "Invalid input data") << n;
  }
}

TEST(DdbToDibTest, ThirtyTwoBitBitmapBecomesABottomUpDib) {
  platform::CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateBitmap(3, 2));
  bitmap.Image().setPixel(0, 0, qRgb(1, 2, 3));     // top left
  bitmap.Image().setPixel(2, 1, qRgb(40, 50, 60));  // bottom right

  const PackedDib dib = DdbToDib(&bitmap, BI_RGB, nullptr);
  ASSERT_EQ(dib.size(), 40u + 24u);  // no colour table for 32 bits
  BITMAPINFOHEADER h;
  ASSERT_TRUE(ReadBitmapInfoHeader(dib, h));
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, 3);
  EXPECT_EQ(h.biHeight, 2);
  EXPECT_EQ(h.biPlanes, 1);
  EXPECT_EQ(h.biBitCount, 32);
  EXPECT_EQ(h.biCompression, BI_RGB);
  EXPECT_EQ(h.biSizeImage, 24u);
  EXPECT_EQ(h.biXPelsPerMeter, 0);
  EXPECT_EQ(h.biYPelsPerMeter, 0);
  EXPECT_EQ(h.biClrUsed, 0u);
  EXPECT_EQ(h.biClrImportant, 0u);
  // DIB row 0 is the picture's bottom row.
  const std::vector<uint8_t> bits(dib.begin() + 40, dib.end());
  EXPECT_EQ(bits, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 60, 50, 40, 0,  //
                                         3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // And back: blue, green, red of each pixel come out as red, green, blue, top row first.
  EXPECT_EQ(Convert(dib, 3, 2),
            (std::vector<Rgb>{{1, 2, 3}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {40, 50, 60}}));
}

TEST(DdbToDibTest, NoDibForBitFieldsOtherCompressionsOrNoBitmap) {
  platform::CBitmap bitmap;
  EXPECT_TRUE(DdbToDib(&bitmap, BI_RGB, nullptr).empty());  // not created
  EXPECT_TRUE(DdbToDib(nullptr, BI_RGB, nullptr).empty());
  ASSERT_TRUE(bitmap.CreateBitmap(2, 2));
  EXPECT_TRUE(DdbToDib(&bitmap, BI_BITFIELDS, nullptr).empty());
  EXPECT_TRUE(DdbToDib(&bitmap, BI_RLE8, nullptr).empty());
  EXPECT_TRUE(DdbToDib(&bitmap, BI_RLE4, nullptr).empty());
  EXPECT_FALSE(DdbToDib(&bitmap, BI_RGB, nullptr).empty());
}

// A cancel set while an image is converted for the compressor stops each
// conversion before its rows are done: no DIB from the bitmap, and no rows
// from the DIB past the first few. A flag never set changes nothing.
TEST(DibConversionCancelTest, ASetFlagStopsBothConversions) {
  constexpr int kWidth = 5, kHeight = 300;
  platform::CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateBitmap(kWidth, kHeight));
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) bitmap.Image().setPixel(x, y, qRgb(x, y & 0xFF, 7));
  const PackedDib plain = DdbToDib(&bitmap, BI_RGB, nullptr);
  ASSERT_FALSE(plain.empty());
  std::atomic<bool> flag{false};
  EXPECT_EQ(DdbToDib(&bitmap, BI_RGB, nullptr, &flag), plain);
  flag.store(true);
  EXPECT_TRUE(DdbToDib(&bitmap, BI_RGB, nullptr, &flag).empty());

  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel);
    flag.store(cancel);
    std::vector<std::vector<uint8_t>> rows(kHeight, std::vector<uint8_t>(kWidth * 3, 0xEE));
    std::vector<uint8_t*> pointers;
    for (auto& r : rows) pointers.push_back(r.data());
    std::string error;
    const int ok = DibToRgbRows(plain, kWidth * 3, pointers.data(), &error, &flag);
    EXPECT_EQ(error, "");
    EXPECT_EQ(ok, cancel ? 0 : 1);
    // The last row is written only by a conversion that ran to its end.
    EXPECT_EQ(rows.back() == std::vector<uint8_t>(kWidth * 3, 0xEE), cancel);
  }
}

}  // namespace
