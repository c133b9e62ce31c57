#include "platform/gfx/CDC.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <utility>
#include <vector>

#include <QImage>

namespace {

using platform::CBitmap;
using platform::CDC;
using platform::CPen;
using platform::RGB;

using Pixels = std::set<std::pair<int, int>>;  // (x, y)

// Every pixel of the bitmap whose colour is not black.
Pixels Painted(const CBitmap& bitmap) {
  Pixels out;
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x)
      if ((bitmap.Image().pixel(x, y) & 0xFFFFFFu) != 0) out.insert({x, y});
  return out;
}

// Red, green, blue of a pixel as the bitmap's bytes hold them.
std::array<int, 3> Rgb(const CBitmap& bitmap, int x, int y) {
  const uint8_t* p = bitmap.Bits() + (size_t(y) * bitmap.Width() + x) * 4;
  return {p[2], p[1], p[0]};
}

TEST(ColorRefTest, RedInTheLowByte) {
  EXPECT_EQ(RGB(0x12, 0x34, 0x56), 0x563412u);
  EXPECT_EQ(platform::GetRValue(0x563412u), 0x12);
  EXPECT_EQ(platform::GetGValue(0x563412u), 0x34);
  EXPECT_EQ(platform::GetBValue(0x563412u), 0x56);
}

TEST(CDCTest, MemoryContextDrawsOnlyWithABitmapSelected) {
  CDC dc;
  EXPECT_FALSE(dc.IsDrawing());
  dc.LineTo(5, 5);  // nothing to draw into: no effect, no crash
  EXPECT_EQ(dc.GetCurrentPosition(), QPoint(5, 5));

  CBitmap a, b;
  ASSERT_TRUE(a.CreateBitmap(10, 10));
  ASSERT_TRUE(b.CreateBitmap(20, 8));
  EXPECT_EQ(dc.SelectObject(&a), nullptr);
  EXPECT_TRUE(dc.IsDrawing());
  EXPECT_EQ(dc.Width(), 10);
  EXPECT_EQ(dc.SelectObject(&b), &a);
  EXPECT_EQ(dc.Width(), 20);
  EXPECT_EQ(dc.Height(), 8);
  EXPECT_EQ(dc.SelectObject(nullptr), &b);
  EXPECT_FALSE(dc.IsDrawing());
}

TEST(CDCTest, ThinPensDrawOnePixelWideWithoutItsEndPixel) {
  for (int width : {0, 1, -2}) {
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateBitmap(12, 8));
    CDC dc;
    dc.SelectObject(&bitmap);
    dc.SelectPen(RGB(255, 255, 255), width);
    dc.MoveTo(2, 3);
    dc.LineTo(9, 3);
    dc.MoveTo(5, 0);
    dc.LineTo(5, 2);
    dc.SelectObject(nullptr);
    Pixels expected;
    for (int x = 2; x < 9; ++x) expected.insert({x, 3});
    expected.insert({5, 0});
    expected.insert({5, 1});
    EXPECT_EQ(Painted(bitmap), expected) << "width " << width;
  }
}

// Start pixel in, end pixel out, in every direction.
TEST(CDCTest, ThinLinesRunFromTheirStartUpToTheirEnd) {
  const struct { int x0, y0, x1, y1; std::vector<std::pair<int, int>> pixels; } cases[] = {
      {5, 9, 5, 4, {{5, 9}, {5, 8}, {5, 7}, {5, 6}, {5, 5}}},  // upwards
      {9, 3, 6, 3, {{9, 3}, {8, 3}, {7, 3}}},                  // to the left
      {2, 2, 5, 5, {{2, 2}, {3, 3}, {4, 4}}},                  // diagonal
      {6, 6, 3, 7, {{6, 6}, {5, 6}, {4, 7}}},                  // shallow, leftwards
      {4, 4, 4, 4, {}},                                        // no length: nothing
  };
  for (const auto& c : cases) {
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateBitmap(12, 12));
    CDC dc;
    dc.SelectObject(&bitmap);
    dc.SelectPen(RGB(255, 255, 255), 0);
    dc.MoveTo(c.x0, c.y0);
    dc.LineTo(c.x1, c.y1);
    dc.SelectObject(nullptr);
    EXPECT_EQ(Painted(bitmap), Pixels(c.pixels.begin(), c.pixels.end()))
        << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
  }
}

TEST(CDCTest, ChainsDrawTheirJointsAndFarLinesTheirVisiblePart) {
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateBitmap(12, 12));
  CDC dc;
  dc.SelectObject(&bitmap);
  dc.SelectPen(RGB(255, 255, 255), 1);
  dc.MoveTo(1, 10);
  dc.LineTo(6, 10);
  dc.LineTo(6, 5);  // the joint (6, 10) is the second line's start
  EXPECT_EQ(Painted(bitmap).count({6, 10}), 1u);
  EXPECT_EQ(Painted(bitmap).count({6, 5}), 0u);
  EXPECT_EQ(Painted(bitmap).size(), 10u);

  // A line between points far outside draws its whole visible row.
  dc.FillSolidRect(0, 0, 12, 12, RGB(0, 0, 0));
  dc.MoveTo(-2000000000, 3);
  dc.LineTo(2000000000, 3);
  dc.MoveTo(100, -50);  // wholly outside: nothing
  dc.LineTo(200, 50);
  dc.SelectObject(nullptr);
  Pixels row;
  for (int x = 0; x < 12; ++x) row.insert({x, 3});
  EXPECT_EQ(Painted(bitmap), row);
}

TEST(CDCTest, WidePensHaveRoundCapsAndNoAntialiasing) {
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateBitmap(40, 40));
  CDC dc;
  dc.SelectObject(&bitmap);
  dc.SelectPen(RGB(200, 100, 50), 9);
  dc.MoveTo(10, 20);
  dc.LineTo(30, 20);
  dc.SelectObject(nullptr);

  const Pixels painted = Painted(bitmap);
  // Every painted pixel has exactly the pen's colour.
  for (const auto& [x, y] : painted) {
    EXPECT_EQ(Rgb(bitmap, x, y), (std::array<int, 3>{200, 100, 50})) << x << "," << y;
  }
  // Nine rows thick through the middle of the line.
  int rows = 0;
  for (int y = 0; y < 40; ++y) rows += painted.count({20, y});
  EXPECT_EQ(rows, 9);
  // The cap reaches half the width beyond each end on the line's axis, but
  // not into the corners a square cap would fill.
  EXPECT_TRUE(painted.count({7, 20}));
  EXPECT_TRUE(painted.count({33, 20}));
  EXPECT_FALSE(painted.count({6, 16}));
  EXPECT_FALSE(painted.count({34, 24}));
}

TEST(CDCTest, SelectPenReturnsThePreviousPen) {
  CDC dc;
  EXPECT_EQ(dc.GetPen(), (CPen{RGB(0, 0, 0), 0}));
  const CPen first = dc.SelectPen(RGB(1, 2, 3), 4);
  EXPECT_EQ(first, (CPen{RGB(0, 0, 0), 0}));
  const CPen second = dc.SelectPen(first);
  EXPECT_EQ(second, (CPen{RGB(1, 2, 3), 4}));
  EXPECT_EQ(dc.GetPen(), first);
}

TEST(CDCTest, PenSelectedBeforeTheBitmapIsUsed) {
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateBitmap(5, 5));
  CDC dc;
  dc.SelectPen(RGB(0, 255, 0), 1);
  dc.SelectObject(&bitmap);
  dc.MoveTo(0, 0);
  dc.LineTo(4, 0);
  EXPECT_EQ(Rgb(bitmap, 1, 0), (std::array<int, 3>{0, 255, 0}));
}

TEST(CDCTest, FillSolidRectFillsExactlyTheRectangle) {
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateBitmap(6, 5));
  CDC dc;
  dc.SelectObject(&bitmap);
  dc.FillSolidRect(1, 2, 3, 2, RGB(9, 8, 7));
  dc.FillSolidRect(0, 0, 0, 5, RGB(255, 255, 255));  // empty: nothing
  Pixels expected;
  for (int y = 2; y < 4; ++y)
    for (int x = 1; x < 4; ++x) expected.insert({x, y});
  EXPECT_EQ(Painted(bitmap), expected);
  EXPECT_EQ(Rgb(bitmap, 3, 3), (std::array<int, 3>{9, 8, 7}));
}

TEST(CDCTest, BitBltCopiesABlockFromABitmapOrAnImage) {
  CBitmap source;
  ASSERT_TRUE(source.CreateBitmap(4, 4));
  CDC sourceDc;
  sourceDc.SelectObject(&source);
  sourceDc.FillSolidRect(0, 0, 4, 4, RGB(10, 20, 30));
  sourceDc.FillSolidRect(1, 1, 1, 1, RGB(0, 0, 0));

  QImage target(8, 8, QImage::Format_RGB32);
  target.fill(Qt::white);
  {
    CDC dc(&target);
    ASSERT_TRUE(dc.IsDrawing());
    EXPECT_EQ(dc.Width(), 8);
    EXPECT_TRUE(dc.BitBlt(3, 2, 2, 2, &sourceDc, 1, 1));
    CDC empty;
    EXPECT_FALSE(dc.BitBlt(0, 0, 2, 2, &empty, 0, 0));
  }
  EXPECT_EQ(target.pixel(3, 2) & 0xFFFFFFu, 0u);  // the black source pixel (1, 1)
  EXPECT_EQ(target.pixel(4, 3), qRgb(10, 20, 30));
  EXPECT_EQ(target.pixel(5, 2), qRgb(255, 255, 255));
  EXPECT_EQ(target.pixel(2, 2), qRgb(255, 255, 255));

  // A context over an image is a source too.
  CBitmap copy;
  ASSERT_TRUE(copy.CreateBitmap(2, 2));
  CDC imageDc(&target);
  CDC copyDc;
  copyDc.SelectObject(&copy);
  EXPECT_TRUE(copyDc.BitBlt(0, 0, 2, 2, &imageDc, 4, 3));
  EXPECT_EQ(Rgb(copy, 0, 0), (std::array<int, 3>{10, 20, 30}));
}

}  // namespace
