/*
 * Converts dialog units to pixels from a font's metrics: the constructor measures the font once
 * and keeps two base values, X, Y and Rect scale unit counts by them, and DialogFont builds the
 * font the layouts use.
 */
#include "app/DialogUnits.h"

#include <QFontMetrics>

namespace {
// The alphabet whose average width gives the horizontal base unit.
constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
}  // namespace

DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(kAlphabet);
  // Example: an alphabet 312 pixels wide gives 312 / 26 = 12, then (12 + 1) / 2 = 6, so X(4) is 6
  // pixels.
  m_baseX = (width / 26 + 1) / 2;
  m_baseY = metrics.height();
  if (m_baseX <= 0) m_baseX = 1;
  if (m_baseY <= 0) m_baseY = 1;
}

int DialogUnits::X(int units) const { return units * m_baseX / 4; }

int DialogUnits::Y(int units) const { return units * m_baseY / 8; }

QRect DialogUnits::Rect(int x, int y, int cx, int cy) const { return QRect(X(x), Y(y), X(cx), Y(cy)); }

QFont DialogFont(int pointSize) {
  QFont font("MS Sans Serif", pointSize);
  font.setStyleHint(QFont::SansSerif);
  return font;
}
