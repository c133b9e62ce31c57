#pragma once
// A drawing context: solid pens, lines from a current position, filled
// rectangles and block copies, drawn without antialiasing into a CBitmap
// selected into a memory context, or straight into any Qt paint device (an
// image, or a widget while it paints). Pens wider than one pixel have round
// caps and joins; a pen of width 0 or 1 draws one pixel wide, from the
// start pixel up to but without the end pixel, so that the lines of a chain
// draw their shared pixels once and a line of no length draws nothing.
//
// A bitmap must stay alive, and must not be re-created, while it is
// selected into a context; select another bitmap (or null) or destroy the
// context first.

#include <memory>

#include <QPoint>

#include "platform/gfx/CBitmap.h"
#include "platform/gfx/ColorRef.h"

class QPainter;
class QPaintDevice;
class QImage;

namespace platform {

// A solid pen: its colour and its width in pixels.
struct CPen {
  COLORREF color = RGB(0, 0, 0);
  int width = 0;
  bool operator==(const CPen&) const = default;
};

class CDC {
public:
  // A memory context with no bitmap selected; it draws nothing until a
  // bitmap is selected into it.
  CDC();
  // A context that draws into `device` (not owned) until it is destroyed. A
  // widget can be drawn into only while it paints; elsewhere a memory
  // context stands in for a window's context (bitmaps suit every context).
  explicit CDC(QPaintDevice* device);
  ~CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  // Turns this context into a memory context with no bitmap selected
  // (whatever `dc` is: every bitmap suits every context). Always succeeds.
  bool CreateCompatibleDC(const CDC* dc);
  // Ends drawing and lets go of the selected bitmap or device.
  void DeleteDC();

  // Selects `bitmap` (not owned; null selects none) as the drawing target of
  // a memory context and returns the bitmap selected before.
  CBitmap* SelectObject(CBitmap* bitmap);
  CBitmap* GetSelectedBitmap() const { return m_bitmap; }

  // True while there is something to draw into.
  bool IsDrawing() const;
  // Size of the drawing target in pixels, 0 x 0 without one.
  int Width() const;
  int Height() const;

  // Selects a solid pen and returns the pen selected before, which can be
  // selected again with the second form.
  CPen SelectPen(COLORREF color, int width);
  CPen SelectPen(const CPen& pen);
  CPen GetPen() const { return m_pen; }

  // Moves the current position without drawing; returns the previous one.
  QPoint MoveTo(int x, int y);
  // Draws a line with the current pen from the current position to (x, y),
  // which becomes the current position.
  void LineTo(int x, int y);
  QPoint GetCurrentPosition() const { return m_position; }

  // Fills the rectangle at (x, y) of cx x cy pixels with the colour.
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);

  // Copies cx x cy pixels from (xSrc, ySrc) of the source context's target
  // to (x, y) of this one. The source must draw into a bitmap or an image;
  // returns false otherwise.
  bool BitBlt(int x, int y, int cx, int cy, const CDC* source, int xSrc, int ySrc);

  // The painter, for drawing that this layer does not offer; null without a target.
  QPainter* Painter();

private:
  void Begin(QPaintDevice* device);
  void End();
  void ApplyPen();
  void DrawThinLine(QPoint from, QPoint to);
  const QImage* SourceImage() const;

  std::unique_ptr<QPainter> m_painter;
  QPaintDevice* m_device = nullptr;
  CBitmap* m_bitmap = nullptr;
  CPen m_pen;
  QPoint m_position;
};

}  // namespace platform
