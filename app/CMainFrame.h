#pragma once
// The single-document frame window: the main menu, the File, View and Edit
// toolbars with the frame counter and the axis filter hosted inside them, the
// one-pane status bar, and the view as the central widget. Every command has
// one action, shared by menus, toolbars and accelerators; handlers are bound
// to command numbers, and update handlers decide enabled and ticked states.
// The frame forwards the render messages to its view.

#include <QFont>
#include <QMainWindow>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/CCmdUI.h"
#include "app/Messages.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QStatusBar;
class QTimer;
class QToolBar;
class BlockedCloseWatch;
class CModelLibraryDlg;
class CVelmoraDoc;
namespace platform {
class CBitmap;
}
class CVelmoraView;

class CMainFrame : public QMainWindow {
  Q_OBJECT

public:
  // Builds the menus, bars and hosted controls, and the view of `doc`.
  explicit CMainFrame(CVelmoraDoc* doc, QWidget* parent = nullptr);
  ~CMainFrame() override;

  // --- Commands -------------------------------------------------------------------
  // The one action of a command number; made on first request.
  QAction* GetCommandAction(int id);
  // Binds a handler to a command; the update handler, when given, runs before
  // menus open, on the toolbar refresh and after every command.
  void BindCommand(int id, std::function<void()> onCommand,
                   std::function<void(CCmdUI*)> onUpdate = {});
  // Runs the update handlers of every command now.
  void UpdateCommandUI();
  // Runs the handler of a command, as a menu choice would.
  bool ExecuteCommand(int id);

  // --- Status bar ---------------------------------------------------------------------
  // Pane 0 reads "X %.1f mm   Y %.1f mm".
  void ShowCursorPos(double x, double y);
  void SetStatusText(const std::string& text);
  std::string GetStatusText() const;

  CVelmoraView* GetActiveView() const { return m_pView; }
  CVelmoraDoc* GetDocument() const { return m_pDoc; }

  // --- Model-library palette ------------------------------------------------------------
  // True while a model is being dragged from the palette; the view draws nothing then.
  bool IsLibraryDragging() const;
  // Fills the palette's list from a folder, the first time.
  void LoadModelLibrary(const std::string& folder);
  // Renders the lit thumbnail of a model file into the bitmap, through the view.
  void RenderModelPreview(int width, int height, platform::CBitmap* bitmap,
                          const std::string& path);
  // Keeps the palette at its place beside the frame's top-left corner.
  void PlaceModelLibrary();
  // The room the palette takes inside the view: its inset, an estimate of
  // its title bar and its own size.
  QSize LibraryRoomInView() const;
  // The size of a new frame: see the definition.
  QSize FirstSize() const;
  CModelLibraryDlg* m_modelLibrary = nullptr;  // a child window of the frame

  // --- Render messages, forwarded to the active view ---------------------------------
  LRESULT OnRenderProgress(WPARAM wParam, LPARAM lParam);
  LRESULT OnPreviewRenderDone(WPARAM wParam, LPARAM lParam);
  LRESULT OnRenderCancel(WPARAM wParam, LPARAM lParam);
  LRESULT OnSwfFrameRenderDone(WPARAM wParam, LPARAM lParam);
  LRESULT OnSwfSegmentRenderDone(WPARAM wParam, LPARAM lParam);
  LRESULT OnJpegRenderDone(WPARAM wParam, LPARAM lParam);
  LRESULT OnLinesRenderDone(WPARAM wParam, LPARAM lParam);
  // Routes a render message by its number to the forwarder above; an unknown
  // number is dropped and gives 0.
  LRESULT SendFrameMessage(unsigned message, WPARAM wParam, LPARAM lParam);

  // --- Toolbar show/hide commands --------------------------------------------------
  void OnShowFileToolbar();
  void OnShowViewToolbar();
  void OnShowEditToolbar();
  void OnHelpContents();

  // A popup menu of the resource script (IDR_POP_MENU, IDR_KEY_POP) over the
  // shared command actions; the caller owns it.
  QMenu* CreatePopupMenu(int menuId, QWidget* parent);

  // The File menu, for the application's recent-file list.
  QMenu* GetFileMenu() const { return m_fileMenu; }

  // Fields the view and the tools read.
  QLabel* m_frameCounter = nullptr;  // "%5d:%5d", current frame and frame count
  QComboBox* m_axisCombo = nullptr;  // "XYZ", "XY", "YZ", "XZ", "X", "Y", "Z"
  QStatusBar* m_statusBar = nullptr;
  QToolBar* m_fileToolBar = nullptr;
  QToolBar* m_viewToolBar = nullptr;
  QToolBar* m_editToolBar = nullptr;
  int m_libraryCreated = 0;  // 1 once the model-library palette exists
  int m_sizeCount = 0;       // size notifications handled so far, moves included
  QFont m_comboFont;

signals:
  // Emitted when a file is dropped on the window; the application opens it.
  void fileDropped(const QString& path);
  // Emitted when the window is asked to close; the application decides.
  void closeRequested(bool* accept);

protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  struct Command {
    QAction* action = nullptr;
    std::function<void()> onCommand;
    std::function<void(CCmdUI*)> onUpdate;
  };

  void CreateMenus();
  QMenu* BuildPopup(int menuId, int popupIndex);
  QToolBar* CreateToolBar(int toolbarId, const QString& title, int hostedId);
  void CreateHostedControls();
  void CreateStatusBar();
  void ApplyAccelerators();
  void UpdateCommand(int id, Command& command);
  void RunCommand(int id);

  CVelmoraDoc* m_pDoc = nullptr;
  CVelmoraView* m_pView = nullptr;
  std::map<int, Command> m_commands;
  QMenu* m_fileMenu = nullptr;
  QTimer* m_updateTimer = nullptr;
  // The window system's closes that a modal window kept from the frame go
  // to the view, whose job's result window may be the one in the way.
  std::unique_ptr<BlockedCloseWatch> m_blockedCloses;
};
