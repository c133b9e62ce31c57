// The model-library palette.

#include "app/CModelLibraryDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QDrag>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QWindow>

#include <algorithm>

#include "app/CMainFrame.h"
#include "app/CPreviewStatic.h"
#include "app/CVelmoraView.h"
#include "app/DialogUnits.h"
#include "app/Messages.h"
#include "res/Resource.h"
#include "platform/gfx/CBitmap.h"

namespace {

// The drag carries the model's path under a type of its own, so that the
// frame's file drop leaves it alone.
constexpr const char* kModelMimeType = "application/x-lorindel-model";
// Where the drag picture hangs from the cursor.
constexpr int kDragHotSpot = 8;

std::string ToBytes(const QString& text) { return QFile::encodeName(text).toStdString(); }
QString FromBytes(const std::string& bytes) { return QFile::decodeName(QByteArray::fromStdString(bytes)); }

}  // namespace

CModelLibraryDlg::CModelLibraryDlg(CMainFrame* frame)
    : QDialog(frame, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_pFrame(frame) {
  setObjectName("CModelLibraryDlg");
  setAttribute(Qt::WA_ShowWithoutActivating);
  // An owned tool window: the frame alone decides when the program ends.
  setAttribute(Qt::WA_QuitOnClose, false);
  setModal(false);
  setFont(DialogFont(9));
  // The palette has no caption. An empty title would show the program's
  // name instead, which the palette's narrow title bar cuts to its first
  // letter.
  setWindowTitle(QStringLiteral(" "));

  // Dialog 135: 70 x 237 units, preview on top, list below, "..." at the bottom.
  const DialogUnits du(font());
  resize(du.X(70), du.Y(237));

  m_preview = new CPreviewStatic(this);
  m_preview->setObjectName("1111");
  m_preview->setGeometry(du.Rect(1, 1, 68, 46));

  m_list = new QTableWidget(0, 1, this);
  m_list->setObjectName("1113");
  m_list->setGeometry(du.Rect(0, 48, 69, 146));
  m_list->horizontalHeader()->hide();
  m_list->verticalHeader()->hide();
  m_list->setShowGrid(false);
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setWordWrap(false);
  m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 4);
  m_list->viewport()->installEventFilter(this);
  connect(m_list, &QTableWidget::cellClicked, this, [this] { OnListClick(); });

  m_browseButton = new QPushButton("...", this);
  m_browseButton->setObjectName("1112");
  m_browseButton->setGeometry(du.Rect(0, 195, 18, 12));
  m_listHeight = m_list->height();
  m_buttonGap = m_browseButton->y() - m_list->geometry().bottom();
  m_browseButton->setAutoDefault(false);
  connect(m_browseButton, &QPushButton::clicked, this, [this] { OnBrowseFolder(); });
  if (m_pFrame != nullptr) m_pFrame->installEventFilter(this);
}

CModelLibraryDlg::~CModelLibraryDlg() {
  // The preview must not paint a bitmap that is gone.
  m_preview->m_pBitmap = nullptr;
}

int CModelLibraryDlg::ShortestHeight() const {
  // The preview, three rows of the list and the button.
  const int rows = 3 * m_list->verticalHeader()->defaultSectionSize() + 2 * m_list->frameWidth();
  return m_list->y() + rows + m_buttonGap + m_browseButton->height() + 1;
}

void CModelLibraryDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // A palette shorter than its controls' places (a short view, a large
  // scale) shortens the list, so that the button stays on it.
  const int room = height() - m_browseButton->height() - 1 - m_buttonGap - m_list->y();
  const int listHeight = std::max(0, std::min(m_listHeight, room));
  m_list->resize(m_list->width(), listHeight);
  m_browseButton->move(m_browseButton->x(), m_list->y() + listHeight + m_buttonGap);
}

void CModelLibraryDlg::keyPressEvent(QKeyEvent* event) {
  // Esc and Enter would close a dialog; the palette stays.
  switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter: event->accept(); return;
    default: QDialog::keyPressEvent(event);
  }
}

void CModelLibraryDlg::closeEvent(QCloseEvent* event) {
  // The palette has no way back once closed: it lives and goes with the frame.
  event->ignore();
}

// --- The list ------------------------------------------------------------------------

void CModelLibraryDlg::PrepareList() {
  m_list->setShowGrid(true);
  m_list->setColumnWidth(0, m_list->width() - 4);
}

void CModelLibraryDlg::ListFolder(const std::string& folder) {
  m_fileNames.clear();
  m_filePaths.clear();
  m_list->setRowCount(0);

  const QDir dir(FromBytes(folder), "*.3ds", QDir::Unsorted, QDir::Files | QDir::Hidden);
  for (const QString& name : dir.entryList()) {
    if (name == "." || name == "..") continue;
    m_filePaths.push_back(folder + "/" + ToBytes(name));
    m_fileNames.push_back(ToBytes(name));
    const int row = m_list->rowCount();
    m_list->insertRow(row);
    m_list->setItem(row, 0, new QTableWidgetItem(name));
  }
}

void CModelLibraryDlg::OnBrowseFolder() {
  std::string folder;
  if (m_chooseFolder) {
    folder = m_chooseFolder();
  } else {
    folder = ToBytes(QFileDialog::getExistingDirectory(
        nullptr, "Select the directory where 3d model library located:", QString(),
        QFileDialog::ShowDirsOnly));
  }
  if (folder.empty()) return;
  ListFolder(folder);
  ClearPreview();
}

void CModelLibraryDlg::ClearPreview() {
  m_preview->m_pBitmap = nullptr;
  m_pPreviewBitmap.reset();
  m_preview->repaint();
}

void CModelLibraryDlg::OnListClick() {
  const int item = m_list->currentRow();
  if (m_filePaths.empty() || item < 0 || size_t(item) >= m_filePaths.size()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);

  const int w = m_preview->width();
  const int h = m_preview->height();
  m_preview->m_pBitmap = nullptr;
  m_pPreviewBitmap = std::make_unique<platform::CBitmap>();
  if (m_pPreviewBitmap->CreateCompatibleBitmap(nullptr, w, h)) {
    // Until a thumbnail is drawn, the preview shows the button face.
    m_pPreviewBitmap->Image().fill(m_preview->palette().color(QPalette::Button));
    m_pFrame->RenderModelPreview(w, h, m_pPreviewBitmap.get(), m_filePaths[size_t(item)]);
    m_preview->m_pBitmap = m_pPreviewBitmap.get();
  }
  m_preview->repaint();
  QApplication::restoreOverrideCursor();
}

// --- Dragging a name onto the view ---------------------------------------------------

bool CModelLibraryDlg::eventFilter(QObject* watched, QEvent* event) {
  // The palette appears beside the frame once the frame is on the screen,
  // which its first exposure after a show says.
  if (watched == m_pFrame && event->type() == QEvent::Show) {
    if (QWindow* window = m_pFrame->windowHandle()) window->installEventFilter(this);
    return false;
  }
  if (m_pFrame != nullptr && watched == m_pFrame->windowHandle() && event->type() == QEvent::Expose) {
    if (m_pFrame->windowHandle()->isExposed()) {
      m_pFrame->windowHandle()->removeEventFilter(this);
      QMetaObject::invokeMethod(m_pFrame, [frame = m_pFrame] { frame->PlaceModelLibrary(); },
                                Qt::QueuedConnection);
    }
    return false;
  }
  if (watched != m_list->viewport()) return QDialog::eventFilter(watched, event);
  if (event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) {
      m_pressPoint = mouse->position().toPoint();
      const QModelIndex index = m_list->indexAt(m_pressPoint);
      m_pressItem = index.isValid() ? index.row() : -1;
    }
  } else if (event->type() == QEvent::MouseMove) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if ((mouse->buttons() & Qt::LeftButton) && m_pressItem >= 0 &&
        (mouse->position().toPoint() - m_pressPoint).manhattanLength() >=
            QApplication::startDragDistance()) {
      const int item = m_pressItem;
      m_pressItem = -1;
      OnBeginDrag(item);
      return true;
    }
  } else if (event->type() == QEvent::MouseButtonRelease) {
    m_pressItem = -1;
  }
  return QDialog::eventFilter(watched, event);
}

QPixmap CModelLibraryDlg::CreateDragImage(int item) const {
  const QRect cell = m_list->visualRect(m_list->model()->index(item, 0));
  QPixmap picture(cell.size().isEmpty() ? QSize(1, 1) : cell.size());
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setFont(m_list->font());
  painter.setPen(palette().color(QPalette::Text));
  painter.drawText(picture.rect().adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   FromBytes(m_fileNames[size_t(item)]));
  return picture;
}

void CModelLibraryDlg::OnBeginDrag(int item) {
  if (item < 0 || size_t(item) >= m_filePaths.size()) return;
  m_dragItem = item;
  m_pDragImage = std::make_unique<QPixmap>(CreateDragImage(item));

  auto* mime = new QMimeData;
  mime->setData(kModelMimeType, QByteArray::fromStdString(m_filePaths[size_t(item)]));
  auto* drag = new QDrag(this);
  drag->setMimeData(mime);
  drag->setPixmap(*m_pDragImage);
  drag->setHotSpot(QPoint(kDragHotSpot, kDragHotSpot));

  // The view draws nothing while the name moves over it.
  m_dragging = 1;
  drag->exec(Qt::CopyAction);
  OnLButtonUp(QCursor::pos());
}

void CModelLibraryDlg::OnLButtonUp(const QPoint& screenPoint) {
  if (!m_dragging) return;
  m_dragging = 0;
  CVelmoraView* view = m_pFrame->GetActiveView();
  if (view != nullptr && m_dragItem >= 0 && size_t(m_dragItem) < m_filePaths.size()) {
    const QRect viewRect(view->mapToGlobal(QPoint(0, 0)), view->size());
    if (!frameGeometry().contains(screenPoint) && viewRect.contains(screenPoint)) {
      POINT point{screenPoint.x(), screenPoint.y()};
      std::string path = m_filePaths[size_t(m_dragItem)];
      view->WindowProc(WM_ADD_MODEL, reinterpret_cast<WPARAM>(&point),
                       reinterpret_cast<LPARAM>(&path));
    }
  }
  m_pDragImage.reset();
}
