// The keyframe strip: its visible count and the picture of the keys (cells,
// lit bars of keyed channels, the selected cell, numbers under every tenth
// key, nothing past the last key).

#include <gtest/gtest.h>

#include <QImage>

#include "KeyTestObject.h"
#include "app/dialogs/CKeyframeStrip.h"

namespace {

using dialogtest::MakeKeyedObject;

constexpr int kWidth = 450;
constexpr int kHeight = 62;
constexpr int kRow = (kHeight - 2) / 4;  // 15

const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kCell = qRgb(127, 127, 192);
const QRgb kSelected = qRgb(192, 192, 192);
const QRgb kUnkeyed = qRgb(127, 80, 192);
const QRgb kTranslate = qRgb(255, 192, 0);
const QRgb kRotate = qRgb(216, 160, 0);
const QRgb kScale = qRgb(192, 127, 0);

int CellX(int cell) { return 3 + 15 * cell; }

class KeyframeStripTest : public ::testing::Test {
protected:
  void SetUp() override { m_strip.resize(kWidth, kHeight); }

  QImage Paint() {
    m_strip.OnPaint();
    const platform::CBitmap* bitmap = m_strip.GetMemoryBitmap();
    EXPECT_NE(bitmap, nullptr);
    return bitmap != nullptr ? bitmap->Image() : QImage();
  }
  // The colours of a cell's background and its three bars.
  struct Cell {
    QRgb background, translate, rotate, scale;
  };
  static Cell CellAt(const QImage& image, int cell) {
    const int x = CellX(cell);
    return {image.pixel(x - 1, 20), image.pixel(x + 4, 2 + kRow / 2), image.pixel(x + 4, kRow + 3 + kRow / 2),
            image.pixel(x + 4, 2 * kRow + 4 + kRow / 2)};
  }
  // True when the number area under a cell holds anything but black.
  static bool HasNumber(const QImage& image, int cell) {
    const int x = CellX(cell);
    for (int y = 3 * kRow + 6; y < kHeight - 2; ++y)
      for (int px = x - 2; px < x + 13 && px < image.width(); ++px)
        if (image.pixel(px, y) != kBlack) return true;
    return false;
  }

  CKeyframeStrip m_strip;
};

TEST_F(KeyframeStripTest, VisibleCountIsWholeCellsOfTheWidth) {
  const struct {
    int width, count;
  } cases[] = {{450, 30}, {449, 29}, {15, 1}, {14, 0}, {300, 20}};
  for (const auto& c : cases) {
    m_strip.resize(c.width, kHeight);
    EXPECT_EQ(m_strip.GetVisibleCount(), c.count) << c.width;
  }
}

TEST_F(KeyframeStripTest, NothingIsDrawnWithoutAnObject) {
  m_strip.OnPaint();
  EXPECT_EQ(m_strip.GetMemoryBitmap(), nullptr);
  EXPECT_EQ(m_strip.m_memReady, 0);
}

TEST_F(KeyframeStripTest, CellsShowTheKeyedChannels) {
  auto object = MakeKeyedObject(25);
  object->m_keys[3]->m_positionKeyed = 1;
  object->m_keys[4]->m_rotationKeyed = 1;
  object->m_keys[6]->m_scaleKeyed = 1;
  m_strip.m_pObject = object.get();
  m_strip.m_selectedKey = 4;
  const QImage image = Paint();
  EXPECT_EQ(m_strip.m_memReady, 1);

  const struct {
    int cell;
    Cell expected;
  } cases[] = {
      {0, {kCell, kTranslate, kRotate, kScale}},
      {1, {kCell, kUnkeyed, kUnkeyed, kUnkeyed}},
      {3, {kCell, kTranslate, kUnkeyed, kUnkeyed}},
      {4, {kSelected, kUnkeyed, kRotate, kUnkeyed}},
      {6, {kCell, kUnkeyed, kUnkeyed, kScale}},
      {24, {kCell, kUnkeyed, kUnkeyed, kUnkeyed}},
      {25, {kBlack, kBlack, kBlack, kBlack}},  // past the last key
      {29, {kBlack, kBlack, kBlack, kBlack}},
  };
  for (const auto& c : cases) {
    const Cell got = CellAt(image, c.cell);
    EXPECT_EQ(got.background, c.expected.background) << "cell " << c.cell;
    EXPECT_EQ(got.translate, c.expected.translate) << "cell " << c.cell;
    EXPECT_EQ(got.rotate, c.expected.rotate) << "cell " << c.cell;
    EXPECT_EQ(got.scale, c.expected.scale) << "cell " << c.cell;
  }
  // The two right columns and the two bottom rows are not the strip's.
  EXPECT_EQ(image.pixel(kWidth - 1, 20), kBlack);
}

TEST_F(KeyframeStripTest, EveryTenthKeyIsNumbered) {
  auto object = MakeKeyedObject(40);
  m_strip.m_pObject = object.get();
  const QImage image = Paint();
  for (int cell = 0; cell < 30; ++cell) EXPECT_EQ(HasNumber(image, cell), cell % 10 == 0) << "cell " << cell;

  // Scrolled by 5, the numbers move with their keys: 10 and 20 in cells 5 and 15.
  m_strip.m_firstKey = 5;
  const QImage scrolled = Paint();
  for (int cell = 0; cell < 30; ++cell)
    EXPECT_EQ(HasNumber(scrolled, cell), (cell + 5) % 10 == 0 && cell + 5 < 40) << "cell " << cell;
}

TEST_F(KeyframeStripTest, TheLastScrollPositionShowsTheLastKeyInTheLastCell) {
  auto object = MakeKeyedObject(500);
  object->m_keys[499]->m_scaleKeyed = 1;
  object->m_keys[470]->m_positionKeyed = 1;
  m_strip.m_pObject = object.get();
  m_strip.m_firstKey = 470;
  const QImage image = Paint();
  EXPECT_EQ(CellAt(image, 29).scale, kScale);
  EXPECT_EQ(CellAt(image, 0).translate, kTranslate);
  EXPECT_EQ(CellAt(image, 28).scale, kUnkeyed);
}

}  // namespace
