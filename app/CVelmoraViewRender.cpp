// The view's side of a render job: the progress window, building a job from
// the current view, the worker thread's start and the end of every job.

#include <GL/gl.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <new>

#include "app/CMainFrame.h"
#include "app/CRenderProgressDlg.h"
#include "app/CVelmoraView.h"
#include "model/CVelmoraDoc.h"
#include "model/RenderBudget.h"
#include "platform/FileIo.h"
#include "platform/MessageBox.h"
#include "render/CLineArtRenderer.h"
#include "swf/RenderExportSession.h"

namespace {

// The progress bar runs from 0 to this.
constexpr int kProgressRange = 200;

}  // namespace

bool CVelmoraView::IsRenderJobRunning() const { return m_pRenderThread != nullptr; }

void CVelmoraView::OpenProgressWindow(bool showStatus) {
  // The window of a running job stays until that job ends.
  if (IsRenderJobRunning()) return;
  m_pProgressDlg.reset();
  m_pProgressDlg = std::make_unique<CRenderProgressDlg>(m_pFrame);
  m_pProgressDlg->SetRange(0, kProgressRange);
  m_pProgressDlg->show();
  if (showStatus) m_pProgressDlg->UpdateData(false);
}

CVelmoraView::ViewPose CVelmoraView::CurrentViewPose() const {
  return ViewPose{m_viewType,  m_scale,   m_panX, m_panY,          m_orbitDistance,
                  m_elevation, m_azimuth, m_fovy, m_selectedCamera};
}

void CVelmoraView::ApplyViewPose(const ViewPose& pose) {
  m_viewType = pose.viewType;
  m_scale = pose.scale;
  m_panX = pose.panX;
  m_panY = pose.panY;
  m_orbitDistance = pose.orbitDistance;
  m_elevation = pose.elevation;
  m_azimuth = pose.azimuth;
  m_fovy = pose.fovy;
  m_selectedCamera = pose.selectedCamera;
}

void CVelmoraView::CaptureViewMatrices(int width, int height, PassView& view) {
  // The projection of the view type for the given size, whatever projection
  // the last drawing (a thumbnail, a picking image) left behind.
  if (m_viewType == VT_PERSPECTIVE || m_viewType == VT_CAMERA)
    SetPerspectiveProjectionForSize(width, height);
  else
    SetOrthoProjectionForSize(width, height);
  if (!MakeContextCurrent()) return;
  // The scene as the view draws it: with the view's rotation. The saved
  // matrix takes the rotation off again exactly.
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  ApplyViewRotation();
  glGetDoublev(GL_MODELVIEW_MATRIX, view.modelview);
  glGetDoublev(GL_PROJECTION_MATRIX, view.projection);
  glGetIntegerv(GL_VIEWPORT, view.viewport);
  glPopMatrix();
}

void CVelmoraView::CaptureJobView(CLineArtRenderer& job, int width, int height) {
  // In the job's own pixels, which its images and result window use too.
  PassView view;
  CaptureViewMatrices(width, height, view);
  std::copy(std::begin(view.modelview), std::end(view.modelview), job.m_modelview);
  std::copy(std::begin(view.projection), std::end(view.projection), job.m_projection);
  std::copy(std::begin(view.viewport), std::end(view.viewport), job.m_viewport);
}

CLineArtRenderer* CVelmoraView::BuildRenderJob(int width, int height, bool outputSizeProjection,
                                               int keepOffImageEdges) {
  // One job at a time: the running job and its worker keep their slot.
  if (IsRenderJobRunning()) return nullptr;
  double eyeX = 0.0, eyeY = 0.0, eyeZ = 0.0;
  GetEyePosition(&eyeX, &eyeY, &eyeZ);

  m_pJob = std::make_unique<CLineArtRenderer>();
  CLineArtRenderer& job = *m_pJob;
  job.m_width = width;
  job.m_height = height;
  job.m_keepOffImageEdges = keepOffImageEdges;
  job.m_eyeX = eyeX;
  job.m_eyeY = eyeY;
  job.m_eyeZ = eyeZ;
  job.m_pDoc = m_pDoc;

  // Without the output size the job sees what the window shows, at the
  // window's size in window pixels (not the screen's device pixels).
  if (outputSizeProjection)
    CaptureJobView(job, width, height);
  else
    CaptureJobView(job, GetWindowWidth(), GetWindowHeight());
  m_jobPose = CurrentViewPose();
  return m_pJob.get();
}

bool CVelmoraView::StartRenderThread(RenderJobKind kind) {
  if (IsRenderJobRunning() || m_pJob == nullptr) return false;
  TakeKeptImagePassTarget(kind);
  m_pRenderThread = std::make_unique<CRenderThread>(m_pJob.get());
  CRenderThread& thread = *m_pRenderThread;
  thread.m_kind = kind;
  thread.m_makeImages = kind != RJK_JPEG || m_exportSettings.m_renderStrokes != 0;
  thread.m_beforeDone = m_jobWaitsFor;
  thread.m_cancel.store(0);
  if (m_pFrame != nullptr) {
    CMainFrame* frame = m_pFrame;
    thread.SetMainWindow(frame, [frame](unsigned message, WPARAM wParam, LPARAM lParam) {
      return frame->SendFrameMessage(message, wParam, lParam);
    });
  } else {
    thread.SetMainWindow(this, [this](unsigned message, WPARAM wParam, LPARAM lParam) {
      return WindowProc(message, wParam, lParam);
    });
  }
  if (!thread.CreateThread(true)) {
    // Nothing will run: the job and its window go too, and the user is told.
    EndImagePassWarmUp();
    m_jobWaitsFor = nullptr;
    m_pRenderThread.reset();
    m_pJob.reset();
    if (m_pProgressDlg) m_pProgressDlg->hide();
    m_pProgressDlg.reset();
    AskDuringJob("The render job could not be started: no worker thread is available.",
                 platform::MB_OK | platform::MB_ICONERROR);
    return false;
  }
  thread.m_pDoc = m_pDoc;
  thread.m_pJob = m_pJob.get();
  thread.ResumeThread();
  return true;
}

void CVelmoraView::EndRenderJob() {
  // A worker waiting for the images' programs goes on.
  EndImagePassWarmUp();
  // The done message comes before the worker has ended: wait for it first.
  if (m_pRenderThread) {
    m_pRenderThread->WaitForThread();
    m_pRenderThread.reset();
  }
  // The job's steps that still wait go with it.
  m_heldJobSteps.clear();
  m_jobWaitsFor = nullptr;
  if (m_pProgressDlg) {
    m_pProgressDlg->hide();
    m_pProgressDlg.reset();
  }
  // The export's threads end first (the image's painting reads the job): a
  // file not yet written is dropped, and the old one stays.
  m_export.reset();
  // An image job's steps that are still to come are dropped with it.
  DropJpegFinish();
  m_pJob.reset();
  // The export's frames are drawn: their images go, and the images' target
  // is kept for the next export of this size.
  m_frameBitmaps.reset();
  KeepImagePassTarget();
  m_pDoc->ClearIntersectLines();
  // The job's intersection lines leave the picture with it.
  DrawScene();
}

void CVelmoraView::CancelRenderJobAndWait(int keptFramesAnswer) {
  if (!m_pRenderThread) return;
  // The worker stops after its step; one that waits for a progress report
  // to be shown is let go, so this wait cannot hang.
  m_pRenderThread->Abandon();
  m_pRenderThread->WaitForThread();
  {
    // The job's last messages come in now, and wait with the steps that
    // already wait: the job ends here, and none of them runs.
    JobStepHold hold(this);
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    if (m_pFrame != nullptr) QCoreApplication::sendPostedEvents(m_pFrame, QEvent::MetaCall);
    m_heldJobSteps.clear();
  }
  // What the export's threads reported meanwhile is told now: the steps
  // that would have told it are gone.
  if (TellExportEndedUnderQuestion()) {
    if (IsRenderJobRunning()) EndRenderJob();
    return;
  }
  const bool range = m_pRenderThread->m_kind == RJK_SWF_SEGMENT;
  if (range && m_export != nullptr && m_export->FramesKept() > 0) {
    const int answer = keptFramesAnswer != 0 ? keptFramesAnswer : AskToWriteKeptFrames();
    if (answer == platform::IDYES && m_export != nullptr) {
      RunGuardedJobStep([this] {
        KeepHeldSwfFrame();
        TellSwfMovieWritten(m_export->CompleteAndWait());
      });
    }
  }
  if (IsRenderJobRunning()) EndRenderJob();
}

bool CVelmoraView::TellExportEndedUnderQuestion() {
  if (m_export == nullptr) return false;
  const bool movie = m_pRenderThread == nullptr || m_pRenderThread->m_kind != RJK_JPEG;
  switch (m_export->GetState()) {
    case RenderExportSession::State::committing:
    case RenderExportSession::State::written: {
      // A commit that has begun cannot be taken back: it is waited for.
      const std::string problem = m_export->CompleteAndWait();
      if (movie)
        TellSwfMovieWritten(problem);
      else
        TellJpegWritten(problem);
      return true;
    }
    case RenderExportSession::State::failed:
      if (!m_exportProblemTold)
        TellExportProblem(m_export->Problem(), platform::MB_OK | platform::MB_ICONERROR);
      return true;
    default: return false;
  }
}

int CVelmoraView::AskToWriteKeptFrames() {
  // With no frame kept there is nothing to write. The export's reports
  // wait while the user answers.
  if (m_export == nullptr || m_export->FramesKept() == 0) return platform::IDNO;
  return AskDuringJob(kWriteRenderedFramesText, platform::MB_YESNO);
}

int CVelmoraView::AskAboutRenderedFrames() const {
  const bool range = m_pRenderThread != nullptr && m_pRenderThread->m_kind == RJK_SWF_SEGMENT;
  if (!range || SwfFramesKept() == 0) return platform::IDNO;
  // A movie being put in its place is written already: there is nothing
  // left to answer.
  if (m_export != nullptr && (m_export->GetState() == RenderExportSession::State::committing ||
                              m_export->GetState() == RenderExportSession::State::written))
    return platform::IDNO;
  return platform::AfxMessageBox(kWriteRenderedFramesText,
                                 platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION);
}

// --- Holding the job's steps --------------------------------------------------------------

CVelmoraView::JobStepHold::JobStepHold(CVelmoraView* view) : m_view(view) {
  if (m_view != nullptr) ++m_view->m_jobStepHolds;
}

CVelmoraView::JobStepHold::~JobStepHold() {
  if (m_view != nullptr) m_view->ReleaseJobSteps();
}

void CVelmoraView::ReleaseJobSteps() {
  // After the question's own event loop has ended.
  if (--m_jobStepHolds == 0) PostHeldJobSteps();
}

void CVelmoraView::PostHeldJobSteps() {
  if (m_heldJobSteps.empty() || m_heldJobStepsPosted) return;
  m_heldJobStepsPosted = true;
  QTimer::singleShot(0, this, [this] {
    m_heldJobStepsPosted = false;
    RunHeldJobSteps();
  });
}

void CVelmoraView::RunHeldJobSteps() {
  while (m_jobStepHolds == 0 && !m_heldJobSteps.empty()) {
    std::function<void()> step = std::move(m_heldJobSteps.front());
    m_heldJobSteps.pop_front();
    RunGuardedJobStep(step);
  }
}

void CVelmoraView::RunJobStep(std::function<void()> step) {
  // Steps keep their order: one that comes while earlier ones wait, waits too.
  if (m_jobStepHolds > 0 || !m_heldJobSteps.empty()) {
    m_heldJobSteps.push_back(std::move(step));
    if (m_jobStepHolds == 0) PostHeldJobSteps();
    return;
  }
  RunGuardedJobStep(step);
}

int CVelmoraView::AskDuringJob(const std::string& text, unsigned type) {
  JobStepHold hold(this);
  return platform::AfxMessageBox(text, type);
}

RenderExportSession::Post CVelmoraView::ExportPost() {
  return [this](std::function<void()> call) {
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
  };
}

void CVelmoraView::EndRenderJobForWantOfMemory(const std::string& message) {
  // The memory goes back first: the worker of a next frame stops, the
  // export's frames and the image job's steps go.
  if (m_pRenderThread) m_pRenderThread->Abandon();
  if (m_pRenderThread || m_pJob || m_export) {
    EndRenderJob();
  } else {
    DropJpegFinish();
    m_pDoc->ClearIntersectLines();
  }
  platform::AfxMessageBox(message, platform::MB_OK | platform::MB_ICONERROR);
}

void CVelmoraView::RunGuardedJobStep(const std::function<void()>& step) {
  try {
    step();
  } catch (const std::bad_alloc& e) {
    EndRenderJobForWantOfMemory(model::RenderFailureText(e));
  }
}

LRESULT CVelmoraView::HandleRenderJobDone(const std::function<void()>& handler) {
  RunJobStep([this, handler] {
    if (m_pRenderThread) {
      m_pRenderThread->WaitForThread();
      const std::string failure = m_pRenderThread->Failure();
      if (!failure.empty()) AskDuringJob(failure, platform::MB_OK | platform::MB_ICONERROR);
    }
    handler();
  });
  return 0;
}

LRESULT CVelmoraView::WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_RENDER_PROGRESS: return OnRenderProgress(wParam, lParam);
    case WM_RENDER_CANCEL: return OnRenderCancel(wParam, lParam);
    case WM_RENDER_PREVIEW_DONE: return OnPreviewRenderDone(wParam, lParam);
    case WM_RENDER_SWF_FRAME_DONE: return OnSwfFrameRenderDone(wParam, lParam);
    case WM_RENDER_SWF_SEGMENT_DONE: return OnSwfSegmentRenderDone(wParam, lParam);
    case WM_RENDER_JPEG_DONE: return OnJpegRenderDone(wParam, lParam);
    case WM_RENDER_LINES_DONE: return OnLinesRenderDone(wParam, lParam);
    case WM_ADD_MODEL: return OnAddModel(wParam, lParam);
    default: return 0;
  }
}

LRESULT CVelmoraView::OnRenderProgress(WPARAM wParam, LPARAM lParam) {
  if (!m_pProgressDlg) return 0;
  const auto* text = reinterpret_cast<const std::string*>(wParam);
  const auto* fraction = reinterpret_cast<const double*>(lParam);
  if (fraction != nullptr && std::isfinite(*fraction)) {
    // Truncated to whole bar steps; the bar stops at its ends.
    const double position = std::clamp(*fraction * kProgressRange, 0.0, double(kProgressRange));
    m_pProgressDlg->SetPos(static_cast<int>(position));
  }
  if (text != nullptr) m_pProgressDlg->m_status = *text;
  m_pProgressDlg->UpdateData(false);
  return 0;
}

LRESULT CVelmoraView::OnRenderCancel(WPARAM, LPARAM) {
  // A file being put in its place can no longer be taken back.
  if (m_export != nullptr && m_export->GetState() == RenderExportSession::State::committing)
    return 0;
  // Also after the worker has ended: an image job being finished reads the
  // flag before each of its steps, a movie being finished once its file is
  // complete, and the image's painting and compression as they go.
  if (m_pRenderThread) m_pRenderThread->Cancel();
  if (m_export != nullptr && m_pRenderThread != nullptr && m_pRenderThread->m_kind == RJK_JPEG)
    m_export->CancelImage();
  // A movie frame held back for the export's thread ends the range after
  // this turn of the event loop.
  if (IsSwfFrameHeldBack())
    QTimer::singleShot(0, this, [this] { RunJobStep([this] { ResumeHeldSwfFrame(); }); });
  return 0;
}

// The done handlers. A done message whose job has already ended (it was
// waited for when the window closed) is dropped. The worker has posted the
// message as its last act on the job; it is waited for before the images are
// drawn, so the GUI thread has the job and the document to itself. The
// images are drawn with the matrices, viewport and size the job was built
// with: a zoom, a pan, another view type or a new window size since then
// does not move them off the job's outlines.

LRESULT CVelmoraView::OnPreviewRenderDone(WPARAM, LPARAM) {
  return HandleRenderJobDone([this] {
    if (!m_pRenderThread) return;
    m_pRenderThread->WaitForThread();
    if (IsJobFinishedAndNotCancelled()) {
      // The size the job was built at: the window may have changed since.
      const int width = m_pJob->m_viewport[2];
      const int height = m_pJob->m_viewport[3];
      DrawJobImages(*m_pJob, width, height, true);
      if (!CloseAskedDuringJobStep()) {
        ShowRenderResult(*m_pJob, width, height, 0);
        m_pJob->DeleteBitmaps();
      }
    }
    if (IsRenderJobRunning()) EndRenderJob();
  });
}

LRESULT CVelmoraView::OnLinesRenderDone(WPARAM, LPARAM) {
  return HandleRenderJobDone([this] {
    if (!m_pRenderThread) return;
    m_pRenderThread->WaitForThread();
    if (IsJobFinishedAndNotCancelled() && !CloseAskedDuringJobStep()) {
      ShowRenderResult(*m_pJob, m_pJob->m_viewport[2], m_pJob->m_viewport[3], 1);
      m_pJob->DeleteBitmaps();
    }
    if (IsRenderJobRunning()) EndRenderJob();
  });
}

bool CVelmoraView::CloseAskedDuringJobStep() {
  // The result window is modal: a close of the main window that came while
  // this step kept the thread busy would meet it and be dropped by the
  // window system. Such a close is taken first (the window system counts a
  // close as input); with the job's steps held, it asks its questions and
  // ends the job, or leaves all as it was. The job's commands are disabled
  // meanwhile, so other input can change nothing.
  {
    JobStepHold hold(this);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  return !IsRenderJobRunning() || m_pJob == nullptr;
}

LRESULT CVelmoraView::OnSwfFrameRenderDone(WPARAM, LPARAM) {
  return HandleRenderJobDone([this] {
    if (!m_pRenderThread) return;
    m_pRenderThread->WaitForThread();
    // A cancelled frame is dropped with its job: nothing is written.
    if (IsJobFinishedAndNotCancelled() && m_export != nullptr) {
      model::KeptFrameBytes charge =
          ChargeSwfFrame(*m_pJob);
      KeepFinishedSwfFrame(std::move(m_pJob), m_pDoc->m_currentFrame, std::move(charge));
      WriteSwfMovie();
      return;
    }
    EndRenderJob();
  });
}

LRESULT CVelmoraView::OnSwfSegmentRenderDone(WPARAM, LPARAM) {
  return HandleRenderJobDone([this] {
    if (!m_pRenderThread) return;
    m_pRenderThread->WaitForThread();
    // A cancelled frame is left out: half made, it would show as an empty
    // frame in every loop of the movie.
    if (!IsJobFinishedAndNotCancelled()) {
      EndCancelledSwfRange();
      return;
    }
    const int current = m_pDoc->m_currentFrame;
    const int lastOfRange = m_exportSettings.m_firstFrame + m_exportSettings.m_frameCount - 1;
    const bool last = !(current < lastOfRange && current < m_pDoc->m_frameCount - 2);
    GoOnAfterSwfFrame(std::move(m_pJob), current, last);
  });
}

void CVelmoraView::GoOnAfterSwfFrame(std::unique_ptr<CLineArtRenderer> finished, int current,
                                     bool last) {
  if (m_export == nullptr) {
    EndRenderJob();
    return;
  }
  // The frame is trimmed and charged before the next job starts: a frame
  // that cannot be held ends the range as a job without memory does.
  model::KeptFrameBytes charge;
  try {
    if (!m_export->HasRoom()) {
      // The export's thread is behind: the frame waits, without its images,
      // and the next frame's job waits with it (ResumeHeldSwfFrame).
      m_export->HoldFrame(std::move(finished), current, last);
      return;
    }
    charge = ChargeSwfFrame(*finished);
  } catch (const std::bad_alloc& e) {
    finished.reset();
    AskDuringJob(model::RenderFailureText(e), platform::MB_OK | platform::MB_ICONERROR);
    if (IsRenderJobRunning()) EndCancelledSwfRange();
    return;
  }
  if (last) {
    // The range is complete: the job ends once the movie is written.
    KeepFinishedSwfFrame(std::move(finished), current, std::move(charge));
    WriteSwfMovie();
    return;
  }
  // The next frame of the range: a new job on a new worker; the progress
  // window stays and shows the new job's reports.
  m_pRenderThread.reset();
  m_pDoc->m_currentFrame = current + 1;
  UpdateFrameCounterDuringExport();
  // Every frame of the movie sees the scene as the first did, also when
  // the user has zoomed or turned the window's view meanwhile.
  const ViewPose live = CurrentViewPose();
  ApplyViewPose(m_jobPose);
  if (m_viewType == VT_CAMERA) SetCameraProjection();
  const bool built =
      BuildRenderJob(m_exportSettings.m_width, m_exportSettings.m_height, true, 0) != nullptr;
  ApplyViewPose(live);
  const bool started = built && StartRenderThread(RJK_SWF_SEGMENT);
  if (!started) {
    // The user has been told, and the job and its window are gone: the
    // frames made so far, this one too, are still written.
    KeepFinishedSwfFrame(std::move(finished), current, std::move(charge));
    if (m_export) TellSwfMovieWritten(m_export->CompleteAndWait());
    EndRenderJob();
    return;
  }
  // The finished frame's images and strokes are made while the next
  // frame's job runs: they draw the objects' keys and model vertices at
  // the finished frame, which the job only reads.
  KeepFinishedSwfFrame(std::move(finished), current, std::move(charge));
}

void CVelmoraView::ResumeHeldSwfFrame() {
  if (!IsSwfFrameHeldBack()) return;
  if (m_pRenderThread != nullptr && m_pRenderThread->m_cancel.load() != 0) {
    EndCancelledSwfRange();
    return;
  }
  if (!m_export->HasRoom()) return;
  std::unique_ptr<RenderExportSession::HeldFrame> held = m_export->TakeHeldFrame();
  GoOnAfterSwfFrame(std::move(held->job), held->frame, held->last);
}

void CVelmoraView::EndCancelledSwfRange(int answer) {
  if (m_export == nullptr) {
    EndRenderJob();
    return;
  }
  if (m_export->FramesKept() == 0)
    answer = platform::IDNO;
  else if (answer == 0)
    answer = AskToWriteKeptFrames();
  // The job has ended meanwhile (the main window closed).
  if (!IsRenderJobRunning() || m_export == nullptr) return;
  if (answer == platform::IDYES) {
    // The movie is finished with the frames kept: the cancel is answered.
    m_swfCancelAnswered = true;
    KeepHeldSwfFrame();
    WriteSwfMovie();
    return;
  }
  // The movie is dropped with the job: the old file stays.
  EndRenderJob();
}

void CVelmoraView::KeepHeldSwfFrame() {
  std::unique_ptr<RenderExportSession::HeldFrame> held =
      m_export ? m_export->TakeHeldFrame() : nullptr;
  if (!held) return;
  // The last frame of the movie; left out when its images cannot be held.
  try {
    model::KeptFrameBytes charge =
        ChargeSwfFrame(*held->job);
    KeepFinishedSwfFrame(std::move(held->job), held->frame, std::move(charge));
  } catch (const std::bad_alloc&) {
  }
}

LRESULT CVelmoraView::OnJpegRenderDone(WPARAM, LPARAM) {
  return HandleRenderJobDone([this] {
    if (!m_pRenderThread) return;
    m_pRenderThread->WaitForThread();
    // The job stays running, its window up, until the image is written.
    if (IsJobFinishedAndNotCancelled()) {
      FinishJpegInSteps();
      return;
    }
    EndRenderJob();
  });
}
