#pragma once
// The worker of one render job: runs the document's preparation steps and
// the job's pipeline steps on its own thread, publishes its progress for the
// GUI thread and tells it when the job is done. The view owns the thread object
// and the job; the object outlives its thread and is deleted by the view
// after the wait.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "app/Messages.h"
#include "model/RenderBudget.h"

class CLineArtRenderer;
class CVelmoraDoc;
class QObject;

// What a job is for; tells the worker which done message to post.
enum RenderJobKind : int {
  RJK_PREVIEW = 0,
  RJK_SWF_FRAME = 1,
  RJK_SWF_SEGMENT = 2,
  RJK_JPEG = 3,
  RJK_LINES = 5,
};

// The done message of a kind; 0 for a kind that has none.
unsigned RenderDoneMessage(RenderJobKind kind);

class CRenderThread {
public:
  // Receives the thread's messages on the GUI thread (the main frame's window
  // procedure).
  using MessageReceiver = std::function<LRESULT(unsigned message, WPARAM wParam, LPARAM lParam)>;

  CRenderThread();
  explicit CRenderThread(CLineArtRenderer* job);
  // Releases a thread that never ran and waits for one that runs.
  virtual ~CRenderThread();
  CRenderThread(const CRenderThread&) = delete;
  CRenderThread& operator=(const CRenderThread&) = delete;

  CLineArtRenderer* m_pJob = nullptr;  // not owned
  CVelmoraDoc* m_pDoc = nullptr;       // not owned
  std::atomic<int> m_cancel{0};
  RenderJobKind m_kind = RJK_PREVIEW;
  // An image job makes its three bitmaps only when its strokes are wanted.
  bool m_makeImages = true;
  // Called on the worker after the steps of a job that was not cancelled,
  // before its done message: what the done handling needs ready is waited
  // for there, off the GUI thread.
  std::function<void(const std::atomic<int>& cancel)> m_beforeDone;

  // The main window of the thread: messages are delivered on the thread of
  // `context` (the GUI thread) and dropped once it is gone.
  void SetMainWindow(QObject* context, MessageReceiver receiver);

  // Starts the worker; with `suspended` it waits for ResumeThread before it
  // runs. False when no thread could be made.
  bool CreateThread(bool suspended = true);
  void ResumeThread();
  // Waits until the worker has ended (no time limit).
  void WaitForThread();
  bool HasThread() const { return m_thread.joinable(); }
  // True once the worker has run its whole life.
  bool HasEnded() const { return m_ended.load(); }
  // Sets the cancel flag; the worker stops after the step that runs.
  void Cancel();
  // Cancels, and releases a worker that still waits to be resumed, so that a
  // wait that follows cannot hang on the GUI thread.
  void Abandon();
  // True once the document's intersection data of this job is complete and
  // no longer written by the worker.
  bool IntersectionDataReady() const { return m_intersectionReady.load(); }
  // The message of a job that ended for want of memory (its steps would pass
  // the memory budget, or an allocation failed), "" otherwise. Such a job
  // ends as a cancelled one does: finished, the cancel flag set, its done
  // message posted. Read it once the done message has come.
  std::string Failure() const;

  // The whole life of the worker: the steps, the finished flag, the done
  // message. A std::bad_alloc from the steps ends the job with Failure set.
  virtual bool InitInstance();
  virtual int ExitInstance();
  // The steps, stopping between steps once cancelled.
  virtual void DoRenderJob();

  // Worker side: publishes the step's text and fraction and goes on at once.
  // The GUI thread shows the latest report at most every kProgressInterval;
  // a report it had no time for is replaced by the next one.
  void SendProgress(const std::string& text, double fraction);
  // Worker side: queues a message for the GUI thread. The last report
  // published before it is shown before the message is handled.
  void PostMessage(unsigned message, WPARAM wParam, LPARAM lParam);

  // The shortest time between two reports shown: 20 a second.
  static constexpr int kProgressIntervalMs = 50;

private:
  struct ProgressChannel;
  void Run();
  // Worker side: ends the job for want of memory, with the text of
  // `failure` when given, else `message`.
  void EndForWantOfMemory(const std::bad_alloc* failure, const std::string& message) noexcept;

  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_resumed = false;
  bool m_abandoned = false;
  // Shared with the deliveries queued on the GUI thread, which may outlive
  // this object.
  std::shared_ptr<ProgressChannel> m_progress;
  std::atomic<bool> m_ended{false};
  std::atomic<bool> m_intersectionReady{false};
  // The image job's three bitmaps, made after the job's meter has gone,
  // weighed until the job ends.
  model::KeptFrameBytes m_imageCharge;
  // Written by the worker before its done message, read after it.
  bool m_outOfMemory = false;
  std::string m_failure;
  QObject* m_mainWnd = nullptr;  // outlives the worker
  MessageReceiver m_receiver;
};
