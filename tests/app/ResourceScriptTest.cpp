// The resource script: the document-template string, the prompts split into
// status text and tooltip, and the pictures of toolbars, icons and cursors,
// which must exist at the sizes their bars and cursors use.

#include <QApplication>
#include <QImage>
#include <QtTest>

#include <string>
#include <vector>

#include "AppTestEnvironment.h"
#include "app/Resource.h"
#include "res/ResourceScript.h"

class ResourceScriptTest : public QObject {
  Q_OBJECT

public:
  explicit ResourceScriptTest(AppTestEnvironment&) {}

private slots:
  void templateString() {
    const std::vector<std::string> fields = res::TemplateFields();
    const std::vector<std::string> expected = {"Lorindel", "", "Untitled", "Lorindel Files(*.lrdl)",
                                               ".lrdl", "Lorindel.Document", "LRDL Document"};
    QVERIFY(fields == expected);
    QCOMPARE(QString::fromStdString(res::LoadString(IDS_APP_TITLE)), QString("Lorindel"));
  }

  void promptParts_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("tip");
    QTest::newRow("both") << int(ID_TOOL_ADD_LIGHT) << "Add light" << "Add light";
    QTest::newRow("status only") << int(ID_VIEW_VIEW_TOOLBAR) << "Show/hide view tool bar" << "";
    QTest::newRow("none") << int(ID_NEXT_FRAME) << "" << "";
    QTest::newRow("toolbar") << int(ID_VIEW_TOOLBAR) << "Show or hide toolbar" << "Show or hide toolbar";
  }

  void promptParts() {
    QFETCH(int, id);
    QFETCH(QString, status);
    QFETCH(QString, tip);
    QCOMPARE(QString::fromStdString(res::PromptStatusText(id)), status);
    QCOMPARE(QString::fromStdString(res::PromptToolTip(id)), tip);
  }

  void toolbarPictures() {
    for (int id : {int(IDR_MAINFRAME), int(IDR_VIEW_TOOLBAR), int(IDR_EDIT_TOOLBAR)}) {
      const res::ToolBar* bar = res::FindToolBar(id);
      QVERIFY(bar != nullptr);
      for (const res::ToolButton& button : bar->buttons) {
        if (button.command == ID_SEPARATOR || button.image.empty()) continue;
        const QString name = QString(":/res/icons/%1.png").arg(QString::fromStdString(button.image));
        const QImage image(name);
        QVERIFY2(!image.isNull(), qPrintable(name));
        QCOMPARE(image.size(), QSize(bar->imageWidth, bar->imageHeight));
      }
    }
    QVERIFY(res::FindToolBar(999) == nullptr);
  }

  void iconsAndCursors() {
    QCOMPARE(QImage(":/res/icons/app.png").size(), QSize(48, 48));
    QCOMPARE(QImage(":/res/icons/document.png").size(), QSize(48, 48));
    QCOMPARE(res::Cursors().size(), size_t(12));
    for (const res::CursorResource& cursor : res::Cursors()) {
      const QString name = QString(":/res/cursors/%1.png").arg(QString::fromStdString(cursor.image));
      const QImage image(name);
      QVERIFY2(!image.isNull(), qPrintable(name));
      QVERIFY(QRect(QPoint(0, 0), image.size()).contains(cursor.hotX, cursor.hotY));
    }
  }

  void everyCommandIsListed() {
    const std::vector<int> ids = res::AllCommands();
    // Accelerator-only commands and the second recent-file entry have actions too.
    for (int id : {int(ID_FILE_PRINT), int(ID_EDIT_UNDO), int(ID_PREV_PANE), int(ID_FILE_MRU_FILE2),
                   int(ID_RENDER_LINE_PREVIEW), int(ID_SET_CURRENT_KEYFRAME)})
      QVERIFY2(std::find(ids.begin(), ids.end(), id) != ids.end(), qPrintable(QString::number(id)));
  }
};

LORINDEL_APP_TEST_MAIN(ResourceScriptTest)

#include "ResourceScriptTest.moc"
