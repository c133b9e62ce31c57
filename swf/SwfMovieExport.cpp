#include "swf/SwfMovieExport.h"

#include <algorithm>
#include <new>
#include <optional>
#include <utility>

#include "render/CLineArtRenderer.h"
#include "render/StrokePixelRandom.h"
#include "swf/SwfByteStreams.h"

#include <tbb/parallel_invoke.h>

namespace {

// The most pixels whose stroke random values a movie keeps, and what one
// pixel's values take.
constexpr size_t kMaxKeptRandomPixels = size_t(1) << 22;
constexpr uint64_t kRandomBytesPerPixel = 16;

size_t MoviePixels(const SwfMovieSettings& settings) {
  return size_t(std::max(0, settings.m_width)) * size_t(std::max(0, settings.m_height));
}

}  // namespace

SwfMovieExport::SwfMovieExport(const SwfMovieSettings& settings,
                               std::unique_ptr<platform::AtomicFileWriter> file,
                               const CVelmoraDoc* doc)
    : m_settings(settings), m_file(std::move(file)), m_stream(settings) {
  // The random values are weighed here, on the caller's thread: the
  // document is read only while no render job writes its intersection data.
  const size_t pixels = MoviePixels(settings);
  if (settings.m_renderStrokes && pixels > kMaxKeptRandomPixels) m_randomRefused = true;
  if (settings.m_renderStrokes && doc != nullptr && !m_randomRefused && pixels > 0) {
    try {
      m_randomCharge = model::KeptFrameBytes(*doc, uint64_t(pixels) * kRandomBytesPerPixel);
    } catch (const std::bad_alloc&) {
      m_randomRefused = true;
    }
  }
  SwfMemoryStream header;
  m_stream.Start(header);
  Put(header.str());
  m_thread = std::thread([this] { Run(); });
}

SwfMovieExport::~SwfMovieExport() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_finishing) m_stop = true;
  }
  m_wake.notify_all();
  m_thread.join();
  // Not put in place: the old file stays.
  if (m_file && !m_committed) m_file->Abandon();
}

void SwfMovieExport::AddFrame(std::unique_ptr<CLineArtRenderer> job, model::KeptFrameBytes images) {
  if (job == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_finishing) return;
    m_queue.push_back(Frame{std::move(job), std::move(images)});
  }
  ++m_framesAdded;
  m_wake.notify_all();
}

void SwfMovieExport::Finish(Done done) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_finishing) return;
    m_finishing = true;
    m_done = std::move(done);
  }
  m_wake.notify_all();
}

std::string SwfMovieExport::FinishAndWait() {
  Finish(nullptr);
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_ended.wait(lock, [this] { return m_finished; });
    if (!m_problem.empty()) return m_problem;
  }
  return CommitFile();
}

std::string SwfMovieExport::CommitFile() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_finished) return "Cannot write " + m_settings.m_fileName + ": the movie is not complete.";
    if (!m_problem.empty()) return m_problem;
  }
  if (m_committed) return {};
  if (m_file->Commit()) {
    m_committed = true;
    return {};
  }
  const bool writeFailed = m_file->Failure() == platform::WriteFailure::writeFailed;
  const std::string reason = m_file->Reason();
  m_file->Abandon();
  // A pipe or a device is written at this step; a file is renamed.
  if (writeFailed) return WriteFailedText();
  return "Cannot open " + m_settings.m_fileName + ": " + reason;
}

void SwfMovieExport::OnWriteFailed(std::function<void(const std::string& message)> failed) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_writeFailed = std::move(failed);
}

size_t SwfMovieExport::FramesWritten() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_framesWritten;
}

size_t SwfMovieExport::FramesWaiting() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_queue.size();
}

void SwfMovieExport::OnFrameTaken(std::function<void()> taken) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_frameTaken = std::move(taken);
}

void SwfMovieExport::SetBeforeFrame(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_beforeFrame = std::move(hook);
}

void SwfMovieExport::Run() {
  // The frame whose strokes are collected: its shapes and tags come next,
  // while the strokes of the frame after it are collected.
  std::optional<Frame> ready;
  for (;;) {
    std::optional<Frame> next;
    std::function<void()> taken, before;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      // With a frame ready the thread goes on at once: its tags are written
      // (and a failed write told) without waiting for the next frame.
      if (!ready) m_wake.wait(lock, [this] { return m_stop || !m_queue.empty() || m_finishing; });
      if (m_stop) return;
      if (!m_queue.empty()) {
        next = std::move(m_queue.front());
        m_queue.pop_front();
        taken = m_frameTaken;
        before = m_beforeFrame;
      } else if (!ready) {
        break;  // finishing, and every frame is written
      }
    }
    if (taken) taken();
    if (before) before();
    // The movie given up writes nothing more: the frames are only deleted.
    const bool writing = !m_writeFailedSeen && !m_outOfMemory;
    const bool makeShapes = ready && writing && !m_stream.TooLarge();
    bool strokesFailed = false, shapesFailed = false;
    auto strokes = [&] {
      if (!next) return;
      try {
        if (writing) CollectFrameStrokes(*next->job);
      } catch (const std::bad_alloc&) {
        strokesFailed = true;
      }
      next->job->DeleteBitmaps();
    };
    auto shapes = [&] {
      if (!makeShapes) return;
      try {
        MakeSwfFrameShapes(*ready->job, m_settings, m_shapes);
      } catch (const std::bad_alloc&) {
        shapesFailed = true;
      }
    };
    if (next && makeShapes) {
      tbb::parallel_invoke(strokes, shapes);
    } else {
      strokes();
      shapes();
    }
    if (strokesFailed || shapesFailed) m_outOfMemory = true;
    if (ready) {
      try {
        if (makeShapes && !m_outOfMemory) WriteShapes();
      } catch (const std::bad_alloc&) {
        // The movie is given up; the frames still to come are only deleted.
        m_outOfMemory = true;
      }
      ready.reset();
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_framesWritten;
    }
    ready = std::move(next);
  }
  std::string problem;
  try {
    if (!m_outOfMemory) problem = End();
  } catch (const std::bad_alloc&) {
    m_outOfMemory = true;
  }
  if (m_outOfMemory) {
    m_file->Abandon();
    problem = "There is not enough memory for the movie: " + m_settings.m_fileName + " was not written.";
  }
  Done done;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_problem = problem;
    m_finished = true;
    done = std::move(m_done);
  }
  m_ended.notify_all();
  if (done) done(problem);
}

void SwfMovieExport::CollectFrameStrokes(CLineArtRenderer& job) {
  // The strokes come from the frame's images, which go with them; the
  // pixels' random values serve every frame of the movie.
  if (!m_settings.m_renderStrokes) return;
  const size_t pixels = MoviePixels(m_settings);
  if (m_random == nullptr && !m_randomRefused && pixels > 0) {
    try {
      // Kept for images of up to 64 MB of values (charged at the start); a
      // larger movie's frames take their own, as they do without the
      // memory for them.
      m_random = std::make_unique<StrokePixelRandom>(pixels);
    } catch (const std::bad_alloc&) {
      m_randomCharge = model::KeptFrameBytes();
      m_randomRefused = true;
    }
  }
  if (m_random != nullptr)
    CollectStrokesKeepingRandom(job, *m_random);
  else
    job.CollectStrokes();
}

void SwfMovieExport::WriteShapes() {
  SwfMemoryStream tags;
  const bool added = m_stream.AddFrame(m_shapes, tags);
  // The frame's bytes are not kept once they are in the file.
  m_shapes.bodies.clear();
  if (added) Put(tags.str());
}

std::string SwfMovieExport::End() {
  if (m_stream.TooLarge()) return m_stream.TooLargeText();
  SwfMemoryStream tags;
  m_stream.End(tags);
  if (Put(tags.str())) {
    for (const SwfMovieStream::Patch& patch : m_stream.HeaderPatches(m_file->Size()))
      if (!m_file->WriteAt(patch.offset, patch.bytes.data(), patch.bytes.size())) {
        m_writeFailedSeen = true;
        break;
      }
  }
  if (!m_writeFailedSeen) return {};
  m_file->Abandon();
  return WriteFailedText();
}

std::string SwfMovieExport::WriteFailedText() const {
  return SwfWriteFailedText(m_settings.m_fileName) + "\n" + m_file->Reason();
}

bool SwfMovieExport::Put(const std::string& bytes) {
  if (m_writeFailedSeen) return false;
  if (m_file->Write(bytes.data(), bytes.size())) return true;
  // Told at once: the frames still to come are of no use.
  m_writeFailedSeen = true;
  std::function<void(const std::string&)> failed;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    failed = m_writeFailed;
  }
  if (failed) failed(WriteFailedText());
  return false;
}
