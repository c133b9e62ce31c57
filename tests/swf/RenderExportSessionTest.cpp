// The one owner of an export's life: its file opened at the start, the file
// written and put in its place only when the owner says so, and given up
// (the old file kept, nothing left beside it) whatever state it has reached.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>

#include "SwfMovieFixtures.h"
#include "model/CVelmoraDoc.h"
#include "platform/FileIo.h"
#include "swf/RenderExportSession.h"

namespace {

using State = RenderExportSession::State;

// The owner's thread is the test's: the session's reports wait in a queue
// until the test runs them, as an event loop would.
class Owner {
public:
  RenderExportSession::Post Post() {
    return [this](std::function<void()> call) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_calls.push_back(std::move(call));
      m_wake.notify_all();
    };
  }
  // Waits for the next report and runs it; false when none came in time.
  bool RunNext() {
    std::function<void()> call;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      if (!m_wake.wait_for(lock, std::chrono::seconds(60), [this] { return !m_calls.empty(); }))
        return false;
      call = std::move(m_calls.front());
      m_calls.pop_front();
    }
    call();
    return true;
  }
  bool RunUntil(const std::function<bool()>& done) {
    while (!done())
      if (!RunNext()) return false;
    return true;
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_calls;
};

std::string Folder(const std::string& name) {
  const std::string folder = std::string(LORINDEL_TEST_DATA_DIR) + "/" + name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An image export of `path` whose write reports the file's own reason.
std::unique_ptr<RenderExportSession> StartImage(const std::string& path, CVelmoraDoc& doc,
                                                Owner& owner) {
  std::string message;
  auto session = RenderExportSession::StartImage(
      path, doc, owner.Post(), [](const platform::AtomicFileWriter& f) { return f.Reason(); },
      message);
  EXPECT_TRUE(session != nullptr) << message;
  return session;
}

size_t EntriesIn(const std::string& folder) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

SwfMovieSettings Settings(const std::string& path) {
  SwfMovieSettings s;
  s.m_fileName = path;
  s.m_width = 300;
  s.m_height = 200;
  return s;
}

// Hands the session `frames` finished frames, each charged as the view does.
void AddFrames(RenderExportSession& session, int frames) {
  for (int f = 0; f < frames; ++f) {
    auto job = SceneFrame(f);
    model::KeptFrameBytes charge = session.ChargeFrame(*job, false);
    session.AddFrame(std::move(job), std::move(charge));
  }
}

}  // namespace

// The user's No, wherever the movie has got to: its frames still coming,
// its end being written, or complete and waiting to be put in its place.
TEST(RenderExportSession, ADroppedMovieLeavesTheOldFileWhateverItsState) {
  CVelmoraDoc doc;
  for (State at : {State::rendering, State::finishing, State::ready}) {
    SCOPED_TRACE(int(at));
    const std::string folder = Folder("session_dropped");
    const std::string path = folder + "/movie.swf";
    std::ofstream(path) << "the old movie";
    Owner owner;
    std::string message;
    auto session = RenderExportSession::StartMovie(Settings(path), doc, owner.Post(), message);
    ASSERT_TRUE(session != nullptr) << message;
    AddFrames(*session, 3);
    EXPECT_EQ(session->FramesKept(), 3u);
    bool ready = false;
    if (at != State::rendering) session->Finish([&](const std::string& problem) {
      EXPECT_EQ(problem, "");
      ready = true;
    });
    if (at == State::ready) {
      ASSERT_TRUE(owner.RunUntil([&] { return ready; }));
    }
    EXPECT_EQ(session->GetState(), at);
    session->Drop();
    EXPECT_EQ(session->GetState(), State::dropped);
    EXPECT_EQ(session->FramesKept(), 0u);
    session.reset();
    EXPECT_EQ(ReadText(path), "the old movie");
    EXPECT_EQ(EntriesIn(folder), 1u);
  }
}

// Finished and committed: the movie takes the old file's place, once the
// owner has run both reports; the frames it holds are all of those kept.
TEST(RenderExportSession, ACommittedMovieReplacesTheOldFile) {
  CVelmoraDoc doc;
  const std::string folder = Folder("session_written");
  const std::string path = folder + "/movie.swf";
  std::ofstream(path) << "the old movie";
  Owner owner;
  std::string message;
  auto session = RenderExportSession::StartMovie(Settings(path), doc, owner.Post(), message);
  ASSERT_TRUE(session != nullptr) << message;
  AddFrames(*session, 4);
  std::string ready = "not told", written = "not told";
  session->Finish([&](const std::string& problem) { ready = problem; });
  ASSERT_TRUE(owner.RunUntil([&] { return ready != "not told"; }));
  EXPECT_EQ(ready, "");
  // Complete, but not yet in its place.
  EXPECT_EQ(ReadText(path), "the old movie");
  ASSERT_TRUE(session->Commit([&](const std::string& problem) { written = problem; }));
  ASSERT_TRUE(owner.RunUntil([&] { return written != "not told"; }));
  EXPECT_EQ(written, "");
  EXPECT_EQ(session->GetState(), State::written);
  session.reset();
  const std::string movie = ReadText(path);
  ASSERT_GT(movie.size(), 20u);
  EXPECT_EQ(movie.substr(0, 3), "FWS");
  EXPECT_EQ(EntriesIn(folder), 1u);
}

// A close's Yes writes the frames kept so far at once, from any state
// before the file is in its place.
TEST(RenderExportSession, CompletingAndWaitingWritesTheFramesKeptSoFar) {
  CVelmoraDoc doc;
  for (State at : {State::rendering, State::finishing}) {
    SCOPED_TRACE(int(at));
    const std::string folder = Folder("session_completed");
    const std::string path = folder + "/movie.swf";
    Owner owner;
    std::string message;
    auto session = RenderExportSession::StartMovie(Settings(path), doc, owner.Post(), message);
    ASSERT_TRUE(session != nullptr) << message;
    AddFrames(*session, 1);
    if (at == State::finishing) session->Finish([](const std::string&) {});
    EXPECT_EQ(session->CompleteAndWait(), "");
    EXPECT_EQ(session->GetState(), State::written);
    EXPECT_EQ(ReadText(path).substr(0, 3), "FWS");
    session.reset();
    EXPECT_EQ(EntriesIn(folder), 1u);
  }
}

// An image: painted and compressed on the export's thread, then put in its
// place when the owner commits it; a painting that fails keeps the old file.
TEST(RenderExportSession, AnImageIsWrittenOnlyWhenItsPaintingSucceeded) {
  CVelmoraDoc doc;
  for (bool paints : {true, false}) {
    SCOPED_TRACE(paints);
    const std::string folder = Folder("session_image");
    const std::string path = folder + "/image.jpg";
    std::ofstream(path) << "the old image";
    Owner owner;
    auto session = StartImage(path, doc, owner);
    ASSERT_TRUE(session != nullptr);
    std::string ready = "not told";
    ASSERT_TRUE(session->WriteImage(
        [paints](platform::AtomicFileWriter& file, const std::atomic<bool>&) -> std::string {
          if (!paints) return "There is not enough memory for an image of this size.";
          return file.Write("the new image", 13) ? "" : file.Reason();
        },
        [&](const std::string& problem) { ready = problem; }));
    ASSERT_TRUE(owner.RunUntil([&] { return ready != "not told"; }));
    if (paints) {
      EXPECT_EQ(ready, "");
      std::string written = "not told";
      ASSERT_TRUE(session->Commit([&](const std::string& problem) { written = problem; }));
      ASSERT_TRUE(owner.RunUntil([&] { return written != "not told"; }));
      EXPECT_EQ(written, "");
    } else {
      EXPECT_EQ(session->GetState(), State::failed);
      EXPECT_FALSE(session->Commit([](const std::string&) {}));
    }
    session.reset();
    EXPECT_EQ(ReadText(path), paints ? "the new image" : "the old image");
    EXPECT_EQ(EntriesIn(folder), 1u);
  }
}

// A target that cannot be opened starts no export, and says why.
TEST(RenderExportSession, AnUnopenableTargetStartsNothing) {
  CVelmoraDoc doc;
  const std::string folder = Folder("session_unopenable");
  Owner owner;
  std::string message;
  EXPECT_EQ(RenderExportSession::StartMovie(Settings(folder), doc, owner.Post(), message), nullptr);
  EXPECT_EQ(message, "Cannot create " + folder + ": " + folder + " is a folder. Nothing was rendered.");
}

namespace {

// Removes the export's temporary file beside the target, so that putting
// it in its place fails.
void RemoveTemporary(const std::string& folder, const std::string& target) {
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename() != std::filesystem::path(target).filename())
      std::filesystem::remove(entry.path());
}

}  // namespace

// The close drops the export while its file is being put in its place: the
// commit is waited for, and the state says what became of the file; a
// commit that failed gives its reason.
TEST(RenderExportSession, ADropDuringTheCommitSaysWhatBecameOfTheFile) {
  CVelmoraDoc doc;
  for (bool commitFails : {false, true}) {
    SCOPED_TRACE(commitFails);
    const std::string folder = Folder("session_drop_commit");
    const std::string path = folder + "/movie.swf";
    std::ofstream(path) << "the old movie";
    Owner owner;
    std::string message;
    auto session = RenderExportSession::StartMovie(Settings(path), doc, owner.Post(), message);
    ASSERT_TRUE(session != nullptr) << message;
    AddFrames(*session, 2);
    bool ready = false;
    session->Finish([&](const std::string& problem) {
      EXPECT_EQ(problem, "");
      ready = true;
    });
    ASSERT_TRUE(owner.RunUntil([&] { return ready; }));
    if (commitFails) RemoveTemporary(folder, path);
    bool told = false;
    ASSERT_TRUE(session->Commit([&](const std::string&) { told = true; }));
    EXPECT_EQ(session->GetState(), State::committing);
    const std::string problem = session->Drop();
    EXPECT_EQ(session->GetState(), commitFails ? State::failed : State::written);
    if (commitFails) {
      EXPECT_NE(problem.find("Cannot open " + path), std::string::npos) << problem;
      EXPECT_EQ(session->Problem(), problem);
    } else {
      EXPECT_EQ(problem, "");
    }
    // The commit's own report, still to come, has nothing more to say.
    ASSERT_TRUE(owner.RunNext());
    EXPECT_FALSE(told);
    session.reset();
    EXPECT_EQ(ReadText(path).substr(0, 3), commitFails ? "the" : "FWS");
    EXPECT_EQ(EntriesIn(folder), 1u);
  }
}

// Whatever a step on one of the export's threads throws ends the export
// with a message that names it, the old file kept: the movie's strokes,
// shapes and end, the image's painting, and the commit.
TEST(RenderExportSession, AnUnexpectedErrorOnAnExportThreadEndsTheExport) {
  CVelmoraDoc doc;
  enum Where { strokes = 0, shapes = 1, end = 2, image, commit };
  for (Where where : {strokes, shapes, end, image, commit}) {
    SCOPED_TRACE(int(where));
    const bool movie = where <= end;
    const std::string folder = Folder("session_error");
    const std::string path = folder + (movie ? "/movie.swf" : "/image.jpg");
    std::ofstream(path) << "the old file";
    Owner owner;
    std::string message;
    std::unique_ptr<RenderExportSession> session;
    if (movie) {
      SwfMovieSettings settings = Settings(path);
      settings.m_renderStrokes = 1;
      session = RenderExportSession::StartMovie(settings, doc, owner.Post(), message);
    } else {
      session = RenderExportSession::StartImage(
          path, doc, owner.Post(),
          [](const platform::AtomicFileWriter&) -> std::string {
            throw std::logic_error("planted");
          },
          message);
    }
    ASSERT_TRUE(session != nullptr) << message;
    std::string told = "not told";
    auto tell = [&](const std::string& problem) {
      if (told == "not told") told = problem;
    };
    if (movie) {
      session->OnWriteFailed(tell);
      session->SetStepHook([where](int step) {
        if (step == int(where)) throw std::runtime_error("planted");
      });
      AddFrames(*session, 3);
      session->Finish(tell);
    } else {
      ASSERT_TRUE(session->WriteImage(
          [where](platform::AtomicFileWriter& file, const std::atomic<bool>&) -> std::string {
            if (where == image) throw std::logic_error("planted");
            return file.Write("the new image", 13) ? "" : file.Reason();
          },
          tell));
      ASSERT_TRUE(owner.RunUntil([&] { return told != "not told"; }));
      if (where == commit) {
        EXPECT_EQ(told, "");
        told = "not told";
        RemoveTemporary(folder, path);
        ASSERT_TRUE(session->Commit(tell));
      }
    }
    ASSERT_TRUE(owner.RunUntil([&] { return told != "not told"; }));
    EXPECT_NE(told.find("unexpected error \"planted\""), std::string::npos) << told;
    EXPECT_EQ(session->GetState(), State::failed);
    // The reason stays for a close that asks for the file afterwards.
    EXPECT_EQ(session->CompleteAndWait(), told);
    session.reset();
    EXPECT_EQ(ReadText(path), "the old file");
    EXPECT_EQ(EntriesIn(folder), 1u);
  }
}

// A cancel, or the export dropped, while the image is painted stops the
// painting where it is: no file, the old one kept.
TEST(RenderExportSession, AnImageBeingPaintedStopsAtACancel) {
  CVelmoraDoc doc;
  for (bool dropped : {false, true}) {
    SCOPED_TRACE(dropped);
    const std::string folder = Folder("session_image_cancel");
    const std::string path = folder + "/image.jpg";
    std::ofstream(path) << "the old image";
    Owner owner;
    auto session = StartImage(path, doc, owner);
    ASSERT_TRUE(session != nullptr);
    std::mutex mutex;
    std::condition_variable painting;
    bool started = false;
    std::string ready = "not told";
    ASSERT_TRUE(session->WriteImage(
        [&](platform::AtomicFileWriter& file, const std::atomic<bool>& cancelled) -> std::string {
          {
            std::lock_guard<std::mutex> lock(mutex);
            started = true;
          }
          painting.notify_all();
          // Paints until told to stop (a generous guard against a hang).
          const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
          while (!cancelled.load() && std::chrono::steady_clock::now() < until)
            if (!file.Write("x", 1)) return file.Reason();
          return cancelled.load() ? RenderExportSession::kCancelledText : "";
        },
        [&](const std::string& problem) { ready = problem; }));
    {
      std::unique_lock<std::mutex> lock(mutex);
      ASSERT_TRUE(painting.wait_for(lock, std::chrono::seconds(60), [&] { return started; }));
    }
    if (dropped) {
      session->Drop();
      EXPECT_EQ(session->GetState(), State::dropped);
    } else {
      session->CancelImage();
      ASSERT_TRUE(owner.RunUntil([&] { return ready != "not told"; }));
      EXPECT_EQ(ready, RenderExportSession::kCancelledText);
      EXPECT_EQ(session->GetState(), State::dropped);
      EXPECT_FALSE(session->Commit([](const std::string&) {}));
    }
    session.reset();
    EXPECT_EQ(ReadText(path), "the old image");
    EXPECT_EQ(EntriesIn(folder), 1u);
  }
}
