// The palette's thumbnail control.

#include "app/CPreviewStatic.h"

#include <QPainter>

#include "platform/gfx/CBitmap.h"

CPreviewStatic::CPreviewStatic(QWidget* parent) : QWidget(parent) {}

void CPreviewStatic::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect client = rect();
  if (m_pBitmap == nullptr || m_pBitmap->IsNull()) {
    painter.fillRect(client, palette().color(QPalette::Button));
    return;
  }
  // Copied unscaled from the bitmap's top-left corner, at the control's size.
  painter.fillRect(client, palette().color(QPalette::Button));
  painter.drawImage(QPoint(0, 0), m_pBitmap->Image(), client);
}
