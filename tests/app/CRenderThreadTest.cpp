// The render thread and the job protocol with real jobs on a real window:
// the worker's progress reports (never waited for, the latest shown) and
// done messages, cancel before the first
// step and in the middle of a job (button and Esc), the progress bar's
// positions, what is held off while a worker runs, the intersection lines
// that exist only while a job runs, and cancelling with a wait.

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AppTestEnvironment.h"
#include "ModalAnswerer.h"
#include "ViewTestScene.h"
#include "app/CMainFrame.h"
#include "app/CRenderProgressDlg.h"
#include "app/CRenderThread.h"
#include "app/CVelmoraView.h"
#include "app/dialogs/CRender2DVectorDlg.h"
#include "model/CVelmoraDoc.h"
#include "model/MemoryBudget.h"
#include "model/RenderBudget.h"
#include "platform/Archive.h"
#include "platform/MessageBox.h"
#include "platform/RenderProgress.h"
#include "render/CLineArtRenderer.h"
#include "res/Resource.h"
#include "tests/render/RenderFixtures.h"

using namespace viewtest;

namespace {

struct Message {
  unsigned number;
  std::string text;
  double fraction;
};

bool HasIntersectLines(const CVelmoraDoc& doc) {
  for (const auto& scene : doc.m_scenes)
    for (const auto& object : scene->m_objects)
      if (!object->m_intersectLines.empty()) return true;
  return false;
}

// A worker whose allocation fails once its steps have run.
class ThreadThatRunsOutOfMemory : public CRenderThread {
public:
  using CRenderThread::CRenderThread;
  void DoRenderJob() override {
    CRenderThread::DoRenderJob();
    throw std::bad_alloc();
  }
};

std::vector<uint8_t> Saved(CVelmoraDoc& doc) {
  platform::CArchive ar;
  doc.Serialize(ar);
  return ar.Bytes();
}

constexpr const char* kRenderNeedsMore =
    "The render needs more memory than this computer can give it";

int CountPixels(const QImage& image, Rgb color) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (PixelAt(image, QPoint(x, y)) == color) ++n;
  return n;
}

// The mesh step reports once for each object, one right after the other.
constexpr const char* kMeshStepText = "0/500 Render vertices and intersect lines...";

// A worker whose reports of one step come no faster than the window shows
// them: after each it waits until the window has been handed it (through the
// receiver Watching gives), so that the window gets to see every one of
// them. The job's steps themselves are the real ones.
class PacedRenderThread : public CRenderThread {
public:
  PacedRenderThread(CLineArtRenderer* job, std::string pacedText)
      : CRenderThread(job), m_pacedText(std::move(pacedText)) {}

  // `receiver`, telling the worker of each paced report it is handed.
  MessageReceiver Watching(MessageReceiver receiver) {
    return [this, receiver = std::move(receiver)](unsigned message, WPARAM wParam, LPARAM lParam) {
      if (message == WM_RENDER_PROGRESS &&
          *reinterpret_cast<const std::string*>(wParam) == m_pacedText) {
        {
          std::lock_guard<std::mutex> lock(m_mutex);
          ++m_pacedShown;
        }
        m_shown.notify_all();
      }
      return receiver(message, wParam, lParam);
    };
  }

  void DoRenderJob() override {
    // The sink the worker publishes through; the paced one hands on to it.
    platform::RenderProgressSink publish = platform::SetRenderProgressSink({});
    platform::SetRenderProgressSink([&](const std::string& text, double fraction) {
      publish(text, fraction);
      if (text != m_pacedText || m_unpaced) return;
      // At most as long as a hang guard: once a report does not reach the
      // window, the worker goes on unpaced (the test then fails on the
      // reports missing, not on its time limit).
      std::unique_lock<std::mutex> lock(m_mutex);
      const int report = ++m_pacedPublished;
      m_unpaced = !m_shown.wait_for(lock, std::chrono::milliseconds(HangGuardMs(2000)),
                                    [&] { return m_pacedShown >= report; });
    });
    CRenderThread::DoRenderJob();
    platform::SetRenderProgressSink(std::move(publish));
  }

private:
  std::string m_pacedText;
  std::mutex m_mutex;
  std::condition_variable m_shown;
  int m_pacedPublished = 0;
  int m_pacedShown = 0;
  bool m_unpaced = false;  // worker side
};

}  // namespace

class CRenderThreadTest : public QObject {
  Q_OBJECT

public:
  explicit CRenderThreadTest(AppTestEnvironment&) {}

private slots:
  void init() {
    QVERIFY(m_shown.Show());
    m_view = m_shown.view;
    m_doc = m_shown.doc.get();
    // A finished preview shows its result window; here it is closed at once.
    m_resultsShown = 0;
    m_modals.Start(m_view);
    m_modals.answer = [this](QWidget* modal) {
      if (auto* result = dynamic_cast<CRender2DVectorDlg*>(modal)) {
        ++m_resultsShown;
        result->reject();
      }
    };
  }

  void cleanup() {
    m_modals.Stop();
    m_shown.Reset();
    m_view = nullptr;
    m_doc = nullptr;
    m_messages.clear();
  }

  // --- The thread on its own, reporting to a recorder on the GUI thread ---------

  void workerReportsInOrderThenPostsItsDoneMessage_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<unsigned>("done");
    QTest::newRow("preview") << int(RJK_PREVIEW) << unsigned(0x466);
    QTest::newRow("swf frame") << int(RJK_SWF_FRAME) << unsigned(0x469);
    QTest::newRow("swf segment") << int(RJK_SWF_SEGMENT) << unsigned(0x46A);
    QTest::newRow("jpeg") << int(RJK_JPEG) << unsigned(0x46B);
    QTest::newRow("lines") << int(RJK_LINES) << unsigned(0x46C);
  }

  void workerReportsInOrderThenPostsItsDoneMessage() {
    QFETCH(int, kind);
    QFETCH(unsigned, done);
    AddSixBoxesInTwoScenes();
    std::unique_ptr<CLineArtRenderer> job = TakeJob();
    PacedRenderThread thread(job.get(), kMeshStepText);
    Record(thread, RenderJobKind(kind));
    QVERIFY(thread.CreateThread(false));
    QTRY_VERIFY_WITH_TIMEOUT(!m_messages.empty() && m_messages.back().number != WM_RENDER_PROGRESS,
                             20000);
    thread.WaitForThread();
    QVERIFY(thread.HasEnded());

    // Exactly one done message, last.
    QCOMPARE(m_messages.back().number, done);
    for (size_t i = 0; i + 1 < m_messages.size(); ++i)
      QCOMPARE(m_messages[i].number, unsigned(WM_RENDER_PROGRESS));
    QCOMPARE(job->m_finished, 1);
    QCOMPARE(job->m_meshes.size(), size_t(6));
    // The window shows the latest report when it comes to it, so a report
    // may be passed over, but never shown out of order: the mesh step's
    // reports of each object of both scenes (0/6 ... 5/6), paced so that
    // the window sees them, only grow.
    std::vector<double> meshFractions;
    for (const Message& m : m_messages)
      if (m.text == kMeshStepText) meshFractions.push_back(m.fraction);
    QVERIFY2(meshFractions.size() >= 3,
             qPrintable(QString("%1 mesh reports shown").arg(meshFractions.size())));
    for (size_t i = 1; i < meshFractions.size(); ++i) QVERIFY(meshFractions[i - 1] < meshFractions[i]);
    // The job's last report, the polyline search of the last object, comes
    // right before the done message.
    QCOMPARE(m_messages[m_messages.size() - 2].text, std::string("0/500 Find polylines..."));
    QCOMPARE(m_messages[m_messages.size() - 2].fraction, 5 / 6.0);
  }

  // The worker never waits for the window: a job runs to its end while the
  // GUI thread is busy elsewhere, and then the window gets the last report
  // and the done message, in that order.
  void workerNeverWaitsForTheWindow() {
    AddSixBoxesInTwoScenes();
    std::unique_ptr<CLineArtRenderer> job = TakeJob();
    CRenderThread thread(job.get());
    Record(thread, RJK_PREVIEW);
    QVERIFY(thread.CreateThread(false));
    // Not a visit of the event loop meanwhile.
    const auto giveUp =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(HangGuardMs(30000));
    while (!thread.HasEnded() && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool ended = thread.HasEnded();
    thread.Abandon();
    thread.WaitForThread();
    QVERIFY(ended);
    QCOMPARE(job->m_finished, 1);
    QCOMPARE(job->m_meshes.size(), size_t(6));
    QVERIFY(m_messages.empty());

    QTRY_VERIFY_WITH_TIMEOUT(m_messages.size() >= 2, 10000);
    QCoreApplication::processEvents();
    QCOMPARE(m_messages.size(), size_t(2));
    QCOMPARE(m_messages[0].number, unsigned(WM_RENDER_PROGRESS));
    QCOMPARE(m_messages[0].text, std::string("0/500 Find polylines..."));
    QCOMPARE(m_messages[0].fraction, 5 / 6.0);
    QCOMPARE(m_messages[1].number, unsigned(WM_RENDER_PREVIEW_DONE));
  }

  void cancelBeforeTheFirstStep() {
    AddSixBoxesInTwoScenes();
    std::unique_ptr<CLineArtRenderer> job = TakeJob();
    CRenderThread thread(job.get());
    Record(thread, RJK_SWF_SEGMENT);
    QVERIFY(thread.CreateThread(true));
    thread.Cancel();
    thread.ResumeThread();
    QTRY_VERIFY_WITH_TIMEOUT(!m_messages.empty(), 10000);
    thread.WaitForThread();
    // No step ran, yet the job is finished and its done message came.
    QCOMPARE(m_messages.size(), size_t(1));
    QCOMPARE(m_messages[0].number, unsigned(WM_RENDER_SWF_SEGMENT_DONE));
    QCOMPARE(job->m_finished, 1);
    QVERIFY(job->m_meshes.empty());
    QVERIFY(m_doc->m_scenes[0]->m_objects[0]->m_worldVertices.empty());
  }

  // A failed allocation on the worker ends the job, never the program: the
  // job is finished, counts as cancelled and has dropped its meshes, and
  // its done message comes last with the render's message to show.
  void workerOutOfMemoryEndsTheJobWithItsMessage() {
    AddSixBoxesInTwoScenes();
    std::unique_ptr<CLineArtRenderer> job = TakeJob();
    ThreadThatRunsOutOfMemory thread(job.get());
    Record(thread, RJK_PREVIEW);
    QVERIFY(thread.CreateThread(false));
    QTRY_VERIFY_WITH_TIMEOUT(!m_messages.empty() && m_messages.back().number != WM_RENDER_PROGRESS,
                             20000);
    thread.WaitForThread();
    QVERIFY(thread.HasEnded());
    QCOMPARE(m_messages.back().number, unsigned(WM_RENDER_PREVIEW_DONE));
    QCOMPARE(job->m_finished, 1);
    QCOMPARE(thread.m_cancel.load(), 1);
    QVERIFY(job->m_meshes.empty());
    QCOMPARE(thread.Failure(), model::RenderRefusal(0));
  }

  void threadThatNeverRanIsReleased() {
    // A suspended thread that is never resumed ends with its object.
    auto thread = std::make_unique<CRenderThread>();
    Record(*thread);
    QVERIFY(thread->CreateThread(true));
    thread.reset();
    QCoreApplication::processEvents();
    QVERIFY(m_messages.empty());
  }

  // --- The protocol through the view and the main frame ---------------------------

  void jobRunsToItsEndThroughTheView() {
    AddTwoCrossingBoxes();
    m_doc->m_frameCount = 500;
    m_doc->m_currentFrame = 7;
    // Seen in perspective, the lines inside the faces lie on no outline.
    m_view->m_viewType = VT_PERSPECTIVE;
    bool checkedWhileRunning = false;
    bool checkedLines = false;
    int redWhileRunning = 0;
    std::vector<int> positions;

    m_view->OpenProgressWindow(true);
    CRenderProgressDlg* dialog = m_view->m_pProgressDlg.get();
    QVERIFY(dialog != nullptr && dialog->isVisible());
    QCOMPARE(dialog->m_progress->minimum(), 0);
    QCOMPARE(dialog->m_progress->maximum(), 200);
    auto checkLines = [&] {
      if (!checkedLines && m_view->m_pRenderThread && m_view->m_pRenderThread->IntersectionDataReady()) {
        // The lines of this job are drawn, in red, while it runs.
        checkedLines = true;
        QVERIFY(HasIntersectLines(*m_doc));
        m_view->DrawScene();
        redWhileRunning = CountPixels(Picture(*m_view), Rgb{255, 0, 0});
      }
    };
    connect(dialog->m_progress, &QProgressBar::valueChanged, this, [&](int value) {
      positions.push_back(value);
      if (!checkedWhileRunning) {
        checkedWhileRunning = true;
        CheckHeldOffWhileRunning();
      }
      checkLines();
    });
    // The worker does not wait for the window: the lines are also looked
    // at between the reports shown.
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, checkLines);
    poll.start(0);
    QVERIFY(m_view->BuildRenderJob(856, 441, false, 1) != nullptr);
    QVERIFY(m_view->StartRenderThread(RJK_PREVIEW));
    QVERIFY(m_view->IsRenderJobRunning());

    QTRY_VERIFY_WITH_TIMEOUT(!m_view->IsRenderJobRunning(), 20000);
    poll.stop();
    QVERIFY(checkedWhileRunning);
    QVERIFY(checkedLines);
    QVERIFY(redWhileRunning > 0);
    // The end: no thread, no window, no job, no intersection lines, none drawn.
    QVERIFY(m_view->m_pProgressDlg == nullptr);
    QVERIFY(m_view->m_pJob == nullptr);
    QVERIFY(!HasIntersectLines(*m_doc));
    QCOMPARE(CountPixels(Picture(*m_view), Rgb{255, 0, 0}), 0);
    QCOMPARE(m_doc->m_currentFrame, 7);
    // Two objects: the steps report 0 and 1/2 of the bar's 200; the last
    // report, 1/2, is shown before the job ends.
    QVERIFY(!positions.empty());
    QCOMPARE(positions.back(), 100);
    for (int p : positions) QVERIFY(p == 0 || p == 100);
    // Frame stepping works again.
    m_shown.frame->UpdateCommandUI();
    QVERIFY(m_shown.frame->GetCommandAction(ID_NEXT_FRAME)->isEnabled());
  }

  // A job that would pass the memory budget ends with the render's message:
  // no result, the document as it was, and the next job runs.
  void jobOverTheBudgetEndsWithItsMessage_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("spheres");
    QTest::addColumn<int>("roomMB");
    // Room for the document, not for the job's images of 856 x 441.
    QTest::newRow("preview, images") << int(RJK_PREVIEW) << false << 1;
    QTest::newRow("lines, images") << int(RJK_LINES) << false << 1;
    // Room for the images, not for the points of spheres that lie in one
    // another face by face.
    QTest::newRow("preview, coincident spheres") << int(RJK_PREVIEW) << true << 8;
  }

  void jobOverTheBudgetEndsWithItsMessage() {
    QFETCH(int, kind);
    QFETCH(bool, spheres);
    QFETCH(int, roomMB);
    if (spheres)
      AddCoincidentSpheres();
    else
      AddTwoCrossingBoxes();
    m_doc->SetModifiedFlag(false);
    const std::vector<uint8_t> before = Saved(*m_doc);
    platform::MessageBoxRecorder recorder;
    model::SetMemoryBudget(model::DocumentBytes(*m_doc) + (uint64_t(roomMB) << 20));
    m_view->OpenProgressWindow(true);
    QVERIFY(m_view->BuildRenderJob(856, 441, false, 1) != nullptr);
    QVERIFY(m_view->StartRenderThread(RenderJobKind(kind)));
    QTRY_VERIFY_WITH_TIMEOUT(!m_view->IsRenderJobRunning(), 20000);
    model::SetMemoryBudget(0);

    QCOMPARE(recorder.Texts().size(), size_t(1));
    QVERIFY(recorder.Texts()[0].rfind(kRenderNeedsMore, 0) == 0);
    QCOMPARE(m_resultsShown, 0);
    QVERIFY(m_view->m_pProgressDlg == nullptr);
    QVERIFY(m_view->m_pJob == nullptr);
    QVERIFY(!HasIntersectLines(*m_doc));
    QVERIFY(Saved(*m_doc) == before);
    QVERIFY(!m_doc->IsModified());

    // Within the budget the same job shows its result.
    QVERIFY(m_view->BuildRenderJob(856, 441, false, 1) != nullptr);
    QVERIFY(m_view->StartRenderThread(RenderJobKind(kind)));
    QTRY_VERIFY_WITH_TIMEOUT(!m_view->IsRenderJobRunning(), 20000);
    QCOMPARE(m_resultsShown, 1);
    QCOMPARE(recorder.Texts().size(), size_t(1));
  }

  // A failed allocation on the GUI thread while a finished job is shown
  // ends that job with the render's message, never the program.
  void guiSideOutOfMemoryEndsTheJobWithItsMessage() {
    AddTwoCrossingBoxes();
    m_doc->SetModifiedFlag(false);
    const std::vector<uint8_t> before = Saved(*m_doc);
    platform::MessageBoxRecorder recorder;
    bool failed = false;
    m_modals.answer = [&](QWidget* modal) {
      if (dynamic_cast<CRender2DVectorDlg*>(modal) == nullptr) return;
      ++m_resultsShown;
      // The result window cannot get its memory, once.
      if (!failed) {
        failed = true;
        throw std::bad_alloc();
      }
      static_cast<CRender2DVectorDlg*>(modal)->reject();
    };
    QVERIFY(m_view->BuildRenderJob(856, 441, false, 1) != nullptr);
    QVERIFY(m_view->StartRenderThread(RJK_PREVIEW));
    QTRY_VERIFY_WITH_TIMEOUT(!m_view->IsRenderJobRunning(), 20000);
    QVERIFY(failed);
    QCOMPARE(recorder.Texts(), std::vector<std::string>{model::RenderRefusal(0)});
    QVERIFY(m_view->m_pJob == nullptr);
    QVERIFY(m_view->m_pRenderThread == nullptr);
    QVERIFY(!HasIntersectLines(*m_doc));
    QVERIFY(Saved(*m_doc) == before);

    // The program goes on: the next job shows its result.
    QVERIFY(m_view->BuildRenderJob(856, 441, false, 1) != nullptr);
    QVERIFY(m_view->StartRenderThread(RJK_PREVIEW));
    QTRY_VERIFY_WITH_TIMEOUT(!m_view->IsRenderJobRunning(), 20000);
    QCOMPARE(m_resultsShown, 2);
    QCOMPARE(recorder.Texts().size(), size_t(1));
  }

  void cancelInTheMiddleOfAJob_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Cancel button") << false;
    QTest::newRow("Esc") << true;
  }

  void cancelInTheMiddleOfAJob() {
    QFETCH(bool, escape);
    AddSixBoxesInTwoScenes();
    std::vector<int> afterCancel;
    bool cancelled = false;
    bool stayedUp = false;

    m_view->OpenProgressWindow(true);
    CRenderProgressDlg* dialog = m_view->m_pProgressDlg.get();
    QVERIFY(QTest::qWaitForWindowExposed(dialog, HangGuardMs(5000)));
    connect(dialog->m_progress, &QProgressBar::valueChanged, this, [&](int value) {
      if (cancelled) {
        afterCancel.push_back(value);
        return;
      }
      // Once the intersection step is over.
      if (!m_view->m_pRenderThread->IntersectionDataReady()) return;
      cancelled = true;
      if (escape)
        QTest::keyClick(dialog, Qt::Key_Escape);
      else
        QTest::mouseClick(dialog->GetCancelButton(), Qt::LeftButton);
      stayedUp = m_view->m_pProgressDlg.get() == dialog && dialog->isVisible() &&
                 m_view->m_pRenderThread->m_cancel.load() == 1;
    });
    QVERIFY(m_view->BuildRenderJob(856, 441, false, 1) != nullptr);
    // The mesh step, the first after the intersection step, is paced: the
    // window sees its reports after the cancel.
    StartPacedJob(RJK_PREVIEW, kMeshStepText);
    QTRY_VERIFY_WITH_TIMEOUT(!m_view->IsRenderJobRunning(), 20000);
    QVERIFY(cancelled);
    QVERIFY(stayedUp);
    // The step that ran at the cancel ran to its end (its fractions only
    // grow); no later step started again from 0.
    QVERIFY2(afterCancel.size() >= 2,
             qPrintable(QString("%1 positions after the cancel").arg(afterCancel.size())));
    for (size_t i = 1; i < afterCancel.size(); ++i) QVERIFY(afterCancel[i - 1] < afterCancel[i]);
    // A cancelled preview shows no result.
    QCOMPARE(m_resultsShown, 0);
    QVERIFY(m_view->m_pProgressDlg == nullptr);
    QVERIFY(m_view->m_pJob == nullptr);
    QVERIFY(!HasIntersectLines(*m_doc));
  }

  void cancelAndWaitWhileTheWorkerReports() {
    AddManyOverlappingBoxesInTwoScenes();
    m_view->OpenProgressWindow(true);
    bool waited = false;
    // As when the main window closes: from the event loop while the worker
    // runs (its job not finished), not from a report.
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
      if (waited || m_view->m_pJob == nullptr || m_view->m_pJob->m_finished != 0) return;
      waited = true;
      m_view->CancelRenderJobAndWait();
    });
    poll.start(0);
    QVERIFY(m_view->BuildRenderJob(856, 441, false, 1) != nullptr);
    QVERIFY(m_view->StartRenderThread(RJK_LINES));
    QTRY_VERIFY_WITH_TIMEOUT(waited && !m_view->IsRenderJobRunning(), 60000);
    QVERIFY(m_view->m_pProgressDlg == nullptr);
    QVERIFY(m_view->m_pJob == nullptr);
    QVERIFY(!HasIntersectLines(*m_doc));
    // The done message that was still queued finds no job and does nothing.
    QCoreApplication::processEvents();
    QVERIFY(!m_view->IsRenderJobRunning());
    // A new job can start and run.
    m_view->OpenProgressWindow(false);
    QVERIFY(m_view->BuildRenderJob(856, 441, false, 1) != nullptr);
    QVERIFY(m_view->StartRenderThread(RJK_PREVIEW));
    QTRY_VERIFY_WITH_TIMEOUT(!m_view->IsRenderJobRunning(), 20000);
  }

  void closingTheWindowDuringAJob() {
    AddSixBoxesInTwoScenes();
    m_view->OpenProgressWindow(true);
    QVERIFY(m_view->BuildRenderJob(856, 441, false, 1) != nullptr);
    QVERIFY(m_view->StartRenderThread(RJK_PREVIEW));
    // The frame and its view go at once; the worker is stopped and waited for.
    m_shown.frame.reset();
    QCoreApplication::processEvents();
  }

  void progressWithoutAWindowIsIgnored() {
    std::string text = "0/500 Find hidden edges...";
    double fraction = 0.5;
    QCOMPARE(m_shown.frame->SendFrameMessage(WM_RENDER_PROGRESS, reinterpret_cast<WPARAM>(&text),
                                             reinterpret_cast<LPARAM>(&fraction)),
             LRESULT(0));
    QVERIFY(m_view->m_pProgressDlg == nullptr);
    // Cancel without a job does nothing either.
    QCOMPARE(m_shown.frame->SendFrameMessage(WM_RENDER_CANCEL, 0, 0), LRESULT(0));
  }

  void progressPositionsAreTruncatedAndKeptInRange_data() {
    QTest::addColumn<double>("fraction");
    QTest::addColumn<int>("position");
    QTest::newRow("0.999") << 0.999 << 199;
    QTest::newRow("1/3") << 1.0 / 3 << 66;
    QTest::newRow("above 1") << 1.7 << 200;
    QTest::newRow("below 0") << -0.2 << 0;
    QTest::newRow("not a number") << std::nan("") << 37;
  }

  void progressPositionsAreTruncatedAndKeptInRange() {
    QFETCH(double, fraction);
    QFETCH(int, position);
    m_view->OpenProgressWindow(false);
    m_view->m_pProgressDlg->SetPos(37);
    std::string text = "step";
    m_view->OnRenderProgress(reinterpret_cast<WPARAM>(&text), reinterpret_cast<LPARAM>(&fraction));
    QCOMPARE(m_view->m_pProgressDlg->GetPos(), position);
    QCOMPARE(m_view->m_pProgressDlg->GetStatusText(), text);
  }

private:
  // Called inside a progress report: the job is running (its done message
  // has not been handled).
  void CheckHeldOffWhileRunning() {
    platform::MessageBoxRecorder recorder;
    CLineArtRenderer* running = m_view->m_pJob.get();
    // No second job, no second thread, no new progress window.
    CRenderProgressDlg* dialog = m_view->m_pProgressDlg.get();
    QVERIFY(m_view->BuildRenderJob(600, 500, true, 0) == nullptr);
    QVERIFY(!m_view->StartRenderThread(RJK_JPEG));
    m_view->OpenProgressWindow(true);
    QCOMPARE(m_view->m_pJob.get(), running);
    QCOMPARE(m_view->m_pProgressDlg.get(), dialog);
    // The current frame holds still: stepping and playback leave it.
    const int frame = m_doc->m_currentFrame;
    m_view->OnNextFrame();
    m_view->OnPreviousFrame();
    m_view->OnFirstFrame();
    m_view->OnTimer(1);
    QCOMPARE(m_doc->m_currentFrame, frame);
    m_shown.frame->UpdateCommandUI();
    QVERIFY(!m_shown.frame->GetCommandAction(ID_NEXT_FRAME)->isEnabled());
    QVERIFY(!m_shown.frame->GetCommandAction(ID_PREVIOUS_FRAME)->isEnabled());
    QVERIFY(!m_shown.frame->GetCommandAction(ID_FIRST_FRAME)->isEnabled());
  }

  // The thread runs `kind` on this test's document and its messages are kept.
  void Record(CRenderThread& thread, RenderJobKind kind) {
    thread.m_pDoc = m_doc;
    thread.m_kind = kind;
    Record(thread);
  }

  void Record(CRenderThread& thread) {
    CRenderThread::MessageReceiver record = [this](unsigned message, WPARAM wParam, LPARAM lParam) {
      Message m{message, {}, 0.0};
      if (message == WM_RENDER_PROGRESS) {
        m.text = *reinterpret_cast<const std::string*>(wParam);
        m.fraction = *reinterpret_cast<const double*>(lParam);
      }
      m_messages.push_back(m);
      return LRESULT(0);
    };
    if (auto* paced = dynamic_cast<PacedRenderThread*>(&thread))
      record = paced->Watching(std::move(record));
    thread.SetMainWindow(this, std::move(record));
  }

  // Runs the view's job as StartRenderThread does, on a worker whose
  // reports with `pacedText` are paced.
  void StartPacedJob(RenderJobKind kind, const char* pacedText) {
    auto thread = std::make_unique<PacedRenderThread>(m_view->m_pJob.get(), pacedText);
    thread->m_kind = kind;
    thread->m_pDoc = m_doc;
    CMainFrame* frame = m_shown.frame.get();
    thread->SetMainWindow(frame,
                          thread->Watching([frame](unsigned message, WPARAM wParam, LPARAM lParam) {
                            return frame->SendFrameMessage(message, wParam, lParam);
                          }));
    CRenderThread& started = *thread;
    m_view->m_pRenderThread = std::move(thread);
    QVERIFY(started.CreateThread(false));
  }

  // A job of the current top view, owned by the caller.
  std::unique_ptr<CLineArtRenderer> TakeJob() {
    m_view->BuildRenderJob(856, 441, false, 1);
    return std::move(m_view->m_pJob);
  }

  // A job that runs long enough (about 0.3 s in the release build) for the
  // window to see it between its steps: the worker never waits for the
  // window, so a small scene can end before the event loop first turns.
  void AddManyOverlappingBoxesInTwoScenes() {
    const int frames = m_doc->m_frameCount;
    for (int s = 0; s < 2; ++s) {
      m_doc->m_scenes.push_back(std::make_unique<VMRScene>());
      for (int i = 0; i < 120; ++i) {
        const double x = -2500 + 1500 * (i % 3) + 37 * i, y = -1500 + 2000 * s + 23 * i;
        AddBox(*m_doc, x, y, 10 * i, x + 800, y + 600, 400 + 10 * i, frames);
      }
    }
  }

  void AddSixBoxesInTwoScenes() {
    const int frames = m_doc->m_frameCount;
    for (int s = 0; s < 2; ++s) {
      m_doc->m_scenes.push_back(std::make_unique<VMRScene>());
      for (int i = 0; i < 3; ++i) {
        const double x = -2500 + 1500 * i, y = -1500 + 2000 * s;
        AddBox(*m_doc, x, y, 0, x + 800, y + 600, 400, frames);
      }
    }
  }

  // Four spheres of 224 faces about one point, as a model dropped with its
  // objects placed at its centre.
  void AddCoincidentSpheres() {
    if (m_doc->m_scenes.empty()) m_doc->m_scenes.push_back(std::make_unique<VMRScene>());
    for (int i = 0; i < 4; ++i) {
      auto sphere = fixtures::MakeSphere({0, 0, 300}, 300, 8, 16);
      sphere->ResetKeys(0, 0, 0, m_doc->m_frameCount);
      m_doc->m_scenes.back()->m_objects.push_back(std::move(sphere));
    }
  }

  void AddTwoCrossingBoxes() {
    const int frames = m_doc->m_frameCount;
    AddBox(*m_doc, -1000, -300, 0, 1000, 300, 500, frames);
    AddBox(*m_doc, -300, -1000, 200, 300, 1000, 900, frames);
  }

  ShownFrame m_shown;
  ModalAnswerer m_modals;
  int m_resultsShown = 0;
  CVelmoraView* m_view = nullptr;
  CVelmoraDoc* m_doc = nullptr;
  std::vector<Message> m_messages;
};

LORINDEL_APP_TEST_MAIN(CRenderThreadTest)
#include "CRenderThreadTest.moc"
