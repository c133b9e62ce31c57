/*
 * Paints one object's keys into an off-screen context and copies that picture into the widget.
 * Every paint event first redraws the picture from the object's keys, m_firstKey and
 * m_selectedKey, and then copies it. The context is rebuilt whenever the widget's size no longer
 * matches the bitmap. Mouse input passes through to the parent dialog, which turns clicks into
 * cells.
 */
#include "app/dialogs/CKeyframeStrip.h"

#include <QFont>
#include <QPainter>

#include "model/VMRObject.h"

namespace {

using platform::RGB;

constexpr platform::COLORREF kTextColor = RGB(192, 192, 255);
constexpr platform::COLORREF kStripBackground = RGB(0, 0, 0);
// kCellSelected is the background of the cell at m_selectedKey. kBarUnkeyed fills any bar whose
// channel is not keyed at that frame.
constexpr platform::COLORREF kCellSelected = RGB(192, 192, 192);
constexpr platform::COLORREF kCellNormal = RGB(127, 127, 192);
constexpr platform::COLORREF kTranslateKeyed = RGB(255, 192, 0);
constexpr platform::COLORREF kRotateKeyed = RGB(216, 160, 0);
constexpr platform::COLORREF kScaleKeyed = RGB(192, 127, 0);
constexpr platform::COLORREF kBarUnkeyed = RGB(127, 80, 192);

QColor ToQColor(platform::COLORREF c) {
  return QColor(platform::GetRValue(c), platform::GetGValue(c), platform::GetBValue(c));
}

}  // namespace

CKeyframeStrip::CKeyframeStrip(QWidget* parent) : QWidget(parent) {
  // Clicks belong to the dialog, which knows what a cell means.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

CKeyframeStrip::~CKeyframeStrip() {
  // The bitmap must not outlive its selection into the context.
  if (m_pMemDC) m_pMemDC->DeleteDC();
}

// A 450-pixel strip holds 450 / 15 = 30 cells; a partly visible cell is not counted.
int CKeyframeStrip::GetVisibleCount() const { return width() / kCellPitch; }

void CKeyframeStrip::CreateMemoryDC() {
  if (m_pMemDC) m_pMemDC->DeleteDC();
  m_pMemDC = std::make_unique<platform::CDC>();
  m_pMemDC->CreateCompatibleDC(nullptr);
  // std::max keeps the bitmap at least 1 by 1 while the widget has no size yet, and OnPaint
  // compares against the same clamped size.
  m_memBitmap.CreateCompatibleBitmap(m_pMemDC.get(), std::max(1, width()), std::max(1, height()));
  m_pMemDC->SelectObject(&m_memBitmap);
  m_memReady = 1;
}

void CKeyframeStrip::OnPaint() {
  if (m_pObject == nullptr) return;
  // The memory context is made once; it follows the control when the
  // control changes size.
  if (!m_memReady || m_memBitmap.Width() != std::max(1, width()) ||
      m_memBitmap.Height() != std::max(1, height()))
    CreateMemoryDC();

  const int w = width();
  const int h = height();
  platform::CDC& dc = *m_pMemDC;
  dc.FillSolidRect(0, 0, w - 2, h - 2, kStripBackground);
  // With h = 62, r = 15: the cell background is 48 pixels tall from y = 1, the three 14-pixel bars
  // start at y = 2, 18 and 34, and the frame number starts at y = 51.
  const int r = (h - 2) / 4;
  const int keyCount = int(m_pObject->m_keys.size());

  QPainter* painter = dc.Painter();
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(9);
  font.setWeight(QFont::Normal);
  font.setStyleStrategy(QFont::PreferAntialias);
  const QFont previousFont = painter->font();
  painter->setFont(font);

  // The loop runs one past the whole cells, so a cut-off cell at the right edge is still drawn.
  // Frames before 0 or past the last key are left as background.
  for (int i = 0; i <= w / kCellPitch; ++i) {
    const int x = 3 + kCellPitch * i;
    const int k = m_firstKey + i;
    if (k < 0 || k >= keyCount) continue;
    const ptd_ObjectKey& key = *m_pObject->m_keys[size_t(k)];
    dc.FillSolidRect(x - 2, 1, 13, 3 * r + 3, k == m_selectedKey ? kCellSelected : kCellNormal);
    dc.FillSolidRect(x, 2, 9, r - 1, key.m_positionKeyed ? kTranslateKeyed : kBarUnkeyed);
    dc.FillSolidRect(x, r + 3, 9, r - 1, key.m_rotationKeyed ? kRotateKeyed : kBarUnkeyed);
    dc.FillSolidRect(x, 2 * r + 4, 9, r - 1, key.m_scaleKeyed ? kScaleKeyed : kBarUnkeyed);
    if (k % 10 == 0) {
      // The number's top-left corner at (x - 2, 3r + 6), as text is placed there.
      painter->setPen(ToQColor(kTextColor));
      const QFontMetrics metrics(font);
      painter->drawText(QPoint(x - 2, 3 * r + 6 + metrics.ascent()), QString::number(k));
    }
  }
  // The earlier font is put back so the shared painter leaves as it came.
  painter->setFont(previousFont);
}

void CKeyframeStrip::paintEvent(QPaintEvent*) {
  OnPaint();
  if (!m_memReady) return;
  QPainter window(this);
  // When there has never been an object, nothing is copied. The copy leaves out the two right-hand
  // columns, which FillSolidRect also leaves unfilled.
  window.drawImage(QPoint(0, 0), m_memBitmap.Image(), QRect(0, 0, width() - 2, height()));
}
