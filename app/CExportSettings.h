#pragma once
// Output settings of the SWF and JPEG exports: size in pixels, output file,
// frame range, current-frame-only and strokes flags, JPEG quality. The view
// holds one; each export resets it and fills it from its dialog.

#include <string>

class CExportSettings {
public:
  int m_width = 600;
  int m_height = 500;
  std::string m_fileName = "Untitled.swf";
  int m_firstFrame = 0;
  int m_frameCount = 1;
  int m_currentFrameOnly = 1;
  // The exports set these two through Reset before they read them; they start
  // at the same values so that nothing reads them undefined.
  int m_renderStrokes = 1;
  int m_jpegQuality = 100;

  // All fields back to the values an export starts from.
  void Reset();
};
