#include "platform/gfx/CDC.h"

#include <algorithm>

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>

namespace platform {

namespace {

QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

}  // namespace

CDC::CDC() = default;

CDC::CDC(QPaintDevice* device) { Begin(device); }

CDC::~CDC() { End(); }

bool CDC::CreateCompatibleDC(const CDC*) {
  DeleteDC();
  return true;
}

void CDC::DeleteDC() {
  End();
  m_bitmap = nullptr;
}

void CDC::Begin(QPaintDevice* device) {
  End();
  if (device == nullptr) return;
  auto painter = std::make_unique<QPainter>();
  if (!painter->begin(device)) return;
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->setBrush(Qt::NoBrush);
  m_painter = std::move(painter);
  m_device = device;
  ApplyPen();
}

void CDC::End() {
  if (m_painter) {
    m_painter->end();
    m_painter.reset();
  }
  m_device = nullptr;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  CBitmap* previous = m_bitmap;
  End();
  m_bitmap = bitmap;
  if (bitmap != nullptr && !bitmap->IsNull()) Begin(&bitmap->Image());
  return previous;
}

bool CDC::IsDrawing() const { return m_painter != nullptr; }

int CDC::Width() const { return m_device ? m_device->width() : 0; }

int CDC::Height() const { return m_device ? m_device->height() : 0; }

CPen CDC::SelectPen(COLORREF color, int width) { return SelectPen(CPen{color, width}); }

CPen CDC::SelectPen(const CPen& pen) {
  const CPen previous = m_pen;
  m_pen = pen;
  ApplyPen();
  return previous;
}

void CDC::ApplyPen() {
  if (!m_painter) return;
  QPen pen(ToQColor(m_pen.color));
  pen.setStyle(Qt::SolidLine);
  if (m_pen.width > 1) {
    pen.setWidth(m_pen.width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
  } else {
    // One pixel wide whatever the transformation; the end point is left
    // out, so that joined lines do not draw their shared pixel twice.
    pen.setWidth(0);
    pen.setCapStyle(Qt::FlatCap);
  }
  m_painter->setPen(pen);
}

QPoint CDC::MoveTo(int x, int y) {
  const QPoint previous = m_position;
  m_position = QPoint(x, y);
  return previous;
}

void CDC::LineTo(int x, int y) {
  const QPoint to(x, y);
  if (m_painter) m_painter->drawLine(m_position, to);
  m_position = to;
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
  if (!m_painter || cx <= 0 || cy <= 0) return;
  m_painter->fillRect(QRect(x, y, cx, cy), ToQColor(color));
}

const QImage* CDC::SourceImage() const {
  if (!m_device) return nullptr;
  if (m_bitmap != nullptr && m_device == &m_bitmap->Image()) return &m_bitmap->Image();
  if (m_device->devType() == QInternal::Image) return static_cast<const QImage*>(m_device);
  return nullptr;
}

bool CDC::BitBlt(int x, int y, int cx, int cy, const CDC* source, int xSrc, int ySrc) {
  if (!m_painter || source == nullptr || cx <= 0 || cy <= 0) return false;
  const QImage* image = source->SourceImage();
  if (image == nullptr) return false;
  const QPainter::CompositionMode mode = m_painter->compositionMode();
  m_painter->setCompositionMode(QPainter::CompositionMode_Source);
  m_painter->drawImage(QPoint(x, y), *image, QRect(xSrc, ySrc, cx, cy));
  m_painter->setCompositionMode(mode);
  return true;
}

QPainter* CDC::Painter() { return m_painter.get(); }

}  // namespace platform
