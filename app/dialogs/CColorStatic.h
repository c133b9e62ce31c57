#pragma once
// A colour swatch: a static control filled with one colour. Setting the
// colour does not repaint; the owner asks for a repaint (update()).

#include <cstdint>

#include <QWidget>

#include "platform/gfx/ColorRef.h"

class VMRColor;
class VMRMaterialColor;

class CColorStatic : public QWidget {
public:
  explicit CColorStatic(QWidget* parent = nullptr);

  void SetColor(const VMRColor& color);
  void SetColor(const VMRMaterialColor& color);
  // A Windows colour value, red in the low byte.
  void SetColor(platform::COLORREF color);
  platform::COLORREF GetColor() const { return platform::RGB(m_red, m_green, m_blue); }

  uint8_t m_red = 127;
  uint8_t m_green = 127;
  uint8_t m_blue = 192;

protected:
  void paintEvent(QPaintEvent* event) override;
};
