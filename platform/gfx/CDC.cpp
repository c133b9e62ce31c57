/*
 * Draws through a QPainter made afresh for each target: Begin opens it on a device, End closes it,
 * and SelectObject ends the old target and begins on the selected bitmap's image. The pen is kept
 * in m_pen, and ApplyPen re-applies it whenever a painter begins, so a pen chosen with no target
 * carries over. Thin lines are clipped and placed pixel by pixel here rather than by Qt.
 */
#include "platform/gfx/CDC.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>

namespace platform {

namespace {

// Only the low three bytes are read, and the colour is always fully opaque.
QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

}  // namespace

CDC::CDC() = default;

CDC::CDC(QPaintDevice* device) { Begin(device); }

CDC::~CDC() { End(); }

// The argument is ignored: the context only drops its target.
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
  // If the device refuses the painter, m_painter stays null, so IsDrawing is false and every
  // drawing call does nothing.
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
  // A null bitmap image cannot be painted on, so the context then has a bitmap selected but
  // nothing to draw into.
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
    // One pixel wide; LineTo places these pixels itself.
    pen.setWidth(0);
    pen.setCapStyle(Qt::SquareCap);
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
  if (m_painter) {
    if (m_pen.width > 1)
      m_painter->drawLine(m_position, to);
    else
      DrawThinLine(m_position, to);
  }
  m_position = to;
}

void CDC::DrawThinLine(QPoint from, QPoint to) {
  if (from == to) return;
  // A line reaching far outside the target is first cut to the target and a
  // small margin, so that it costs only its visible part; the cut ends lie
  // in the margin, where leaving out a pixel shows nowhere.
  constexpr double kMargin = 2.0;
  // The kept area is the target's pixel range widened by kMargin; for a 100-pixel-wide target, x
  // runs from -2 to 101.
  const double minX = -kMargin, minY = -kMargin;
  const double maxX = Width() - 1 + kMargin, maxY = Height() - 1 + kMargin;
  const double x0 = from.x(), y0 = from.y();
  const double dx = double(to.x()) - x0, dy = double(to.y()) - y0;
  double t0 = 0.0, t1 = 1.0;
  // Each bound narrows the kept parameter range t0..t1. A line parallel to a bound (p == 0) is
  // kept only if it lies inside it, and false means no part is inside.
  auto cut = [&](double p, double q) {  // keeps the part of the line where p * t <= q
    if (p == 0.0) return q >= 0.0;
    const double t = q / p;
    if (p < 0.0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
    return true;
  };
  if (!cut(-dx, x0 - minX) || !cut(dx, maxX - x0) || !cut(-dy, y0 - minY) || !cut(dy, maxY - y0)) return;
  // An end that was not cut keeps its exact integer position; a cut end is rounded to the nearest
  // pixel.
  const QPoint a = t0 > 0.0 ? QPoint(int(std::lround(x0 + t0 * dx)), int(std::lround(y0 + t0 * dy))) : from;
  const QPoint b = t1 < 1.0 ? QPoint(int(std::lround(x0 + t1 * dx)), int(std::lround(y0 + t1 * dy))) : to;

  // Every pixel from a up to, but without, b: one step a pixel along the
  // longer axis, the shorter axis following the line's error term.
  const int stepsX = std::abs(b.x() - a.x()), stepsY = std::abs(b.y() - a.y());
  const int sx = b.x() >= a.x() ? 1 : -1, sy = b.y() >= a.y() ? 1 : -1;
  const int steps = std::max(stepsX, stepsY);
  std::vector<QPoint> pixels;
  pixels.reserve(size_t(steps));
  int x = a.x(), y = a.y();
  // For a = (0,0) and b = (3,1), error starts at 2 and the loop emits (0,0), (1,0) and (2,1),
  // stopping before (3,1).
  int error = stepsX - stepsY;
  for (int i = 0; i < steps; ++i) {
    pixels.emplace_back(x, y);
    const int twice = 2 * error;
    if (twice > -stepsY) {
      error -= stepsY;
      x += sx;
    }
    if (twice < stepsX) {
      error += stepsX;
      y += sy;
    }
  }
  if (!pixels.empty()) m_painter->drawPoints(pixels.data(), int(pixels.size()));
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
  if (!m_painter || cx <= 0 || cy <= 0) return;
  m_painter->fillRect(QRect(x, y, cx, cy), ToQColor(color));
}

const QImage* CDC::SourceImage() const {
  if (!m_device) return nullptr;
  if (m_bitmap != nullptr && m_device == &m_bitmap->Image()) return &m_bitmap->Image();
  // Other devices, widgets among them, are not read from, so BitBlt returns false for them.
  if (m_device->devType() == QInternal::Image) return static_cast<const QImage*>(m_device);
  return nullptr;
}

bool CDC::BitBlt(int x, int y, int cx, int cy, const CDC* source, int xSrc, int ySrc) {
  if (!m_painter || source == nullptr || cx <= 0 || cy <= 0) return false;
  const QImage* image = source->SourceImage();
  if (image == nullptr) return false;
  const QPainter::CompositionMode mode = m_painter->compositionMode();
  // Source mode copies the pixels, alpha included, instead of blending them over the target; the
  // mode in use before is restored afterwards.
  m_painter->setCompositionMode(QPainter::CompositionMode_Source);
  m_painter->drawImage(QPoint(x, y), *image, QRect(xSrc, ySrc, cx, cy));
  m_painter->setCompositionMode(mode);
  return true;
}

QPainter* CDC::Painter() { return m_painter.get(); }

}  // namespace platform
