/*
 * Keeps one colour as three bytes, which can be set from either model colour type or from a
 * COLORREF, and paints the widget with that colour.
 */
#include "app/dialogs/CColorStatic.h"

#include <QPainter>

#include "model/VMRColor.h"
#include "model/VMRMaterialColor.h"

CColorStatic::CColorStatic(QWidget* parent) : QWidget(parent) {}

void CColorStatic::SetColor(const VMRColor& color) {
  m_red = color.m_red;
  m_green = color.m_green;
  m_blue = color.m_blue;
}

void CColorStatic::SetColor(const VMRMaterialColor& color) {
  m_red = color.m_red;
  m_green = color.m_green;
  m_blue = color.m_blue;
}

void CColorStatic::SetColor(platform::COLORREF color) {
  m_red = platform::GetRValue(color);
  m_green = platform::GetGValue(color);
  m_blue = platform::GetBValue(color);
}

void CColorStatic::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The whole widget rectangle is filled with no border or text, using the bytes as they are at
  // paint time.
  painter.fillRect(rect(), QColor(m_red, m_green, m_blue));
}
