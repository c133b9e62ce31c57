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
    // Also while the movie's end is written: the file is not wanted.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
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

namespace {

// What stopped a step of the export's thread: the memory, or an unexpected
// error (its message).
struct StepFailure {
  bool outOfMemory = false;
  std::string error;
  bool Any() const { return outOfMemory || !error.empty(); }
};

// Runs one step of the export's thread; whatever it throws stays here.
template <class Step>
void RunStep(StepFailure& failure, const std::string& fileName, Step&& step) noexcept {
  try {
    step();
  } catch (const std::bad_alloc&) {
    failure.outOfMemory = true;
  } catch (...) {
    try {
      failure.error = ExportErrorText(fileName);
    } catch (...) {
      failure.outOfMemory = true;
    }
  }
}

}  // namespace

void SwfMovieExport::SetStepHook(std::function<void(Step)> hook) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_stepHook = std::move(hook);
}

void SwfMovieExport::Run() {
  // The frame whose strokes are collected: its shapes and tags come next,
  // while the strokes of the frame after it are collected.
  std::optional<Frame> ready;
  StepFailure failure;
  const std::string& name = m_settings.m_fileName;
  for (;;) {
    std::optional<Frame> next;
    std::function<void()> taken, before;
    std::function<void(Step)> hook;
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
      hook = m_stepHook;
    }
    const bool failedBefore = !failure.error.empty();
    if (taken) RunStep(failure, name, taken);
    if (before) RunStep(failure, name, before);
    // The movie given up writes nothing more: the frames are only deleted.
    const bool writing = !m_writeFailedSeen && !failure.Any();
    const bool makeShapes = ready && writing && !m_stream.TooLarge();
    StepFailure strokesFailure, shapesFailure;
    auto strokes = [&] {
      if (!next) return;
      if (writing)
        RunStep(strokesFailure, name, [&] {
          if (hook) hook(Step::strokes);
          CollectFrameStrokes(*next->job);
        });
      next->job->DeleteBitmaps();
    };
    auto shapes = [&] {
      if (makeShapes)
        RunStep(shapesFailure, name, [&] {
          if (hook) hook(Step::shapes);
          MakeSwfFrameShapes(*ready->job, m_settings, m_shapes);
        });
    };
    if (next && makeShapes) {
      tbb::parallel_invoke(strokes, shapes);
    } else {
      strokes();
      shapes();
    }
    for (StepFailure* step : {&strokesFailure, &shapesFailure}) {
      failure.outOfMemory = failure.outOfMemory || step->outOfMemory;
      if (failure.error.empty()) failure.error = step->error;
    }
    if (ready) {
      // The movie given up: the frames still to come are only deleted.
      if (makeShapes && !failure.Any()) RunStep(failure, name, [&] { WriteShapes(); });
      ready.reset();
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_framesWritten;
    }
    // An unexpected error is told at once, as a failed write is.
    if (!failedBefore && !failure.error.empty() && !m_writeFailedSeen)
      TellWriteFailed(failure.error);
    ready = std::move(next);
  }
  std::string problem;
  std::function<void(Step)> hook;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    hook = m_stepHook;
  }
  if (!failure.Any())
    RunStep(failure, name, [&] {
      if (hook) hook(Step::end);
      problem = End();
    });
  if (failure.Any()) {
    m_file->Abandon();
    problem = !failure.error.empty()
                  ? failure.error
                  : "There is not enough memory for the movie: " + name + " was not written.";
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
  TellWriteFailed(WriteFailedText());
  return false;
}

void SwfMovieExport::TellWriteFailed(const std::string& message) {
  std::function<void(const std::string&)> failed;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    failed = m_writeFailed;
  }
  if (failed) failed(message);
}
