// The main frame on a real display: its menus, toolbars with their hosted
// controls, accelerators, prompts, status bar, toolbar commands with their
// ticks, the help command and the forwarding of render messages.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

#include "AppTestEnvironment.h"
#include "app/AppCursors.h"
#include "app/CMainFrame.h"
#include "app/CModelLibraryDlg.h"
#include "app/CRenderProgressDlg.h"
#include "app/CVelmoraView.h"
#include "app/Messages.h"
#include "res/Resource.h"
#include "app/ShellOpen.h"
#include "model/CVelmoraDoc.h"
#include "platform/MessageBox.h"

namespace {

// The texts of a menu's entries, "-" for a separator, hidden entries left out.
QStringList MenuTexts(const QMenu* menu) {
  // Uses action->text(), so an entry's text includes the tab and the shortcut that follow its
  // name.
  QStringList texts;
  for (QAction* action : menu->actions()) {
    if (!action->isVisible()) continue;
    texts << (action->isSeparator() ? QString("-") : action->text());
  }
  return texts;
}

// The command numbers of a toolbar's entries: 0 for a separator, -1 for a
// hosted control.
QList<int> ToolbarCommands(const QToolBar* bar) {
  // The command number is the action's data; a non-separator entry without valid data is a hosted
  // widget.
  QList<int> ids;
  for (QAction* action : bar->actions()) {
    if (action->isSeparator())
      ids << 0;
    else if (action->data().isValid())
      ids << action->data().toInt();
    else
      ids << -1;
  }
  return ids;
}

// Formats two rectangles for failure messages, for example "10,20 300x200 in 0,0 1920x1040".
QString Describe(const QRect& inner, const QRect& outer) {
  const auto text = [](const QRect& r) {
    return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
  };
  return text(inner) + " in " + text(outer);
}

}  // namespace

// A Qt Test object built by LORINDEL_APP_TEST_MAIN; Qt Test calls init before and cleanup after
// each slot, and after each data row too.
class CMainFrameTest : public QObject {
  Q_OBJECT

public:
  explicit CMainFrameTest(AppTestEnvironment& environment) : m_environment(environment) {}

private slots:
  // The functions that only read the frame share one: the frame the reader
  // before them was given. Every other function gets a new frame.
  void init() {
    // A reader reuses the frame only when the function before it was a reader that passed. In
    // every other case cleanup has dropped m_frame, so it is null here and a fresh document and
    // frame are made.
    if (m_frame != nullptr && OnlyReadsTheFrame()) return;
    // The frame goes first because it was built on m_doc.get(), and the assignment below destroys
    // the old document.
    m_frame.reset();
    m_doc = std::make_unique<CVelmoraDoc>();
    m_doc->OnNewDocument();
    m_frame = std::make_unique<CMainFrame>(m_doc.get());
    // A fixed size for the layout checks; the first-window test makes an unsized frame of its own.
    m_frame->resize(1000, 760);
    m_frame->show();
    // At scale 1 the wait allows 5000 × 5 = 25000 ms.
    QVERIFY(QTest::qWaitForWindowExposed(m_frame.get(), HangGuardMs(5000)));
  }

  void cleanup() {
    // A failed reader drops its frame, so the next function starts from a fresh one.
    if (OnlyReadsTheFrame() && !QTest::currentTestFailed()) return;
    m_frame.reset();
    m_doc.reset();
  }

  // Frees the last reader's frame before its document, in the same order as init.
  void cleanupTestCase() {
    m_frame.reset();
    m_doc.reset();
  }

  // Each row gives the menu bar index, the expected title and the visible entries.
  void mainMenu_data() {
    QTest::addColumn<int>("popup");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("File") << 0 << "File"
                          << QStringList{"&New\tCtrl+N", "&Open...\tCtrl+O", "&Save\tCtrl+S", "Save as...",
                                         "-", "Recent files", "-", "Exit"};
    QTest::newRow("View") << 1 << "View"
                          << QStringList{"Show File Toolbar", "Show View Toolbar", "Show Edit Toolbar",
                                         "Show Status Bar", "-", "Show Grid", "Show Path Tag", "-",
                                         "Reset", "-", "Top View", "Left View", "Front View",
                                         "Perspective View", "Camera View"};
    QTest::newRow("Edit") << 2 << "Edit" << QStringList{"Set background color", "Set Scene Parameter"};
    QTest::newRow("Render") << 3 << "Render"
                            << QStringList{"Render Preview", "Preview Stroke", "Render SWF Movie",
                                           "Render Jepg File"};
    QTest::newRow("Help") << 4 << "Help" << QStringList{"About...", "Help content..."};
  }

  void mainMenu() {
    QFETCH(int, popup);
    QFETCH(QString, title);
    QFETCH(QStringList, entries);
    const QList<QAction*> popups = m_frame->menuBar()->actions();
    // Exactly five top menus are expected, so adding one fails every row.
    QCOMPARE(popups.size(), 5);
    QMenu* menu = popups[popup]->menu();
    QVERIFY(menu != nullptr);
    QCOMPARE(menu->title(), title);
    QCOMPARE(MenuTexts(menu), entries);
    // Menu entries show their text only, not the toolbar pictures.
    for (QAction* action : menu->actions())
      QVERIFY2(action->icon().isNull() || !action->isIconVisibleInMenu(), qPrintable(action->text()));
  }

  void mainMenuCommandNumbers() {
    // The entries of the View menu carry the numbers other parts bind to.
    QMenu* view = m_frame->menuBar()->actions()[1]->menu();
    QList<int> ids;
    for (QAction* action : view->actions())
      if (!action->isSeparator()) ids << action->data().toInt();
    // Twelve numbers: the 15 entries less the three separators, in menu order. Unlike MenuTexts,
    // this loop does not skip hidden entries.
    QCOMPARE(ids, (QList<int>{32866, 32867, 32869, 59393, 32800, 32884, 32797, 32837, 32838, 32839,
                              32840, 32841}));
    // Ties the symbol to the number of the last entry, Camera View.
    QCOMPARE(m_frame->GetCommandAction(ID_VIEW_CAMERA)->data().toInt(), 32841);
  }

  void popupMenus_data() {
    QTest::addColumn<int>("menuId");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("entries");
    // The row names are the menu resource numbers passed to CreatePopupMenu.
    QTest::newRow("228") << 228 << "Pop Menu"
                         << QStringList{"Set Object Material", "Set Object Keyframe", "Center Pivot"};
    QTest::newRow("230") << 230 << "KeyPop"
                         << QStringList{"Delete All Keyframe", "Delete Tranlate Keyframe",
                                        "Delete Rotate Keyframe", "Delete Scale Keyframe",
                                        "Set Current Keyframe"};
  }

  void popupMenus() {
    QFETCH(int, menuId);
    QFETCH(QString, title);
    QFETCH(QStringList, entries);
    // The test takes ownership of the returned menu.
    std::unique_ptr<QMenu> menu(m_frame->CreatePopupMenu(menuId, m_frame.get()));
    QVERIFY(menu != nullptr);
    QCOMPARE(menu->title(), title);
    QCOMPARE(MenuTexts(menu.get()), entries);
    // A number without a popup gives null.
    QVERIFY(m_frame->CreatePopupMenu(999, m_frame.get()) == nullptr);
  }

  void toolbars_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("imageSize");
    QTest::addColumn<QList<int>>("commands");
    // The command lists use the codes from ToolbarCommands. The View and Edit rows end in -1,
    // which stands for the frame counter and the axis combo checked in hostedControls.
    QTest::newRow("File") << "toolbar_128" << QSize(16, 15)
                          << QList<int>{57600, 57601, 57603, 32883, 32802, 0, 57664};
    QTest::newRow("View") << "toolbar_132" << QSize(21, 21)
                          << QList<int>{32772, 32771, 32812, 32810, 32797, 0, 32779, 32884, 0, 32837,
                                        32838, 32839, 32840, 32841, 0, 32851, 32852, 32854, 32855, -1};
    QTest::newRow("Edit") << "toolbar_211" << QSize(21, 21)
                          << QList<int>{32856, 32886, 0, 32848, 32849, 32850, 32857, 0, 32798, 32880,
                                        32862, 0, 32863, 32889, 32887, 32883, 0, 32796, 32791, 32785,
                                        32847, 32871, -1};
  }

  void toolbars() {
    QFETCH(QString, name);
    QFETCH(QSize, imageSize);
    QFETCH(QList<int>, commands);
    auto* bar = m_frame->findChild<QToolBar*>(name);
    QVERIFY(bar != nullptr);
    QCOMPARE(bar->iconSize(), imageSize);
    QCOMPARE(ToolbarCommands(bar), commands);
    // Every command button must have a picture at the bar's image size; a failure names the
    // action.
    for (QAction* action : bar->actions())
      if (!action->isSeparator() && action->data().isValid())
        QVERIFY2(!action->icon().pixmap(imageSize).isNull(), qPrintable(action->objectName()));
    // The bars lie along the top edge, one below the other.
    QCOMPARE(m_frame->toolBarArea(bar), Qt::TopToolBarArea);
  }

  void toolbarsStacked() {
    // These tops share the frame's coordinates, so a greater value lies lower on the frame.
    const int fileY = m_frame->m_fileToolBar->geometry().top();
    const int viewY = m_frame->m_viewToolBar->geometry().top();
    const int editY = m_frame->m_editToolBar->geometry().top();
    QVERIFY(fileY < viewY);
    QVERIFY(viewY < editY);
  }

  // A frame the user has not sized yet: it shows every toolbar button and
  // hosted control, the palette inside its view, and all of it on the free
  // screen; at every scale factor (the test runs at 1 and 2).
  void firstWindowShowsEveryBarAndThePalette() {
    // Replaces init's frame with one that is never resized, so the frame chooses its own first
    // size; the document from init is kept.
    m_frame.reset();
    m_frame = std::make_unique<CMainFrame>(m_doc.get());
    m_frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_frame.get(), HangGuardMs(5000)));
    CModelLibraryDlg* palette = m_frame->m_modelLibrary;
    // Waits up to HangGuardMs(5000), polling every 50 ms, through the redefined QTRY_IMPL.
    QTRY_VERIFY(palette->isVisible());
    QTRY_VERIFY(palette->windowHandle() != nullptr && palette->windowHandle()->isExposed());
    // Handles queued events before any geometry is read.
    QApplication::processEvents();

    const QRect available = m_frame->screen()->availableGeometry();
    // frameGeometry includes the window frame, so the whole window must lie within the screen's
    // available area.
    QVERIFY2(available.contains(m_frame->frameGeometry()), qPrintable(Describe(m_frame->frameGeometry(), available)));
    for (QToolBar* bar : {m_frame->m_fileToolBar, m_frame->m_viewToolBar, m_frame->m_editToolBar}) {
      // Qt shows this extension button when a toolbar's entries do not fit; it must stay hidden.
      for (QToolButton* more : bar->findChildren<QToolButton*>("qt_toolbar_ext_button"))
        QVERIFY2(!more->isVisible(), qPrintable(bar->objectName()));
      for (QAction* action : bar->actions()) {
        if (action->isSeparator()) continue;
        // widgetForAction gives the button or hosted control of each non-separator entry, and each
        // must exist and be visible.
        QWidget* item = bar->widgetForAction(action);
        QVERIFY2(item != nullptr && item->isVisible(), qPrintable(action->objectName()));
      }
    }
    CVelmoraView* view = m_frame->GetActiveView();
    // The view's rectangle in global coordinates, compared with the palette's inner geometry,
    // which excludes its frame.
    const QRect onView(view->mapToGlobal(QPoint(0, 0)), view->size());
    QVERIFY2(onView.contains(palette->geometry()), qPrintable(Describe(palette->geometry(), onView)));
    // The palette's outer frame must also fit the available area.
    QVERIFY2(available.contains(palette->frameGeometry()),
             qPrintable(Describe(palette->frameGeometry(), available)));
    // The palette shows all its controls.
    QVERIFY(palette->rect().contains(palette->m_browseButton->geometry()));
    // No caption: nothing for a narrow title bar to cut.
    QVERIFY(palette->windowHandle()->title().trimmed().isEmpty());
  }

  void hostedControls() {
    // The frame counter stands in the View toolbar's 20th place, sunken.
    QCOMPARE(m_frame->m_frameCounter->parentWidget(), m_frame->m_viewToolBar);
    QCOMPARE(m_frame->m_frameCounter->frameShadow(), QFrame::Sunken);
    // A fixed width of 100 pixels, as for the combo below.
    QCOMPARE(m_frame->m_frameCounter->width(), 100);
    // The last View toolbar entry is the counter, matching the -1 that ends that bar's
    // toolbars_data row.
    QCOMPARE(m_frame->m_viewToolBar->widgetForAction(m_frame->m_viewToolBar->actions().last()),
             m_frame->m_frameCounter);
    // The axis combo in the Edit toolbar's 23rd place, entry 0 selected.
    QComboBox* combo = m_frame->m_axisCombo;
    QCOMPARE(combo->parentWidget(), m_frame->m_editToolBar);
    QCOMPARE(m_frame->m_editToolBar->widgetForAction(m_frame->m_editToolBar->actions().last()), combo);
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i) entries << combo->itemText(i);
    QCOMPARE(entries, (QStringList{"XYZ", "XY", "YZ", "XZ", "X", "Y", "Z"}));
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(combo->width(), 100);
    QCOMPARE(combo->font().pixelSize(), 12);
  }

  void prompts_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("tip");
    QTest::newRow("new") << 57600 << "Create new file" << "Create new file";
    QTest::newRow("delete object") << 32791 << "Delete object" << "Delete object";
    QTest::newRow("first frame") << 32852 << "Go back to first frame" << "Go back to first frame";
    QTest::newRow("zoom window") << 32812 << "Zoom" << "Zoom";
    // An empty tip column leaves the tooltip unchecked, but the status tip must still match; the
    // last row expects none.
    QTest::newRow("file toolbar") << 32866 << "Show/hide file tool bar" << "";
    QTest::newRow("no prompt") << 32854 << "" << "";
  }

  void prompts() {
    QFETCH(int, id);
    QFETCH(QString, status);
    QFETCH(QString, tip);
    QAction* action = m_frame->GetCommandAction(id);
    QCOMPARE(action->statusTip(), status);
    if (!tip.isEmpty()) QCOMPARE(action->toolTip(), tip);
  }

  void accelerators_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("new") << 57600 << QStringList{"Ctrl+N"};
    QTest::newRow("open") << 57601 << QStringList{"Ctrl+O"};
    QTest::newRow("save") << 57603 << QStringList{"Ctrl+S"};
    QTest::newRow("print") << 57607 << QStringList{"Ctrl+P"};
    QTest::newRow("undo") << 57643 << QStringList{"Ctrl+Z", "Alt+Backspace"};
    QTest::newRow("cut") << 57635 << QStringList{"Ctrl+X", "Shift+Del"};
    QTest::newRow("copy") << 57634 << QStringList{"Ctrl+C", "Ctrl+Ins"};
    QTest::newRow("paste") << 57637 << QStringList{"Ctrl+V", "Shift+Ins"};
    QTest::newRow("next pane") << 57680 << QStringList{"F6"};
    QTest::newRow("previous pane") << 57681 << QStringList{"Shift+F6"};
  }

  void accelerators() {
    QFETCH(int, id);
    QFETCH(QStringList, keys);
    QStringList actual;
    // PortableText gives the same key names on every platform. The list comparison also checks
    // order, so the first shortcut listed must be the first one returned.
    for (const QKeySequence& key : m_frame->GetCommandAction(id)->shortcuts())
      actual << key.toString(QKeySequence::PortableText);
    QCOMPARE(actual, keys);
  }

  void acceleratorRunsCommand() {
    int runs = 0;
    // This function is not a reader, so the binding lives only in this function's own frame.
    m_frame->BindCommand(ID_FILE_NEW, [&runs] { ++runs; });
    m_frame->activateWindow();
    // The key click is sent only once the frame is the active window.
    QVERIFY(QTest::qWaitForWindowActive(m_frame.get(), HangGuardMs(5000)));
    QTest::keyClick(m_frame.get(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(runs, 1);
  }

  void commandRouting() {
    // Commands without a handler are disabled and do not run.
    QVERIFY(!m_frame->GetCommandAction(ID_EDIT_CUT)->isEnabled());
    QVERIFY(!m_frame->GetCommandAction(ID_FILE_PRINT)->isEnabled());
    // ExecuteCommand returns false when no handler ran.
    QVERIFY(!m_frame->ExecuteCommand(ID_FILE_PRINT));
    // A bound command runs; its update handler decides enabled and checked.
    int runs = 0;
    bool enabled = true;
    // SetCheck(runs) leaves the action unchecked before the first run and checked after it.
    m_frame->BindCommand(ID_EDIT_UNDO, [&runs] { ++runs; }, [&enabled, &runs](CCmdUI* ui) {
      ui->Enable(enabled);
      ui->SetCheck(runs);
    });
    QAction* action = m_frame->GetCommandAction(ID_EDIT_UNDO);
    // The states hold right after binding and right after a run, with no waiting.
    QVERIFY(action->isEnabled());
    QVERIFY(!action->isChecked());
    QVERIFY(m_frame->ExecuteCommand(ID_EDIT_UNDO));
    QCOMPARE(runs, 1);
    QVERIFY(action->isChecked());
    enabled = false;
    // Once the update handler disables the command, ExecuteCommand refuses it and runs stays 1.
    QVERIFY(!m_frame->ExecuteCommand(ID_EDIT_UNDO));
    QCOMPARE(runs, 1);
    QVERIFY(!action->isEnabled());
    // The toolbar refresh brings states up to date by itself.
    enabled = true;
    // Nothing executes the command here, so only the periodic refresh can enable it again within
    // the scaled wait.
    QTRY_VERIFY(action->isEnabled());
  }

  void toolbarCommands_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("bar");
    // Each row pairs a View-menu toggle with the widget it shows and hides, found by object name.
    QTest::newRow("file") << 32866 << "toolbar_128";
    QTest::newRow("view") << 32867 << "toolbar_132";
    QTest::newRow("edit") << 32869 << "toolbar_211";
    QTest::newRow("status bar") << 59393 << "m_statusBar";
  }

  void toolbarCommands() {
    QFETCH(int, id);
    QFETCH(QString, bar);
    QWidget* widget = m_frame->findChild<QWidget*>(bar);
    QVERIFY(widget != nullptr);
    QAction* action = m_frame->GetCommandAction(id);
    QVERIFY(widget->isVisible());
    QVERIFY(action->isChecked());
    // Each call toggles visibility and the check mark together; two calls restore the starting
    // state.
    QVERIFY(m_frame->ExecuteCommand(id));
    QVERIFY(!widget->isVisible());
    QVERIFY(!action->isChecked());
    QVERIFY(m_frame->ExecuteCommand(id));
    QVERIFY(widget->isVisible());
    QVERIFY(action->isChecked());
  }

  void statusBar_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<QString>("text");
    // Values print with one decimal: 0.04 shows 0.0 and 5900.26 shows 5900.3. Three spaces
    // separate the two parts.
    QTest::newRow("rounding and sign") << 0.04 << -12.5 << "X 0.0 mm   Y -12.5 mm";
    QTest::newRow("large") << 5900.26 << 12345.0 << "X 5900.3 mm   Y 12345.0 mm";
  }

  void statusBar() {
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(QString, text);
    m_frame->ShowCursorPos(x, y);
    QCOMPARE(QString::fromStdString(m_frame->GetStatusText()), text);
    // SetStatusText puts its text in the status bar's current message.
    m_frame->SetStatusText("Pick an object");
    QCOMPARE(m_frame->m_statusBar->currentMessage(), QString("Pick an object"));
  }

  void helpCommand() {
    const QString helpFile = QDir(QCoreApplication::applicationDirPath()).filePath("help.chm");
    // The file is removed first, so the missing-file case holds however an earlier run ended.
    QFile::remove(helpFile);
    std::vector<QUrl> opened;
    // Replaces the opener with one that records URLs and reports success; the previous handler is
    // put back at the end.
    const ShellOpenHandler previous = SetShellOpenHandler([&opened](const QUrl& url) {
      opened.push_back(url);
      return true;
    });
    {
      // Missing: a clear message, nothing opened.
      platform::MessageBoxRecorder recorder;
      // The command counts as run even though it only shows a message, and exactly one box is
      // recorded.
      QVERIFY(m_frame->ExecuteCommand(ID_HELP_CONTENTS));
      QCOMPARE(recorder.Texts().size(), size_t(1));
      QVERIFY(QString::fromStdString(recorder.Texts()[0]).contains("help.chm"));
      QVERIFY(QString::fromStdString(recorder.Texts()[0]).contains("could not be found"));
      QVERIFY(opened.empty());
    }
    {
      // Present: opened with the desktop's handler.
      QFile file(helpFile);
      QVERIFY(file.open(QIODevice::WriteOnly));
      // A short file is written so that the path exists.
      file.write("ITSF");
      file.close();
      platform::MessageBoxRecorder recorder;
      QVERIFY(m_frame->ExecuteCommand(ID_HELP_CONTENTS));
      QVERIFY(recorder.Texts().empty());
      QCOMPARE(opened.size(), size_t(1));
      // The opener receives the file's local URL.
      QCOMPARE(opened[0], QUrl::fromLocalFile(helpFile));
      QFile::remove(helpFile);
    }
    SetShellOpenHandler(previous);
  }

  void cursors() {
    // Each id must load a 32 by 32 bitmap cursor.
    const int ids[] = {152, 157, 159, 160, 206, 207, 214, 219, 221, 222, 227, 235};
    for (int id : ids) {
      const QCursor cursor = LoadAppCursor(id);
      QCOMPARE(cursor.shape(), Qt::BitmapCursor);
      QCOMPARE(cursor.pixmap().size(), QSize(32, 32));
    }
    // An id outside that list, 1, falls back to the arrow.
    QCOMPARE(LoadAppCursor(1).shape(), Qt::ArrowCursor);
  }

  void forwardsRenderProgress_data() {
    QTest::addColumn<double>("fraction");
    QTest::addColumn<int>("position");
    QTest::newRow("half") << 0.5 << 100;
    // The position is the fraction times 200 with the decimal part dropped: 0.999 gives 199.8,
    // shown as 199.
    QTest::newRow("almost") << 0.999 << 199;
    QTest::newRow("done") << 1.0 << 200;
  }

  void forwardsRenderProgress() {
    QFETCH(double, fraction);
    QFETCH(int, position);
    CVelmoraView* view = m_frame->GetActiveView();
    QVERIFY(view != nullptr);
    // Opens the view's progress dialog so that the forwarded message has a target.
    view->OpenProgressWindow(true);
    QVERIFY(view->m_pProgressDlg != nullptr);
    std::string text = "Finding hidden edges";
    // WPARAM carries the address of the status text and LPARAM that of the fraction. The dialog
    // shows both by the time the call returns 0.
    QCOMPARE(m_frame->SendFrameMessage(WM_RENDER_PROGRESS, reinterpret_cast<WPARAM>(&text),
                                       reinterpret_cast<LPARAM>(&fraction)),
             LRESULT(0));
    QCOMPARE(view->m_pProgressDlg->GetPos(), position);
    QCOMPARE(view->m_pProgressDlg->GetStatusText(), text);
    // A number the frame does not know is dropped.
    QCOMPARE(m_frame->SendFrameMessage(WM_USER + 104, 0, 0), LRESULT(0));
    // Drops the dialog so that the next row opens its own.
    view->m_pProgressDlg.reset();
  }

private:
  // The functions that never change the frame. Any function added here shares a frame, so it must
  // leave the frame as it found it.
  static bool OnlyReadsTheFrame() {
    static const QSet<QString> readers = {
        "mainMenu", "mainMenuCommandNumbers", "popupMenus",
        "toolbars", "toolbarsStacked",        "hostedControls",
        "prompts",  "accelerators",           "cursors",
    };
    // Matched by function name, so every data row of a listed function counts as a reader.
    return readers.contains(QString::fromLatin1(QTest::currentTestFunction()));
  }

  // Made in main before this object and destroyed after it.
  AppTestEnvironment& m_environment;
  // Declared before m_frame, so the frame is destroyed first when the test object ends.
  std::unique_ptr<CVelmoraDoc> m_doc;
  std::unique_ptr<CMainFrame> m_frame;
};

// Destroying the frame does not quit the application, because main turns off quitting when the
// last window closes.
LORINDEL_APP_TEST_MAIN(CMainFrameTest)

#include "CMainFrameTest.moc"
