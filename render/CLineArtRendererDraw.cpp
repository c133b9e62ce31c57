// The polyline painter: the job's visible and intersection polylines drawn
// into a drawing context, the image centred in the target area.

#include "platform/gfx/CDC.h"
#include "render/CLineArtRenderer.h"

#include <algorithm>
#include <cmath>

namespace {

// Points near the eye's plane project very far out; their pixel positions are
// held within a range that converts to int and that the painter can clip.
constexpr double kFarthestPixel = 1e9;

int ToPixel(double v) { return static_cast<int>(std::clamp(v, -kFarthestPixel, kFarthestPixel)); }

// Draws one polyline whose indices name records with window positions.
template <class Records>
void DrawChain(platform::CDC& dc, const CPolyline& polyline, const Records& records, int offsetX,
               int offsetY) {
  bool first = true;
  for (uint32_t index : polyline.m_indices) {
    if (index >= records.size()) continue;
    const auto& r = records[index];
    // A point without a position (not a number) breaks the chain there.
    if (std::isnan(r.m_x) || std::isnan(r.m_y)) {
      first = true;
      continue;
    }
    // Window y points up, the target's rows down.
    const int x = ToPixel(r.m_x - offsetX);
    const int y = ToPixel(offsetY - r.m_y);
    if (first) {
      dc.MoveTo(x, y);
      first = false;
    } else {
      dc.LineTo(x, y);
    }
  }
}

}  // namespace

void CLineArtRenderer::DrawPolylines(platform::CDC& dc, int targetWidth, int targetHeight,
                                     int imageWidth, int imageHeight,
                                     const std::atomic<bool>* cancelled) {
  // x is drawn at x - offsetX, y at offsetY - y.
  const int offsetX = imageWidth / 2 - targetWidth / 2;
  const int offsetY = targetHeight / 2 + imageHeight / 2;
  for (const auto& mesh : m_meshes) {
    if (IsCancelled(cancelled)) return;
    if (mesh->m_outlineWidth == 0 && mesh->m_intersectWidth == 0) continue;
    for (const auto& polyline : mesh->m_polylines) {
      const platform::CPen previous =
          dc.SelectPen(static_cast<platform::COLORREF>(mesh->m_outlineColor), mesh->m_outlineWidth);
      DrawChain(dc, polyline, mesh->m_vertices, offsetX, offsetY);
      dc.SelectPen(previous);
    }
    for (const auto& polyline : mesh->m_intersectPolylines) {
      const platform::CPen previous = dc.SelectPen(
          static_cast<platform::COLORREF>(mesh->m_intersectColor), mesh->m_intersectWidth);
      DrawChain(dc, polyline, mesh->m_intersectPoints, offsetX, offsetY);
      dc.SelectPen(previous);
    }
  }
}
