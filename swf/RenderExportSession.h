#pragma once
// One export's life, from its first frame's job to its file, in one owner:
// the target file opened at the start, the movie's finished frames waiting
// for the export's thread (trimmed to what the movie needs and charged by
// what they hold against the memory budget), the frame held back while the
// thread is behind, the threads that write the movie or the image and put
// the file in its place, and the file dropped (the old one kept, no
// temporary left) when the export does not end written.
//
// It holds no window. The view starts it, hands it frames, shows what it
// reports and tells it what the user answered. Its threads report through
// the `post` function given at the start, which runs a call on the owner's
// thread later; a report that arrives after the session has gone is dropped.
//
// The states follow one another in this order; an export may be dropped or
// fail from any state before `committing`; a commit that has begun ends
// `written` or `failed`, whatever comes meanwhile:
//   rendering  the frames come (the image waits for its painting)
//   finishing  the movie's end, or the image, is written on the export's thread
//   ready      the file is complete and waits to be put in place (Commit)
//   committing the file is put in its place
//   written    the file is in its place
//   dropped    given up: the old file stays, no temporary is left
//   failed     a write failed: the old file stays; the reason was reported
//              and is kept (Problem)

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "model/RenderBudget.h"
#include "swf/SwfMovieWriter.h"

class CLineArtRenderer;
class CVelmoraDoc;
class SwfMovieExport;
namespace platform {
class AtomicFileWriter;
}

class RenderExportSession {
public:
  enum class State { rendering, finishing, ready, committing, written, dropped, failed };
  // Runs `call` on the owner's thread after the caller has returned.
  using Post = std::function<void(std::function<void()> call)>;
  // A report with the message for the user; empty when all went well.
  using Told = std::function<void(const std::string& problem)>;

  // A movie's frames that wait for the export's thread are at most this
  // many; a finished frame beyond them is held back (HoldFrame).
  static constexpr size_t kMaxWaitingFrames = 2;

  // Opens the target file of a movie or an image of `doc` and, for a movie,
  // starts its thread. Null with `message` set (why, and that nothing was
  // rendered) when the file cannot be opened or the thread cannot start.
  static std::unique_ptr<RenderExportSession> StartMovie(const SwfMovieSettings& settings,
                                                         const CVelmoraDoc& doc, Post post,
                                                         std::string& message);
  // `commitFailure` words a commit that failed, from the file's failure.
  static std::unique_ptr<RenderExportSession> StartImage(
      const std::string& path, const CVelmoraDoc& doc, Post post,
      std::function<std::string(const platform::AtomicFileWriter& file)> commitFailure,
      std::string& message);
  // Drops the export unless it was written; waits for its threads.
  ~RenderExportSession();
  RenderExportSession(const RenderExportSession&) = delete;
  RenderExportSession& operator=(const RenderExportSession&) = delete;

  State GetState() const { return m_state; }
  // Why the export failed; empty unless failed.
  const std::string& Problem() const { return m_problem; }
  const std::string& FileName() const { return m_fileName; }

  // --- Movie frames (owner's thread) ------------------------------------------
  // Set before the first frame: `room` when the export's thread has taken a
  // frame (a held frame may go on); `failed` with the writer's reason when a
  // write of the movie fails, after which the export is over (failed).
  void OnRoom(std::function<void()> room);
  void OnWriteFailed(Told failed);
  // Trims a finished frame to what the movie needs and charges what it then
  // holds, with its images when they are still to be drawn (`images`).
  // Throws model::RenderTooLarge when that does not fit.
  model::KeptFrameBytes ChargeFrame(CLineArtRenderer& job, bool images) const;
  // A charged frame, its images drawn when strokes are wanted, queued for
  // the export's thread. Ignored unless rendering.
  void AddFrame(std::unique_ptr<CLineArtRenderer> job, model::KeptFrameBytes charge);
  // Whether a finished frame can be added now without passing kMaxWaitingFrames.
  bool HasRoom() const;
  // The frames handed to the export's thread and the one held back, while
  // the movie can still be written (none once it failed or was dropped).
  size_t FramesKept() const;
  // The frames waiting for the export's thread now.
  size_t FramesWaiting() const;

  // A finished frame held back while the thread is behind, before its
  // images are drawn: trimmed and charged as it is; `frame` is the
  // document's frame it shows and `last` whether the range ends with it.
  struct HeldFrame {
    std::unique_ptr<CLineArtRenderer> job;
    int frame = 0;
    bool last = false;
    model::KeptFrameBytes charge;
  };
  // Throws model::RenderTooLarge, deleting the frame, when it cannot be held.
  void HoldFrame(std::unique_ptr<CLineArtRenderer> job, int frame, bool last);
  bool HasHeldFrame() const { return m_held != nullptr; }
  std::unique_ptr<HeldFrame> TakeHeldFrame();

  // For tests: runs on the export's thread before each frame is written.
  void SetBeforeFrame(std::function<void()> hook);
  // For tests: runs on the export's thread as each step of the movie begins.
  void SetStepHook(std::function<void(int step)> hook);

  // --- The image (owner's thread) ---------------------------------------------
  // `write` runs on the export's thread: it paints the image and compresses
  // it into the file, giving the message for the user or "" when the file is
  // complete; then `ready` is reported. It looks at `cancelled` as it goes
  // and stops soon after it is set (giving kCancelledText). False, with
  // nothing run, when the thread cannot start: the export has failed.
  using WriteFunction = std::function<std::string(platform::AtomicFileWriter& file,
                                                  const std::atomic<bool>& cancelled)>;
  bool WriteImage(WriteFunction write, Told ready);
  // What an image's write gives when it stopped for a cancel.
  static constexpr const char* kCancelledText = "The export was cancelled.";
  // The image's painting and compression stop soon: the file will not be written.
  void CancelImage();
  // Waits until the image's `write` has returned (a job that ends meanwhile).
  void WaitForImage();

  // --- The end (owner's thread) -----------------------------------------------
  // The movie's end is written on the export's thread; `ready` is reported,
  // with an empty message when the file waits for Commit().
  void Finish(Told ready);
  // Puts the ready file in its place off the owner's thread (a pipe's
  // reader may make that wait); `written` is reported. False, reporting
  // nothing, when no thread can start: the export has failed, the old file kept.
  bool Commit(Told written);
  // Finish() and Commit() with the waits for both, on the owner's thread:
  // the frames kept so far written now. The message, empty when written.
  std::string CompleteAndWait();
  // Gives the export up whatever its state, unless written: the old file
  // stays and no temporary is left. A commit that has begun is waited for
  // and ends the export written, or failed with its message returned.
  std::string Drop();

private:
  RenderExportSession(const CVelmoraDoc& doc, Post post);
  // Runs `call` on the owner's thread unless the session has gone by then.
  void Report(std::function<void()> call);
  void JoinThreads();
  // The state failed, with the first reason kept.
  void Fail(const std::string& problem);
  // The commit's thread's work: the message, empty when the file is in place.
  std::string CommitFile();
  // The commit's thread waited for, and its outcome taken into the state.
  void EndCommit();

  const CVelmoraDoc& m_doc;
  Post m_post;
  // Cleared by the destructor on the owner's thread: reports that come
  // later find it so and do nothing.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  State m_state = State::rendering;
  std::string m_problem;
  std::atomic<bool> m_imageCancelled{false};
  std::string m_fileName;
  std::unique_ptr<platform::AtomicFileWriter> m_file;  // the image's
  std::function<std::string(const platform::AtomicFileWriter&)> m_commitFailure;
  std::unique_ptr<SwfMovieExport> m_movie;
  std::unique_ptr<HeldFrame> m_held;
  std::function<void()> m_room;
  Told m_failed;
  std::thread m_imageThread;
  std::thread m_commitThread;
  std::string m_commitProblem;  // written by the commit's thread before it ends
};
