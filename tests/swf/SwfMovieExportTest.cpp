// The movie export's thread: the frames written into the file in the order
// they come, the file put in its place only when the movie is finished, and
// every failure with its message and the old file kept.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <tbb/global_control.h>

#include "RenderFixtures.h"
#include "SwfMovieFixtures.h"
#include "platform/FileIo.h"
#include "platform/gfx/CDC.h"
#include "render/RenderJobSteps.h"
#include "render/StrokePassReference.h"
#include "swf/SwfMovieExport.h"
#include "swf/SwfMovieWriter.h"
#include "tests/reference/SwfMovieReference.h"

namespace {

using Frames = std::vector<std::unique_ptr<CLineArtRenderer>>;

SwfMovieSettings Settings(const std::string& path) {
  SwfMovieSettings s;
  s.m_fileName = path;
  s.m_width = 600;
  s.m_height = 500;
  s.m_renderStrokes = 1;
  s.m_bgRed = 10;
  s.m_bgGreen = 20;
  s.m_bgBlue = 30;
  return s;
}

std::unique_ptr<platform::AtomicFileWriter> Opened(const std::string& path) {
  auto file = std::make_unique<platform::AtomicFileWriter>();
  EXPECT_TRUE(file->Open(path)) << file->Reason();
  return file;
}

std::string Folder(const std::string& name) {
  const std::string folder = std::string(LORINDEL_TEST_DATA_DIR) + "/" + name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

size_t EntriesIn(const std::string& folder) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path) {
  Bytes bytes;
  platform::ReadFileBytes(path, bytes);
  return std::string(bytes.begin(), bytes.end());
}

// Two boxes, one of them drawn in zigzag lines, that turn over the frames,
// rendered at 480 x 360 and given the images their strokes come from: the
// boxes' ID regions move from frame to frame, so that each frame's strokes
// start at pixels the frames before did not use, with shades and normals
// that vary from pixel to pixel.
class StrokedFrames {
public:
  static constexpr int kWidth = 480;
  static constexpr int kHeight = 360;

  StrokedFrames() {
    std::vector<std::vector<std::unique_ptr<VMRObject>>> scenes(1);
    scenes[0].push_back(fixtures::MakeBox({-400, -300, -200}, {400, 300, 200}));
    scenes[0].push_back(fixtures::MakeBox({-100, -100, 150}, {100, 100, 600}));
    VMRObject& zigzag = *scenes[0][1];
    zigzag.m_segmentLength = 2;
    zigzag.m_lineDensity = 3;
    zigzag.m_segmentChaos = 2;
    m_doc = fixtures::MakeDocument(std::move(scenes), 8);
  }

  // Frames 0 .. count - 1 as the export takes them: trimmed to what the
  // movie needs, their images drawn; frame 2 has a mesh slot without a mesh
  // and frame 3 none at all.
  Frames Render(int count) {
    Frames frames;
    std::atomic<int> cancel{0};
    for (int f = 0; f < count; ++f) {
      m_doc->m_currentFrame = f;
      auto job = fixtures::MakeJob(m_doc.get(), {900.0 - 150 * f, -1500, 900}, {0, 0, 0}, kWidth, kHeight);
      RunRenderJobSteps(job.get(), m_doc.get(), cancel);
      job->KeepOnlyMovieData();
      if (f == 2) job->m_meshes.insert(job->m_meshes.begin() + 1, nullptr);
      if (f == 3) job->m_meshes.clear();
      DrawImages(*job, f);
      frames.push_back(std::move(job));
    }
    return frames;
  }

private:
  static void DrawImages(CLineArtRenderer& job, int frame) {
    platform::CDC dc;
    job.CreateBitmaps(dc, kWidth, kHeight);
    const size_t bytes = size_t(kWidth) * kHeight * 4;
    std::vector<uint8_t> shade(bytes, 0), ids(bytes, 0), normals(bytes, 0);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const int shifted = x - 17 * frame;
        const int object = shifted > 40 && shifted < 300 && y > 30 && y < 330 ? 0
                           : shifted >= 300 && y > 60 && y < 200             ? 1
                                                                             : -1;
        if (object < 0) continue;
        uint8_t* p = &ids[(size_t(y) * kWidth + x) * 4];
        p[0] = 0, p[1] = 0, p[2] = uint8_t(object + 1);
        uint8_t* n = &normals[(size_t(y) * kWidth + x) * 4];
        n[0] = uint8_t(100 + (x * 7 + y) % 60), n[1] = uint8_t(60 + (y * 3) % 90), n[2] = 200;
        uint8_t* c = &shade[(size_t(y) * kWidth + x) * 4];
        c[0] = uint8_t((x + y) % 70), c[1] = uint8_t((x * y) % 90), c[2] = uint8_t(20 + frame * 5);
      }
    job.m_pShadeBitmap->SetBitmapBits(bytes, shade.data());
    job.m_pIdBitmap->SetBitmapBits(bytes, ids.data());
    job.m_pNormalBitmap->SetBitmapBits(bytes, normals.data());
  }

  std::unique_ptr<CVelmoraDoc> m_doc;
};

}  // namespace

// The export's thread works on two frames at once (the strokes of one
// collected while the shapes of the one before are made, the meshes side by
// side): its file is, byte for byte, the movie built frame after frame from
// the strokes collected pixel after pixel, on 1, 2 and 8 threads, for a
// rendered scene whose strokes come from its images.
TEST(SwfMovieExport, FramesWorkedOnAtOnceGiveTheMovieOfOneFrameAfterTheOther) {
  const std::string folder = Folder("export_at_once");
  const std::string path = folder + "/movie.swf";
  StrokedFrames scene;
  constexpr int kFrames = 6;
  SwfMovieSettings settings = Settings(path);
  settings.m_width = StrokedFrames::kWidth;
  settings.m_height = StrokedFrames::kHeight;
  Frames expectedFrames = scene.Render(kFrames);
  size_t strokes = 0;
  for (auto& job : expectedFrames) {
    reference::CollectStrokesInPixelOrder(*job);
    strokes += job->m_strokes.size();
    job->DeleteBitmaps();
  }
  // Every frame has strokes of its own, beside its outlines.
  ASSERT_GT(strokes, size_t(kFrames) * 200);
  SwfTagDefineShape::s_nextShapeId = 1;
  const Bytes expected = reference::BuildSwfMovie(expectedFrames, settings);
  ASSERT_TRUE(ReadMovieBytes(expected).ok);

  for (int threads : {1, 2, 8}) {
    SCOPED_TRACE(threads);
    tbb::global_control control(tbb::global_control::max_allowed_parallelism, size_t(threads));
    Frames frames = scene.Render(kFrames);
    SwfTagDefineShape::s_nextShapeId = 1;
    {
      SwfMovieExport movie(settings, Opened(path));
      for (auto& job : frames) movie.AddFrame(std::move(job));
      EXPECT_EQ(movie.FinishAndWait(), "");
    }
    Bytes written;
    ASSERT_TRUE(platform::ReadFileBytes(path, written));
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
  }
}

// Frames added one after another come out as the movie built at once, for
// one frame (its depths stay filled) and for several; `done` is called once
// with no message.
TEST(SwfMovieExport, WritesTheMovieOfItsFramesInOrder) {
  const std::string folder = Folder("export_in_order");
  for (int frames : {1, 2, 6}) {
    SCOPED_TRACE(frames);
    const std::string path = folder + "/movie.swf";
    Frames expectedFrames;
    for (int f = 0; f < frames; ++f) expectedFrames.push_back(SceneFrame(f));
    SwfTagDefineShape::s_nextShapeId = 1;
    const Bytes expected = reference::BuildSwfMovie(expectedFrames, Settings(path));

    SwfTagDefineShape::s_nextShapeId = 1;
    std::atomic<int> calls{0};
    std::string problem = "not called";
    {
      SwfMovieExport movie(Settings(path), Opened(path));
      for (int f = 0; f < frames; ++f) movie.AddFrame(SceneFrame(f));
      EXPECT_EQ(movie.FramesAdded(), size_t(frames));
      movie.Finish([&](const std::string& text) {
        problem = text;
        ++calls;
      });
      // A frame after the end is no part of the movie.
      movie.AddFrame(SceneFrame(9));
      // The complete file is put in its place when asked.
      EXPECT_EQ(movie.FinishAndWait(), "");
    }
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(problem, "");
    Bytes written;
    ASSERT_TRUE(platform::ReadFileBytes(path, written));
    EXPECT_EQ(ToHex(written), ToHex(expected));
    EXPECT_EQ(EntriesIn(folder), 1u);
  }
}

// An export that ends without being finished (a cancelled movie the user
// does not want, a closed window) leaves the old file and nothing beside it,
// also with frames still waiting.
TEST(SwfMovieExport, AnUnfinishedExportKeepsTheOldFile) {
  const std::string folder = Folder("export_unfinished");
  const std::string path = folder + "/movie.swf";
  WriteText(path, "the old movie");
  for (int frames : {0, 1, 20}) {
    for (bool finished : {false, true}) {
      SCOPED_TRACE(std::to_string(frames) + (finished ? " frames, finished" : " frames"));
      {
        SwfMovieExport movie(Settings(path), Opened(path));
        for (int f = 0; f < frames; ++f) movie.AddFrame(SceneFrame(f));
        if (finished) {
          // Complete, and never committed: the user said No meanwhile.
          std::mutex mutex;
          std::condition_variable told;
          bool done = false;
          movie.Finish([&](const std::string&) {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
            told.notify_all();
          });
          std::unique_lock<std::mutex> lock(mutex);
          told.wait(lock, [&] { return done; });
        }
      }
      EXPECT_EQ(ReadText(path), "the old movie");
      EXPECT_EQ(EntriesIn(folder), 1u);
    }
  }
}

// The messages of the failures: the bytes not taken (a full disk), and a
// movie of more shapes than ids; the old file stays.
TEST(SwfMovieExport, FailuresAreToldAndKeepTheOldFile) {
  {
    // A device takes the bytes when the file is put in its place; the
    // message gives the writer's reason after its own.
    SwfMovieExport movie(Settings("/dev/full"), Opened("/dev/full"));
    movie.AddFrame(SceneFrame(0));
    EXPECT_EQ(movie.FinishAndWait(), SwfWriteFailedText("/dev/full") + "\nThe disk is full.");
  }
  const std::string folder = Folder("export_too_large");
  const std::string path = folder + "/movie.swf";
  WriteText(path, "the old movie");
  {
    SwfMovieExport movie(Settings(path), Opened(path));
    for (int f = 0; f < 3; ++f) {
      auto job = std::make_unique<CLineArtRenderer>();
      for (int k = 0; k < 30000; ++k) AddMesh(*job);
      movie.AddFrame(std::move(job));
    }
    EXPECT_EQ(movie.FinishAndWait(),
              "The movie needs 90000 shapes in 3 frames; an SWF movie holds at most 65535 of each. "
              "It was not "
              "written.");
  }
  EXPECT_EQ(ReadText(path), "the old movie");
  EXPECT_EQ(EntriesIn(folder), 1u);
}

// A finished movie that cannot be put in its place says why: its folder
// went, or a folder took the file's name meanwhile.
TEST(SwfMovieExport, AMovieThatCannotBePutInItsPlaceSaysWhy) {
  struct Case {
    const char* what;
    std::function<void(const std::string& folder, const std::string& path)> spoil;
    std::function<std::string(const std::string& path)> reason;
  };
  const Case cases[] = {
      {"the folder removed",
       [](const std::string& folder, const std::string&) { std::filesystem::remove_all(folder); },
       [](const std::string&) { return std::string("The folder no longer exists."); }},
      {"a folder in the file's place",
       [](const std::string&, const std::string& path) {
         std::filesystem::remove(path);
         std::filesystem::create_directories(path + "/inside");
       },
       [](const std::string& path) { return path + " is a folder."; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = Folder("export_not_placed");
    const std::string path = folder + "/movie.swf";
    WriteText(path, "the old movie");
    SwfMovieExport movie(Settings(path), Opened(path));
    movie.AddFrame(SceneFrame(0));
    c.spoil(folder, path);
    EXPECT_EQ(movie.FinishAndWait(), "Cannot open " + path + ": " + c.reason(path));
  }
}

// The first write that fails (here the process's file size limit, as a
// full disk would) is told at once, before the movie is finished, with the
// writer's reason; the frames after it are not written, and the old file
// stays with nothing beside it.
TEST(SwfMovieExport, TheFirstFailedWriteIsToldAtOnce) {
  const std::string folder = Folder("export_write_failed");
  const std::string path = folder + "/movie.swf";
  WriteText(path, "the old movie");
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  std::mutex mutex;
  std::condition_variable told;
  std::vector<std::string> messages;
  {
    SwfMovieExport movie(Settings(path), Opened(path));
    movie.OnWriteFailed([&](const std::string& text) {
      std::lock_guard<std::mutex> lock(mutex);
      messages.push_back(text);
      told.notify_all();
    });
    rlimit small = before;
    small.rlim_cur = 1;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Frames until the first failure is told; the file takes the first 64 KB
    // in one write, so it comes after a few hundred frames at most.
    for (int f = 0; f < 20000; ++f) {
      movie.AddFrame(SceneFrame(f % 8));
      std::unique_lock<std::mutex> lock(mutex);
      if (told.wait_for(lock, std::chrono::milliseconds(0), [&] { return !messages.empty(); }))
        break;
      // The thread is kept close behind.
      lock.unlock();
      while (movie.FramesWaiting() > 2) std::this_thread::yield();
    }
    {
      std::unique_lock<std::mutex> lock(mutex);
      told.wait(lock, [&] { return !messages.empty(); });
    }
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
    const std::string finished = movie.FinishAndWait();
    EXPECT_EQ(finished, messages.front());
  }
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], SwfWriteFailedText(path) + "\nThe file is too large for its disk.");
  EXPECT_EQ(ReadText(path), "the old movie");
  EXPECT_EQ(EntriesIn(folder), 1u);
}

// One shape more than a movie has ids: refused, and no file is made where
// there was none.
TEST(SwfMovieExport, AMovieWithMoreShapesThanIdsMakesNoFile) {
  const std::string folder = Folder("export_too_many");
  const std::string path = folder + "/movie.swf";
  auto job = std::make_unique<CLineArtRenderer>();
  for (int k = 0; k < 65536; ++k) job->m_meshes.push_back(std::make_unique<CRenderMesh>());
  {
    SwfMovieExport movie(Settings(path), Opened(path));
    movie.AddFrame(std::move(job), {});
    EXPECT_EQ(movie.FinishAndWait(),
              "The movie needs 65536 shapes in 1 frames; an SWF movie holds at most 65535 of each. "
              "It was not written.");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(EntriesIn(folder), 0u);
}
