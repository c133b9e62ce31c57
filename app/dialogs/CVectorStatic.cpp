/*
 * Paints a render job by drawing it into an offscreen bitmap the size of the widget, filled first
 * with the background colour, and then copying the result to the screen. A non-zero mode calls the
 * job's polyline drawing, and zero calls its stroke painting. m_width and m_height are passed to
 * the job alongside the widget size.
 */
#include "app/dialogs/CVectorStatic.h"

#include <QApplication>
#include <QPainter>

#include "platform/gfx/CBitmap.h"
#include "platform/gfx/CDC.h"
#include "render/CLineArtRenderer.h"

CVectorStatic::CVectorStatic(QWidget* parent) : QWidget(parent) {}

QImage CVectorStatic::RenderImage() const {
  if (m_pJob == nullptr) return QImage();
  const int cw = width();
  const int ch = height();
  platform::CDC memory;
  memory.CreateCompatibleDC(nullptr);
  platform::CBitmap bitmap;
  if (!bitmap.CreateCompatibleBitmap(&memory, cw, ch)) return QImage();
  platform::CBitmap* previous = memory.SelectObject(&bitmap);
  memory.FillSolidRect(0, 0, cw, ch, platform::RGB(m_bgRed, m_bgGreen, m_bgBlue));
  if (m_mode != 0)
    m_pJob->DrawPolylines(memory, cw, ch, m_width, m_height);
  else
    m_pJob->PaintStrokes(memory, cw, ch, m_width, m_height);
  memory.SelectObject(previous);
  memory.DeleteDC();
  return bitmap.Image().copy();
}

void CVectorStatic::paintEvent(QPaintEvent*) {
  if (m_pJob == nullptr) return;
  // The wait cursor covers the whole redraw, since each paint renders the job again from scratch.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const QImage picture = RenderImage();
  QApplication::restoreOverrideCursor();
  if (picture.isNull()) return;
  QPainter window(this);
  window.drawImage(QPoint(0, 0), picture);
}
