#pragma once
// The thumbnail control of the model-library palette: paints its bitmap at
// its top-left corner, or the button-face colour while it has none.

#include <QWidget>

namespace platform {
class CBitmap;
}

class CPreviewStatic : public QWidget {
  Q_OBJECT

public:
  explicit CPreviewStatic(QWidget* parent = nullptr);

  platform::CBitmap* m_pBitmap = nullptr;  // not owned

protected:
  void paintEvent(QPaintEvent* event) override;
};
