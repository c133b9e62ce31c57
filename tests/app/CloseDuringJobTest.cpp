// Closing the main window while a render job runs, as a user does it: File >
// Exit or the window manager's close, during a preview, an image export or
// a movie (while its frames are rendered, and while it is being finished),
// every question a window of its own with its own event loop, under which
// the job ends before it is answered. The program must not crash, must
// write only what the answers asked for, leave no temporary file, and still
// end with status 0.

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <QtGui/qguiapplication_platform.h>

#include <sys/resource.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "AppTestEnvironment.h"
#include "ModalAnswerer.h"
#include "ThreadGate.h"
#include "ViewTestScene.h"
#include "app/CMainFrame.h"
#include "app/CRenderProgressDlg.h"
#include "app/CVelmoraApp.h"
#include "app/CVelmoraView.h"
#include "app/QtMessageBox.h"
#include "app/dialogs/CExportSwfDlg.h"
#include "app/dialogs/CJpegSettingDlg.h"
#include "app/dialogs/CRender2DVectorDlg.h"
#include "app/dialogs/CommonDialogs.h"
#include "model/CVelmoraDoc.h"
#include "platform/MessageBox.h"
#include "res/Resource.h"
#include "swf/RenderExportSession.h"
#include "swf/SwfMovieWriter.h"

namespace {

enum CloseBy { kFileExit, kWindowManager };
enum Job { kPreview, kImage, kMovieRange, kMovieFinishing };

constexpr const char* kWriteFrames = "Write current rendered data to SWF files?";
constexpr const char* kSave = "Save changes to doc.lrdl?";
constexpr uint8_t kSavedRed = 99;  // the unsaved change
constexpr int kFinishingFrames = 3;  // of the movie closed while it is finished
const QByteArray kOldTarget = "the old file";

void CloseMainWindow(CMainFrame* frame, int closeBy) {
  if (closeBy == kFileExit)
    frame->ExecuteCommand(ID_APP_EXIT);
  else
    frame->windowHandle()->close();  // as the window manager's close arrives
}

uint32_t InternAtom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
  const uint32_t atom = reply != nullptr ? reply->atom : 0;
  free(reply);
  return atom;
}

// The window manager's close as the program gets it: WM_DELETE_WINDOW from
// the X server, which Qt drops while a modal window blocks the window.
bool SendWindowManagerClose(QWindow* window) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return false;
  xcb_connection_t* connection = x11->connection();
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = uint32_t(window->winId());
  event.type = InternAtom(connection, "WM_PROTOCOLS");
  event.data.data32[0] = InternAtom(connection, "WM_DELETE_WINDOW");
  event.data.data32[1] = XCB_CURRENT_TIME;
  // With no event mask the event goes to the window's own client.
  xcb_send_event(connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(connection);
  return true;
}

// The document of a close test, a box of `frames` frames saved at `docPath`,
// and the file an export would replace at `target` (none when empty).
// False when they could not be written.
bool WriteDocumentAndOldTarget(const QString& docPath, const QString& target, int frames) {
  CVelmoraDoc doc;
  doc.OnNewDocument();
  doc.m_frameCount = frames;
  viewtest::AddBox(doc, -800, -600, -400, 800, 600, 400, doc.m_frameCount);
  if (!doc.OnSaveDocument(docPath.toStdString())) return false;
  if (target.isEmpty()) return true;
  QFile old(target);
  return old.open(QIODevice::WriteOnly) && old.write(kOldTarget) == kOldTarget.size();
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The frame count in a movie's header.
int SwfFrameCount(const QByteArray& movie) {
  if (movie.size() < 9 || !movie.startsWith("FWS")) return -1;
  const int bits = uint8_t(movie[8]) >> 3;
  const int rectBytes = (5 + 4 * bits + 7) / 8;
  const int at = 8 + rectBytes + 2;
  if (movie.size() < at + 2) return -1;
  return uint8_t(movie[at]) | (uint8_t(movie[at + 1]) << 8);
}

}  // namespace

class CloseDuringJobTest : public QObject {
  Q_OBJECT

public:
  explicit CloseDuringJobTest(AppTestEnvironment& environment) : m_environment(environment) {}

private slots:
  void init() {
    // No Save As chooser is expected: the document has its file.
    CVelmoraApp::SetFileDialogHandler([](bool, const QString&) { return QString(); });
  }
  void cleanup() {
    CVelmoraApp::SetFileDialogHandler({});
    platform::SetMessageBoxHandler({});
  }

  void closeWhileTheJobEndsUnderTheQuestion_data() {
    QTest::addColumn<int>("closeBy");
    QTest::addColumn<int>("job");
    QTest::addColumn<QList<int>>("answers");  // to the questions of the first close
    QTest::addColumn<bool>("closes");         // the first close ends the program
    QTest::addColumn<bool>("targetWritten");  // in the end
    QTest::addColumn<bool>("saved");
    using L = QList<int>;
    const int yes = platform::IDYES, no = platform::IDNO, cancel = platform::IDCANCEL;
    for (int by : {kFileExit, kWindowManager}) {
      const QByteArray how = by == kFileExit ? "File > Exit, " : "window manager, ";
      auto row = [&](const char* name, int job) -> QTestData& {
        return QTest::newRow(how + name) << by << job;
      };
      row("preview, cancelled", kPreview) << L{cancel} << false << false << false;
      row("preview, not saved", kPreview) << L{no} << true << false << false;
      row("preview, saved", kPreview) << L{yes} << true << false << true;
      // Cancelled, the image goes on and is written.
      row("image, cancelled", kImage) << L{cancel} << false << true << false;
      row("image, not saved", kImage) << L{no} << true << false << false;
      row("image, saved", kImage) << L{yes} << true << false << true;
      // Cancelled, the range goes on; the test then closes it with No.
      row("movie, frames question cancelled", kMovieRange) << L{cancel} << false << false << false;
      row("movie, frames written, save cancelled", kMovieRange)
          << L{yes, cancel} << false << false << false;
      row("movie, frames written, not saved", kMovieRange) << L{yes, no} << true << true << false;
      row("movie, frames written, saved", kMovieRange) << L{yes, yes} << true << true << true;
      row("movie, frames dropped, not saved", kMovieRange) << L{no, no} << true << false << false;
      row("movie, frames dropped, saved", kMovieRange) << L{no, yes} << true << false << true;
      // Cancelled, the finished movie goes on to its file.
      row("finishing movie, cancelled", kMovieFinishing) << L{cancel} << false << true << false;
      row("finishing movie, written, not saved", kMovieFinishing)
          << L{yes, no} << true << true << false;
      row("finishing movie, dropped, not saved", kMovieFinishing)
          << L{no, no} << true << false << false;
      row("finishing movie, dropped, saved", kMovieFinishing)
          << L{no, yes} << true << false << true;
    }
  }

  void closeWhileTheJobEndsUnderTheQuestion() {
    QFETCH(int, closeBy);
    QFETCH(int, job);
    QFETCH(QList<int>, answers);
    QFETCH(bool, closes);
    QFETCH(bool, targetWritten);
    QFETCH(bool, saved);
    const bool movie = job == kMovieRange || job == kMovieFinishing;

    const QDir folder(QDir(m_environment.Files()).filePath(QString::number(++m_row)));
    QVERIFY(QDir().mkpath(folder.path()));
    const QString docPath = folder.filePath("doc.lrdl");
    const QString target = folder.filePath(movie ? "movie.swf" : "image.jpg");
    QVERIFY(WriteDocumentAndOldTarget(docPath, target, 400));
    const int originalRed = CVelmoraDoc().m_bgRed;
    QVERIFY(originalRed != kSavedRed);

    // The finishing movie's thread waits before its last frame until the
    // close's first question is up, so that the close finds it finishing.
    ThreadGate lastFrame;
    std::atomic<int> framesTaken{0};
    CVelmoraApp app;
    QVERIFY(app.InitInstance({docPath}));
    CMainFrame* frame = app.GetMainFrame();
    QVERIFY(QTest::qWaitForWindowExposed(frame, HangGuardMs(5000)));
    CVelmoraView* view = frame->GetActiveView();
    CVelmoraDoc* doc = app.GetDocument();
    doc->m_bgRed = kSavedRed;
    doc->SetModifiedFlag(true);

    ModalAnswerer modals;
    modals.Start(view);
    modals.answer = [&](QWidget* modal) {
      if (auto* swf = dynamic_cast<CExportSwfDlg*>(modal)) {
        swf->m_fileName = target.toStdString();
        swf->m_width = 160;
        swf->m_height = 120;
        swf->m_currentFrameOnly = 0;
        swf->m_renderSegment = 1;
        swf->m_startFrame = 0;
        swf->m_endFrame = job == kMovieFinishing ? kFinishingFrames : 300;
        swf->UpdateData(false);
        swf->accept();
      } else if (auto* jpeg = dynamic_cast<CJpegSettingDlg*>(modal)) {
        jpeg->m_width = 400;
        jpeg->m_height = 300;
        jpeg->UpdateData(false);
        jpeg->accept();
      } else if (auto* dialog = dynamic_cast<QDialog*>(modal)) {
        dialog->accept();  // the preview's result
      }
    };
    dlg::CommonDialogStub files(nullptr, [&](const std::string&, std::string& chosen) {
      chosen = target.toStdString();
      return true;
    });
    if (job == kMovieFinishing)
      view->m_swfBeforeFrameHook = [&] {
        if (++framesTaken == kFinishingFrames) lastFrame.Wait();
      };

    // What ends the job under a question: its worker has ended (its done
    // message then comes while the question is up), or the movie's file is
    // complete and waits to be put in its place.
    auto jobEndedUnder = [&] {
      if (job == kMovieFinishing)
        return view->m_export == nullptr ||
               view->m_export->GetState() != RenderExportSession::State::finishing;
      return view->m_pRenderThread == nullptr || view->m_pRenderThread->HasEnded();
    };
    QList<int> queue = answers;
    std::vector<std::string> asked;
    std::vector<std::string> told;
    std::vector<bool> endedUnder;
    platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest& request) -> int {
      if ((request.type & platform::MB_TYPEMASK) == platform::MB_OK) {
        told.push_back(request.text);
        return platform::IDOK;
      }
      asked.push_back(request.text);
      lastFrame.Open();
      // The question's own loop, as a message box runs it, until the job
      // has ended under it and its last messages have come in.
      QEventLoop loop;
      QTimer poll;
      bool ended = false;
      connect(&poll, &QTimer::timeout, &loop, [&] {
        if (ended || !jobEndedUnder()) return;
        ended = true;
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
      });
      poll.start(5);
      QTimer::singleShot(HangGuardMs(60000), &loop, &QEventLoop::quit);
      loop.exec();
      endedUnder.push_back(ended);
      return queue.isEmpty() ? platform::IDNO : queue.takeFirst();
    });

    // The first close, when the job is where the row wants it; then, when
    // the close was cancelled, a second one once the job has gone on.
    size_t questionsOfFirstClose = 0;
    bool firstClosed = false, visibleAfterFirst = false, secondClosed = false;
    size_t keptAtFirst = 0;
    auto readyForFirst = [&] {
      if (!view->IsRenderJobRunning()) return false;
      if (job == kMovieRange) return view->SwfFramesKept() >= 2;
      if (job == kMovieFinishing)
        return view->m_export != nullptr &&
               view->m_export->GetState() == RenderExportSession::State::finishing;
      return true;
    };
    auto wentOn = [&] {
      if (job == kMovieRange) return view->SwfFramesKept() > keptAtFirst;
      return !view->IsRenderJobRunning();
    };
    QTimer driver;
    connect(&driver, &QTimer::timeout, this, [&] {
      if (!firstClosed) {
        if (!readyForFirst()) return;
        firstClosed = true;
        keptAtFirst = view->SwfFramesKept();
        CloseMainWindow(frame, closeBy);
        questionsOfFirstClose = asked.size();
        visibleAfterFirst = frame->isVisible();
        return;
      }
      if (!visibleAfterFirst || secondClosed || !wentOn()) return;
      // Everything goes: the frames and the changes are not wanted.
      secondClosed = true;
      queue = {platform::IDNO, platform::IDNO};
      CloseMainWindow(frame, closeBy);
    });
    driver.start(2);

    QTimer::singleShot(0, frame, [&] {
      if (job == kPreview)
        view->OnRenderPreview();
      else
        frame->ExecuteCommand(job == kImage ? ID_RENDER_JPEG : ID_RENDER_SWF_MOVIE);
    });
    constexpr int kNotEnded = 99;
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(kNotEnded); });
    guard.start(HangGuardMs(180000));
    QApplication::setQuitOnLastWindowClosed(true);
    const int code = QApplication::exec();
    QApplication::setQuitOnLastWindowClosed(false);
    driver.stop();
    modals.Stop();
    lastFrame.Open();

    QCOMPARE(code, 0);
    QVERIFY(firstClosed);
    QCOMPARE(!visibleAfterFirst, closes);
    QCOMPARE(secondClosed, !closes);
    QVERIFY(!frame->isVisible());
    QVERIFY(!view->IsRenderJobRunning());
    QVERIFY2(told.empty(), told.empty() ? "" : told.front().c_str());
    // The questions of the first close, each with the job ended under it.
    std::vector<std::string> expected;
    if (movie) expected.push_back(kWriteFrames);
    if (!movie || answers.front() != platform::IDCANCEL) expected.push_back(kSave);
    QCOMPARE(std::vector<std::string>(asked.begin(), asked.begin() + ptrdiff_t(questionsOfFirstClose)),
             expected);
    QVERIFY(!endedUnder.empty() && endedUnder.front());

    // The document's file holds the change only when it was saved.
    CVelmoraDoc reread;
    QVERIFY(reread.OnOpenDocument(docPath.toStdString()));
    QCOMPARE(int(reread.m_bgRed), saved ? int(kSavedRed) : originalRed);
    // The target holds the new file only when it was to be written; no
    // temporary file is left beside it.
    const QByteArray now = ReadAll(target);
    if (!targetWritten) {
      QCOMPARE(now, kOldTarget);
    } else if (movie) {
      QVERIFY(now.startsWith("FWS"));
      // The frames kept so far: more than one, fewer than the whole range.
      const int frames = SwfFrameCount(now);
      QVERIFY2(frames >= 2, qPrintable(QString::number(frames)));
      if (job == kMovieRange) QVERIFY(frames < 300);
    } else {
      QVERIFY(now.startsWith("\xff\xd8"));
    }
    const QStringList entries =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QCOMPARE(entries, (QStringList{"doc.lrdl", target.section('/', -1)}));
  }

  void aWindowManagerCloseAfterRenderPreviewActs_data() {
    QTest::addColumn<bool>("underResult");  // else as the command runs
    QTest::addColumn<bool>("modified");
    QTest::newRow("as the command runs, unchanged document") << false << false;
    QTest::newRow("as the command runs, modified document") << false << true;
    QTest::newRow("under the result window, unchanged document") << true << false;
    QTest::newRow("under the result window, modified document") << true << true;
  }

  // The window manager's close sent just after Render Preview was asked for
  // reaches the program at any moment of the preview, also once its result
  // window is up (the window manager may pass it on late, and the result
  // window may come up first), where Qt drops a close of the blocked main
  // window. The close must act all the same: the question about the changes
  // (answered No here), and the program ends.
  void aWindowManagerCloseAfterRenderPreviewActs() {
    QFETCH(bool, underResult);
    QFETCH(bool, modified);
    const QDir folder(QDir(m_environment.Files()).filePath("preview-" + QString::number(++m_row)));
    QVERIFY(QDir().mkpath(folder.path()));
    const QString docPath = folder.filePath("doc.lrdl");
    QVERIFY(WriteDocumentAndOldTarget(docPath, QString(), 100));
    const QByteArray saved = ReadAll(docPath);
    CVelmoraApp app;
    QVERIFY(app.InitInstance({docPath}));
    CMainFrame* frame = app.GetMainFrame();
    QVERIFY(QTest::qWaitForWindowExposed(frame, HangGuardMs(5000)));
    CVelmoraView* view = frame->GetActiveView();
    if (modified) {
      app.GetDocument()->m_bgRed = kSavedRed;
      app.GetDocument()->SetModifiedFlag(true);
    }
    std::vector<std::string> asked;
    platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest& request) {
      asked.push_back(request.text);
      return platform::IDNO;
    });
    bool sent = false, metResult = false;
    QTimer driver;
    connect(&driver, &QTimer::timeout, this, [&] {
      if (sent) return;
      auto* result = dynamic_cast<CRender2DVectorDlg*>(QApplication::activeModalWidget());
      if (underResult && (result == nullptr || !result->isVisible())) return;
      metResult = result != nullptr;
      sent = SendWindowManagerClose(frame->windowHandle());
    });
    QTimer::singleShot(0, frame, [&] {
      frame->ExecuteCommand(ID_RENDER_PREVIEW);
      if (!underResult) driver.start(0);
    });
    if (underResult) driver.start(5);
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(HangGuardMs(60000));
    QApplication::setQuitOnLastWindowClosed(true);
    const int code = QApplication::exec();
    QApplication::setQuitOnLastWindowClosed(false);
    driver.stop();

    QVERIFY(sent);
    QCOMPARE(metResult, underResult);
    QCOMPARE(code, 0);
    QVERIFY(!frame->isVisible());
    QVERIFY(!view->IsRenderJobRunning());
    QCOMPARE(asked, modified ? std::vector<std::string>{kSave} : std::vector<std::string>{});
    QCOMPARE(ReadAll(docPath), saved);
  }

  void aCloseAtEachStepOfTheImageEndsAsAnswered_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("answer");
    const std::pair<int, const char*> steps[] = {{CVelmoraView::JFS_TARGET, "images' target"},
                                                 {CVelmoraView::JFS_SHADE, "shaded image"},
                                                 {CVelmoraView::JFS_ID, "id image"},
                                                 {CVelmoraView::JFS_NORMAL, "normal image"},
                                                 {CVelmoraView::JFS_BLANK, "blank image"},
                                                 {CVelmoraView::JFS_PAINT, "painting to start"},
                                                 {CVelmoraView::JFS_WRITE, "painting"}};
    for (const auto& [step, name] : steps)
      for (int answer : {int(platform::IDYES), int(platform::IDNO)})
        QTest::newRow(QByteArray(name) + (answer == platform::IDYES ? ", saved" : ", not saved"))
            << step << answer;
  }

  // File > Exit of a modified document while the image is finished, at each
  // of its steps, the step after it (or the painting's report from the
  // export's thread) coming in while the save question is up. The answer
  // decides alone: Yes saves the document, No leaves it; either way the
  // image is given up (the old file kept, no temporary) and the program ends.
  void aCloseAtEachStepOfTheImageEndsAsAnswered() {
    QFETCH(int, step);
    QFETCH(int, answer);
    const QDir folder(QDir(m_environment.Files()).filePath("step-" + QString::number(++m_row)));
    QVERIFY(QDir().mkpath(folder.path()));
    const QString docPath = folder.filePath("doc.lrdl");
    const QString target = folder.filePath("image.jpg");
    QVERIFY(WriteDocumentAndOldTarget(docPath, target, 100));
    const int originalRed = CVelmoraDoc().m_bgRed;
    // The painting waits to begin until the save question is up, so that
    // the close finds it under way.
    ThreadGate painting;
    CVelmoraApp app;
    QVERIFY(app.InitInstance({docPath}));
    CMainFrame* frame = app.GetMainFrame();
    QVERIFY(QTest::qWaitForWindowExposed(frame, HangGuardMs(5000)));
    CVelmoraView* view = frame->GetActiveView();
    app.GetDocument()->m_bgRed = kSavedRed;
    app.GetDocument()->SetModifiedFlag(true);
    ModalAnswerer modals;
    modals.Start(view);
    modals.answer = [&](QWidget* modal) {
      if (auto* jpeg = dynamic_cast<CJpegSettingDlg*>(modal)) {
        jpeg->m_width = 400;
        jpeg->m_height = 300;
        jpeg->UpdateData(false);
        jpeg->accept();
      }
    };
    dlg::CommonDialogStub files(nullptr, [&](const std::string&, std::string& chosen) {
      chosen = target.toStdString();
      return true;
    });
    if (step == CVelmoraView::JFS_WRITE) view->m_jpegBeforePaintHook = [&] { painting.Wait(); };
    std::vector<std::string> asked, told;
    bool cameUnder = false;
    int stepAtAnswer = -1;
    platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest& request) -> int {
      if ((request.type & platform::MB_TYPEMASK) == platform::MB_OK) {
        told.push_back(request.text);
        return platform::IDOK;
      }
      asked.push_back(request.text);
      painting.Open();
      // The question's own loop, until the image's next step has come in
      // (and, while painting, the painting's end) and waits for the answer.
      cameUnder = QTest::qWaitFor(
          [&] {
            if (view->HeldJobStepCount() == 0) return false;
            return step != CVelmoraView::JFS_WRITE ||
                   (view->m_export != nullptr &&
                    view->m_export->GetState() != RenderExportSession::State::finishing);
          },
          HangGuardMs(60000));
      // The image's steps wait while the question is up.
      stepAtAnswer = view->GetJpegFinishStep();
      return answer;
    });
    bool closed = false;
    int closedAt = -1;
    QTimer driver;
    connect(&driver, &QTimer::timeout, this, [&] {
      if (closed || view->GetJpegFinishStep() != step) return;
      if (step == CVelmoraView::JFS_WRITE &&
          (view->m_export == nullptr ||
           view->m_export->GetState() != RenderExportSession::State::finishing))
        return;
      closed = true;
      closedAt = view->GetJpegFinishStep();
      CloseMainWindow(frame, kFileExit);
    });
    driver.start(0);
    QTimer::singleShot(0, frame, [&] { frame->ExecuteCommand(ID_RENDER_JPEG); });
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(HangGuardMs(60000));
    QApplication::setQuitOnLastWindowClosed(true);
    const int code = QApplication::exec();
    QApplication::setQuitOnLastWindowClosed(false);
    driver.stop();
    modals.Stop();
    painting.Open();

    QCOMPARE(closedAt, step);
    QCOMPARE(code, 0);
    QVERIFY(!frame->isVisible());
    QVERIFY(!view->IsRenderJobRunning());
    QCOMPARE(asked, std::vector<std::string>{kSave});
    QVERIFY(cameUnder);
    QCOMPARE(stepAtAnswer, step);
    QVERIFY2(told.empty(), told.empty() ? "" : told.front().c_str());
    CVelmoraDoc reread;
    QVERIFY(reread.OnOpenDocument(docPath.toStdString()));
    QCOMPARE(int(reread.m_bgRed), answer == platform::IDYES ? int(kSavedRed) : originalRed);
    QCOMPARE(ReadAll(target), kOldTarget);
    const QStringList entries =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QCOMPARE(entries, (QStringList{"doc.lrdl", "image.jpg"}));
  }

  void aWriteFailureUnderTheCloseQuestionIsTold_data() {
    QTest::addColumn<int>("job");
    QTest::addColumn<QList<int>>("answers");
    using L = QList<int>;
    QTest::newRow("movie, frames written")
        << int(kMovieRange) << L{platform::IDYES, platform::IDNO};
    QTest::newRow("movie, frames dropped") << int(kMovieRange) << L{platform::IDNO, platform::IDNO};
    QTest::newRow("image") << int(kImage) << L{platform::IDNO};
  }

  // The export fails while the close's first question is up: the image's
  // disk fills (here the process's file size limit), the movie's thread
  // meets an error. Once the answers are in, the user is told the reason,
  // the old file stays, and the program ends.
  void aWriteFailureUnderTheCloseQuestionIsTold() {
    QFETCH(int, job);
    QFETCH(QList<int>, answers);
    const bool movie = job == kMovieRange;
    const QDir folder(QDir(m_environment.Files()).filePath("full-" + QString::number(++m_row)));
    QVERIFY(QDir().mkpath(folder.path()));
    const QString docPath = folder.filePath("doc.lrdl");
    const QString target = folder.filePath(movie ? "movie.swf" : "image.jpg");
    QVERIFY(WriteDocumentAndOldTarget(docPath, target, 400));
    // The export's thread waits until the close's first question is up: the
    // movie's at its first frame (the frames after it wait for it under the
    // question; then it fails), the image's before its painting (the close
    // comes while the image is painted on it).
    ThreadGate asked;
    CVelmoraApp app;
    QVERIFY(app.InitInstance({docPath}));
    CMainFrame* frame = app.GetMainFrame();
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    CVelmoraView* view = frame->GetActiveView();
    app.GetDocument()->SetModifiedFlag(true);
    ModalAnswerer modals;
    modals.Start(view);
    modals.answer = [&](QWidget* modal) {
      if (auto* swf = dynamic_cast<CExportSwfDlg*>(modal)) {
        swf->m_fileName = target.toStdString();
        swf->m_width = 160;
        swf->m_height = 120;
        swf->m_currentFrameOnly = 0;
        swf->m_renderSegment = 1;
        swf->m_startFrame = 0;
        swf->m_endFrame = 300;
        swf->UpdateData(false);
        swf->accept();
      } else if (auto* jpeg = dynamic_cast<CJpegSettingDlg*>(modal)) {
        // Larger than the file's buffer: its write goes to the disk at once.
        jpeg->m_width = 2400;
        jpeg->m_height = 1800;
        jpeg->UpdateData(false);
        jpeg->accept();
      }
    };
    dlg::CommonDialogStub files(nullptr, [&](const std::string&, std::string& chosen) {
      chosen = target.toStdString();
      return true;
    });
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
    QList<int> queue = answers;
    std::vector<std::string> told;
    bool failedUnder = false;
    view->m_swfBeforeFrameHook = [&asked] {
      asked.Wait();
      throw std::runtime_error("the disk went away");
    };
    platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest& request) -> int {
      if ((request.type & platform::MB_TYPEMASK) == platform::MB_OK) {
        told.push_back(request.text);
        return platform::IDOK;
      }
      if (!failedUnder) {
        // The first question's own loop, until the export's write has failed.
        rlimit small = before;
        small.rlim_cur = 1;
        if (!movie) ::setrlimit(RLIMIT_FSIZE, &small);
        asked.Open();
        failedUnder = QTest::qWaitFor(
            [&] {
              return view->m_export != nullptr &&
                     view->m_export->GetState() == RenderExportSession::State::failed;
            },
            60000);
        ::setrlimit(RLIMIT_FSIZE, &before);
      }
      return queue.isEmpty() ? platform::IDNO : queue.takeFirst();
    });
    // The image's steps wait under the question.
    view->m_jpegBeforePaintHook = [&asked] { asked.Wait(); };
    auto painting = [&] {
      return view->m_export != nullptr &&
             view->m_export->GetState() == RenderExportSession::State::finishing;
    };
    bool closed = false;
    QTimer driver;
    connect(&driver, &QTimer::timeout, this, [&] {
      if (closed || !view->IsRenderJobRunning() || (movie && view->SwfFramesKept() < 2) ||
          (!movie && !painting()))
        return;
      closed = true;
      CloseMainWindow(frame, kWindowManager);
    });
    driver.start(2);
    QTimer::singleShot(
        0, frame, [&] { frame->ExecuteCommand(movie ? ID_RENDER_SWF_MOVIE : ID_RENDER_JPEG); });
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(180000);
    QApplication::setQuitOnLastWindowClosed(true);
    const int code = QApplication::exec();
    QApplication::setQuitOnLastWindowClosed(false);
    driver.stop();
    modals.Stop();
    asked.Open();
    ::setrlimit(RLIMIT_FSIZE, &before);

    QCOMPARE(code, 0);
    QVERIFY(failedUnder);
    QVERIFY(!frame->isVisible());
    const std::string reason =
        movie ? "The export stopped on an unexpected error \"the disk went away\": " +
                    target.toStdString() + " was not written, and the old file was kept."
              : "Output file write error --- out of disk space?";
    QCOMPARE(told, std::vector<std::string>{reason});
    QCOMPARE(ReadAll(target), kOldTarget);
    const QStringList entries =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QCOMPARE(entries, (QStringList{"doc.lrdl", target.section('/', -1)}));
  }

  void aQuestionOutlivesTheWindowsAroundIt_data() {
    QTest::addColumn<bool>("parentGoes");
    QTest::newRow("the job's progress window goes") << false;
    QTest::newRow("the modal window it was asked over goes") << true;
  }

  // The program's real message box, asked while a job's progress window is
  // the active window: it belongs to the main window, not to the progress
  // window, which the job's end deletes while the question is up. Should the
  // window it belongs to go all the same (a modal window closed under it),
  // the box goes with it and answers as when closed, without a crash.
  void aQuestionOutlivesTheWindowsAroundIt() {
    QFETCH(bool, parentGoes);
    CVelmoraApp app;
    QVERIFY(app.InitInstance({}));
    CMainFrame* frame = app.GetMainFrame();
    QVERIFY(QTest::qWaitForWindowExposed(frame, HangGuardMs(5000)));
    CVelmoraView* view = frame->GetActiveView();
    InstallQtMessageBoxHandler();
    QPointer<QDialog> modal;
    if (parentGoes) {
      modal = new QDialog(frame);
      modal->setModal(true);
      modal->show();
      QVERIFY(QTest::qWaitForWindowExposed(modal, HangGuardMs(5000)));
    } else {
      view->OpenProgressWindow(true);
      QVERIFY(QTest::qWaitForWindowExposed(view->m_pProgressDlg.get(), HangGuardMs(5000)));
      view->m_pProgressDlg->activateWindow();
      QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(view->m_pProgressDlg.get()));
    }
    QWidget* parentSeen = nullptr;
    bool answered = false;
    // Once the box is up.
    QTimer boxUp;
    connect(&boxUp, &QTimer::timeout, this, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      boxUp.stop();
      parentSeen = box->parentWidget();
      // What ends under the question.
      if (parentGoes)
        delete modal.data();
      else
        view->m_pProgressDlg.reset();
      QTimer::singleShot(100, this, [&] {
        auto* still = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (still == nullptr) return;
        answered = true;
        still->button(QMessageBox::No)->click();
      });
    });
    boxUp.start(10);
    const int answer = platform::AfxMessageBox("Go on?", platform::MB_YESNOCANCEL);
    if (parentGoes) {
      QVERIFY(modal.isNull());
      QCOMPARE(answer, int(platform::IDCANCEL));
      QVERIFY(!answered);
    } else {
      QCOMPARE(static_cast<QWidget*>(parentSeen), static_cast<QWidget*>(frame));
      QVERIFY(answered);
      QCOMPARE(answer, int(platform::IDNO));
    }
    QVERIFY(frame->isVisible());
  }

  void aRepeatedKeyNeverAnswersAQuestion_data() {
    QTest::addColumn<bool>("repeated");
    QTest::addColumn<int>("expected");
    QTest::newRow("keys repeated by the window system") << true << int(platform::IDNO);
    QTest::newRow("a fresh Return") << false << int(platform::IDYES);
  }

  // A key pressed before a question came up and repeated by the window
  // system into the box (held, or its release delivered late on a loaded
  // machine) must not answer it: "Save changes?" answered so would save a
  // document nobody chose to save. Return, Enter, Space and the buttons'
  // letters all answer a box when pressed afresh; repeated, none does, and
  // the box waits for its answer (here a click on No).
  void aRepeatedKeyNeverAnswersAQuestion() {
    QFETCH(bool, repeated);
    QFETCH(int, expected);
    CVelmoraApp app;
    QVERIFY(app.InitInstance({}));
    CMainFrame* frame = app.GetMainFrame();
    QVERIFY(QTest::qWaitForWindowExposed(frame, HangGuardMs(5000)));
    InstallQtMessageBoxHandler();
    bool upAfterKeys = false;
    QTimer boxUp;
    connect(&boxUp, &QTimer::timeout, this, [&] {
      QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box.isNull()) return;
      boxUp.stop();
      QWidget* target = box->focusWidget() != nullptr ? box->focusWidget() : box.data();
      const std::vector<int> keys = repeated ? std::vector<int>{Qt::Key_Return, Qt::Key_Enter,
                                                                Qt::Key_Space, Qt::Key_Y}
                                             : std::vector<int>{Qt::Key_Return};
      for (int key : keys) {
        const QString text = key == Qt::Key_Y ? "y" : key == Qt::Key_Space ? " " : "\r";
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text, repeated);
        QApplication::sendEvent(target, &press);
        if (box.isNull() || !box->isVisible()) return;
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text, repeated);
        QApplication::sendEvent(target, &release);
        if (box.isNull() || !box->isVisible()) return;
      }
      upAfterKeys = true;
      box->button(QMessageBox::No)->click();
    });
    boxUp.start(10);
    const int answer = platform::AfxMessageBox("Save changes to doc.lrdl?",
                                               platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION);
    QCOMPARE(upAfterKeys, repeated);
    QCOMPARE(answer, expected);
  }

private:
  AppTestEnvironment& m_environment;
  int m_row = 0;
};

LORINDEL_APP_TEST_MAIN(CloseDuringJobTest)
#include "CloseDuringJobTest.moc"
