// The movie export's thread: the frames written into the file in the order
// they come, the file put in its place only when the movie is finished, and
// every failure with its message and the old file kept.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "SwfMovieFixtures.h"
#include "platform/FileIo.h"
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

}  // namespace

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
    SCOPED_TRACE(frames);
    {
      SwfMovieExport movie(Settings(path), Opened(path));
      for (int f = 0; f < frames; ++f) movie.AddFrame(SceneFrame(f));
    }
    EXPECT_EQ(ReadText(path), "the old movie");
    EXPECT_EQ(EntriesIn(folder), 1u);
  }
}

// The messages of the failures: the bytes not taken (a full disk), and a
// movie of more shapes than ids; the old file stays.
TEST(SwfMovieExport, FailuresAreToldAndKeepTheOldFile) {
  {
    SwfMovieExport movie(Settings("/dev/full"), Opened("/dev/full"));
    movie.AddFrame(SceneFrame(0));
    EXPECT_EQ(movie.FinishAndWait(), SwfWriteFailedText("/dev/full"));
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

// A file that fills the disk part way: the process may write files of 4 KB
// at most, and the movie is larger. The old movie stays, with nothing beside
// it, and the message tells of the full disk.
TEST(SwfMovieExport, AFileThatFillsTheDiskLeavesTheOldMovie) {
  const std::string folder = Folder("export_full_disk");
  const std::string path = folder + "/movie.swf";
  WriteText(path, "the movie written before");
  auto frame = [] {
    auto job = std::make_unique<CLineArtRenderer>();
    for (int k = 0; k < 200; ++k) AddMesh(*job).Visible({{1, 1}, {2.0 + k, 200}, {300, 3.0 * k}});
    return job;
  };
  Frames frames;
  frames.push_back(frame());
  ASSERT_GT(StreamedMovie(frames, Settings(path)).size(), 4096u);

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  void (*savedSignal)(int) = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string problem;
  {
    SwfMovieExport movie(Settings(path), Opened(path));
    movie.AddFrame(frame(), {});
    problem = movie.FinishAndWait();
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, savedSignal);

  EXPECT_EQ(problem, SwfWriteFailedText(path));
  EXPECT_EQ(problem,
            "Output file write error --- out of disk space? " + path + " was not written.");
  EXPECT_EQ(ReadText(path), "the movie written before");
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
