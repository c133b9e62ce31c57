// A frame kept for a movie is trimmed to what the movie writer reads: the
// movie stays byte for byte the same, and the memory the frame holds no
// longer follows the scene's triangle count.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <tbb/global_control.h>

#include "HeapCounter.h"
#include "RenderFixtures.h"
#include "SwfMovieFixtures.h"
#include "render/RenderJobSteps.h"
#include "swf/SwfMovieWriter.h"
#include "swf/RenderExportSession.h"
#include "swf/SwfMovieExport.h"
#include "model/MemoryBudget.h"
#include "model/RenderBudget.h"
#include "platform/FileIo.h"

namespace {

using Frames = std::vector<std::unique_ptr<CLineArtRenderer>>;

// A floor slab with two spheres passing through each other and through it:
// outlines, creases and intersection lines; some of it off the frame.
std::unique_ptr<CVelmoraDoc> SpheresOnAFloor(int rings) {
  std::vector<std::vector<std::unique_ptr<VMRObject>>> scenes(2);
  scenes[0].push_back(fixtures::MakeBox({-400, -400, -60}, {700, 500, 20}));
  scenes[0].push_back(fixtures::MakeSphere({0, 0, 100}, 120, rings, 2 * rings));
  scenes[1].push_back(fixtures::MakeSphere({150, 40, 140}, 110, rings, 2 * rings));
  scenes[1][0]->m_segmentLength = 1;
  scenes[1][0]->m_segmentChaos = 2;
  return fixtures::MakeDocument(std::move(scenes));
}

// A box seen face on, and behind it, wholly hidden, a sphere of `rings`
// rings: the triangles grow with the sphere, the lines drawn stay the box's.
std::unique_ptr<CVelmoraDoc> BoxHidingASphere(int rings) {
  std::vector<std::vector<std::unique_ptr<VMRObject>>> scenes(1);
  scenes[0].push_back(fixtures::MakeBox({-500, -100, -500}, {500, 100, 500}));
  scenes[0].push_back(fixtures::MakeSphere({0, 600, 0}, 300, rings, 2 * rings));
  return fixtures::MakeDocument(std::move(scenes));
}

std::unique_ptr<CLineArtRenderer> Render(CVelmoraDoc& doc, fixtures::Vec3 eye, fixtures::Vec3 target) {
  auto job = fixtures::MakeJob(&doc, eye, target, 600, 500);
  job->m_keepOffImageEdges = 0;
  std::atomic<int> cancel{0};
  RunRenderJobSteps(job.get(), &doc, cancel);
  return job;
}

// A 600 x 500 movie with strokes, written to `path`.
SwfMovieSettings StrokedMovie(const std::string& path) {
  SwfMovieSettings settings;
  settings.m_fileName = path;
  settings.m_width = 600;
  settings.m_height = 500;
  settings.m_renderStrokes = 1;
  return settings;
}

int Triangles(const CVelmoraDoc& doc) {
  int faces = 0;
  for (const auto& scene : doc.m_scenes)
    for (const auto& object : scene->m_objects) faces += object->GetFaceCount();
  return faces;
}

// The bytes a finished frame holds, measured as what its deletion frees;
// trimmed first when asked.
int64_t HeldBytes(CVelmoraDoc& doc, fixtures::Vec3 eye, bool trimmed) {
  auto job = Render(doc, eye, {0, 0, 0});
  if (trimmed) job->KeepOnlyMovieData();
  const int64_t with = heapcount::LiveBytes();
  job.reset();
  return with - heapcount::LiveBytes();
}

}  // namespace

TEST(SwfKeptFrame, TrimmedFramesWriteTheSameMovie) {
  auto doc = SpheresOnAFloor(10);
  Frames whole, trimmed;
  for (int f = 0; f < 2; ++f) {
    for (Frames* frames : {&whole, &trimmed}) {
      auto job = Render(*doc, {1400.0 - 200 * f, -1600, 1100}, {150, 50, 80});
      for (int k = 0; k < 4; ++k) AddStroke(*job, 10, 20, uint8_t(30 + k), 5 * k, 6, 80, 90 + k, 2);
      frames->push_back(std::move(job));
    }
    trimmed.back()->KeepOnlyMovieData();
  }
  size_t intersections = 0, faces = 0, edges = 0;
  for (const auto& job : whole)
    for (const auto& mesh : job->m_meshes) intersections += mesh->m_intersectPolylines.size();
  for (const auto& job : trimmed)
    for (const auto& mesh : job->m_meshes) {
      faces += mesh->m_faces.size();
      edges += mesh->m_edges.size() + mesh->m_intersectEdges.size();
    }
  EXPECT_GT(intersections, 0u);
  EXPECT_EQ(faces + edges, 0u);

  SwfMovieSettings settings;
  settings.m_width = 600;
  settings.m_height = 500;
  settings.m_renderStrokes = 1;
  SwfTagDefineShape::s_nextShapeId = 1;
  const Bytes expected = StreamedMovie(whole, settings);
  SwfTagDefineShape::s_nextShapeId = 1;
  const Bytes actual = StreamedMovie(trimmed, settings);
  EXPECT_GT(expected.size(), 2000u);
  EXPECT_TRUE(actual == expected);
}

TEST(SwfKeptFrame, TrimmingKeepsTheNamedPointsInTheOrderFirstNamed) {
  CLineArtRenderer job;
  CRenderMesh& mesh = AddMesh(job).Intersect(0xFF, 2).mesh;
  for (int k = 0; k < 6; ++k) mesh.m_vertices.emplace_back(10.0 * k, 5.0 * k, 0.5);
  for (int k = 0; k < 3; ++k) {
    mesh.m_intersectPoints.emplace_back();
    mesh.m_intersectPoints.back().m_x = 7.0 * k;
  }
  auto polyline = [](std::vector<uint32_t> indices) {
    CPolyline p;
    p.m_indices = std::move(indices);
    return p;
  };
  // A closed chain, one naming a point that is not there, one going back.
  mesh.m_polylines.push_back(polyline({4, 2, 3, 4}));
  mesh.m_polylines.push_back(polyline({0, 99}));
  mesh.m_polylines.push_back(polyline({5, 2}));
  mesh.m_intersectPolylines.push_back(polyline({2, 1}));
  SwfMovieSettings settings;
  settings.m_width = settings.m_height = 100;
  SwfShapeWithStyle before;
  BuildMeshShape(mesh, job, true, settings, before);

  job.KeepOnlyMovieData();
  const std::vector<std::vector<uint32_t>> expected = {{0, 1, 2, 0}, {3, UINT32_MAX}, {4, 1}};
  ASSERT_EQ(mesh.m_polylines.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(mesh.m_polylines[i].m_indices, expected[i]);
  ASSERT_EQ(mesh.m_vertices.size(), 5u);  // vertex 1 is named by no polyline
  const double xs[] = {40, 20, 30, 0, 50};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(mesh.m_vertices[i].m_x, xs[i]);
  ASSERT_EQ(mesh.m_intersectPoints.size(), 2u);
  EXPECT_EQ(mesh.m_intersectPoints[0].m_x, 14.0);
  EXPECT_EQ(mesh.m_intersectPolylines[0].m_indices, (std::vector<uint32_t>{0, 1}));

  SwfShapeWithStyle after;
  BuildMeshShape(mesh, job, true, settings, after);
  EXPECT_EQ(Walk(after).edges, Walk(before).edges);
  EXPECT_EQ(Walk(after).x, Walk(before).x);
  EXPECT_EQ(Walk(after).moves, 3);
}

TEST(SwfKeptFrame, HeldMemoryNoLongerFollowsTheTriangles) {
  struct Size {
    int rings;
    int triangles = 0;
    int64_t whole = 0, trimmed = 0;
  } sizes[] = {{24}, {72}};
  for (Size& s : sizes) {
    auto doc = BoxHidingASphere(s.rings);
    s.triangles = Triangles(*doc);
    s.whole = HeldBytes(*doc, {0, -3000, 0}, false);
    s.trimmed = HeldBytes(*doc, {0, -3000, 0}, true);
    std::printf("%d triangles: a kept frame holds %lld bytes whole, %lld bytes trimmed\n", s.triangles,
                static_cast<long long>(s.whole), static_cast<long long>(s.trimmed));
  }
  const Size& small = sizes[0];
  const Size& large = sizes[1];
  ASSERT_GE(large.triangles, 8 * small.triangles);
  // Whole, the frame grows with the scene; trimmed, it holds the box's lines
  // alone, the same at both sizes, and a small part of what it held.
  EXPECT_GT(large.whole, 6 * small.whole);
  EXPECT_EQ(large.trimmed, small.trimmed);
  EXPECT_LT(small.trimmed * 20, small.whole);
  EXPECT_GT(small.trimmed, 0);
}

namespace {

// An export whose reports are not wanted; its file goes to the test's folder.
std::unique_ptr<RenderExportSession> MovieSession(const CVelmoraDoc& doc, const std::string& name,
                                                  int renderStrokes) {
  SwfMovieSettings settings;
  settings.m_fileName = (std::filesystem::temp_directory_path() / name).string();
  settings.m_width = 600;
  settings.m_height = 500;
  settings.m_renderStrokes = renderStrokes;
  std::string message;
  auto session = RenderExportSession::StartMovie(
      settings, doc, [](std::function<void()>) {}, message);
  EXPECT_TRUE(session != nullptr) << message;
  return session;
}

}  // namespace

// A finished frame is trimmed before it waits for the export's thread, and
// charged what it then holds: as much as deleting it frees, give or take the
// heap's own bookkeeping, and nothing like the whole job it was.
TEST(SwfKeptFrame, AWaitingFrameIsTrimmedAndChargedWhatItHolds) {
  auto doc = SpheresOnAFloor(40);
  auto session = MovieSession(*doc, "charged.swf", 0);
  ASSERT_TRUE(session != nullptr);
  const int64_t whole = HeldBytes(*doc, {1400, -1600, 1100}, false);
  auto job = Render(*doc, {1400, -1600, 1100}, {0, 0, 0});
  model::KeptFrameBytes charge = session->ChargeFrame(*job, false);
  for (const auto& mesh : job->m_meshes) EXPECT_EQ(mesh->m_faces.capacity(), 0u);
  EXPECT_EQ(model::KeptFrameBytes::Total(), charge.Bytes());
  const int64_t with = heapcount::LiveBytes();
  job.reset();
  const int64_t held = with - heapcount::LiveBytes();
  EXPECT_GT(held, 0);
  EXPECT_GE(double(charge.Bytes()), 0.7 * double(held));
  EXPECT_LE(double(charge.Bytes()), 1.3 * double(held));
  EXPECT_LT(double(charge.Bytes()), 0.5 * double(whole));
  // With its images still to be drawn, they are charged too.
  auto imaged = Render(*doc, {1400, -1600, 1100}, {0, 0, 0});
  model::KeptFrameBytes withImages = session->ChargeFrame(*imaged, true);
  EXPECT_EQ(withImages.Bytes(), charge.Bytes() + 3 * 4 * 600 * 500u);
}

// The frames waiting for the export's thread, the frame held back and the
// movie's kept random values share what the budget leaves beside the
// document: a frame that would pass it is refused, and what is charged
// never passes it.
TEST(SwfKeptFrame, WaitingFramesStayInsideTheBudget) {
  auto doc = SpheresOnAFloor(40);
  auto probe = Render(*doc, {1400, -1600, 1100}, {0, 0, 0});
  auto session = MovieSession(*doc, "budget.swf", 0);
  ASSERT_TRUE(session != nullptr);
  const uint64_t frameBytes = session->ChargeFrame(*probe, true).Bytes();
  probe.reset();
  // Room for two and a half such frames beside the document.
  model::SetMemoryBudget(model::DocumentBytes(*doc) + frameBytes * 5 / 2);
  std::vector<model::KeptFrameBytes> charges;
  std::vector<std::unique_ptr<CLineArtRenderer>> jobs;
  int refused = 0;
  for (int f = 0; f < 4; ++f) {
    jobs.push_back(Render(*doc, {1400.0 - 50 * f, -1600, 1100}, {0, 0, 0}));
    try {
      charges.push_back(session->ChargeFrame(*jobs.back(), true));
    } catch (const model::RenderTooLarge& refusal) {
      ++refused;
      EXPECT_NE(std::string(refusal.what()).find("The render needs more memory"), std::string::npos);
    }
    EXPECT_LE(model::KeptFrameBytes::Total(), frameBytes * 5 / 2);
  }
  EXPECT_EQ(charges.size(), 2u);
  EXPECT_EQ(refused, 2);
  charges.clear();
  EXPECT_EQ(model::KeptFrameBytes::Total(), 0u);
  model::SetMemoryBudget(0);
}

// The random values a movie's strokes keep (16 bytes a pixel) are charged
// while the export runs, and left to each frame when they would pass the
// budget; the movie is written either way.
TEST(SwfKeptFrame, TheMoviesRandomValuesAreCharged) {
  auto doc = SpheresOnAFloor(6);
  for (bool fits : {true, false}) {
    SCOPED_TRACE(fits ? "they fit" : "they do not fit");
    model::SetMemoryBudget(model::DocumentBytes(*doc) + (fits ? 64u << 20 : 1u << 20));
    const std::string path =
        (std::filesystem::temp_directory_path() / "random.swf").string();
    const SwfMovieSettings settings = StrokedMovie(path);
    auto file = std::make_unique<platform::AtomicFileWriter>();
    ASSERT_TRUE(file->Open(path));
    SwfMovieExport movie(settings, std::move(file), doc.get());
    movie.AddFrame(Render(*doc, {1400, -1600, 1100}, {0, 0, 0}));
    while (movie.FramesWritten() < 1) std::this_thread::yield();
    EXPECT_EQ(model::KeptFrameBytes::Total(), fits ? 16u * 600 * 500 : 0u);
    EXPECT_EQ(movie.FinishAndWait(), "");
  }
  model::SetMemoryBudget(0);
}

// Memory that runs out while the export's thread makes a frame's shapes,
// on the thread itself or on oneTBB's workers, ends the movie with the
// message for the user: the old file stays, the program goes on, and the
// frames after it are only deleted.
TEST(SwfKeptFrame, MemoryThatRunsOutEndsTheMovieWithItsMessage) {
  auto doc = SpheresOnAFloor(10);
  const std::string path = (std::filesystem::temp_directory_path() / "no_memory.swf").string();
  for (int threads : {1, 8}) {
    SCOPED_TRACE(threads);
    tbb::global_control control(tbb::global_control::max_allowed_parallelism, size_t(threads));
    { std::ofstream(path, std::ios::binary) << "the old movie"; }
    Frames frames;
    for (int f = 0; f < 4; ++f) {
      frames.push_back(Render(*doc, {1400.0 - 100 * f, -1600, 1100}, {0, 0, 0}));
      // Strokes by the thousand: the first shape's records take blocks far
      // larger than those refused below.
      for (int k = 0; k < 3000; ++k) AddStroke(*frames.back(), 10, 20, 30, k % 600, k % 500, 300, 250, 1);
    }
    const SwfMovieSettings settings = StrokedMovie(path);
    auto file = std::make_unique<platform::AtomicFileWriter>();
    ASSERT_TRUE(file->Open(path));
    std::string problem;
    {
      SwfMovieExport movie(settings, std::move(file));
      heapcount::RefuseBlocksOver(64 << 10);
      for (auto& job : frames) movie.AddFrame(std::move(job));
      problem = movie.FinishAndWait();
      heapcount::RefuseBlocksOver(0);
    }
    EXPECT_EQ(problem, "There is not enough memory for the movie: " + path + " was not written.");
    std::ifstream in(path, std::ios::binary);
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "the old movie");
  }
  std::filesystem::remove(path);
}
