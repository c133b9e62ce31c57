// The model-library palette in the real main frame: the listing of a folder's
// .3ds files, the folder chooser, the thumbnail on a click, the keys that must
// not close it, and the end of a drag that inserts the model into the view.

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QTableWidget>
#include <QToolBar>
#include <QtTest>

#include <algorithm>
#include <string>
#include <vector>

#include "AppTestEnvironment.h"
#include "ViewTestScene.h"
#include "app/CMainFrame.h"
#include "app/CModelLibraryDlg.h"
#include "app/CPreviewStatic.h"
#include "app/CVelmoraView.h"
#include "model/CVelmoraDoc.h"
#include "platform/MessageBox.h"
#include "platform/gfx/CBitmap.h"

using namespace viewtest;

namespace {

const std::string kLibrary = std::string(LORINDEL_SOURCE_DIR) + "/3dlib";

// Takes the vector by value and sorts the copy, so a test compares the names as a set while
// m_fileNames keeps the order the palette listed them in.
std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

}  // namespace

class CModelLibraryDlgTest : public QObject {
  Q_OBJECT

public:
  // Only the environment is kept here; its Files() folder is where the browse tests create their
  // scratch folders.
  explicit CModelLibraryDlgTest(AppTestEnvironment& environment) : m_env(environment) {}

private slots:
  // Every test starts on a freshly shown frame whose palette was created exactly once, and reloads
  // kLibrary, so the seven library models are listed whatever folder an earlier test browsed to.
  void init() {
    QVERIFY(m_shown.Show());
    m_palette = m_shown.frame->m_modelLibrary;
    QVERIFY(m_palette != nullptr);
    QCOMPARE(m_shown.frame->m_libraryCreated, 1);
    m_shown.frame->LoadModelLibrary(kLibrary);
  }

  void cleanup() {
    // The palette belongs to the frame, so the pointer is dropped together with the frame and
    // never outlives it.
    m_shown.Reset();
    m_palette = nullptr;
  }

  void listsTheLibraryModels() {
    const std::vector<std::string> expected = {"bookshelf.3ds", "box.3ds",  "chair.3ds", "room.3ds",
                                               "sofa.3ds",      "sphere.3ds", "table.3ds"};
    // Sorted only for the name check; the loop below uses the unsorted m_fileNames, so it proves
    // that paths and table rows are kept in the same order as the names, whatever that order is.
    QCOMPARE(Sorted(m_palette->m_fileNames), expected);
    QCOMPARE(m_palette->m_filePaths.size(), expected.size());
    QCOMPARE(m_palette->m_list->rowCount(), int(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
      QCOMPARE(m_palette->m_filePaths[i], kLibrary + "/" + m_palette->m_fileNames[i]);
      QCOMPARE(m_palette->m_list->item(int(i), 0)->text().toStdString(), m_palette->m_fileNames[i]);
    }
  }

  void browseListsOnlyModelFilesAndClearsThePreview() {
    const QString folder = m_env.Files() + "/browse";
    // A folder named sub.3ds, a .txt file and a .3ds.bak file must all be skipped, while D.3DS
    // must be listed, so the match is on files whose extension is .3ds in any case.
    QDir().mkpath(folder + "/sub.3ds");
    for (const char* name : {"a.3ds", "b.txt", "c.3ds.bak", "D.3DS"}) {
      QFile file(folder + "/" + name);
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // A thumbnail is showing.
    m_palette->m_list->setCurrentCell(1, 0);
    m_palette->OnListClick();
    QVERIFY(m_palette->m_pPreviewBitmap != nullptr);

    // Cancelled: nothing changes.
    m_palette->m_chooseFolder = [] { return std::string(); };
    m_palette->OnBrowseFolder();
    QCOMPARE(m_palette->m_fileNames.size(), size_t(7));
    QVERIFY(m_palette->m_pPreviewBitmap != nullptr);

    m_palette->m_chooseFolder = [&] { return folder.toStdString(); };
    m_palette->OnBrowseFolder();
    QCOMPARE(Sorted(m_palette->m_fileNames), (std::vector<std::string>{"D.3DS", "a.3ds"}));
    QCOMPARE(m_palette->m_list->rowCount(), 2);
    // A new listing clears both the palette's bitmap and the preview control's pointer to it, so
    // neither one keeps showing a model from the old folder.
    QVERIFY(m_palette->m_pPreviewBitmap == nullptr);
    QVERIFY(m_palette->m_preview->m_pBitmap == nullptr);
  }

  void clickShowsAThumbnailOnlyForAName() {
    // The empty folder leaves no rows, so the click has no name to preview.
    m_palette->m_chooseFolder = [&] { return (m_env.Files() + "/empty").toStdString(); };
    QDir().mkpath(m_env.Files() + "/empty");
    m_palette->OnBrowseFolder();
    m_palette->OnListClick();
    QVERIFY(m_palette->m_pPreviewBitmap == nullptr);

    m_shown.frame->LoadModelLibrary(kLibrary);
    // Row and column -1 clear the current cell: a click with nothing selected must not draw.
    m_palette->m_list->setCurrentCell(-1, -1);
    m_palette->OnListClick();
    QVERIFY(m_palette->m_pPreviewBitmap == nullptr);
    m_palette->m_list->setCurrentCell(0, 0);
    m_palette->OnListClick();
    QVERIFY(m_palette->m_pPreviewBitmap != nullptr);
    // The thumbnail is made at the preview control's size, and the control shows the very bitmap
    // the palette owns.
    QCOMPARE(m_palette->m_pPreviewBitmap->Width(), m_palette->m_preview->width());
    QCOMPARE(m_palette->m_pPreviewBitmap->Height(), m_palette->m_preview->height());
    QCOMPARE(m_palette->m_preview->m_pBitmap, m_palette->m_pPreviewBitmap.get());
    // The lit model differs from the plain background somewhere.
    const QImage& thumbnail = m_palette->m_pPreviewBitmap->Image();
    // The corner pixel stands for the background; the loops stop at the first pixel that differs
    // from it.
    const QRgb corner = thumbnail.pixel(0, 0);
    bool drawn = false;
    for (int y = 0; y < thumbnail.height() && !drawn; ++y)
      for (int x = 0; x < thumbnail.width() && !drawn; ++x) drawn = thumbnail.pixel(x, y) != corner;
    QVERIFY(drawn);
  }

  void escapeAndEnterKeepThePalette() {
    m_palette->show();
    // Waits for the window to be exposed, so the key clicks reach a shown window before visibility
    // is checked.
    QVERIFY(QTest::qWaitForWindowExposed(m_palette, HangGuardMs(5000)));
    QTest::keyClick(m_palette, Qt::Key_Escape);
    QTest::keyClick(m_palette, Qt::Key_Return);
    QVERIFY(m_palette->isVisible());
  }

  void paletteFollowsTheFrame() {
    // Shown with the frame.
    QTRY_VERIFY(m_palette->isVisible());
    // Measured against the frame's outer top-left corner: moving the frame by (30, 20) must move
    // the palette by the same amount, and QTRY retries until it catches up.
    const QPoint before = m_palette->pos() - m_shown.frame->frameGeometry().topLeft();
    m_shown.frame->move(m_shown.frame->pos() + QPoint(30, 20));
    QTRY_COMPARE(m_palette->pos() - m_shown.frame->frameGeometry().topLeft(), before);
    // It hangs inside the view's top-left corner.
    CVelmoraView* view = m_shown.frame->GetActiveView();
    // The view's rectangle in screen coordinates; the palette's top-left must lie inside it and
    // less than 10 pixels below its top.
    const QRect onView(view->mapToGlobal(QPoint(0, 0)), view->size());
    QVERIFY(onView.contains(m_palette->frameGeometry().topLeft()));
    QVERIFY(m_palette->frameGeometry().top() - onView.top() < 10);
  }

  // The palette's rectangle on the screen against every toolbar button and
  // hosted control: the names of those it covers.
  QStringList CoveredToolbarItems() {
    QStringList covered;
    const QRect palette = m_palette->frameGeometry();
    for (QToolBar* bar : m_shown.frame->findChildren<QToolBar*>()) {
      // Hidden bars and actions that have no visible widget are skipped, since they cannot be
      // covered.
      if (!bar->isVisible()) continue;
      for (QAction* action : bar->actions()) {
        QWidget* item = bar->widgetForAction(action);
        if (item == nullptr || !item->isVisible()) continue;
        const QRect onScreen(item->mapToGlobal(QPoint(0, 0)), item->size());
        // An item is named by its action's text, or by the widget's object name when that text is
        // empty.
        if (onScreen.intersects(palette))
          covered << bar->windowTitle() + ": " + (action->text().isEmpty() ? item->objectName()
                                                                            : action->text());
      }
    }
    return covered;
  }

  void paletteCoversNoToolbarButton() {
    QTRY_VERIFY(m_palette->isVisible());
    QVERIFY(!m_shown.frame->findChildren<QToolBar*>().isEmpty());
    QCOMPARE(CoveredToolbarItems(), QStringList{});
    // The bars change their rows: the palette moves with the view's corner.
    const int top = m_palette->frameGeometry().top();
    // The first call makes the palette rise and the second brings it back to the same top, so each
    // call toggles a bar, and the palette follows the view's corner both ways.
    m_shown.frame->OnShowFileToolbar();
    QTRY_VERIFY(m_palette->frameGeometry().top() < top);
    QCOMPARE(CoveredToolbarItems(), QStringList{});
    m_shown.frame->OnShowFileToolbar();
    QTRY_COMPARE(m_palette->frameGeometry().top(), top);
    QCOMPARE(CoveredToolbarItems(), QStringList{});
  }

  void paletteCannotBeClosed() {
    QTRY_VERIFY(m_palette->isVisible());
    QCloseEvent close;
    QApplication::sendEvent(m_palette, &close);
    // The close event is left unaccepted, and close() reports failure as well.
    QVERIFY(!close.isAccepted());
    QVERIFY(!m_palette->close());
    QVERIFY(m_palette->isVisible());
  }

  void dropOnTheViewAddsTheModel() {
    // The listing order is not fixed, so the drag index is found by name.
    const auto box = std::find(m_palette->m_fileNames.begin(), m_palette->m_fileNames.end(), "box.3ds");
    QVERIFY(box != m_palette->m_fileNames.end());
    CVelmoraView* view = m_shown.frame->GetActiveView();
    // The recorder captures message boxes, so the question the drop asks is counted, not shown.
    platform::MessageBoxRecorder boxes;
    // Three quarters across the view and halfway down, away from the palette in its top-left
    // corner.
    const QPoint onView = view->mapToGlobal(QPoint(view->width() * 3 / 4, view->height() / 2));

    // The drag flag stops the view's drawing until the button comes up.
    m_palette->m_dragItem = int(box - m_palette->m_fileNames.begin());
    // Setting the flag directly stands in for a drag started on the list; the frame reads it
    // through IsLibraryDragging.
    m_palette->m_dragging = 1;
    QVERIFY(m_shown.frame->IsLibraryDragging());
    m_palette->OnLButtonUp(onView);
    QVERIFY(!m_shown.frame->IsLibraryDragging());
    QCOMPARE(boxes.Texts(), std::vector<std::string>{"Place all objects at center?"});
    QCOMPARE(m_shown.doc->m_scenes.size(), size_t(1));

    // On the palette itself, or outside the view: nothing.
    m_palette->m_dragging = 1;
    // Each drop needs the flag set again, because the previous button-up cleared it.
    m_palette->OnLButtonUp(m_palette->frameGeometry().center());
    m_palette->m_dragging = 1;
    m_palette->OnLButtonUp(view->mapToGlobal(QPoint(-5, -5)));
    QCOMPARE(m_shown.doc->m_scenes.size(), size_t(1));
    // Neither drop asked the question again, so neither one inserted a model.
    QCOMPARE(boxes.Texts().size(), size_t(1));
  }

private:
  AppTestEnvironment& m_env;
  ShownFrame m_shown;
  CModelLibraryDlg* m_palette = nullptr;
};

LORINDEL_APP_TEST_MAIN(CModelLibraryDlgTest)
#include "CModelLibraryDlgTest.moc"
