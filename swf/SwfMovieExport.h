#pragma once
// A movie export's file and the thread that writes it. The frames of the
// range come in order as their jobs finish, their images drawn when strokes
// are wanted; the thread takes them one after the other: collects a frame's
// strokes from its images, makes the frame's shapes (its meshes side by side
// on oneTBB's threads), writes its tags into the file and deletes the frame.
// Two frames are worked on at once: the strokes of one are collected while
// the shapes of the one before it are made; the tags are written strictly in
// the frames' order, and the file is the one a frame after the other gives. Finish() writes the movie's end and completes its header;
// CommitFile() then puts the file in its place. An export that is not
// committed leaves the old file as it was. The caller keeps the number of
// frames waiting small: each frame taken is told (OnFrameTaken), and
// FramesWaiting() says how many wait. The first write that fails is told at
// once (OnWriteFailed); the frames after it are only deleted.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "model/RenderBudget.h"
#include "platform/FileIo.h"
#include "render/StrokePixelRandom.h"
#include "swf/SwfMovieWriter.h"

class SwfMovieExport {
public:
  // Called on the export's thread with the message for the user, empty when
  // the movie's file is complete.
  using Done = std::function<void(const std::string& problem)>;

  // `file` is open; the settings' file name is the one the messages give.
  // With `doc`, the random values the movie's strokes keep are charged
  // against what the memory budget leaves beside it. Throws
  // std::system_error when the thread cannot be started.
  SwfMovieExport(const SwfMovieSettings& settings,
                 std::unique_ptr<platform::AtomicFileWriter> file,
                 const CVelmoraDoc* doc = nullptr);
  // Stops after the frame being written, drops the rest and, unless the
  // file was committed, leaves the old file and no temporary one.
  ~SwfMovieExport();
  SwfMovieExport(const SwfMovieExport&) = delete;
  SwfMovieExport& operator=(const SwfMovieExport&) = delete;

  // The next frame of the movie, with the charge of its images, released
  // when the frame is deleted. Ignored after Finish().
  void AddFrame(std::unique_ptr<CLineArtRenderer> job, model::KeptFrameBytes images = {});
  // After the last frame: the movie's end written and its header completed
  // on the export's thread; then `done`, with an empty message when the file
  // waits for CommitFile().
  void Finish(Done done);
  // Once Finish() has told an empty message: puts the file in its place
  // (any one thread; a pipe may make it wait for its reader). The message,
  // empty when written.
  std::string CommitFile();
  // Finish(), the wait for it and CommitFile(); the message, empty when written.
  std::string FinishAndWait();
  // `failed` is called once, on the export's thread, with the message for
  // the user when a write of the movie fails, or an unexpected error stops
  // the movie. Set before the first frame.
  void OnWriteFailed(std::function<void(const std::string& message)> failed);

  size_t FramesAdded() const { return m_framesAdded; }
  // The frames written into the file so far.
  size_t FramesWritten() const;
  // The frames added and not yet taken by the thread.
  size_t FramesWaiting() const;
  // `taken` is called on the export's thread each time it takes a frame.
  // Set before the first frame.
  void OnFrameTaken(std::function<void()> taken);
  // For tests: `hook` runs on the export's thread before each frame is
  // written, to make the thread slow. Set before the first frame.
  void SetBeforeFrame(std::function<void()> hook);
  // For tests: `hook` runs on the export's thread as each of these steps
  // begins, inside it.
  enum class Step { strokes, shapes, end };
  void SetStepHook(std::function<void(Step)> hook);

private:
  void Run();
  struct Frame {
    std::unique_ptr<CLineArtRenderer> job;
    model::KeptFrameBytes images;
  };
  // The frame's strokes collected from its images (when strokes are wanted).
  void CollectFrameStrokes(CLineArtRenderer& job);
  // The tags of the frame whose shapes m_shapes holds, written.
  void WriteShapes();
  std::string End();
  bool Put(const std::string& bytes);
  // Tells the caller (OnWriteFailed) that the movie cannot be written.
  void TellWriteFailed(const std::string& message);
  std::string WriteFailedText() const;

  SwfMovieSettings m_settings;
  std::unique_ptr<platform::AtomicFileWriter> m_file;
  SwfMovieStream m_stream;
  SwfFrameShapes m_shapes;  // the shapes of the frame written next
  bool m_writeFailedSeen = false;
  std::unique_ptr<StrokePixelRandom> m_random;  // the movie's pixels' random values
  model::KeptFrameBytes m_randomCharge;
  bool m_randomRefused = false;
  bool m_committed = false;
  size_t m_framesAdded = 0;  // the caller's thread only

  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_ended;
  std::deque<Frame> m_queue;
  std::function<void()> m_frameTaken;
  std::function<void()> m_beforeFrame;
  std::function<void(Step)> m_stepHook;
  std::function<void(const std::string&)> m_writeFailed;
  bool m_finishing = false;
  bool m_finished = false;
  bool m_stop = false;
  size_t m_framesWritten = 0;
  Done m_done;
  std::string m_problem;
  std::thread m_thread;
};
