#pragma once
// The pen-stroke pass one pixel after another, each pixel's random values
// taken on the spot: the reference that CollectStrokes and PaintStrokes,
// which work on bands of rows side by side, must match stroke for stroke.

namespace platform {
class CDC;
}
class CLineArtRenderer;

namespace reference {

void CollectStrokesInPixelOrder(CLineArtRenderer& job);
void PaintStrokesInPixelOrder(CLineArtRenderer& job, platform::CDC& dc, int targetWidth, int targetHeight,
                              int imageWidth, int imageHeight);

}  // namespace reference
