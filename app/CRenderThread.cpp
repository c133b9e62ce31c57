// The worker of one render job.

#include "app/CRenderThread.h"

#include "render/RenderJobSteps.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <memory>
#include <system_error>

#include "model/CVelmoraDoc.h"
#include "platform/RenderProgress.h"
#include "render/CLineArtRenderer.h"

unsigned RenderDoneMessage(RenderJobKind kind) {
  switch (kind) {
    case RJK_PREVIEW: return WM_RENDER_PREVIEW_DONE;
    case RJK_SWF_FRAME: return WM_RENDER_SWF_FRAME_DONE;
    case RJK_SWF_SEGMENT: return WM_RENDER_SWF_SEGMENT_DONE;
    case RJK_JPEG: return WM_RENDER_JPEG_DONE;
    case RJK_LINES: return WM_RENDER_LINES_DONE;
  }
  return 0;
}

CRenderThread::CRenderThread() = default;

CRenderThread::CRenderThread(CLineArtRenderer* job) : m_pJob(job) {}

CRenderThread::~CRenderThread() {
  if (m_thread.joinable()) {
    Abandon();
    m_thread.join();
  }
}

void CRenderThread::SetMainWindow(QObject* context, MessageReceiver receiver) {
  m_mainWnd = context;
  m_receiver = std::move(receiver);
}

bool CRenderThread::CreateThread(bool suspended) {
  if (m_thread.joinable()) return false;
  try {
    m_thread = std::thread(&CRenderThread::Run, this);
  } catch (const std::system_error&) {
    return false;
  }
  if (!suspended) ResumeThread();
  return true;
}

void CRenderThread::ResumeThread() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_resumed = true;
  }
  m_wake.notify_all();
}

void CRenderThread::WaitForThread() {
  if (m_thread.joinable()) m_thread.join();
}

void CRenderThread::Cancel() { m_cancel.store(1); }

// One progress report on its way to the GUI thread. The GUI side works on
// its own copies, so a worker that stops waiting leaves nothing dangling.
struct CRenderThread::PendingReport {
  std::string text;
  double fraction = 0.0;
  std::mutex mutex;
  std::condition_variable handled;
  bool done = false;
  bool released = false;
};

void CRenderThread::Abandon() {
  m_cancel.store(1);
  std::shared_ptr<PendingReport> report;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_abandoned = true;
    report = m_pending;
  }
  m_wake.notify_all();
  if (report) {
    {
      std::lock_guard<std::mutex> lock(report->mutex);
      report->released = true;
    }
    report->handled.notify_all();
  }
}

void CRenderThread::SendProgress(const std::string& text, double fraction) {
  if (m_mainWnd == nullptr || !m_receiver) return;
  auto report = std::make_shared<PendingReport>();
  report->text = text;
  report->fraction = fraction;
  MessageReceiver receiver = m_receiver;
  auto deliver = [report, receiver] {
    receiver(WM_RENDER_PROGRESS, reinterpret_cast<WPARAM>(&report->text),
             reinterpret_cast<LPARAM>(&report->fraction));
    {
      std::lock_guard<std::mutex> lock(report->mutex);
      report->done = true;
    }
    report->handled.notify_all();
  };
  // Called on the GUI thread itself: deliver at once.
  if (QThread::currentThread() == m_mainWnd->thread()) {
    deliver();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_abandoned) return;
    m_pending = report;
  }
  QMetaObject::invokeMethod(m_mainWnd, deliver, Qt::QueuedConnection);
  {
    std::unique_lock<std::mutex> lock(report->mutex);
    report->handled.wait(lock, [&] { return report->done || report->released; });
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_pending.reset();
}

void CRenderThread::PostMessage(unsigned message, WPARAM wParam, LPARAM lParam) {
  if (m_mainWnd == nullptr || !m_receiver || message == 0) return;
  MessageReceiver receiver = m_receiver;
  QMetaObject::invokeMethod(
      m_mainWnd, [receiver, message, wParam, lParam] { receiver(message, wParam, lParam); },
      Qt::QueuedConnection);
}

void CRenderThread::Run() {
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait(lock, [this] { return m_resumed || m_abandoned; });
    if (!m_resumed) {
      m_ended.store(true);
      return;
    }
  }
  // The steps report through this thread's progress sink.
  platform::RenderProgressSink previous = platform::SetRenderProgressSink(
      [this](const std::string& text, double fraction) { SendProgress(text, fraction); });
  InitInstance();
  ExitInstance();
  platform::SetRenderProgressSink(std::move(previous));
  m_ended.store(true);
}

bool CRenderThread::InitInstance() {
  DoRenderJob();
  if (m_pJob != nullptr) m_pJob->m_finished = 1;
  // The done message comes also after a cancel; its handler ends the job.
  PostMessage(RenderDoneMessage(m_kind), 0, 0);
  return true;
}

int CRenderThread::ExitInstance() { return 0; }

void CRenderThread::DoRenderJob() {
  // From the end of the intersection search on, the worker only reads the document.
  RunRenderJobSteps(m_pJob, m_pDoc, m_cancel, [this] { m_intersectionReady.store(true); });
}
