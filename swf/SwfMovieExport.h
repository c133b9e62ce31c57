#pragma once
// A movie export's file and the thread that writes it. The frames of the
// range come in order as their jobs finish, their images drawn when strokes
// are wanted; the thread takes them one after the other: collects a frame's
// strokes from its images, writes the frame's tags into the file and deletes
// the frame. Finish() ends the movie and puts the file in its place; an
// export that is not finished leaves the old file as it was. The caller
// keeps the number of frames waiting small: each frame taken is told
// (OnFrameTaken), and FramesWaiting() says how many wait.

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
  // the movie was written.
  using Done = std::function<void(const std::string& problem)>;

  // `file` is open; the settings' file name is the one the messages give.
  SwfMovieExport(const SwfMovieSettings& settings,
                 std::unique_ptr<platform::AtomicFileWriter> file);
  // A finished export waits for its end; any other stops after the frame it
  // is writing, drops the rest and leaves the old file.
  ~SwfMovieExport();
  SwfMovieExport(const SwfMovieExport&) = delete;
  SwfMovieExport& operator=(const SwfMovieExport&) = delete;

  // The next frame of the movie, with the charge of its images, released
  // when the frame is deleted. Ignored after Finish().
  void AddFrame(std::unique_ptr<CLineArtRenderer> job, model::KeptFrameBytes images = {});
  // After the last frame: the movie's end written, its header completed and
  // the file put in its place; then `done`.
  void Finish(Done done);
  // Finish() and the wait for it; the message, empty when written.
  std::string FinishAndWait();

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

private:
  void Run();
  struct Frame {
    std::unique_ptr<CLineArtRenderer> job;
    model::KeptFrameBytes images;
  };
  void WriteFrame(CLineArtRenderer& job);
  std::string End();
  bool Put(const std::string& bytes);

  SwfMovieSettings m_settings;
  std::unique_ptr<platform::AtomicFileWriter> m_file;
  SwfMovieStream m_stream;
  bool m_writeFailed = false;
  bool m_outOfMemory = false;
  std::unique_ptr<StrokePixelRandom> m_random;  // the movie's pixels' random values
  bool m_randomRefused = false;
  size_t m_framesAdded = 0;  // the caller's thread only

  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_ended;
  std::deque<Frame> m_queue;
  std::function<void()> m_frameTaken;
  std::function<void()> m_beforeFrame;
  bool m_finishing = false;
  bool m_finished = false;
  bool m_stop = false;
  size_t m_framesWritten = 0;
  Done m_done;
  std::string m_problem;
  std::thread m_thread;
};
