#pragma once
// Shows a finished render job: its strokes and polylines (mode 0) or its
// polylines only (mode 1) over the background colour, the job's image
// centred in the control. Every paint draws everything again from the job.

#include <cstdint>

#include <QImage>
#include <QWidget>

class CLineArtRenderer;

class CVectorStatic : public QWidget {
public:
  explicit CVectorStatic(QWidget* parent = nullptr);

  // The picture one paint shows, cw x ch as the control's client area; a
  // null image without a job.
  QImage RenderImage() const;

  CLineArtRenderer* m_pJob = nullptr;  // not owned
  int m_width = 500;
  int m_height = 500;
  uint8_t m_bgRed = 255;
  uint8_t m_bgGreen = 255;
  uint8_t m_bgBlue = 255;
  int m_mode = 0;

protected:
  void paintEvent(QPaintEvent* event) override;
};
