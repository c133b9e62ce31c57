// Built only while the stroke painter (and with it the bitmaps) is not part
// of the build: no bitmap can exist then, so there is nothing to delete.
#include "render/CLineArtRenderer.h"

void CLineArtRenderer::DeleteBitmaps() {
  m_pShadeBitmap = nullptr;
  m_pIdBitmap = nullptr;
  m_pNormalBitmap = nullptr;
}
