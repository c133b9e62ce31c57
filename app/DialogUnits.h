#pragma once
// Dialog units of the resource script converted to pixels with the dialog
// font's base units: a horizontal unit is a quarter of the font's average
// character width, a vertical unit an eighth of its height.

#include <QFont>
#include <QRect>

class DialogUnits {
public:
  explicit DialogUnits(const QFont& font);

  int X(int units) const;
  int Y(int units) const;
  // A control's rectangle at (x, y) of size (cx, cy) in dialog units.
  QRect Rect(int x, int y, int cx, int cy) const;

  int BaseX() const { return m_baseX; }
  int BaseY() const { return m_baseY; }

private:
  int m_baseX;
  int m_baseY;
};

// The font the program's dialogs are laid out in ("MS Sans Serif" 9 where it
// exists, the desktop's sans serif otherwise).
QFont DialogFont(int pointSize);
