// The resource script: the document-template string, the prompts split into
// status text and tooltip, and the pictures of toolbars, icons and cursors,
// which must exist at the sizes their bars and cursors use.

#include <QApplication>
#include <QImage>
#include <QtTest>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "AppTestEnvironment.h"
#include "res/Resource.h"
#include "res/ResourceScript.h"

namespace {

// Two pictures look alike when every pixel of each finds a pixel of like
// coverage and lightness in the other within one pixel of its place: a shape
// moved or grown by a pixel is the same picture to the eye.
bool LookAlike(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return false;
  const auto similar = [](QRgb p, QRgb q) {
    if (std::abs(qAlpha(p) - qAlpha(q)) > 127) return false;
    return qAlpha(p) <= 127 || std::abs(qGray(p) - qGray(q)) <= 64;
  };
  const auto foundNear = [&](const QImage& in, int x, int y, QRgb p) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (in.valid(x + dx, y + dy) && similar(p, in.pixel(x + dx, y + dy))) return true;
    return false;
  };
  int unmatched = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      if (!foundNear(b, x, y, a.pixel(x, y))) ++unmatched;
      if (!foundNear(a, x, y, b.pixel(x, y))) ++unmatched;
    }
  return unmatched < 3;
}

}  // namespace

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

  void everyButtonOfABarHasItsOwnPicture() {
    // Buttons that look alike cannot be told apart (First frame and Previous frame, say).
    QStringList alike;
    for (int id : {int(IDR_MAINFRAME), int(IDR_VIEW_TOOLBAR), int(IDR_EDIT_TOOLBAR)}) {
      const res::ToolBar* bar = res::FindToolBar(id);
      QVERIFY(bar != nullptr);
      std::vector<std::pair<QImage, std::string>> seen;
      for (const res::ToolButton& button : bar->buttons) {
        if (button.command == ID_SEPARATOR || button.image.empty()) continue;
        const QImage image =
            QImage(QString(":/res/icons/%1.png").arg(QString::fromStdString(button.image)))
                .convertToFormat(QImage::Format_ARGB32);
        for (const auto& [other, name] : seen)
          if (LookAlike(other, image))
            alike << QString::fromStdString(name + " = " + button.image);
        seen.emplace_back(image, button.image);
      }
    }
    QVERIFY2(alike.isEmpty(), qPrintable(alike.join(", ")));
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
