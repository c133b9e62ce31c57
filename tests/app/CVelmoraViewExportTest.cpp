// The view's render commands on a real window: the render preview ends with
// its result shown, the SWF export of a range writes a movie of its frames,
// the JPEG export writes an image that decodes and stops at a Cancel during
// any of its finishing steps, the output file names, and
// the dialogs' Cancel.

#include <sys/resource.h>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QOpenGLContext>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AppTestEnvironment.h"
#include "ModalAnswerer.h"
#include "ThreadGate.h"
#include "ViewTestScene.h"
#include "app/CMainFrame.h"
#include "app/CRenderProgressDlg.h"
#include "app/CVelmoraView.h"
#include "app/dialogs/CExportSwfDlg.h"
#include "app/dialogs/CJpegSettingDlg.h"
#include "app/dialogs/CRender2DVectorDlg.h"
#include "app/dialogs/CVectorStatic.h"
#include "app/dialogs/CommonDialogs.h"
#include "model/CVelmoraDoc.h"
#include "model/MemoryBudget.h"
#include "model/RenderBudget.h"
#include "platform/MessageBox.h"
#include "render/CLineArtRenderer.h"
#include "res/Resource.h"
#include "swf/RenderExportSession.h"
#include "swf/SwfMovieWriter.h"
#include "swf/SwfTagDefineShape.h"

using namespace viewtest;

namespace {

// What a movie file holds, read from its bytes.
struct MovieSummary {
  bool valid = false;
  int version = 0;
  int headerFrameCount = 0;
  int showFrames = 0;
  int shapes = 0;
  int framesWithEdges = 0;  // frames with a shape that has more than its styles
  std::vector<int>
      firstShapeLeft;  // per frame: the left edge of its first shape's bounds, in twips
};

uint32_t ReadLe(const QByteArray& b, qsizetype at, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= uint32_t(uint8_t(b[at + i])) << (8 * i);
  return value;
}

// The first field (Xmin) of the bit-packed rectangle at `at`.
int RectLeft(const QByteArray& b, qsizetype at) {
  auto bit = [&](qsizetype k) { return (uint8_t(b[at + k / 8]) >> (7 - k % 8)) & 1; };
  const int bits = int(uint8_t(b[at]) >> 3);
  if (bits == 0 || at + (5 + bits + 7) / 8 > b.size()) return 0;
  int64_t value = 0;
  for (int k = 0; k < bits; ++k) value = (value << 1) | bit(5 + k);
  if (value & (int64_t(1) << (bits - 1))) value -= int64_t(1) << bits;  // the sign
  return int(value);
}

// The longest body of a shape without records: id (2), bounds (up to 17),
// one fill and one line style (6 and 7), the index sizes and end record (2).
constexpr uint32_t kEmptyShapeLength = 2 + 17 + 6 + 7 + 2;

// Walks the header and every tag; valid when the tags end with the End tag
// exactly at the length the header gives.
MovieSummary ReadMovie(const QByteArray& b) {
  MovieSummary m;
  if (b.size() < 8 || !b.startsWith("FWS")) return m;
  m.version = uint8_t(b[3]);
  if (ReadLe(b, 4, 4) != uint32_t(b.size())) return m;
  const int rectBits = uint8_t(b[8]) >> 3;
  qsizetype at = 8 + (5 + 4 * rectBits + 7) / 8 + 2;
  if (at + 2 > b.size()) return m;
  m.headerFrameCount = int(ReadLe(b, at, 2));
  at += 2;
  bool frameHasEdges = false;
  int frameShapes = 0;
  while (at + 2 <= b.size()) {
    const uint32_t codeAndLength = ReadLe(b, at, 2);
    at += 2;
    const int code = int(codeAndLength >> 6);
    uint32_t length = codeAndLength & 0x3f;
    if (length == 0x3f) {
      if (at + 4 > b.size()) return m;
      length = ReadLe(b, at, 4);
      at += 4;
    }
    if (at + qsizetype(length) > b.size()) return m;
    at += length;
    if (code == 1) {
      frameShapes = 0;
      ++m.showFrames;
      if (frameHasEdges) ++m.framesWithEdges;
      frameHasEdges = false;
    }
    if (code == 32) {
      if (frameShapes++ == 0) m.firstShapeLeft.push_back(RectLeft(b, at - qsizetype(length) + 2));
      ++m.shapes;
      // An empty shape is its id, bounds, style tables and end record: a
      // shape with edges is longer than those of its tables alone.
      frameHasEdges = frameHasEdges || length > kEmptyShapeLength;
    }
    if (code == 0) {
      m.valid = at == b.size();
      return m;
    }
  }
  return m;
}

// Holds the view's movie export threads before each frame until released
// (at the latest when it goes, so that a failed check cannot leave a thread
// waiting).
class ExportThreadPause {
public:
  explicit ExportThreadPause(CVelmoraView& view) : m_view(view) {
    m_view.m_swfBeforeFrameHook = [this] { m_gate.Wait(); };
  }
  ~ExportThreadPause() {
    Release();
    m_view.CancelRenderJobAndWait(platform::IDNO);
    m_view.m_swfBeforeFrameHook = nullptr;
  }
  void Release() { m_gate.Open(); }

private:
  CVelmoraView& m_view;
  ThreadGate m_gate;
};

// Hands every event of the objects it watches to `seen`, which lets it through.
class EventWatcher : public QObject {
public:
  explicit EventWatcher(std::function<void(QObject*, QEvent*)> seen) : m_seen(std::move(seen)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    m_seen(watched, event);
    return false;
  }

private:
  std::function<void(QObject*, QEvent*)> m_seen;
};

// Writes a file whole: an earlier export's, which a failed or cancelled one
// must leave as it was.
bool WriteWholeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

}  // namespace

class CVelmoraViewExportTest : public QObject {
  Q_OBJECT

public:
  explicit CVelmoraViewExportTest(AppTestEnvironment& environment) : m_environment(environment) {}

private slots:
  void init() {
    QVERIFY(m_shown.Show());
    m_view = m_shown.view;
    m_doc = m_shown.doc.get();
    m_doc->m_scenes.clear();
    AddBox(*m_doc, -800, -600, -400, 800, 600, 400, 40);
    m_view->m_viewType = VT_PERSPECTIVE;
    m_view->m_orbitDistance = 6000.0;
    m_modals.Start(m_view);
  }

  void cleanup() {
    m_modals.Stop();
    m_shown.Reset();
    m_view = nullptr;
    m_doc = nullptr;
  }

  void outputFileNamesGetTheirExtension_data() {
    QTest::addColumn<bool>("jpeg");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("movie") << false << "/tmp/movie" << "/tmp/movie.swf";
    QTest::newRow(".SWF kept") << false << "a.SWF" << "a.SWF";
    QTest::newRow(".Swf kept") << false << "a.Swf" << "a.Swf";
    QTest::newRow(".swF appended") << false << "a.swF" << "a.swF.swf";
    QTest::newRow("short") << false << "swf" << "swf.swf";
    QTest::newRow("image") << true << "/tmp/image" << "/tmp/image.jpg";
    QTest::newRow(".jpeg kept") << true << "b.jpeg" << "b.jpeg";
    QTest::newRow(".JPG kept") << true << "b.JPG" << "b.JPG";
    QTest::newRow(".JPeG appended") << true << "b.JPeG" << "b.JPeG.jpg";
  }

  void outputFileNamesGetTheirExtension() {
    QFETCH(bool, jpeg);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    const std::string p = path.toStdString();
    const std::string actual =
        jpeg ? CVelmoraView::JpegOutputFileName(p) : CVelmoraView::SwfOutputFileName(p);
    QCOMPARE(QString::fromStdString(actual), expected);
  }

  void previewEndsWithItsResultShown() {
    bool shown = false;
    int mode = -1;
    int width = 0;
    bool hasBitmaps = false;
    int painted = 0;
    m_modals.answer = [&](QWidget* modal) {
      auto* result = dynamic_cast<CRender2DVectorDlg*>(modal);
      if (result == nullptr) return;
      shown = true;
      CVectorStatic& control = *result->m_vectorStatic;
      mode = control.m_mode;
      width = control.m_width;
      hasBitmaps = control.m_pJob != nullptr && control.m_pJob->m_pShadeBitmap != nullptr &&
                   control.m_pJob->m_pIdBitmap != nullptr &&
                   control.m_pJob->m_pNormalBitmap != nullptr;
      const QImage image = control.RenderImage().convertToFormat(QImage::Format_RGB32);
      const QRgb background = qRgb(m_doc->m_bgRed, m_doc->m_bgGreen, m_doc->m_bgBlue);
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
          if (image.pixel(x, y) != background) ++painted;
      result->reject();
    };
    QVERIFY(m_shown.frame->ExecuteCommand(ID_RENDER_PREVIEW));
    QVERIFY(m_view->IsRenderJobRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!m_view->IsRenderJobRunning(), 30000);
    QVERIFY(shown);
    QCOMPARE(mode, 0);
    QCOMPARE(width, m_view->width());
    QVERIFY(hasBitmaps);
    QVERIFY(painted > 0);
    QVERIFY(m_view->m_pJob == nullptr);
    QVERIFY(m_view->m_pProgressDlg == nullptr);
  }

  void swfExportWritesItsFrames_data() {
    QTest::addColumn<bool>("currentOnly");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("lastFrame");
    // The end frame is not rendered: 10..12 gives frames 10 and 11.
    QTest::newRow("range 10 to 12") << false << 2 << 11;
    // One frame, whatever the range says.
    QTest::newRow("current frame only") << true << 1 << 10;
  }

  void swfExportWritesItsFrames() {
    QFETCH(bool, currentOnly);
    QFETCH(int, frames);
    QFETCH(int, lastFrame);
    const QString base = QDir(m_environment.Files()).filePath(currentOnly ? "single" : "range");
    m_doc->m_currentFrame = 10;
    AcceptSwfDialog(base.toStdString(), currentOnly, 10, 12);
    QVERIFY(m_shown.frame->ExecuteCommand(ID_RENDER_SWF_MOVIE));
    QTRY_VERIFY_WITH_TIMEOUT(!m_view->IsRenderJobRunning(), 60000);
    QCOMPARE(m_modals.answered, 1);

    QFile file(base + ".swf");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const MovieSummary movie = ReadMovie(file.readAll());
    QVERIFY(movie.valid);
    QCOMPARE(movie.version, 5);
    QCOMPARE(movie.headerFrameCount, frames);
    QCOMPARE(movie.showFrames, frames);
    QVERIFY(movie.shapes >= frames);
    // The document stays at the last frame rendered.
    QCOMPARE(m_doc->m_currentFrame, lastFrame);
    QVERIFY(m_view->m_export == nullptr);
    QVERIFY(m_view->m_pProgressDlg == nullptr);
    // The wait cursor of the writing has gone again.
    QVERIFY(QApplication::overrideCursor() == nullptr);
    // The status bar says where the movie went.
    QCOMPARE(QString::fromStdString(m_shown.frame->GetStatusText()), "Movie written to " + base + ".swf");
  }

  void movieFramesRepaintNothingInTheMainWindow() {
    // Every repaint of the main window composes it whole with the view's
    // picture: the frames of a movie leave it alone, and its counter shows
    // the last frame once the movie is written. The number waits longer
    // than the movie here, so no frame's number is shown before the end.
    constexpr int kMovieFrames = 10;
    MoveBoxAcrossFrames(kMovieFrames + 2);
    m_view->m_exportCounterIntervalMs = 3600 * 1000;
    const int last = kMovieFrames - 1;
    int framesSeen = 0, windowRepaints = 0, counterPaints = 0;
    int lastSeen = -1;
    EventWatcher watcher([&](QObject* watched, QEvent* event) {
      const int frame = m_doc->m_currentFrame;
      if (frame <= 0 || frame >= last) return;
      if (frame != lastSeen) ++framesSeen, lastSeen = frame;
      if (watched == m_shown.frame.get() && event->type() == QEvent::UpdateRequest)
        ++windowRepaints;
      if (watched == m_shown.frame->m_frameCounter && event->type() == QEvent::Paint)
        ++counterPaints;
    });
    m_shown.frame->installEventFilter(&watcher);
    m_shown.frame->m_frameCounter->installEventFilter(&watcher);
    m_doc->m_currentFrame = 0;
    const QString base = QDir(m_environment.Files()).filePath("quiet");
    AcceptSwfDialog(base.toStdString(), false, 0, unsigned(kMovieFrames));
    QVERIFY(m_shown.frame->ExecuteCommand(ID_RENDER_SWF_MOVIE));
    QTRY_VERIFY_WITH_TIMEOUT(!m_view->IsRenderJobRunning(), 60000);
    m_shown.frame->removeEventFilter(&watcher);
    m_shown.frame->m_frameCounter->removeEventFilter(&watcher);

    QFile file(base + ".swf");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(ReadMovie(file.readAll()).showFrames, kMovieFrames);
    QVERIFY(framesSeen > 0);
    QCOMPARE(windowRepaints, 0);
    QCOMPARE(counterPaints, 0);
    QCOMPARE(m_doc->m_currentFrame, last);
    QCOMPARE(m_shown.frame->m_frameCounter->text(),
             QString::asprintf("%5d:%5d", last, m_doc->m_frameCount));
  }

  void swfRangeCancelledAfterSomeFrames_data() {
    QTest::addColumn<bool>("write");
    QTest::newRow("written") << true;
    QTest::newRow("refused") << false;
  }

  // Cancelled during a frame of a range: Yes writes the frames that were
  // finished, and no empty frame for the cancelled one; No writes nothing.
  void swfRangeCancelledAfterSomeFrames() {
    QFETCH(bool, write);
    const QString base = QDir(m_environment.Files()).filePath(write ? "cancelled" : "cancelled-refused");
    m_doc->m_frameCount = 40;
    m_doc->m_currentFrame = 0;
    AcceptSwfDialog(base.toStdString(), false, 0, 30);
    platform::MessageBoxRecorder recorder;
    recorder.QueueAnswer(write ? platform::IDYES : platform::IDNO);
    // Once two frames are kept, the third frame's job is cancelled: its done
    // message has not been handled yet, both run on this thread.
    size_t keptAtCancel = 0;
    QTimer canceller;
    connect(&canceller, &QTimer::timeout, this, [&] {
      if (keptAtCancel == 0 && m_view->SwfFramesKept() >= 2 && m_view->IsRenderJobRunning()) {
        keptAtCancel = m_view->SwfFramesKept();
        m_view->OnRenderCancel(0, 0);
      }
    });
    canceller.start(1);
    QVERIFY(m_shown.frame->ExecuteCommand(ID_RENDER_SWF_MOVIE));
    QTRY_VERIFY_WITH_TIMEOUT(!m_view->IsRenderJobRunning(), 120000);
    canceller.stop();
    QVERIFY(keptAtCancel >= 2);
    QCOMPARE(recorder.Texts(), std::vector<std::string>{"Write current rendered data to SWF files?"});
    QVERIFY(m_view->m_export == nullptr);
    QVERIFY(m_view->m_pProgressDlg == nullptr);
    QFile file(base + ".swf");
    if (!write) {
      QVERIFY(!file.exists());
      return;
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    const MovieSummary movie = ReadMovie(file.readAll());
    QVERIFY(movie.valid);
    QCOMPARE(movie.headerFrameCount, int(keptAtCancel));
    QCOMPARE(movie.showFrames, int(keptAtCancel));
    // Every frame that is written has the box's lines.
    QCOMPARE(movie.framesWithEdges, int(keptAtCancel));
  }

  // An image pass that fails while the next frame's job runs: the warning
  // waits for the end of the movie, so no frame can be kept during it (a
  // message box runs an event loop, where the next job's end would be
  // handled). The frames stay in order: the box moves across the picture
  // from frame to frame. The frame after the failed one is built without the view's
  // context too and is left out of the comparison.
  void swfWarningDuringAFrameKeepsTheFramesInOrder() {
    const QString base = QDir(m_environment.Files()).filePath("warned");
    m_doc->m_frameCount = 10;
    for (int f = 0; f < 10; ++f)
      m_doc->m_scenes[0]->m_objects[0]->m_keys[size_t(f)]->m_posX = 150.0 * f;
    m_doc->m_currentFrame = 0;
    AcceptSwfDialog(base.toStdString(), false, 0, 5);
    // Each message box runs an event loop for a while, as the user's does.
    std::vector<std::string> texts;
    std::vector<std::string> statusAtBox;
    std::vector<bool> heldAtBox;  // the job's steps wait while the box is up
    const platform::MessageBoxHandler previous =
        platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest& request) {
          texts.push_back(request.text);
          statusAtBox.push_back(m_shown.frame->GetStatusText());
          heldAtBox.push_back(m_view->AreJobStepsHeld());
          QEventLoop loop;
          QTimer::singleShot(400, &loop, &QEventLoop::quit);
          loop.exec();
          return platform::DefaultAnswer(request.type);
        });
    QOpenGLContext* context = nullptr;
    bool restored = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
      // The view loses its context while the second frame's job runs, and
      // gets it back once that frame is kept.
      if (context == nullptr && m_view->SwfFramesKept() == 1 && m_view->IsRenderJobRunning()) {
        context = m_view->m_hRC;
        m_view->m_hRC = nullptr;
      }
      if (context != nullptr && !restored && m_view->SwfFramesKept() >= 2) {
        m_view->m_hRC = context;
        restored = true;
      }
    });
    poll.start(0);
    QVERIFY(m_shown.frame->ExecuteCommand(ID_RENDER_SWF_MOVIE));
    QTRY_VERIFY_WITH_TIMEOUT(!m_view->IsRenderJobRunning(), 120000);
    poll.stop();
    platform::SetMessageBoxHandler(previous);
    QVERIFY(restored);
    // Told once, after the movie was written.
    QCOMPARE(
        texts,
        std::vector<std::string>{
            "The images for the pen strokes could not be drawn: the result has no pen strokes."});
    QCOMPARE(statusAtBox.front(), "Movie written to " + base.toStdString() + ".swf");
    QCOMPARE(heldAtBox, std::vector<bool>{true});

    QFile file(base + ".swf");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const MovieSummary movie = ReadMovie(file.readAll());
    QVERIFY(movie.valid);
    QCOMPARE(movie.showFrames, 5);
    QCOMPARE(movie.firstShapeLeft.size(), size_t(5));
    std::vector<int> inOrder;
    for (size_t k = 0; k < movie.firstShapeLeft.size(); ++k)
      if (k != 2) inOrder.push_back(movie.firstShapeLeft[k]);
    // The box's left edge moves one way across the picture, frame after frame.
    const bool rightwards = inOrder.back() > inOrder.front();
    for (size_t k = 1; k < inOrder.size(); ++k)
      QVERIFY2(rightwards ? inOrder[k] > inOrder[k - 1] : inOrder[k] < inOrder[k - 1],
               qPrintable(QString("frame %1 of the compared ones is out of order").arg(k)));
  }

  // An export thread slower than the render worker: the frames waiting for
  // it never pass the bound, the view holds a finished frame back meanwhile
  // and the window keeps answering, and the movie is the one an export that
  // keeps up writes, byte for byte.
  void swfExportHeldBackForASlowExportThread() {
    const QDir files(m_environment.Files());
    MoveBoxAcrossFrames(12);
    const std::string plain = files.filePath("plain.swf").toStdString();
    const std::string slow = files.filePath("slow.swf").toStdString();
    // The shapes of each movie are numbered from the same first one.
    const uint16_t firstShapeId = SwfTagDefineShape::s_nextShapeId;
    AcceptSwfDialog(plain, false, 0, 8);
    m_doc->m_currentFrame = 0;
    QVERIFY(m_shown.frame->ExecuteCommand(ID_RENDER_SWF_MOVIE));
    QTRY_VERIFY_WITH_TIMEOUT(!m_view->IsRenderJobRunning(), 120000);

    // The export's thread stops at its first frame until the view has held
    // a frame back over many turns of its event loop.
    ThreadGate gate;
    bool open = false;
    m_view->m_swfBeforeFrameHook = [&gate] { gate.Wait(); };
    size_t mostWaiting = 0;
    size_t waitingWhileHeld = 0;
    int ticksWhileHeld = 0;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
      mostWaiting = std::max(mostWaiting, m_view->SwfFramesWaiting());
      if (!m_view->IsSwfFrameHeldBack() || open) return;
      if (++ticksWhileHeld < 20) return;
      waitingWhileHeld = m_view->SwfFramesWaiting();
      open = true;
      gate.Open();
    });
    poll.start(0);
    AcceptSwfDialog(slow, false, 0, 8);
    m_doc->m_currentFrame = 0;
    SwfTagDefineShape::s_nextShapeId = firstShapeId;
    QVERIFY(m_shown.frame->ExecuteCommand(ID_RENDER_SWF_MOVIE));
    QTRY_VERIFY_WITH_TIMEOUT(!m_view->IsRenderJobRunning(), 120000);
    poll.stop();
    m_view->m_swfBeforeFrameHook = nullptr;

    QFile a(QString::fromStdString(plain)), b(QString::fromStdString(slow));
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    const QByteArray plainBytes = a.readAll();
    const QByteArray slowBytes = b.readAll();
    QCOMPARE(ReadMovie(plainBytes).showFrames, 8);
    QCOMPARE(slowBytes.size(), plainBytes.size());
    QVERIFY(slowBytes == plainBytes);
    // Never more than the bound waited; a frame was held back only with as
    // many waiting, over many turns of the event loop, not in one blocking wait.
    QCOMPARE(mostWaiting, CVelmoraView::kMaxWaitingSwfFrames);
    QCOMPARE(waitingWhileHeld, CVelmoraView::kMaxWaitingSwfFrames);
    QVERIFY2(ticksWhileHeld >= 20, qPrintable(QString::number(ticksWhileHeld)));
    QCOMPARE(model::KeptFrameBytes::Total(), uint64_t(0));
  }

  void swfRangeEndedWhileAFrameIsHeldBack_data() {
    QTest::addColumn<bool>("close");
    QTest::addColumn<bool>("write");
    QTest::newRow("cancel, written") << false << true;
    QTest::newRow("cancel, refused") << false << false;
    QTest::newRow("window closed, written") << true << true;
    QTest::newRow("window closed, refused") << true << false;
  }

  // The export's thread stands still with frames waiting: a Cancel, or the
  // close's cancel with its answer, ends the range that holds a frame back
  // and no job runs. Yes writes every finished frame, the one held back
  // too; No keeps the old file.
  void swfRangeEndedWhileAFrameIsHeldBack() {
    QFETCH(bool, close);
    QFETCH(bool, write);
    const QString path =
        QDir(m_environment.Files()).filePath(QString("held-%1-%2.swf").arg(close).arg(write));
    MoveBoxAcrossFrames(20);
    ExportThreadPause pause(*m_view);
    AcceptSwfDialog(path.toStdString(), false, 0, 15);
    m_doc->m_currentFrame = 0;
    QVERIFY(m_shown.frame->ExecuteCommand(ID_RENDER_SWF_MOVIE));
    // The first frame is taken and stays with the thread, two wait, and the
    // fourth is held back.
    QTRY_VERIFY_WITH_TIMEOUT(m_view->IsSwfFrameHeldBack() &&
                                 m_view->SwfFramesKept() == CVelmoraView::kMaxWaitingSwfFrames + 2,
                             60000);
    // No job runs while the frame is held back.
    QVERIFY(m_view->m_pRenderThread->HasEnded());
    const size_t kept = m_view->SwfFramesKept();
    platform::MessageBoxRecorder recorder;
    if (close) {
      pause.Release();
      m_view->CancelRenderJobAndWait(write ? platform::IDYES : platform::IDNO);
      QVERIFY(recorder.Texts().empty());
    } else {
      recorder.QueueAnswer(write ? platform::IDYES : platform::IDNO);
      m_view->OnRenderCancel(0, 0);
      pause.Release();
      QTRY_VERIFY_WITH_TIMEOUT(!m_view->IsRenderJobRunning(), 60000);
      QCOMPARE(recorder.Texts(),
               std::vector<std::string>{"Write current rendered data to SWF files?"});
    }
    QVERIFY(!m_view->IsRenderJobRunning());
    QVERIFY(!m_view->IsSwfFrameHeldBack());
    QVERIFY(m_view->m_export == nullptr);
    QCOMPARE(model::KeptFrameBytes::Total(), uint64_t(0));
    QFile file(path);
    if (!write) {
      QVERIFY(!file.exists());
      return;
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    const MovieSummary movie = ReadMovie(file.readAll());
    QVERIFY(movie.valid);
    QCOMPARE(movie.showFrames, int(kept));
    QCOMPARE(movie.framesWithEdges, int(kept));
  }

  // The frames waiting for a stalled export thread hold their images
  // against the memory budget beside the document: once the next frame
  // cannot be rendered beside them the range ends with the render's
  // message, and the question writes the frames finished so far.
  void swfFramesWaitingAreChargedToTheBudget() {
    const QString path = QDir(m_environment.Files()).filePath("budget.swf");
    MoveBoxAcrossFrames(20);
    ExportThreadPause pause(*m_view);
    // Room beside the document for three and a half frames' images: the
    // job of the fourth frame, with three frames held, does not fit.
    const uint64_t images = 3 * 4 * 160 * 120;
    model::SetMemoryBudget(model::DocumentBytes(*m_doc) + images * 7 / 2);
    std::vector<std::string> texts;
    size_t keptAtQuestion = 0;
    // The budget and the message boxes are given back also when a check fails.
    struct Restore {
      platform::MessageBoxHandler previous;
      ~Restore() {
        platform::SetMessageBoxHandler(previous);
        model::SetMemoryBudget(0);
      }
    } restore;
    restore.previous =
        platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest& request) {
          texts.push_back(request.text);
          keptAtQuestion = m_view->SwfFramesKept();
          pause.Release();
          return platform::DefaultAnswer(request.type);
        });
    AcceptSwfDialog(path.toStdString(), false, 0, 15);
    m_doc->m_currentFrame = 0;
    QVERIFY(m_shown.frame->ExecuteCommand(ID_RENDER_SWF_MOVIE));
    QTRY_VERIFY_WITH_TIMEOUT(!m_view->IsRenderJobRunning(), 60000);

    QCOMPARE(texts.size(), size_t(2));
    QVERIFY2(texts[0].rfind("The render needs more memory than this computer can give it", 0) == 0,
             texts[0].c_str());
    QCOMPARE(texts[1], std::string("Write current rendered data to SWF files?"));
    // How many frames were kept when the budget ran out follows how far the
    // export's thread had got; the movie written holds just those.
    QVERIFY2(keptAtQuestion >= 2 && keptAtQuestion <= 3, qPrintable(QString::number(keptAtQuestion)));
    QCOMPARE(model::KeptFrameBytes::Total(), uint64_t(0));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const MovieSummary movie = ReadMovie(file.readAll());
    QVERIFY(movie.valid);
    QCOMPARE(movie.showFrames, int(keptAtQuestion));
  }

  void swfRangeCancelledBeforeAnyFrameAsksNothing() {
    const QString base = QDir(m_environment.Files()).filePath("refused");
    m_doc->m_currentFrame = 0;
    AcceptSwfDialog(base.toStdString() + ".SWF", false, 0, 5);
    platform::MessageBoxRecorder recorder;
    QVERIFY(m_shown.frame->ExecuteCommand(ID_RENDER_SWF_MOVIE));
    QVERIFY(m_view->IsRenderJobRunning());
    // Cancel the first frame's job right away: no frame is finished, so
    // there is nothing to write and nothing to ask.
    m_view->OnRenderCancel(0, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!m_view->IsRenderJobRunning(), 60000);
    QVERIFY(recorder.Texts().empty());
    QVERIFY(!QFile::exists(base + ".SWF"));
    QVERIFY(m_view->m_export == nullptr);
    // Nothing is left beside the movie's place either.
    QCOMPARE(QDir(m_environment.Files()).entryList({"refused*"}, QDir::Files), QStringList());
    QVERIFY(m_view->m_pProgressDlg == nullptr);
  }

  void jpegExportWritesAnImageThatDecodes() {
    const QString path = QDir(m_environment.Files()).filePath("image.JPeG");
    QString filter;
    QString offered;
    dlg::CommonDialogStub files(nullptr, [&](const std::string& f, std::string& chosen) {
      filter = QString::fromStdString(f);
      offered = QString::fromStdString(chosen);
      chosen = path.toStdString();
      return true;
    });
    AcceptJpegDialog(120, 90);
    QVERIFY(m_shown.frame->ExecuteCommand(ID_RENDER_JPEG));
    QTRY_VERIFY_WITH_TIMEOUT(!m_view->IsRenderJobRunning(), 60000);
    QCOMPARE(filter, QString("jpg files (*.jpg)|*.jpg|"));
    // An untitled document's image is offered in the home folder.
    QCOMPARE(offered, QDir(QDir::homePath()).filePath("Untitled.jpg"));
    QCOMPARE(QString::fromStdString(m_shown.frame->GetStatusText()), "Image written to " + path + ".jpg");

    QImageReader reader(path + ".jpg", "jpeg");
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), QSize(120, 90));
    // Outlines over the background: not one colour everywhere.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int dark = 0;
    for (int y = 0; y < rgb.height(); ++y)
      for (int x = 0; x < rgb.width(); ++x)
        if (qGray(rgb.pixel(x, y)) < 128) ++dark;
    QVERIFY(dark > 0);
    QVERIFY(m_view->m_export == nullptr);
    QVERIFY(m_view->m_pJob == nullptr);
  }

  // The image is made in steps after its job, the event loop running
  // between them; the main window closing meanwhile ends the job there:
  // no file, nothing kept, no wait cursor left behind.
  void jpegExportEndsCleanlyWhenTheWindowClosesWhileTheImageIsMade() {
    const QString path = QDir(m_environment.Files()).filePath("closed.jpg");
    dlg::CommonDialogStub files(nullptr, [&](const std::string&, std::string& chosen) {
      chosen = path.toStdString();
      return true;
    });
    m_modals.answer = [&](QWidget* modal) {
      if (auto* dialog = dynamic_cast<CJpegSettingDlg*>(modal)) dialog->accept();
    };
    bool closed = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
      // The image is painted and written on the export's thread.
      if (closed || m_view->GetJpegFinishStep() != CVelmoraView::JFS_WRITE ||
          !m_view->IsRenderJobRunning())
        return;
      closed = true;
      m_view->CancelRenderJobAndWait();
    });
    poll.start(0);
    QVERIFY(m_shown.frame->ExecuteCommand(ID_RENDER_JPEG));
    QTRY_VERIFY_WITH_TIMEOUT(!m_view->IsRenderJobRunning(), 60000);
    poll.stop();
    QVERIFY(closed);
    QCoreApplication::processEvents();
    QVERIFY(!QFile::exists(path));
    QVERIFY(m_view->m_export == nullptr);
    QVERIFY(m_view->m_pJob == nullptr);
    QVERIFY(m_view->m_pProgressDlg == nullptr);
    QVERIFY(QApplication::overrideCursor() == nullptr);
  }

  void jpegCancelAtEachFinishingStep_data() {
    QTest::addColumn<bool>("strokes");
    QTest::addColumn<int>("cancelAt");  // -1: not cancelled
    QTest::newRow("strokes, not cancelled") << true << -1;
    QTest::newRow("strokes, at the target") << true << int(CVelmoraView::JFS_TARGET);
    QTest::newRow("strokes, at the shade image") << true << int(CVelmoraView::JFS_SHADE);
    QTest::newRow("strokes, at the id image") << true << int(CVelmoraView::JFS_ID);
    QTest::newRow("strokes, at the normal image") << true << int(CVelmoraView::JFS_NORMAL);
    QTest::newRow("strokes, at the blank image") << true << int(CVelmoraView::JFS_BLANK);
    QTest::newRow("strokes, at the painting") << true << int(CVelmoraView::JFS_PAINT);
    QTest::newRow("strokes, at the writing") << true << int(CVelmoraView::JFS_WRITE);
    QTest::newRow("no strokes, not cancelled") << false << -1;
    QTest::newRow("no strokes, at the blank image") << false << int(CVelmoraView::JFS_BLANK);
    QTest::newRow("no strokes, at the writing") << false << int(CVelmoraView::JFS_WRITE);
  }

  // The finishing steps of an image job run one to a turn of the event
  // loop, each in its place; the progress window's Cancel pressed before
  // any of them ends the job there: no file is written and the old one stays.
  void jpegCancelAtEachFinishingStep() {
    QFETCH(bool, strokes);
    QFETCH(int, cancelAt);
    const QString path = QDir(m_environment.Files()).filePath("old.jpg");
    const QByteArray old = "the image of an earlier export";
    QVERIFY(WriteWholeFile(path, old));
    dlg::CommonDialogStub files(nullptr, [&](const std::string&, std::string& chosen) {
      chosen = path.toStdString();
      return true;
    });
    AcceptJpegDialog(120, 90, strokes ? 1 : 0);
    // Each step comes to the view as a call of its own; the steps are read
    // as they are about to run, and Cancel is pressed before the wanted one.
    std::vector<int> steps;
    bool pressed = false;
    EventWatcher watcher([&](QObject*, QEvent* event) {
      if (event->type() != QEvent::MetaCall) return;
      const int step = m_view->GetJpegFinishStep();
      if (step < 0 || (!steps.empty() && steps.back() == step)) return;
      steps.push_back(step);
      if (step == cancelAt && !pressed) {
        pressed = true;
        QTest::mouseClick(m_view->m_pProgressDlg->GetCancelButton(), Qt::LeftButton);
      }
    });
    m_view->installEventFilter(&watcher);
    QVERIFY(m_shown.frame->ExecuteCommand(ID_RENDER_JPEG));
    QTRY_VERIFY_WITH_TIMEOUT(!m_view->IsRenderJobRunning(), 60000);
    m_view->removeEventFilter(&watcher);

    using S = CVelmoraView::JpegFinishStep;
    std::vector<int> all = {S::JFS_BLANK, S::JFS_PAINT, S::JFS_WRITE};
    if (strokes) all.insert(all.begin(), {S::JFS_TARGET, S::JFS_SHADE, S::JFS_ID, S::JFS_NORMAL});
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray now = file.readAll();
    if (cancelAt < 0) {
      QCOMPARE(steps, all);
      QVERIFY(now.startsWith("\xff\xd8"));
    } else {
      QVERIFY(pressed);
      // The steps up to the cancelled one were reached, and none after it.
      const auto at = std::find(all.begin(), all.end(), cancelAt);
      QCOMPARE(steps, std::vector<int>(all.begin(), at + 1));
      QCOMPARE(now, old);
      QVERIFY(QString::fromStdString(m_shown.frame->GetStatusText()).isEmpty());
    }
    QCoreApplication::processEvents();
    QCOMPARE(m_view->GetJpegFinishStep(), -1);
    QVERIFY(m_view->m_export == nullptr);
    QVERIFY(m_view->m_pJob == nullptr);
    QVERIFY(m_view->m_pProgressDlg == nullptr);
    QVERIFY(QApplication::overrideCursor() == nullptr);
  }

  void jpegCancelDuringEachPartOnTheExportThread_data() {
    QTest::addColumn<int>("phase");
    QTest::newRow("the image's memory made") << int(CVelmoraView::JTP_CANVAS);
    QTest::newRow("the strokes painted") << int(CVelmoraView::JTP_PAINT);
    QTest::newRow("the pixels converted and compressed") << int(CVelmoraView::JTP_COMPRESS);
  }

  // A Cancel pressed while the export's thread makes the image, paints it
  // or compresses it ends the job there: the old file stays with nothing
  // beside it, and the parts after the cancelled one are not begun.
  void jpegCancelDuringEachPartOnTheExportThread() {
    QFETCH(int, phase);
    const QString folder =
        QDir(m_environment.Files()).filePath("thread-cancel-" + QString::number(++m_targetRun));
    QVERIFY(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath("old.jpg");
    const QByteArray old = "the image of an earlier export";
    QVERIFY(WriteWholeFile(path, old));
    dlg::CommonDialogStub files(nullptr, [&](const std::string&, std::string& chosen) {
      chosen = path.toStdString();
      return true;
    });
    AcceptJpegDialog(160, 120, 1);
    // The wanted part waits on the export's thread until the Cancel has
    // reached it (a guard ends the wait should it never come).
    std::atomic<int> reached{-1};
    std::atomic<int> last{-1};
    m_view->m_jpegPhaseHook = [&](CVelmoraView::JpegThreadPhase at,
                                  const std::atomic<bool>& cancelled) {
      last.store(at);
      if (at != phase) return;
      reached.store(at);
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!cancelled.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    bool pressed = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
      if (pressed || reached.load() != phase || m_view->m_pProgressDlg == nullptr) return;
      pressed = true;
      QTest::mouseClick(m_view->m_pProgressDlg->GetCancelButton(), Qt::LeftButton);
    });
    poll.start(0);
    QVERIFY(m_shown.frame->ExecuteCommand(ID_RENDER_JPEG));
    QTRY_VERIFY_WITH_TIMEOUT(!m_view->IsRenderJobRunning(), 60000);
    poll.stop();
    m_view->m_jpegPhaseHook = nullptr;
    QVERIFY(pressed);
    QCOMPARE(last.load(), phase);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), old);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                    QDir::System),
             QStringList{"old.jpg"});
    QVERIFY(QString::fromStdString(m_shown.frame->GetStatusText()).isEmpty());
    QCoreApplication::processEvents();
    QVERIFY(m_view->m_export == nullptr);
    QVERIFY(m_view->m_pJob == nullptr);
    QVERIFY(m_view->m_pProgressDlg == nullptr);
  }

  // The image's three bitmaps, made after the job's own count has ended,
  // and the image itself are weighed against the budget while the image is
  // made, and given back when the job ends.
  void jpegImagesAreChargedWhileTheImageIsMade() {
    const QString path = QDir(m_environment.Files()).filePath("charged.jpg");
    dlg::CommonDialogStub files(nullptr, [&](const std::string&, std::string& chosen) {
      chosen = path.toStdString();
      return true;
    });
    AcceptJpegDialog(300, 200);
    std::map<int, uint64_t> charged;  // by step, as the step is about to run
    EventWatcher watcher([&](QObject*, QEvent* event) {
      const int step = m_view->GetJpegFinishStep();
      if (event->type() == QEvent::MetaCall && step >= 0 && charged.count(step) == 0)
        charged[step] = model::KeptFrameBytes::Total();
    });
    m_view->installEventFilter(&watcher);
    QVERIFY(m_shown.frame->ExecuteCommand(ID_RENDER_JPEG));
    QTRY_VERIFY_WITH_TIMEOUT(!m_view->IsRenderJobRunning(), 60000);
    m_view->removeEventFilter(&watcher);
    const uint64_t pixels = 300 * 200;
    QCOMPARE(charged[CVelmoraView::JFS_SHADE], 3 * 4 * pixels);
    QCOMPARE(charged[CVelmoraView::JFS_PAINT], 4 * 4 * pixels);
    QCOMPARE(model::KeptFrameBytes::Total(), uint64_t(0));
    QVERIFY(QFile::exists(path));
  }

  // The disk fills with the movie's first piece written (here the
  // process's file size limit): the export ends at once with the writer's
  // reason, long before the range would have ended, and the old file stays
  // with nothing beside it.
  void swfFullDiskEndsTheExportAtOnce() {
    const QString folder = QDir(m_environment.Files()).filePath("full-disk");
    QVERIFY(QDir().mkpath(folder));
    const std::string path = QDir(folder).filePath("movie.swf").toStdString();
    QVERIFY(WriteWholeFile(QString::fromStdString(path), "the old movie"));
    // Many shapes a frame, so that the first piece fills soon.
    m_doc->m_frameCount = 400;
    m_doc->m_scenes.clear();
    for (int k = 0; k < 60; ++k)
      AddBox(*m_doc, -800 + 20 * k, -600, -400, -700 + 20 * k, 600, 400, m_doc->m_frameCount);
    m_doc->m_currentFrame = 0;
    AcceptSwfDialog(path, false, 0, 380);
    platform::MessageBoxRecorder recorder;
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    small.rlim_cur = 1;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    QVERIFY(m_shown.frame->ExecuteCommand(ID_RENDER_SWF_MOVIE));
    QTRY_VERIFY_WITH_TIMEOUT(!m_view->IsRenderJobRunning(), 120000);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &before), 0);
    QCOMPARE(recorder.Texts(), std::vector<std::string>{SwfWriteFailedText(path) +
                                                        "\nThe file is too large for its disk."});
    QVERIFY2(m_doc->m_currentFrame < 200, qPrintable(QString::number(m_doc->m_currentFrame)));
    QFile file(QString::fromStdString(path));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("the old movie"));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
    QVERIFY(m_view->m_export == nullptr);
    QVERIFY(m_view->m_pProgressDlg == nullptr);
  }

  void cancelInADialogBuildsNothing_data() {
    QTest::addColumn<int>("command");
    QTest::newRow("SWF movie") << int(ID_RENDER_SWF_MOVIE);
    QTest::newRow("JPEG") << int(ID_RENDER_JPEG);
  }

  void cancelInADialogBuildsNothing() {
    QFETCH(int, command);
    m_modals.answer = [](QWidget* modal) {
      if (auto* dialog = dynamic_cast<QDialog*>(modal)) dialog->reject();
    };
    QVERIFY(m_shown.frame->ExecuteCommand(command));
    QCOMPARE(m_modals.answered, 1);
    QVERIFY(!m_view->IsRenderJobRunning());
    QVERIFY(m_view->m_pJob == nullptr);
    QVERIFY(m_view->m_pProgressDlg == nullptr);
  }

  void exportsOfferAFileBesideTheDocument_data() {
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("movie");
    QTest::addColumn<QString>("image");
    const QString home = QDir::homePath();
    QTest::newRow("untitled") << QString() << home + "/Untitled.swf" << home + "/Untitled.jpg";
    QTest::newRow("saved") << "/srv/scenes/robot arm.lrdl" << "/srv/scenes/robot arm.swf"
                           << "/srv/scenes/robot arm.jpg";
  }

  void exportsOfferAFileBesideTheDocument() {
    QFETCH(QString, document);
    QFETCH(QString, movie);
    QFETCH(QString, image);
    m_doc->SetPathName(document.toStdString());
    QString offeredMovie, offeredImage;
    m_modals.answer = [&](QWidget* modal) {
      if (auto* dialog = dynamic_cast<CExportSwfDlg*>(modal))
        offeredMovie = QString::fromStdString(dialog->m_fileName);
      if (auto* dialog = dynamic_cast<QDialog*>(modal)) dialog->reject();
    };
    QVERIFY(m_shown.frame->ExecuteCommand(ID_RENDER_SWF_MOVIE));
    QCOMPARE(offeredMovie, movie);
    m_modals.answer = [](QWidget* modal) {
      if (auto* dialog = dynamic_cast<QDialog*>(modal)) dialog->accept();
    };
    dlg::CommonDialogStub files(nullptr, [&](const std::string&, std::string& chosen) {
      offeredImage = QString::fromStdString(chosen);
      return false;
    });
    QVERIFY(m_shown.frame->ExecuteCommand(ID_RENDER_JPEG));
    QCOMPARE(offeredImage, image);
    QVERIFY(!m_view->IsRenderJobRunning());
  }

  void unwritableTargetIsRefusedBeforeRendering_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("path");
    QTest::newRow("movie under /proc") << int(ID_RENDER_SWF_MOVIE) << "/proc/lorindel/movie.swf";
    QTest::newRow("movie in a missing folder") << int(ID_RENDER_SWF_MOVIE) << "/nonexistent-folder/m.swf";
    QTest::newRow("image under /proc") << int(ID_RENDER_JPEG) << "/proc/lorindel/image.jpg";
  }

  void unwritableTargetIsRefusedBeforeRendering() {
    QFETCH(int, command);
    QFETCH(QString, path);
    m_modals.answer = [&](QWidget* modal) {
      if (auto* dialog = dynamic_cast<CExportSwfDlg*>(modal)) {
        dialog->m_fileName = path.toStdString();
        dialog->UpdateData(false);
      }
      if (auto* dialog = dynamic_cast<QDialog*>(modal)) dialog->accept();
    };
    dlg::CommonDialogStub files(nullptr, [&](const std::string&, std::string& chosen) {
      chosen = path.toStdString();
      return true;
    });
    platform::MessageBoxRecorder recorder;
    QVERIFY(m_shown.frame->ExecuteCommand(command));
    const std::vector<std::string> texts = recorder.Texts();
    QCOMPARE(texts.size(), size_t(1));
    const std::string start = "Cannot create " + path.toStdString() + ": ";
    QVERIFY2(texts[0].rfind(start, 0) == 0, texts[0].c_str());
    QVERIFY2(texts[0].find("Nothing was rendered.") != std::string::npos, texts[0].c_str());
    QVERIFY(!m_view->IsRenderJobRunning());
    QVERIFY(m_view->m_pJob == nullptr);
    QVERIFY(m_view->m_pProgressDlg == nullptr);
  }

  void exportTargets_data() {
    QTest::addColumn<bool>("jpeg");
    QTest::addColumn<QString>("target");
    for (bool jpeg : {false, true}) {
      const char* kind = jpeg ? "image" : "movie";
      for (const char* target :
           {"pipe without a reader", "pipe read to its end", "pipe read 100 bytes", "disk device",
            "/dev/null", "/dev/full", "folder", "file kept on cancel"})
        QTest::newRow(qPrintable(QString("%1 into %2").arg(kind, target)))
            << jpeg << QString(target);
    }
  }

  // Each kind of export target, opened once at the export's start and held
  // for it: a pipe nobody reads is refused before anything is rendered, a
  // reader gets the whole file (the export's check does not send it an end of
  // file first), a reader that stops early is a failed write, a disk device
  // and a folder are refused, /dev/null takes the file and /dev/full fails
  // it; a file that is there stays as it was whenever nothing is written.
  void exportTargets() {
    QFETCH(bool, jpeg);
    QFETCH(QString, target);
    // As the program does: a reader that went away is a failed write.
    std::signal(SIGPIPE, SIG_IGN);
    const QString folder =
        QDir(m_environment.Files()).filePath("targets-" + QString::number(++m_targetRun));
    QVERIFY(QDir().mkpath(folder));
    const QString name = jpeg ? "image.jpg" : "movie.swf";
    QString path = QDir(folder).filePath(name);
    const std::string p = path.toStdString();
    const std::string failed =
        jpeg ? "Output file write error --- out of disk space?" : SwfWriteFailedText(p);
    std::vector<std::string> expected;  // the messages
    bool rendered = true;
    bool written = true;
    QProcess reader;
    reader.setStandardOutputFile(QDir(folder).filePath("read"));
    if (target.startsWith("pipe")) {
      QCOMPARE(::mkfifo(p.c_str(), 0600), 0);
      if (target == "pipe without a reader") {
        expected = {"No program is reading " + p + "."};
        rendered = written = false;
      } else {
        const bool toTheEnd = target == "pipe read to its end";
        if (toTheEnd)
          reader.start("cat", {path});
        else
          reader.start("head", {"-c", "100", path});
        QVERIFY(reader.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(WaitsInPipeOpen(reader.processId()), 10000);
        if (!toTheEnd) {
          expected = {failed};
          written = false;
        }
      }
    } else if (target == "disk device") {
      if (::getuid() != 0) QSKIP("only root can make a device node");
      if (::mknod(p.c_str(), S_IFBLK | 0600, makedev(7, 0)) != 0)
        QSKIP("no device node can be made here");
      expected = {"Cannot create " + p + ": " + p +
                  " is a disk device, not a file. Nothing was rendered."};
      rendered = written = false;
    } else if (target == "/dev/null" || target == "/dev/full") {
      // Through a link with the export's extension, as the file name takes one.
      QVERIFY(QFile::link(target, path));
      if (target == "/dev/full") {
        expected = {failed};
        written = false;
      }
    } else if (target == "folder") {
      QVERIFY(QDir().mkpath(path));
      expected = {"Cannot create " + p + ": " + p + " is a folder. Nothing was rendered."};
      rendered = written = false;
    }
    const bool cancel = target == "file kept on cancel";
    if (cancel) written = false;
    const QByteArray old = "the old file";
    if (cancel || target == "folder")
      QVERIFY(WriteWholeFile(cancel ? path : QDir(path).filePath("inside"), old));
    const QStringList before =
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);

    platform::MessageBoxRecorder recorder;
    // The cancelled movie is not written (No); the image has no question.
    recorder.QueueAnswer(platform::IDNO);
    m_doc->m_currentFrame = 0;
    // Large enough that a pipe cannot take all of it at once.
    StartExport(jpeg, path, jpeg ? 1200 : 640, jpeg ? 900 : 480, 4);
    if (cancel) m_view->OnRenderCancel(0, 0);
    QCOMPARE(m_view->IsRenderJobRunning(), rendered);
    QTRY_VERIFY_WITH_TIMEOUT(!m_view->IsRenderJobRunning(), 60000);
    if (cancel && !jpeg) expected.clear();  // no frame was finished: nothing asked
    // A movie's failed write is followed by the writer's reason.
    const std::vector<std::string> texts = recorder.Texts();
    QCOMPARE(texts.size(), expected.size());
    for (size_t i = 0; i < texts.size(); ++i) {
      if (jpeg || expected[i] != failed)
        QCOMPARE(texts[i], expected[i]);
      else
        QVERIFY2(texts[i].rfind(failed + "\n", 0) == 0 && texts[i].size() > failed.size() + 1,
                 texts[i].c_str());
    }
    QVERIFY(m_view->m_export == nullptr);
    const std::string status = m_shown.frame->GetStatusText();
    QCOMPARE(status.find(" written to ") != std::string::npos, written);

    if (reader.state() != QProcess::NotRunning) QVERIFY(reader.waitForFinished(10000));
    QFile read(QDir(folder).filePath("read"));
    if (target == "pipe read to its end") {
      QVERIFY(read.open(QIODevice::ReadOnly));
      const QByteArray bytes = read.readAll();
      if (jpeg) {
        QImage image;
        QVERIFY(image.loadFromData(bytes, "JPEG"));
        QCOMPARE(image.size(), QSize(1200, 900));
      } else {
        const MovieSummary movie = ReadMovie(bytes);
        QVERIFY(movie.valid);
        QCOMPARE(movie.showFrames, 4);
      }
    }
    if (target == "pipe read 100 bytes") {
      QVERIFY(read.open(QIODevice::ReadOnly));
      QCOMPARE(read.size(), qint64(100));
    }
    // Nothing is left beside the target, and what was there stays.
    QStringList after =
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    after.removeAll("read");
    QStringList expectedEntries = before;
    expectedEntries.removeAll("read");
    QCOMPARE(after, expectedEntries);
    if (cancel || target == "folder") {
      QFile f(cancel ? path : QDir(path).filePath("inside"));
      QVERIFY(f.open(QIODevice::ReadOnly));
      QCOMPARE(f.readAll(), old);
    }
  }

  void theViewGoesWhileItsExportIsFinished_data() {
    QTest::addColumn<bool>("jpeg");
    QTest::newRow("the image being painted") << true;
    QTest::newRow("the movie's last frames and end being written") << false;
  }

  // The window and its view go (the program ends) while the export's
  // thread still paints the image from the job's bitmaps, or writes the
  // movie's frames: the thread ends before what it reads goes, and the old
  // file stays with nothing beside it.
  void theViewGoesWhileItsExportIsFinished() {
    QFETCH(bool, jpeg);
    const QString folder =
        QDir(m_environment.Files()).filePath("view-goes-" + QString::number(++m_targetRun));
    QVERIFY(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath(jpeg ? "image.jpg" : "movie.swf");
    const QByteArray old = "the old file";
    QVERIFY(WriteWholeFile(path, old));
    // The export's thread is slow where it reads the job or the frames.
    std::atomic<bool> reading{false};
    auto slow = [&reading] {
      reading.store(true);
      QThread::msleep(300);
    };
    if (jpeg)
      m_view->m_jpegBeforePaintHook = slow;
    else
      m_view->m_swfBeforeFrameHook = slow;
    QTimer poll;
    bool gone = false;
    connect(&poll, &QTimer::timeout, this, [&] {
      if (gone || !reading.load() || m_view->m_export == nullptr) return;
      if (!jpeg && m_view->m_export->GetState() != RenderExportSession::State::finishing) return;
      gone = true;
      m_modals.Stop();
      m_shown.frame.reset();
      m_view = nullptr;
    });
    poll.start(0);
    StartExport(jpeg, path, 400, 300, 3);
    QTRY_VERIFY_WITH_TIMEOUT(gone, 120000);
    poll.stop();
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), old);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                    QDir::System),
             QStringList{path.section('/', -1)});
  }

  void swfCancelWhileTheMovieIsFinished_data() {
    QTest::addColumn<int>("state");   // where the Cancel finds the export
    QTest::addColumn<int>("answer");  // to the question about the frames
    using S = RenderExportSession::State;
    QTest::newRow("its end written, then written") << int(S::finishing) << int(platform::IDYES);
    QTest::newRow("its end written, then dropped") << int(S::finishing) << int(platform::IDNO);
    QTest::newRow("complete, then written") << int(S::ready) << int(platform::IDYES);
    QTest::newRow("complete, then dropped") << int(S::ready) << int(platform::IDNO);
    QTest::newRow("being put in its place") << int(S::committing) << 0;
  }

  // Every frame rendered, the movie being finished: a Cancel asks about
  // the frames, as during the rendering, and the answer decides the file.
  // Once the file is being put in its place there is nothing to take back:
  // the Cancel button is off, and a cancel that comes all the same (Esc)
  // leaves the movie to be written.
  void swfCancelWhileTheMovieIsFinished() {
    QFETCH(int, state);
    QFETCH(int, answer);
    using S = RenderExportSession::State;
    constexpr int kFrames = 3;
    std::signal(SIGPIPE, SIG_IGN);
    const QString folder =
        QDir(m_environment.Files()).filePath("finish-cancel-" + QString::number(++m_targetRun));
    QVERIFY(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath("movie.swf");
    const QByteArray old = "the old movie";
    const bool pipe = state == int(S::committing);
    // A reader that opens the pipe and reads it only when told (a line on
    // its input): the commit waits for it meanwhile.
    QProcess reader;
    if (pipe) {
      QCOMPARE(::mkfifo(path.toStdString().c_str(), 0600), 0);
      reader.setStandardOutputFile(QDir(folder).filePath("read"));
      reader.start("sh", {"-c", "exec 3<\"$0\"; read go; cat <&3", path});
      QVERIFY(reader.waitForStarted());
      QTRY_VERIFY_WITH_TIMEOUT(WaitsInPipeOpen(reader.processId()), 10000);
    } else {
      QVERIFY(WriteWholeFile(path, old));
    }
    platform::MessageBoxRecorder recorder;
    if (answer != 0) recorder.QueueAnswer(answer);
    // The export's thread waits before the last frame until the movie is
    // being finished (and, to be cancelled then, until the Cancel), so that
    // its end is written after the last frame's job.
    ThreadGate lastFrame;
    std::atomic<int> framesTaken{0};
    m_view->m_swfBeforeFrameHook = [&] {
      if (++framesTaken == kFrames) lastFrame.Wait();
    };
    std::optional<CVelmoraView::JobStepHold> hold;
    bool cancelled = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
      if (cancelled || m_view->m_export == nullptr) return;
      const S now = m_view->m_export->GetState();
      if (now == S::finishing) {
        // Complete: the steps are held (as under a question) until the Cancel.
        if (state == int(S::ready) && !hold) hold.emplace(m_view);
        if (state != int(S::finishing)) lastFrame.Open();
      }
      if (int(now) != state) return;
      cancelled = true;
      QPushButton* button = m_view->m_pProgressDlg->GetCancelButton();
      QCOMPARE(button->isEnabled(), !pipe);
      // The state moves on only on this thread, after the Cancel.
      lastFrame.Open();
      QTest::mouseClick(button, Qt::LeftButton);
      if (pipe) m_view->OnRenderCancel(0, 0);
      hold.reset();
      if (pipe) {
        reader.write("go\n");
        reader.waitForBytesWritten(60000);
      }
    });
    poll.start(0);
    StartExport(false, path, 640, 480, kFrames);
    QTRY_VERIFY_WITH_TIMEOUT(!m_view->IsRenderJobRunning(), 120000);
    poll.stop();
    lastFrame.Open();
    m_view->m_swfBeforeFrameHook = nullptr;
    QVERIFY(cancelled);
    const bool written = answer != int(platform::IDNO);
    QCOMPARE(recorder.Texts(),
             pipe ? std::vector<std::string>{}
                  : std::vector<std::string>{CVelmoraView::kWriteRenderedFramesText});
    const std::string status = m_shown.frame->GetStatusText();
    QCOMPARE(status.find("Movie written to ") != std::string::npos, written);
    QByteArray now;
    if (pipe) {
      if (reader.state() != QProcess::NotRunning) QVERIFY(reader.waitForFinished(60000));
      QFile read(QDir(folder).filePath("read"));
      QVERIFY(read.open(QIODevice::ReadOnly));
      now = read.readAll();
      QVERIFY(QFile::remove(read.fileName()));
    } else {
      QFile f(path);
      QVERIFY(f.open(QIODevice::ReadOnly));
      now = f.readAll();
    }
    if (written) {
      const MovieSummary movie = ReadMovie(now);
      QVERIFY(movie.valid);
      QCOMPARE(movie.showFrames, kFrames);
    } else {
      QCOMPARE(now, old);
    }
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                    QDir::System),
             QStringList{"movie.swf"});
    QVERIFY(m_view->m_export == nullptr);
  }

  void tooLargeMovieIsRefusedBeforeRendering() {
    // 10000 frames of 7 objects: more shapes than a movie can number.
    m_doc->m_scenes.clear();
    for (int k = 0; k < 7; ++k) AddBox(*m_doc, 100.0 * k, 0, 0, 100.0 * k + 50, 50, 50, 10002);
    m_doc->m_frameCount = 10002;
    m_doc->m_currentFrame = 0;
    AcceptSwfDialog(QDir(m_environment.Files()).filePath("huge").toStdString(), false, 0, 10000);
    platform::MessageBoxRecorder recorder;
    QVERIFY(m_shown.frame->ExecuteCommand(ID_RENDER_SWF_MOVIE));
    QCOMPARE(recorder.Texts(),
             std::vector<std::string>{"The movie needs 70000 shapes (10000 frames of 7 objects); an SWF movie "
                                      "holds at most 65535. Nothing was rendered."});
    QVERIFY(!m_view->IsRenderJobRunning());
    QVERIFY(m_view->m_pProgressDlg == nullptr);
    QCOMPARE(m_doc->m_currentFrame, 0);
  }

  void previewStrokeShowsStrokesOfTheCurrentView() {
    bool shown = false;
    int painted = 0;
    int height = 0;
    m_modals.answer = [&](QWidget* modal) {
      auto* result = dynamic_cast<CRender2DVectorDlg*>(modal);
      if (result == nullptr) return;
      shown = true;
      height = result->m_vectorStatic->m_height;
      const QImage image =
          result->m_vectorStatic->RenderImage().convertToFormat(QImage::Format_RGB32);
      const QRgb background = qRgb(m_doc->m_bgRed, m_doc->m_bgGreen, m_doc->m_bgBlue);
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
          if (image.pixel(x, y) != background) ++painted;
      result->reject();
    };
    QVERIFY(m_shown.frame->ExecuteCommand(ID_RENDER_PREVIEW_STROKE));
    QVERIFY(shown);
    QCOMPARE(height, m_view->height());
    QVERIFY(painted > 0);
    QVERIFY(!m_view->IsRenderJobRunning());
  }

private:
  // True once the process waits in its open of a pipe for a program that
  // writes to it: a reader is there, though its open has not returned yet.
  static bool WaitsInPipeOpen(qint64 pid) {
    QFile wchan(QString("/proc/%1/wchan").arg(pid));
    if (!wchan.open(QIODevice::ReadOnly)) return false;
    const QByteArray where = wchan.readAll();
    return where.contains("fifo") || where.contains("wait_for_partner");
  }

  // Starts the movie export of frames 0.. or the image export into the path.
  void StartExport(bool jpeg, const QString& path, int width, int height, int frames) {
    m_modals.answer = [=](QWidget* modal) {
      if (auto* dialog = dynamic_cast<CExportSwfDlg*>(modal)) {
        dialog->m_fileName = path.toStdString();
        dialog->m_width = width;
        dialog->m_height = height;
        dialog->m_currentFrameOnly = 0;
        dialog->m_renderSegment = 1;
        dialog->m_startFrame = 0;
        dialog->m_endFrame = unsigned(frames);
        dialog->m_renderStrokes = 1;
        dialog->UpdateData(false);
        dialog->accept();
      }
      if (auto* dialog = dynamic_cast<CJpegSettingDlg*>(modal)) {
        dialog->m_width = width;
        dialog->m_height = height;
        dialog->UpdateData(false);
        dialog->accept();
      }
    };
    m_files = std::make_unique<dlg::CommonDialogStub>(nullptr,
                                                      [=](const std::string&, std::string& chosen) {
                                                        chosen = path.toStdString();
                                                        return true;
                                                      });
    QVERIFY(m_shown.frame->ExecuteCommand(jpeg ? ID_RENDER_JPEG : ID_RENDER_SWF_MOVIE));
    m_files.reset();
  }

  // The box moves across the picture, one step a frame, over `frames` frames.
  void MoveBoxAcrossFrames(int frames) {
    m_doc->m_frameCount = frames;
    VMRObject& box = *m_doc->m_scenes[0]->m_objects[0];
    box.ResetKeys(0, 0, 0, frames);
    for (int f = 0; f < frames; ++f) box.m_keys[size_t(f)]->m_posX = 120.0 * f;
  }

  // Answers the movie dialog: the file, the frames, a 160 x 120 movie.
  void AcceptSwfDialog(const std::string& file, bool currentOnly, unsigned start, unsigned end) {
    m_modals.answer = [=](QWidget* modal) {
      auto* dialog = dynamic_cast<CExportSwfDlg*>(modal);
      if (dialog == nullptr) return;
      dialog->m_fileName = file;
      dialog->m_width = 160;
      dialog->m_height = 120;
      dialog->m_currentFrameOnly = currentOnly ? 1 : 0;
      dialog->m_renderSegment = currentOnly ? 0 : 1;
      dialog->m_startFrame = start;
      dialog->m_endFrame = end;
      dialog->UpdateData(false);
      dialog->accept();
    };
  }

  // The image dialog answered with the size and, unless -1, the strokes box.
  void AcceptJpegDialog(int width, int height, int strokes = -1) {
    m_modals.answer = [=](QWidget* modal) {
      auto* dialog = dynamic_cast<CJpegSettingDlg*>(modal);
      if (dialog == nullptr) return;
      dialog->m_width = width;
      dialog->m_height = height;
      if (strokes >= 0) dialog->m_renderStrokes = strokes;
      dialog->UpdateData(false);
      dialog->accept();
    };
  }

  AppTestEnvironment& m_environment;
  ShownFrame m_shown;
  CVelmoraView* m_view = nullptr;
  CVelmoraDoc* m_doc = nullptr;
  ModalAnswerer m_modals;
  std::unique_ptr<dlg::CommonDialogStub> m_files;
  int m_targetRun = 0;
};

LORINDEL_APP_TEST_MAIN(CVelmoraViewExportTest)
#include "CVelmoraViewExportTest.moc"
