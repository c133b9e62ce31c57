#pragma once
// The keys of one object as a strip of cells, one per frame, 15 pixels apart:
// three bars per cell (translate, rotate, scale) lit where the frame is a key
// of that channel, the selected frame highlighted and every tenth frame
// numbered underneath. Drawn into a memory context made on the first paint
// and copied to the window.

#include <memory>

#include <QWidget>

#include "platform/gfx/CBitmap.h"
#include "platform/gfx/CDC.h"

class VMRObject;

class CKeyframeStrip : public QWidget {
public:
  // Distance of one cell from the next, in pixels.
  static constexpr int kCellPitch = 15;

  explicit CKeyframeStrip(QWidget* parent = nullptr);
  ~CKeyframeStrip() override;

  // The number of whole cells the control's width holds.
  int GetVisibleCount() const;
  // Draws the strip into the memory context (made on the first call); no
  // drawing without an object.
  void OnPaint();
  // The memory context's picture; null before the first paint with an object.
  const platform::CBitmap* GetMemoryBitmap() const { return m_memReady ? &m_memBitmap : nullptr; }

  VMRObject* m_pObject = nullptr;  // not owned
  int m_firstKey = 0;
  std::unique_ptr<platform::CDC> m_pMemDC;
  int m_memReady = 0;
  int m_selectedKey = 0;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  // Makes the memory context and its bitmap of the control's size.
  void CreateMemoryDC();

  platform::CBitmap m_memBitmap;
};
