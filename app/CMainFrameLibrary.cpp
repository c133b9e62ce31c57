// The main frame's part of the model-library palette: the first listing, the
// thumbnail through the view, and the palette's place beside the frame.

#include "app/CMainFrame.h"

#include <QScreen>
#include <QStyle>
#include <QWindow>

#include <algorithm>

#include <memory>

#include "app/CModelLibraryDlg.h"
#include "app/CPreviewStatic.h"
#include "app/CVelmoraView.h"
#include "model/VMRScene.h"
#include "platform/gfx/CBitmap.h"

namespace {

// The palette hangs just inside the view's top-left corner, below the
// menu and the toolbars however the frame lays them out.
constexpr int kLibraryInset = 3;
constexpr int kLibraryExtraWidth = 9;
constexpr double kLibraryHeightFactor = 4.9;

// The palette's own size, from its preview's: the inside of its window.
QSize LibrarySize(const QSize& preview) {
  return {preview.width() + kLibraryExtraWidth, static_cast<int>(preview.height() * kLibraryHeightFactor)};
}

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

QSize CMainFrame::LibraryRoomInView() const {
  if (m_modelLibrary == nullptr) return {};
  const QSize palette = LibrarySize(m_modelLibrary->m_preview->size());
  const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight);
  return {kLibraryInset + palette.width(), 2 * kLibraryInset + title + palette.height()};
}

void CMainFrame::PlaceModelLibrary() {
  if (!m_libraryCreated || m_modelLibrary == nullptr) return;
  // The view's corner in screen coordinates: below every toolbar row; the
  // frame's own corner while there is no view.
  const QWidget* host = m_pView != nullptr ? static_cast<const QWidget*>(m_pView) : this;
  const QPoint corner = host->mapToGlobal(QPoint(0, 0));
  // The palette's content goes there; its title bar, if the window system
  // gives it one, hangs above and is kept inside the view as well. Before
  // the palette is on the screen its title bar is not known yet: the
  // frame's, from the same window manager, stands in, and the palette is
  // placed again once it shows.
  const QWindow* palette = m_modelLibrary->windowHandle();
  const bool paletteFramed = palette != nullptr && palette->isExposed();
  const QWidget* framed = paletteFramed ? static_cast<const QWidget*>(m_modelLibrary) : this;
  const int titleHeight = framed->geometry().top() - framed->frameGeometry().top();
  const int top = corner.y() + kLibraryInset + titleHeight;
  const QSize whole = LibrarySize(m_modelLibrary->m_preview->size());
  // A view or a screen too short for the whole palette gets it shortened to
  // what they hold (its list shortens), down to its shortest.
  int bottom = corner.y() + host->height() - kLibraryInset;
  if (const QScreen* screen = this->screen()) bottom = std::min(bottom, screen->availableGeometry().bottom());
  const int shortest = m_modelLibrary->ShortestHeight();
  const int height = std::max(shortest, std::min(whole.height(), bottom - top));
  m_modelLibrary->setGeometry(corner.x() + kLibraryInset, top, whole.width(), height);
  // Shown once the frame is on the screen: a window manager keeps the palette
  // above the frame only when the frame is managed before the palette maps.
  if (isVisible() && windowHandle() != nullptr && windowHandle()->isExposed() &&
      !m_modelLibrary->isVisible()) {
    m_modelLibrary->show();
    if (QWindow* shown = m_modelLibrary->windowHandle()) shown->installEventFilter(this);
  }
}
