#include "app/CMainFrame.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <cstdio>

#include "app/BlockedCloseWatch.h"
#include "app/CModelLibraryDlg.h"
#include "app/CVelmoraView.h"
#include "res/Resource.h"
#include "app/ShellOpen.h"
#include "platform/MessageBox.h"
#include "res/ResourceScript.h"

namespace {

// How often the toolbar buttons are brought up to date, as the framework
// does when the program is idle.
constexpr int kToolbarRefreshMs = 200;

// Width of the places of the frame counter and the axis combo.
constexpr int kHostedControlWidth = 100;

// The frame counter is narrowed by this much at the top and at the bottom of
// its place in the toolbar.
constexpr int kCounterInset = 3;

QString ToQString(const std::string& text) { return QString::fromStdString(text); }

// The first local file of a drag, or an empty text.
QString FirstLocalFile(const QMimeData* mime) {
  if (mime == nullptr || !mime->hasUrls()) return {};
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile()) return url.toLocalFile();
  return {};
}

// Swallows the tooltips of toolbar buttons whose command has no tooltip
// prompt, which would otherwise show the action's text.
class NoToolTipFilter : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ToolTip) return true;
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

CMainFrame::CMainFrame(CVelmoraDoc* doc, QWidget* parent) : QMainWindow(parent), m_pDoc(doc) {
  setObjectName("CMainFrame");
  setWindowIcon(QIcon(":/res/icons/app.png"));

  // Every command of the resource script gets its action first, so that
  // menus, toolbars and accelerators share them.
  for (int id : res::AllCommands()) GetCommandAction(id);

  CreateMenus();
  m_fileToolBar = CreateToolBar(IDR_MAINFRAME, "File", 0);
  addToolBarBreak();
  m_viewToolBar = CreateToolBar(IDR_VIEW_TOOLBAR, "View", ID_FRAME_COUNTER);
  addToolBarBreak();
  m_editToolBar = CreateToolBar(IDR_EDIT_TOOLBAR, "Edit", ID_AXIS_FILTER);
  CreateHostedControls();
  CreateStatusBar();
  ApplyAccelerators();

  BindCommand(ID_VIEW_FILE_TOOLBAR, [this] { OnShowFileToolbar(); },
              [this](CCmdUI* ui) { ui->SetCheck(!m_fileToolBar->isHidden()); });
  BindCommand(ID_VIEW_VIEW_TOOLBAR, [this] { OnShowViewToolbar(); },
              [this](CCmdUI* ui) { ui->SetCheck(!m_viewToolBar->isHidden()); });
  BindCommand(ID_VIEW_EDIT_TOOLBAR, [this] { OnShowEditToolbar(); },
              [this](CCmdUI* ui) { ui->SetCheck(!m_editToolBar->isHidden()); });
  BindCommand(ID_VIEW_STATUS_BAR, [this] { m_statusBar->setVisible(m_statusBar->isHidden()); },
              [this](CCmdUI* ui) { ui->SetCheck(!m_statusBar->isHidden()); });
  BindCommand(ID_HELP_CONTENTS, [this] { OnHelpContents(); });

  // The view binds its own commands while it is built.
  m_pView = new CVelmoraView(this, doc);
  setCentralWidget(m_pView);
  // The palette sits inside the view's corner and follows it when toolbars
  // are shown or hidden.
  m_pView->installEventFilter(this);

  // The model-library palette, listed once from the library beside the executable.
  m_modelLibrary = new CModelLibraryDlg(this);
  m_libraryCreated = 1;
  LoadModelLibrary(QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString() +
                   "/3dlib");

  resize(FirstSize());

  m_updateTimer = new QTimer(this);
  connect(m_updateTimer, &QTimer::timeout, this, &CMainFrame::UpdateCommandUI);
  m_updateTimer->start(kToolbarRefreshMs);
  UpdateCommandUI();
}

CMainFrame::~CMainFrame() = default;

QSize CMainFrame::FirstSize() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return size();
  // All in the screen's device-independent pixels, as Qt lays out the window.
  const QSize available = screen->availableGeometry().size();
  // Three quarters of the free screen, as a desktop window placed by the
  // system would take, but enough for every toolbar button and hosted
  // control and for the palette inside the view.
  int needWidth = 0;
  int needHeight = menuBar()->sizeHint().height() + m_statusBar->sizeHint().height();
  for (const QToolBar* bar : {m_fileToolBar, m_viewToolBar, m_editToolBar}) {
    needWidth = std::max(needWidth, bar->sizeHint().width());
    needHeight += bar->sizeHint().height();
  }
  needHeight += LibraryRoomInView().height();
  // Never more than the free screen, with room for the window manager's
  // title bar and borders (the style's own measures stand in for them).
  const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight);
  const int border = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
  const int width = std::max(available.width() * 3 / 4, needWidth);
  const int height = std::max(available.height() * 3 / 4, needHeight);
  return {std::min(width, available.width() - border),
          std::min(height, available.height() - title - border)};
}

// --- Commands ---------------------------------------------------------------------------

QAction* CMainFrame::GetCommandAction(int id) {
  Command& command = m_commands[id];
  if (command.action == nullptr) {
    command.action = new QAction(this);
    command.action->setObjectName(QString("command_%1").arg(id));
    command.action->setData(id);
    command.action->setStatusTip(ToQString(res::PromptStatusText(id)));
    const std::string tip = res::PromptToolTip(id);
    if (!tip.empty()) command.action->setToolTip(ToQString(tip));
    command.action->setEnabled(false);
    // Accelerators work wherever the focus is inside the frame.
    addAction(command.action);
    connect(command.action, &QAction::triggered, this, [this, id] { RunCommand(id); });
  }
  return command.action;
}

void CMainFrame::BindCommand(int id, std::function<void()> onCommand,
                             std::function<void(CCmdUI*)> onUpdate) {
  GetCommandAction(id);
  Command& command = m_commands[id];
  command.onCommand = std::move(onCommand);
  command.onUpdate = std::move(onUpdate);
  UpdateCommand(id, command);
}

void CMainFrame::UpdateCommand(int id, Command& command) {
  CCmdUI ui{id};
  // A command that nobody handles is disabled, as the framework does.
  ui.m_enabled = static_cast<bool>(command.onCommand);
  if (command.onUpdate) command.onUpdate(&ui);
  QAction* action = command.action;
  action->setEnabled(ui.m_enabled);
  if (ui.m_checked != 0 || action->isCheckable()) {
    action->setCheckable(true);
    action->setChecked(ui.m_checked != 0);
  }
}

void CMainFrame::UpdateCommandUI() {
  for (auto& [id, command] : m_commands) UpdateCommand(id, command);
}

void CMainFrame::RunCommand(int id) {
  auto it = m_commands.find(id);
  if (it == m_commands.end()) return;
  // Copy the handler: a handler may rebind its own command.
  std::function<void()> handler = it->second.onCommand;
  if (handler) handler();
  UpdateCommandUI();
}

bool CMainFrame::ExecuteCommand(int id) {
  auto it = m_commands.find(id);
  if (it == m_commands.end()) return false;
  UpdateCommand(id, it->second);
  if (!it->second.action->isEnabled() || !it->second.onCommand) return false;
  RunCommand(id);
  return true;
}

// --- Building the menus and bars -------------------------------------------------------

void CMainFrame::CreateMenus() {
  const res::Menu* menu = res::FindMenu(IDR_MAINFRAME);
  if (menu == nullptr) return;
  for (size_t i = 0; i < menu->popups.size(); ++i) {
    QMenu* popup = BuildPopup(IDR_MAINFRAME, static_cast<int>(i));
    popup->setParent(menuBar(), popup->windowFlags());
    menuBar()->addMenu(popup);
    if (i == 0) m_fileMenu = popup;
  }
}

QMenu* CMainFrame::BuildPopup(int menuId, int popupIndex) {
  const res::Menu* menu = res::FindMenu(menuId);
  const res::MenuPopup& source = menu->popups[static_cast<size_t>(popupIndex)];
  auto* popup = new QMenu(ToQString(source.text));
  popup->setObjectName(QString("menu_%1_%2").arg(menuId).arg(popupIndex));
  for (const res::MenuItem& item : source.items) {
    if (item.command == ID_SEPARATOR) {
      popup->addSeparator();
      continue;
    }
    QAction* action = GetCommandAction(item.command);
    action->setText(ToQString(item.text));
    popup->addAction(action);
  }
  // The recent-file list's second entry follows the first; the application
  // shows it once the list holds two documents.
  if (menuId == IDR_MAINFRAME && popupIndex == 0) {
    QAction* first = GetCommandAction(ID_FILE_MRU_FILE1);
    QAction* second = GetCommandAction(ID_FILE_MRU_FILE2);
    const QList<QAction*> actions = popup->actions();
    const qsizetype at = actions.indexOf(first);
    popup->insertAction(at + 1 < actions.size() ? actions[at + 1] : nullptr, second);
    second->setVisible(false);
  }
  connect(popup, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
  return popup;
}

QMenu* CMainFrame::CreatePopupMenu(int menuId, QWidget* parent) {
  const res::Menu* menu = res::FindMenu(menuId);
  if (menu == nullptr || menu->popups.empty()) return nullptr;
  QMenu* popup = BuildPopup(menuId, 0);
  popup->setParent(parent, popup->windowFlags());
  return popup;
}

QToolBar* CMainFrame::CreateToolBar(int toolbarId, const QString& title, int hostedId) {
  auto* bar = new QToolBar(title, this);
  bar->setObjectName(QString("toolbar_%1").arg(toolbarId));
  // The bars stay along the top edge, one below the other.
  bar->setMovable(false);
  bar->setFloatable(false);
  addToolBar(Qt::TopToolBarArea, bar);
  const res::ToolBar* source = res::FindToolBar(toolbarId);
  if (source == nullptr) return bar;
  bar->setIconSize(QSize(source->imageWidth, source->imageHeight));
  auto* noToolTip = new NoToolTipFilter(bar);
  for (const res::ToolButton& button : source->buttons) {
    if (button.command == ID_SEPARATOR) {
      bar->addSeparator();
      continue;
    }
    if (button.command == hostedId) continue;  // the hosted control takes this place
    QAction* action = GetCommandAction(button.command);
    action->setIcon(QIcon(QString(":/res/icons/%1.png").arg(ToQString(button.image))));
    // The pictures belong to the toolbar; menu entries show text only.
    action->setIconVisibleInMenu(false);
    bar->addAction(action);
    if (res::PromptToolTip(button.command).empty())
      if (QWidget* widget = bar->widgetForAction(action)) widget->installEventFilter(noToolTip);
  }
  return bar;
}

void CMainFrame::CreateHostedControls() {
  const int itemHeight = m_viewToolBar->iconSize().height() + 2 * kCounterInset + 2;

  m_frameCounter = new QLabel(m_viewToolBar);
  m_frameCounter->setObjectName("m_frameCounter");
  m_frameCounter->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  m_frameCounter->setFixedSize(kHostedControlWidth, itemHeight - 2 * kCounterInset);
  m_viewToolBar->addWidget(m_frameCounter);

  m_axisCombo = new QComboBox(m_editToolBar);
  m_axisCombo->setObjectName("m_axisCombo");
  m_axisCombo->setFixedWidth(kHostedControlWidth);
  m_comboFont = QFont("Arial");
  m_comboFont.setPixelSize(12);
  m_comboFont.setWeight(QFont::Normal);
  m_comboFont.setStyleStrategy(QFont::PreferAntialias);
  m_axisCombo->setFont(m_comboFont);
  m_axisCombo->addItems({"XYZ", "XY", "YZ", "XZ", "X", "Y", "Z"});
  m_axisCombo->setCurrentIndex(0);
  m_editToolBar->addWidget(m_axisCombo);
}

void CMainFrame::CreateStatusBar() {
  m_statusBar = new QStatusBar(this);
  m_statusBar->setObjectName("m_statusBar");
  setStatusBar(m_statusBar);
}

void CMainFrame::ApplyAccelerators() {
  std::map<int, QList<QKeySequence>> keys;
  for (const res::Accelerator& accel : res::Accelerators(IDR_MAINFRAME))
    keys[accel.command].append(QKeySequence(ToQString(accel.keys)));
  for (auto& [id, sequences] : keys) {
    QAction* action = GetCommandAction(id);
    action->setShortcuts(sequences);
    action->setShortcutContext(Qt::WindowShortcut);
  }
}

// --- Status bar --------------------------------------------------------------------------

void CMainFrame::ShowCursorPos(double x, double y) {
  char xText[64];
  char yText[64];
  std::snprintf(xText, sizeof xText, "X %.1f mm", x);
  std::snprintf(yText, sizeof yText, "   Y %.1f mm", y);
  SetStatusText(std::string(xText) + yText);
}

void CMainFrame::SetStatusText(const std::string& text) { m_statusBar->showMessage(ToQString(text)); }

std::string CMainFrame::GetStatusText() const { return m_statusBar->currentMessage().toStdString(); }

// --- Render messages ----------------------------------------------------------------------

LRESULT CMainFrame::OnRenderProgress(WPARAM wParam, LPARAM lParam) {
  if (m_pView != nullptr) m_pView->OnRenderProgress(wParam, lParam);
  return 0;
}

LRESULT CMainFrame::OnPreviewRenderDone(WPARAM, LPARAM) {
  return m_pView != nullptr ? m_pView->OnPreviewRenderDone(0, 0) : 0;
}

LRESULT CMainFrame::OnRenderCancel(WPARAM, LPARAM) {
  return m_pView != nullptr ? m_pView->OnRenderCancel(0, 0) : 0;
}

LRESULT CMainFrame::OnSwfFrameRenderDone(WPARAM, LPARAM) {
  return m_pView != nullptr ? m_pView->OnSwfFrameRenderDone(0, 0) : 0;
}

LRESULT CMainFrame::OnSwfSegmentRenderDone(WPARAM, LPARAM) {
  return m_pView != nullptr ? m_pView->OnSwfSegmentRenderDone(0, 0) : 0;
}

LRESULT CMainFrame::OnJpegRenderDone(WPARAM, LPARAM) {
  return m_pView != nullptr ? m_pView->OnJpegRenderDone(0, 0) : 0;
}

LRESULT CMainFrame::OnLinesRenderDone(WPARAM, LPARAM) {
  return m_pView != nullptr ? m_pView->OnLinesRenderDone(0, 0) : 0;
}

LRESULT CMainFrame::SendFrameMessage(unsigned message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_RENDER_PROGRESS: return OnRenderProgress(wParam, lParam);
    case WM_RENDER_PREVIEW_DONE: return OnPreviewRenderDone(wParam, lParam);
    case WM_RENDER_CANCEL: return OnRenderCancel(wParam, lParam);
    case WM_RENDER_SWF_FRAME_DONE: return OnSwfFrameRenderDone(wParam, lParam);
    case WM_RENDER_SWF_SEGMENT_DONE: return OnSwfSegmentRenderDone(wParam, lParam);
    case WM_RENDER_JPEG_DONE: return OnJpegRenderDone(wParam, lParam);
    case WM_RENDER_LINES_DONE: return OnLinesRenderDone(wParam, lParam);
    default: return 0;
  }
}

// --- Toolbar and help commands ---------------------------------------------------------

void CMainFrame::OnShowFileToolbar() { m_fileToolBar->setVisible(m_fileToolBar->isHidden()); }

void CMainFrame::OnShowViewToolbar() { m_viewToolBar->setVisible(m_viewToolBar->isHidden()); }

void CMainFrame::OnShowEditToolbar() { m_editToolBar->setVisible(m_editToolBar->isHidden()); }

void CMainFrame::OnHelpContents() {
  const QString path = QDir(QCoreApplication::applicationDirPath()).filePath("help.chm");
  if (!QFileInfo(path).isFile()) {
    platform::AfxMessageBox("The help file " + QDir::toNativeSeparators(path).toStdString() +
                                " could not be found.",
                            platform::MB_OK | platform::MB_ICONWARNING);
    return;
  }
  if (!ShellOpenUrl(QUrl::fromLocalFile(path)))
    platform::AfxMessageBox("No program is set up to open the help file " + path.toStdString() + ".",
                            platform::MB_OK | platform::MB_ICONWARNING);
}

// --- Window events ---------------------------------------------------------------------------

void CMainFrame::closeEvent(QCloseEvent* event) {
  bool accept = true;
  emit closeRequested(&accept);
  if (!accept) {
    event->ignore();
    return;
  }
  // The palette ignores closes of its own and goes with the frame; left on
  // the screen it would keep the program from ending.
  if (m_modelLibrary != nullptr) m_modelLibrary->hide();
  event->accept();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  if (acceptDrops() && !FirstLocalFile(event->mimeData()).isEmpty())
    event->acceptProposedAction();
  else
    event->ignore();
}

void CMainFrame::dropEvent(QDropEvent* event) {
  const QString path = FirstLocalFile(event->mimeData());
  if (path.isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // Opened after the drop has finished, so that any question the open asks
  // does not run inside the drag.
  QTimer::singleShot(0, this, [this, path] { emit fileDropped(path); });
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // Counted for the model-library palette, which follows the frame.
  ++m_sizeCount;
  PlaceModelLibrary();
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_pView && event->type() == QEvent::Move) PlaceModelLibrary();
  // The palette on the screen: its own title bar is known now, once the
  // window system has handled the showing.
  if (m_modelLibrary != nullptr && watched == m_modelLibrary->windowHandle() &&
      event->type() == QEvent::Expose && m_modelLibrary->windowHandle()->isExposed())
    QMetaObject::invokeMethod(
        this, [this] { PlaceModelLibrary(); }, Qt::QueuedConnection);
  return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (m_blockedCloses == nullptr && windowHandle() != nullptr)
    m_blockedCloses = std::make_unique<BlockedCloseWatch>(windowHandle(), [this] {
      if (m_pView != nullptr) m_pView->OnCloseBlockedByModal();
    });
}

void CMainFrame::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  // A move counts as a size notification, so the palette follows moves too.
  ++m_sizeCount;
  PlaceModelLibrary();
}
