// The worker of one render job.

#include "app/CRenderThread.h"

#include "render/RenderJobSteps.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <memory>
#include <new>
#include <system_error>

#include "model/CVelmoraDoc.h"
#include "model/RenderBudget.h"
#include "platform/RenderProgress.h"
#include "platform/gfx/CDC.h"
#include "render/CLineArtRenderer.h"
#include "render/RenderJobBudget.h"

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

// The latest progress report of the worker and its way to the receiver on
// the GUI thread. The worker only replaces the report and, when no delivery
// is on its way, queues one; it never waits for the GUI thread. The GUI
// thread shows the report it finds, at most once every kProgressIntervalMs.
struct CRenderThread::ProgressChannel {
  using Clock = std::chrono::steady_clock;

  QObject* context = nullptr;
  MessageReceiver receiver;

  std::mutex mutex;
  std::string text;
  double fraction = 0.0;
  uint64_t published = 0;    // reports made so far
  uint64_t shown = 0;        // the number of the report shown last
  bool queued = false;       // a delivery is on its way to the GUI thread
  bool closed = false;       // the job has ended: nothing more is shown
  Clock::time_point lastShown{};

  // Worker side. True when the caller is to queue a delivery.
  bool Publish(const std::string& newText, double newFraction) {
    std::lock_guard<std::mutex> lock(mutex);
    text = newText;
    fraction = newFraction;
    ++published;
    if (queued || closed) return false;
    queued = true;
    return true;
  }

  // GUI side: shows the latest report now, or once the interval since the
  // last one shown has passed.
  static void DeliverWhenDue(const std::shared_ptr<ProgressChannel>& channel) {
    Clock::time_point due;
    {
      std::lock_guard<std::mutex> lock(channel->mutex);
      due = channel->lastShown + std::chrono::milliseconds(kProgressIntervalMs);
    }
    const Clock::time_point now = Clock::now();
    if (now >= due) {
      channel->ShowLatest();
      return;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - now);
    QTimer::singleShot(wait, channel->context, [channel] { channel->ShowLatest(); });
  }

  // GUI side: hands the latest report to the receiver unless it was shown.
  void ShowLatest() {
    std::string shownText;
    double shownFraction = 0.0;
    {
      std::lock_guard<std::mutex> lock(mutex);
      queued = false;
      if (closed || shown == published) return;
      shown = published;
      shownText = text;
      shownFraction = fraction;
      lastShown = Clock::now();
    }
    receiver(WM_RENDER_PROGRESS, reinterpret_cast<WPARAM>(&shownText),
             reinterpret_cast<LPARAM>(&shownFraction));
  }

  void Close() {
    std::lock_guard<std::mutex> lock(mutex);
    closed = true;
  }
};

CRenderThread::CRenderThread() = default;

CRenderThread::CRenderThread(CLineArtRenderer* job) : m_pJob(job) {}

CRenderThread::~CRenderThread() {
  if (m_thread.joinable()) {
    Abandon();
    m_thread.join();
  }
  // A report still on its way belongs to a job that is gone.
  if (m_progress) m_progress->Close();
}

void CRenderThread::SetMainWindow(QObject* context, MessageReceiver receiver) {
  m_mainWnd = context;
  m_receiver = std::move(receiver);
  // Reports of an earlier window are not shown in this one.
  if (m_progress) m_progress->Close();
  m_progress = std::make_shared<ProgressChannel>();
  m_progress->context = context;
  m_progress->receiver = m_receiver;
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

void CRenderThread::Abandon() {
  m_cancel.store(1);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_abandoned = true;
  }
  m_wake.notify_all();
}

void CRenderThread::SendProgress(const std::string& text, double fraction) {
  if (m_mainWnd == nullptr || !m_receiver) return;
  // Called on the GUI thread itself: shown at once.
  if (QThread::currentThread() == m_mainWnd->thread()) {
    std::string shownText = text;
    double shownFraction = fraction;
    m_receiver(WM_RENDER_PROGRESS, reinterpret_cast<WPARAM>(&shownText),
               reinterpret_cast<LPARAM>(&shownFraction));
    return;
  }
  if (!m_progress->Publish(text, fraction)) return;
  std::shared_ptr<ProgressChannel> channel = m_progress;
  QMetaObject::invokeMethod(
      m_mainWnd, [channel] { ProgressChannel::DeliverWhenDue(channel); }, Qt::QueuedConnection);
}

void CRenderThread::PostMessage(unsigned message, WPARAM wParam, LPARAM lParam) {
  if (m_mainWnd == nullptr || !m_receiver || message == 0) return;
  MessageReceiver receiver = m_receiver;
  std::shared_ptr<ProgressChannel> channel = m_progress;
  const bool ends = message == RenderDoneMessage(m_kind);
  QMetaObject::invokeMethod(
      m_mainWnd,
      [channel, receiver, message, wParam, lParam, ends] {
        // The user sees the job's last report before what follows it.
        channel->ShowLatest();
        // After its done message the job shows nothing more: a report
        // still on its way would land on the window of the next job.
        if (ends) channel->Close();
        receiver(message, wParam, lParam);
      },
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
  try {
    DoRenderJob();
  } catch (const std::bad_alloc& e) {
    EndForWantOfMemory(&e, {});
  }
  if (m_beforeDone && m_cancel.load() == 0) m_beforeDone(m_cancel);
  if (m_pJob != nullptr) m_pJob->m_finished = 1;
  // The done message comes also after a cancel; its handler ends the job.
  PostMessage(RenderDoneMessage(m_kind), 0, 0);
  return true;
}

int CRenderThread::ExitInstance() { return 0; }

void CRenderThread::DoRenderJob() {
  // From the end of the intersection search on, the worker only reads the document.
  const std::string failure =
      RunRenderJobSteps(m_pJob, m_pDoc, m_cancel, [this] { m_intersectionReady.store(true); });
  if (!failure.empty()) {
    EndForWantOfMemory(nullptr, failure);
    return;
  }
  // The image's three bitmaps are made here, where their memory costs the
  // window nothing; the GUI thread draws into them.
  if (m_kind == RJK_JPEG && m_makeImages && m_pJob != nullptr && m_cancel.load() == 0) {
    if (m_pDoc != nullptr) m_imageCharge = model::KeptFrameBytes(*m_pDoc, JobImageBytes(*m_pJob));
    platform::CDC dc;
    m_pJob->CreateBitmaps(dc, m_pJob->m_width, m_pJob->m_height);
  }
}

void CRenderThread::EndForWantOfMemory(const std::bad_alloc* failure,
                                       const std::string& message) noexcept {
  m_outOfMemory = true;
  Cancel();
  // What the job made is of no use; its memory goes back at once.
  if (m_pJob != nullptr) {
    m_pJob->DeleteBitmaps();
    m_pJob->Clear();
  }
  // The text needs memory too; without it the GUI thread words its own.
  try {
    m_failure = failure != nullptr ? model::RenderFailureText(*failure) : message;
  } catch (const std::bad_alloc&) {
    m_failure.clear();
  }
}

std::string CRenderThread::Failure() const {
  if (!m_outOfMemory) return {};
  return m_failure.empty() ? model::RenderRefusal(0) : m_failure;
}
