/*
 * Restores the member initializers' defaults, so a reused object starts fresh.
 */
#include "app/CExportSettings.h"

void CExportSettings::Reset() {
  m_width = 600;
  m_height = 500;
  m_fileName = "Untitled.swf";
  m_firstFrame = 0;
  m_frameCount = 1;
  m_currentFrameOnly = 1;
  m_renderStrokes = 1;
  m_jpegQuality = 100;
}
