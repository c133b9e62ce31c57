/*
 * Carries out one export's life for a movie or an image. The two Start functions open the target
 * through an AtomicFileWriter before anything else; a movie hands the writer to a SwfMovieExport,
 * and an image keeps it for WriteImage. The movie export's callbacks, the image thread and the
 * commit thread change m_state only through Report, which posts the work to the owner's thread and
 * first checks the shared alive flag. Each posted call then checks m_state again, so a report that
 * Drop or CompleteAndWait has overtaken does nothing. Drop and EndCommit join the threads before
 * the outcome settles into the state.
 */
#include "swf/RenderExportSession.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/FileIo.h"
#include "render/CLineArtRenderer.h"
#include "render/RenderJobBudget.h"
#include "swf/SwfMovieExport.h"
#include "swf/SwfMovieWriter.h"

namespace {

// A sentence without its closing full stop, to go inside another one.
std::string WithoutFullStop(std::string sentence) {
  // Only one trailing '.' is removed, so a reason can sit in the middle of a sentence: "Access
  // denied." gives "Cannot create x: Access denied. Nothing was rendered."
  if (!sentence.empty() && sentence.back() == '.') sentence.pop_back();
  return sentence;
}

// The target opened for writing, or null with the message for the user.
std::unique_ptr<platform::AtomicFileWriter> OpenTarget(const std::string& path,
                                                       std::string& message) {
  auto file = std::make_unique<platform::AtomicFileWriter>();
  if (file->Open(path)) return file;
  // A pipe is opened once: a program that reads it later gets the whole file.
  message = file->Failure() == platform::WriteFailure::noReader
                ? file->Reason()
                : "Cannot create " + path + ": " + WithoutFullStop(file->Reason()) +
                      ". Nothing was rendered.";
  return nullptr;
}

// Used wherever a thread cannot start, which std::thread reports as std::system_error.
constexpr const char* kNoThreadText =
    "The export could not be started: no thread is available for it. Nothing was rendered.";

}  // namespace

RenderExportSession::RenderExportSession(const CVelmoraDoc& doc, Post post)
    : m_doc(doc), m_post(std::move(post)) {}

std::unique_ptr<RenderExportSession> RenderExportSession::StartMovie(
    const SwfMovieSettings& settings, const CVelmoraDoc& doc, Post post, std::string& message) {
  std::unique_ptr<platform::AtomicFileWriter> file = OpenTarget(settings.m_fileName, message);
  // No session exists unless its file could be opened.
  if (file == nullptr) return nullptr;
  std::unique_ptr<RenderExportSession> session(new RenderExportSession(doc, std::move(post)));
  session->m_fileName = settings.m_fileName;
  try {
    session->m_movie = std::make_unique<SwfMovieExport>(settings, std::move(file), &doc);
  } catch (const std::system_error&) {
    // The file given to the export went with it: the old one stays.
    message = kNoThreadText;
    return nullptr;
  }
  RenderExportSession* self = session.get();
  // These callbacks run on the export's thread, so they only pass their work to Report; m_room,
  // m_failed and the state are touched on the owner's thread.
  session->m_movie->OnFrameTaken([self] {
    self->Report([self] {
      if (self->m_room) self->m_room();
    });
  });
  session->m_movie->OnWriteFailed([self](const std::string& text) {
    self->Report([self, text] {
      // A failure that arrives after the export was written or dropped is not shown. Otherwise the
      // export fails, and m_failed is told even if it had already failed for another reason.
      if (self->m_state == State::written || self->m_state == State::dropped) return;
      self->Fail(text);
      if (self->m_failed) self->m_failed(text);
    });
  });
  return session;
}

std::unique_ptr<RenderExportSession> RenderExportSession::StartImage(
    const std::string& path, const CVelmoraDoc& doc, Post post,
    std::function<std::string(const platform::AtomicFileWriter& file)> commitFailure,
    std::string& message) {
  std::unique_ptr<platform::AtomicFileWriter> file = OpenTarget(path, message);
  if (file == nullptr) return nullptr;
  // An image session starts no thread here; its thread begins with WriteImage.
  std::unique_ptr<RenderExportSession> session(new RenderExportSession(doc, std::move(post)));
  session->m_fileName = path;
  session->m_file = std::move(file);
  session->m_commitFailure = std::move(commitFailure);
  return session;
}

RenderExportSession::~RenderExportSession() {
  *m_alive = false;
  Drop();
}

void RenderExportSession::Report(std::function<void()> call) {
  // The posted call holds its own copy of the flag, so the check still works after the session is
  // gone.
  std::shared_ptr<bool> alive = m_alive;
  m_post([alive, call = std::move(call)] {
    if (*alive) call();
  });
}

void RenderExportSession::Fail(const std::string& problem) {
  m_state = State::failed;
  // A later failure keeps the state failed but not its message; Problem() gives the first reason.
  if (m_problem.empty()) m_problem = problem;
}

void RenderExportSession::JoinThreads() {
  // A thread object is joinable only once it has started, so either thread may be missing here.
  if (m_imageThread.joinable()) m_imageThread.join();
  if (m_commitThread.joinable()) m_commitThread.join();
}

// --- Movie frames ------------------------------------------------------------------

void RenderExportSession::OnRoom(std::function<void()> room) { m_room = std::move(room); }

void RenderExportSession::OnWriteFailed(Told failed) { m_failed = std::move(failed); }

void RenderExportSession::SetBeforeFrame(std::function<void()> hook) {
  if (m_movie) m_movie->SetBeforeFrame(std::move(hook));
}

void RenderExportSession::SetStepHook(std::function<void(int step)> hook) {
  if (m_movie)
    m_movie->SetStepHook([hook = std::move(hook)](SwfMovieExport::Step step) { hook(int(step)); });
}

model::KeptFrameBytes RenderExportSession::ChargeFrame(CLineArtRenderer& job, bool images) const {
  // The frame is trimmed first, so the charge counts only what stays held. A frame whose images
  // are still to be drawn is charged for them as well.
  job.KeepOnlyMovieData();
  return model::KeptFrameBytes(m_doc, HeldJobBytes(job) + (images ? JobImageBytes(job) : 0));
}

void RenderExportSession::AddFrame(std::unique_ptr<CLineArtRenderer> job,
                                   model::KeptFrameBytes charge) {
  // A frame that is refused is deleted when `job` goes out of scope.
  if (job == nullptr || m_movie == nullptr || m_state != State::rendering) return;
  m_movie->AddFrame(std::move(job), std::move(charge));
}

// With kMaxWaitingFrames at 2, there is room while 0 or 1 frames wait.
bool RenderExportSession::HasRoom() const { return FramesWaiting() < kMaxWaitingFrames; }

size_t RenderExportSession::FramesKept() const {
  if (m_state == State::failed || m_state == State::dropped) return 0;
  // The held frame counts as one: 5 frames added and one held back give 6.
  return (m_movie ? m_movie->FramesAdded() : 0) + (m_held ? 1 : 0);
}

size_t RenderExportSession::FramesWaiting() const { return m_movie ? m_movie->FramesWaiting() : 0; }

void RenderExportSession::HoldFrame(std::unique_ptr<CLineArtRenderer> job, int frame, bool last) {
  if (job == nullptr) return;
  auto held = std::make_unique<HeldFrame>();
  // The charge is taken before the job moves, so if it throws, the parameter still owns and
  // deletes the job and m_held stays as it was.
  held->charge = ChargeFrame(*job, false);
  held->job = std::move(job);
  held->frame = frame;
  held->last = last;
  m_held = std::move(held);
}

std::unique_ptr<RenderExportSession::HeldFrame> RenderExportSession::TakeHeldFrame() {
  return std::move(m_held);
}

// --- The image -----------------------------------------------------------------------

bool RenderExportSession::WriteImage(WriteFunction write, Told ready) {
  // The call is refused without an image file, outside rendering, or once a thread has started,
  // since the thread stays joinable until it is joined.
  if (m_file == nullptr || m_state != State::rendering || m_imageThread.joinable()) return false;
  // Moving to finishing before the thread starts makes a second call return false.
  m_state = State::finishing;
  platform::AtomicFileWriter* file = m_file.get();
  try {
    m_imageThread = std::thread([this, file, write = std::move(write), ready = std::move(ready)] {
      std::string problem;
      try {
        // Any exception becomes a message for the user: bad_alloc through RenderFailureText,
        // anything else as the generic export error.
        problem = write(*file, m_imageCancelled);
      } catch (const std::bad_alloc& e) {
        problem = model::RenderFailureText(e);
      } catch (...) {
        problem = ExportErrorText(m_fileName);
      }
      // A painting stopped by a cancel has left no file to put in place.
      const bool cancelled = m_imageCancelled.load();
      // A cancel overrides whatever `write` returned.
      if (cancelled) problem = kCancelledText;
      Report([this, problem, ready, cancelled] {
        // If Drop or CompleteAndWait has moved the state on, the report ends here and `ready` is
        // not called.
        if (m_state != State::finishing) return;
        if (cancelled) {
          Drop();
        } else if (problem.empty()) {
          m_state = State::ready;
        } else {
          Fail(problem);
        }
        if (ready) ready(problem);
      });
    });
  } catch (const std::system_error&) {
    // The state turns failed with this reason, and the Drop that follows abandons the file but
    // keeps it failed.
    Fail(kNoThreadText);
    Drop();
    return false;
  }
  return true;
}

void RenderExportSession::CancelImage() { m_imageCancelled.store(true); }

void RenderExportSession::WaitForImage() {
  if (m_imageThread.joinable()) m_imageThread.join();
}

// --- The end ---------------------------------------------------------------------------

void RenderExportSession::Finish(Told ready) {
  // Only a movie session that is still rendering can finish; an image ends through WriteImage.
  if (m_movie == nullptr || m_state != State::rendering) return;
  m_state = State::finishing;
  m_movie->Finish([this, ready = std::move(ready)](const std::string& problem) {
    Report([this, problem, ready] {
      if (m_state != State::finishing) return;
      if (problem.empty())
        m_state = State::ready;
      else
        Fail(problem);
      if (ready) ready(problem);
    });
  });
}

bool RenderExportSession::Commit(Told written) {
  if (m_state != State::ready) return false;
  // The image's painting has ended: it reported the file ready.
  WaitForImage();
  // The image thread has been joined by now, so the commit thread is the only one using the file.
  m_state = State::committing;
  try {
    m_commitThread = std::thread([this, written = std::move(written)] {
      std::string problem;
      try {
        problem = CommitFile();
      } catch (const std::bad_alloc& e) {
        problem = model::RenderFailureText(e);
      } catch (...) {
        problem = ExportErrorText(m_fileName);
      }
      // Not in its place: the old file stays.
      if (!problem.empty() && m_file) m_file->Abandon();
      // EndCommit reads this only after JoinThreads has joined this thread.
      m_commitProblem = problem;
      Report([this, problem, written] {
        // If Drop or CompleteAndWait has already ended the commit, the state is no longer
        // committing and nothing more happens.
        if (m_state != State::committing) return;
        EndCommit();
        if (written) written(problem);
      });
    });
  } catch (const std::system_error&) {
    Fail(kNoThreadText);
    Drop();
    return false;
  }
  return true;
}

std::string RenderExportSession::CommitFile() {
  // A movie commits its own file. An image commits the writer, and a failure is worded by
  // m_commitFailure if one was given, otherwise by the writer.
  if (m_movie != nullptr) return m_movie->CommitFile();
  if (m_file->Commit()) return {};
  return m_commitFailure ? m_commitFailure(*m_file) : m_file->Reason();
}

void RenderExportSession::EndCommit() {
  // The commit thread is joined first, so m_commitProblem is complete when it is read.
  JoinThreads();
  if (m_commitProblem.empty())
    m_state = State::written;
  else
    Fail(m_commitProblem);
}

std::string RenderExportSession::CompleteAndWait() {
  // This branch covers any movie state before committing. The movie's end is written and committed
  // here on the owner's thread, and a failure's message is returned rather than stored in
  // m_problem.
  if (m_movie != nullptr &&
      (m_state == State::rendering || m_state == State::finishing || m_state == State::ready)) {
    // A report of Finish() still to come finds the state moved on and does nothing.
    m_state = State::committing;
    const std::string problem = m_movie->FinishAndWait();
    m_state = problem.empty() ? State::written : State::failed;
    return problem;
  }
  if (m_state == State::committing) {
    EndCommit();
    return m_commitProblem;
  }
  // Any other state gets the generic message, for example "Cannot write out.swf." for a dropped
  // export, or for an image still rendering.
  if (m_state == State::written) return {};
  // A failure told while the user was asked has its own reason.
  return m_state == State::failed && !m_problem.empty() ? m_problem
                                                        : "Cannot write " + m_fileName + ".";
}

std::string RenderExportSession::Drop() {
  // A painting under way stops at its next row.
  m_imageCancelled.store(true);
  // A commit that has begun cannot be taken back: it is waited for, and
  // the state says what became of the file.
  if (m_state == State::committing) {
    // EndCommit waits for the commit; a file that reached its place gives no message.
    EndCommit();
    if (m_state == State::written) return {};
    m_movie.reset();
    m_held.reset();
    return m_commitProblem;
  }
  // Both threads are joined here; the image thread was cancelled above, so it ends soon.
  JoinThreads();
  if (m_state == State::written) return {};
  // The movie's thread stops after the frame it writes; the file goes with it.
  m_movie.reset();
  m_held.reset();
  if (m_file) m_file->Abandon();
  // A failed export stays failed so that Problem() keeps its reason.
  if (m_state != State::failed) m_state = State::dropped;
  return {};
}
