#include "app/CLinkStatic.h"

#include <QPainter>

CLinkStatic::CLinkStatic(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // The control's own font, so that measuring and painting agree.
  setFont(LinkFont());
}

void CLinkStatic::SetLinkText(const QString& text) {
  m_linkText = text;
  update();
}

QFont CLinkStatic::LinkFont() {
  QFont font("Arial");
  font.setPixelSize(15);
  font.setWeight(QFont::Normal);
  font.setUnderline(true);
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

void CLinkStatic::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(font());
  painter.setPen(QColor(0, 0, 255));
  // The text's top-left corner at the control's origin.
  painter.drawText(QPoint(0, fontMetrics().ascent()), m_linkText);
}
