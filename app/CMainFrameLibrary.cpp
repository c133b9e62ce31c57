// The main frame's part of the model-library palette: the first listing, the
// thumbnail through the view, and the palette's place beside the frame.

#include "app/CMainFrame.h"

#include <memory>

#include "app/CModelLibraryDlg.h"
#include "app/CPreviewStatic.h"
#include "app/CVelmoraView.h"
#include "model/VMRScene.h"
#include "platform/gfx/CBitmap.h"

namespace {

// The palette hangs at this offset from the frame's top-left corner.
constexpr int kLibraryOffsetX = 7;
constexpr int kLibraryOffsetY = 139;
constexpr int kLibraryExtraWidth = 9;
constexpr double kLibraryHeightFactor = 4.9;

}  // namespace

bool CMainFrame::IsLibraryDragging() const {
  return m_modelLibrary != nullptr && m_modelLibrary->m_dragging != 0;
}

void CMainFrame::LoadModelLibrary(const std::string& folder) {
  if (m_modelLibrary == nullptr) return;
  m_modelLibrary->PrepareList();
  m_modelLibrary->ListFolder(folder);
}

void CMainFrame::RenderModelPreview(int width, int height, platform::CBitmap* bitmap,
                                    const std::string& path) {
  if (m_pView == nullptr || bitmap == nullptr) return;
  auto scene = std::make_unique<VMRScene>();
  // A file that cannot be read has been reported; the thumbnail shows what was read.
  scene->Load3ds(path);
  m_pView->RenderModelThumbnail(width, height, bitmap, scene.get());
}

void CMainFrame::PlaceModelLibrary() {
  if (!m_libraryCreated || m_modelLibrary == nullptr) return;
  const QSize preview = m_modelLibrary->m_preview->size();
  const QPoint corner = frameGeometry().topLeft();
  m_modelLibrary->setGeometry(corner.x() + kLibraryOffsetX, corner.y() + kLibraryOffsetY,
                              preview.width() + kLibraryExtraWidth,
                              static_cast<int>(preview.height() * kLibraryHeightFactor));
  if (isVisible()) m_modelLibrary->show();
}
