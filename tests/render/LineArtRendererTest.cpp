// The render job: its step sequence with progress and cancel, the splitting
// steps on hand-made screen meshes, and whole frames of small scenes.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/RenderProgress.h"
#include "render/RenderJobSteps.h"
#include "RenderFixtures.h"

namespace {

using fixtures::MakeBox;
using fixtures::MakeDocument;
using fixtures::MakeJob;
using Scenes = std::vector<std::vector<std::unique_ptr<VMRObject>>>;

struct ProgressLog {
  std::vector<std::pair<std::string, double>> reports;
  std::function<void(const std::string&)> onReport;
  platform::RenderProgressSink previous;
  ProgressLog() {
    previous = platform::SetRenderProgressSink([this](const std::string& text, double fraction) {
      reports.push_back({text, fraction});
      if (onReport) onReport(text);
    });
  }
  ~ProgressLog() { platform::SetRenderProgressSink(std::move(previous)); }
  std::vector<double> FractionsOf(const std::string& text) const {
    std::vector<double> out;
    for (const auto& r : reports)
      if (r.first == text) out.push_back(r.second);
    return out;
  }
  // The distinct texts in the order they first came.
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto& r : reports)
      if (out.empty() || out.back() != r.first) out.push_back(r.first);
    return out;
  }
};

Scenes OneScene(std::unique_ptr<VMRObject> a, std::unique_ptr<VMRObject> b = nullptr) {
  Scenes scenes(1);
  scenes[0].push_back(std::move(a));
  if (b) scenes[0].push_back(std::move(b));
  return scenes;
}

// The drawn segments of a mesh's visible polylines, as unordered index pairs.
std::multiset<std::pair<uint32_t, uint32_t>> DrawnSegments(const CRenderMesh& mesh) {
  std::multiset<std::pair<uint32_t, uint32_t>> out;
  for (const auto& p : mesh.m_polylines)
    for (size_t i = 0; i + 1 < p.m_indices.size(); ++i)
      out.insert({std::min(p.m_indices[i], p.m_indices[i + 1]),
                  std::max(p.m_indices[i], p.m_indices[i + 1])});
  return out;
}

// ---------------------------------------------------------------------------
// Step sequence

TEST(RenderJobSteps, EmptyDocumentReportsNothingAndFinishes) {
  CVelmoraDoc doc;
  auto job = MakeJob(&doc, {100, 100, 100}, {0, 0, 0});
  std::atomic<int> cancel{0};
  ProgressLog log;
  RunRenderJobSteps(job.get(), &doc, cancel);
  EXPECT_TRUE(log.reports.empty());
  EXPECT_TRUE(job->m_meshes.empty());
  EXPECT_EQ(job->m_finished, 1);
}

TEST(RenderJobSteps, MissingDocumentOrCancelBeforeTheStartRunsNothing) {
  auto doc = MakeDocument(OneScene(MakeBox({0, 0, 0}, {10, 10, 10})));
  for (int variant = 0; variant < 2; ++variant) {
    auto job = MakeJob(doc.get(), {100, 100, 100}, {0, 0, 0});
    std::atomic<int> cancel{variant == 0 ? 1 : 0};
    ProgressLog log;
    RunRenderJobSteps(job.get(), variant == 0 ? doc.get() : nullptr, cancel);
    EXPECT_TRUE(log.reports.empty());
    EXPECT_TRUE(job->m_meshes.empty());
    EXPECT_EQ(job->m_finished, 1);
  }
  std::atomic<int> cancel{0};
  RunRenderJobSteps(nullptr, doc.get(), cancel);  // no job: nothing to do, no crash
  EXPECT_TRUE(doc->m_scenes[0]->m_objects[0]->m_worldVertices.empty());
}

TEST(RenderJobSteps, ProgressTextsAndFractionsOfEveryStep) {
  Scenes scenes(2);
  for (int s = 0; s < 2; ++s)
    for (int o = 0; o < 3; ++o)
      scenes[s].push_back(MakeBox({o * 30.0, s * 30.0, 0}, {o * 30.0 + 10, s * 30.0 + 10, 10}));
  auto doc = MakeDocument(std::move(scenes), 40);
  doc->m_currentFrame = 7;
  auto job = MakeJob(doc.get(), {300, -300, 200}, {45, 15, 5});
  std::atomic<int> cancel{0};
  ProgressLog log;
  RunRenderJobSteps(job.get(), doc.get(), cancel);

  const std::vector<double> sixths = {0.0, 1.0 / 6, 2.0 / 6, 3.0 / 6, 4.0 / 6, 5.0 / 6};
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{
                             "7/40 Transforming vertices data...", "7/40 Find intersect lines...",
                             "7/40 Link intersect lines...", "7/40 Render vertices and intersect lines...",
                             "7/40 Find hidden edges...", "7/40 Separate intersect edges...",
                             "7/40 Separate visible edges...", "7/40 Find seperated hidden edges...",
                             "7/40 Find polylines..."}));
  for (const auto& text : log.Texts()) EXPECT_EQ(log.FractionsOf(text), sixths) << text;
  EXPECT_EQ(job->m_status, "7/40 Find polylines...");
  EXPECT_DOUBLE_EQ(job->m_progress, 5.0 / 6);
  ASSERT_EQ(job->m_meshes.size(), 6u);
  EXPECT_EQ(job->m_meshes[4]->m_sceneIndex, 1);
  EXPECT_EQ(job->m_meshes[4]->m_objectIndex, 1);
  EXPECT_EQ(job->m_finished, 1);
}

TEST(RenderJobSteps, CancelDuringMeshBuildingStopsAfterIt) {
  auto doc = MakeDocument(OneScene(MakeBox({0, 0, 0}, {10, 10, 10}), MakeBox({5, 2, 3}, {15, 8, 7})));
  auto job = MakeJob(doc.get(), {60, -40, 40}, {7, 5, 5});
  std::atomic<int> cancel{0};
  ProgressLog log;
  int meshReports = 0;
  log.onReport = [&](const std::string& text) {
    if (text.find("Render vertices") != std::string::npos && ++meshReports == 1) cancel = 1;
  };
  RunRenderJobSteps(job.get(), doc.get(), cancel);
  EXPECT_EQ(job->m_finished, 1);
  ASSERT_EQ(job->m_meshes.size(), 2u);  // step 4 ran to its end
  EXPECT_EQ(log.reports.back().first, "0/10 Render vertices and intersect lines...");
  for (const auto& mesh : job->m_meshes) {
    EXPECT_FALSE(mesh->m_edges.empty());
    EXPECT_FALSE(mesh->m_intersectEdges.empty());
    EXPECT_TRUE(mesh->m_polylines.empty());
    for (const auto& e : mesh->m_edges) EXPECT_EQ(e.m_visibility, EV_UNTESTED);
    for (const auto& v : mesh->m_vertices) EXPECT_EQ(v.m_visible, 1);
  }
  EXPECT_EQ(job->m_status, "Preparing rendering...");
}

// ---------------------------------------------------------------------------
// Splitting on hand-made screen meshes. The matrices are the identity over a
// 2 x 2 viewport, so window (x, y, depth) unprojects to (x - 1, y - 1, 2 depth - 1).

struct SplitFixture : ::testing::Test {
  CLineArtRenderer job;
  CRenderMesh* lines = nullptr;     // the mesh whose edges are split
  CRenderMesh* occluders = nullptr; // silhouettes that cut them
  void SetUp() override {
    for (int i = 0; i < 16; ++i) job.m_modelview[i] = job.m_projection[i] = (i % 5 == 0) ? 1 : 0;
    job.m_viewport[2] = job.m_viewport[3] = 2;
    job.m_meshes.push_back(std::make_unique<CRenderMesh>());
    job.m_meshes.push_back(std::make_unique<CRenderMesh>());
    lines = job.m_meshes[0].get();
    occluders = job.m_meshes[1].get();
    occluders->m_objectIndex = 1;
  }
  void Occluder(double x0, double y0, double x1, double y1) {
    const int a = occluders->AddVertex(x0, y0, 0.5, 0, 0, 0);
    const int b = occluders->AddVertex(x1, y1, 0.5, 0, 0, 0);
    occluders->AddEdge(a, b, 1, 0, 0, 1);
    occluders->m_edges.back().m_kind = EK_SILHOUETTE;
  }
  void IntersectEdge(double x0, double y0, double x1, double y1) {
    const int a = static_cast<int>(lines->m_intersectPoints.size());
    lines->AddIntersectPoint(x0, y0, 0.2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    lines->AddIntersectPoint(x1, y1, 0.6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    lines->AddIntersectEdge(a, a + 1, 0.0);
  }
  void MeshEdge(double x0, double y0, double x1, double y1) {
    const int a = lines->AddVertex(x0, y0, 0.2, 0, 0, 0);
    const int b = lines->AddVertex(x1, y1, 0.6, 0, 0, 0);
    lines->AddEdge(a, b, 1, 0, 0, 1);
    lines->m_edges.back().m_kind = EK_CREASE;
  }
  template <class R>
  static std::vector<std::pair<int, int>> Ends(const std::vector<R>& edges) {
    std::vector<std::pair<int, int>> out;
    for (const auto& e : edges) out.push_back({e.m_a, e.m_b});
    return out;
  }
};

TEST_F(SplitFixture, IntersectionEdgeCrossingASilhouetteIsSplitInTwo) {
  IntersectEdge(0, 0, 10, 5);
  Occluder(4, -3, 6, 8);
  job.SeparateIntersectEdges();
  ASSERT_EQ(lines->m_intersectPoints.size(), 3u);
  const CRenderPoint& split = lines->m_intersectPoints[2];
  // The crossing of y = x / 2 with the line through (4,-3) and (6,8), half way.
  EXPECT_NEAR(split.m_x, 5.0, 1e-12);
  EXPECT_NEAR(split.m_y, 2.5, 1e-12);
  EXPECT_NEAR(split.m_depth, 0.4, 1e-12);
  EXPECT_NEAR(split.m_worldX, 4.0, 1e-9);  // from the unprojection
  EXPECT_NEAR(split.m_worldZ, -0.2, 1e-9);
  EXPECT_EQ(split.m_edgeScene + split.m_faceObject + split.m_face, 0);
  EXPECT_EQ(Ends(lines->m_intersectEdges), (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}}));
  for (const auto& e : lines->m_intersectEdges) {
    EXPECT_EQ(e.m_kind, EK_INTERSECTION_PIECE);
    EXPECT_EQ(e.m_visibility, EV_UNTESTED);
  }
}

TEST_F(SplitFixture, HorizontalEdgeCrossingAnUprightSilhouetteIsSplit) {
  // Exactly perpendicular on screen, as in the axis views.
  IntersectEdge(0, 5, 10, 5);
  MeshEdge(0, 5, 10, 5);
  Occluder(4, 0, 4, 10);
  job.SeparateIntersectEdges();
  job.SeparateVisibleEdges();
  EXPECT_EQ(lines->m_intersectPoints.size(), 3u);
  EXPECT_EQ(lines->m_intersectEdges.size(), 2u);
  ASSERT_EQ(lines->m_vertices.size(), 3u);
  EXPECT_EQ(lines->m_vertices[2].m_x, 4.0);
  EXPECT_EQ(Ends(lines->m_edges), (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}}));
  EXPECT_EQ(lines->m_edges[0].m_kind, EK_CREASE);
}

TEST_F(SplitFixture, EdgesTouchingOrAlongTheOccluderStayWhole) {
  struct Case {
    const char* name;
    double x0, y0, x1, y1;
  } cases[] = {
      {"end on the occluder's line", 4, 5, 10, 5},
      {"shared end", 4, 0, 10, 5},
      {"along the same line", 4, 1, 4, 9},
      {"parallel", 5, 0, 5, 10},
      {"crossing the line beyond the occluder", 0, 12, 10, 12},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    IntersectEdge(k.x0, k.y0, k.x1, k.y1);
    MeshEdge(k.x0, k.y0, k.x1, k.y1);
    Occluder(4, 0, 4, 10);
    job.SeparateIntersectEdges();
    job.SeparateVisibleEdges();
    EXPECT_EQ(lines->m_intersectEdges.size(), 1u);
    EXPECT_EQ(lines->m_edges.size(), 1u);
    EXPECT_EQ(lines->m_vertices.size(), 2u);
    job.m_meshes.clear();
  }
}

TEST_F(SplitFixture, ThreeCrossingsGiveTwoInnerAndTwoEndPiecesInScreenOrder) {
  MeshEdge(10, 5, 0, 5);  // runs right to left
  Occluder(7, 0, 7, 10);
  Occluder(2, 0, 2, 10);
  Occluder(5, 0, 5, 10);
  job.SeparateVisibleEdges();
  ASSERT_EQ(lines->m_vertices.size(), 5u);
  EXPECT_EQ(lines->m_vertices[2].m_x, 2.0);
  EXPECT_EQ(lines->m_vertices[3].m_x, 5.0);
  EXPECT_EQ(lines->m_vertices[4].m_x, 7.0);
  // Inner pieces, then the end at the smaller x to the first split point and
  // the other end to the last.
  EXPECT_EQ(Ends(lines->m_edges), (std::vector<std::pair<int, int>>{{2, 3}, {3, 4}, {1, 2}, {0, 4}}));
}

TEST_F(SplitFixture, UprightEdgeIsCutInTheOrderOfItsPoints) {
  // All crossings share one window x; found in the order 7, 2, 5 of y.
  MeshEdge(3, 0, 3, 10);
  Occluder(0, 7, 6, 7);
  Occluder(0, 2, 6, 2);
  Occluder(0, 5, 6, 5);
  job.SeparateVisibleEdges();
  ASSERT_EQ(lines->m_vertices.size(), 5u);
  EXPECT_EQ(lines->m_vertices[2].m_y, 2.0);
  EXPECT_EQ(lines->m_vertices[3].m_y, 5.0);
  EXPECT_EQ(lines->m_vertices[4].m_y, 7.0);
  // The pieces cover the edge once: (0,0)-(2)-(5)-(7)-(10).
  EXPECT_EQ(Ends(lines->m_edges), (std::vector<std::pair<int, int>>{{2, 3}, {3, 4}, {0, 2}, {1, 4}}));
}

TEST_F(SplitFixture, CrossingsCloserThanTheDuplicateDistanceGiveOnePoint) {
  MeshEdge(0, 5, 10, 5);
  Occluder(4, 0, 4, 10);
  Occluder(4.0001, 0, 4.0001, 10);  // 1e-4 apart: squared 1e-8
  job.SeparateVisibleEdges();
  EXPECT_EQ(lines->m_vertices.size(), 3u);
  EXPECT_EQ(lines->m_edges.size(), 2u);
}

TEST_F(SplitFixture, HiddenIntersectionEdgesDoNotCutMeshEdges) {
  MeshEdge(0, 5, 10, 5);
  const int a = static_cast<int>(occluders->m_intersectPoints.size());
  occluders->AddIntersectPoint(4, 0, 0.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  occluders->AddIntersectPoint(4, 10, 0.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  occluders->AddIntersectEdge(a, a + 1, 0.0);
  occluders->m_intersectEdges.back().m_visibility = EV_HIDDEN;
  job.SeparateVisibleEdges();
  EXPECT_EQ(lines->m_edges.size(), 1u);
  occluders->m_intersectEdges.back().m_visibility = EV_VISIBLE;
  job.SeparateVisibleEdges();
  EXPECT_EQ(lines->m_edges.size(), 2u);
}

// ---------------------------------------------------------------------------
// End tests and midpoint re-tests on hand-made meshes: a face over the screen
// triangle (0,0) (10,0) (0,10) in the world plane z = 0, the eye at z = 100.

TEST(HiddenEdges, EndsGiveVisibilityAndMidpointsSettlePartlyVisibleEdges) {
  CLineArtRenderer job;
  job.m_eyeX = 3;
  job.m_eyeY = 3;
  job.m_eyeZ = 100;
  auto cover = std::make_unique<CRenderMesh>();
  cover->AddVertex(0, 0, 0.5, 0, 0, 0);
  cover->AddVertex(10, 0, 0.5, 10, 0, 0);
  cover->AddVertex(0, 10, 0.5, 0, 10, 0);
  cover->AddFace(0, 1, 2, 0, 0, 1);
  auto lines = std::make_unique<CRenderMesh>();
  lines->m_objectIndex = 1;
  auto vertex = [&](double x, double y, double z) { return lines->AddVertex(x, y, 0.5, x, y, z); };
  struct Case {
    double a[3], b[3];
    EdgeVisibility afterEnds, afterMidpoint;
  } cases[] = {
      {{2, 2, -5}, {3, 3, -5}, EV_HIDDEN, EV_HIDDEN},      // behind the face
      {{2, 2, 5}, {3, 3, 5}, EV_VISIBLE, EV_VISIBLE},      // in front of it
      {{2, 2, -5}, {30, 30, -5}, EV_PARTLY, EV_VISIBLE},   // midpoint (16, 16) off the face
      {{1, 1, -5}, {8, 4, -5}, EV_PARTLY, EV_HIDDEN},      // (8, 4) is outside, the midpoint inside
  };
  for (const Case& k : cases) {
    const int a = vertex(k.a[0], k.a[1], k.a[2]);
    const int b = vertex(k.b[0], k.b[1], k.b[2]);
    lines->AddEdge(a, b, 1, 0, 0, 1);
  }
  job.m_meshes.push_back(std::move(cover));
  job.m_meshes.push_back(std::move(lines));
  job.FindHiddenEdges();
  const CRenderMesh& mesh = *job.m_meshes[1];
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(mesh.m_edges[i].m_visibility, cases[i].afterEnds) << i;
  EXPECT_EQ(mesh.m_vertices[0].m_visible, 0);
  EXPECT_EQ(mesh.m_vertices[2].m_visible, 1);
  job.FindSeparatedHiddenEdges();
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(mesh.m_edges[i].m_visibility, cases[i].afterMidpoint) << i;
  // The face's own edges were never cut and stay as the end tests left them.
  EXPECT_TRUE(job.m_meshes[0]->m_edges.empty());
}

// ---------------------------------------------------------------------------
// Whole frames

struct Frame {
  std::unique_ptr<CVelmoraDoc> doc;
  std::unique_ptr<CLineArtRenderer> job;
};

Frame Render(Scenes scenes, fixtures::Vec3 eye, fixtures::Vec3 target) {
  Frame f;
  f.doc = MakeDocument(std::move(scenes));
  f.job = MakeJob(f.doc.get(), eye, target);
  std::atomic<int> cancel{0};
  RunRenderJobSteps(f.job.get(), f.doc.get(), cancel);
  return f;
}

TEST(RenderFrame, CubeSeenObliquelyHasItsOutlineAndFrontCreases) {
  Frame f = Render(OneScene(MakeBox({0, 0, 0}, {100, 100, 100})), {300, -250, 280}, {50, 50, 50});
  ASSERT_EQ(f.job->m_meshes.size(), 1u);
  const CRenderMesh& mesh = *f.job->m_meshes[0];
  // Visible faces: x hi, y lo, z hi; the corner they share is 5 = (100, 0, 100).
  // Corner i has x from bit 0, y from bit 1, z from bit 2.
  const std::multiset<std::pair<uint32_t, uint32_t>> outline = {
      {0, 1}, {1, 3}, {3, 7}, {6, 7}, {4, 6}, {0, 4},  // silhouette hexagon
      {1, 5}, {4, 5}, {5, 7},                          // creases from the front corner
  };
  EXPECT_EQ(DrawnSegments(mesh), outline);
  EXPECT_EQ(mesh.m_vertices.size(), 8u);  // nothing was split
  // The far corner (0, 100, 0) lies behind the cube, but only the ends of
  // edges that can be drawn are tested, and all its edges are suppressed.
  EXPECT_EQ(mesh.HidesVertex(mesh.m_vertices[2], 300, -250, 280), 1);
  EXPECT_EQ(mesh.m_vertices[2].m_visible, 1);
  for (const auto& e : mesh.m_edges) {
    const std::pair<int, int> ends{std::min(e.m_a, e.m_b), std::max(e.m_a, e.m_b)};
    if (ends == std::pair{1, 5} || ends == std::pair{4, 5} || ends == std::pair{5, 7})
      EXPECT_EQ(e.m_kind, EK_CREASE);
    else if (outline.count({uint32_t(ends.first), uint32_t(ends.second)}))
      EXPECT_EQ(e.m_kind, EK_SILHOUETTE);
    else
      EXPECT_EQ(e.m_kind, EK_SUPPRESSED);
  }
  // The chain from edge 0-1 turns into the crease 5-7, which comes before the
  // silhouette 7-6 in the edge list; the two creases left over start their own.
  std::vector<std::vector<uint32_t>> chains;
  for (const auto& p : mesh.m_polylines) chains.push_back(p.m_indices);
  EXPECT_EQ(chains, (std::vector<std::vector<uint32_t>>{{0, 1, 3, 7, 5, 4, 6, 7}, {1, 5}, {0, 4}}));
  EXPECT_EQ(mesh.m_polylines[0].m_kind, EK_SILHOUETTE);
  EXPECT_EQ(mesh.m_polylines[1].m_kind, EK_CREASE);
}

TEST(RenderFrame, CubeSeenFromTheSideHasOneClosedOutlineAndOneCrease) {
  // At the height of the cube's middle only the faces y lo and x hi are seen.
  Frame f = Render(OneScene(MakeBox({0, 0, 0}, {100, 100, 100})), {300, -300, 50}, {50, 50, 50});
  const CRenderMesh& mesh = *f.job->m_meshes[0];
  std::vector<std::vector<uint32_t>> chains;
  for (const auto& p : mesh.m_polylines) chains.push_back(p.m_indices);
  EXPECT_EQ(chains, (std::vector<std::vector<uint32_t>>{{0, 1, 3, 7, 5, 4, 0}, {1, 5}}));
  EXPECT_EQ(mesh.m_polylines[0].IsClosed(), 1);
  EXPECT_EQ(mesh.m_polylines[0].m_kind, EK_SILHOUETTE);
  EXPECT_EQ(mesh.m_polylines[1].m_kind, EK_CREASE);
}

// World midpoint of a segment between two records.
template <class R>
fixtures::Vec3 Middle(const R& a, const R& b) {
  return {(a.m_worldX + b.m_worldX) / 2, (a.m_worldY + b.m_worldY) / 2, (a.m_worldZ + b.m_worldZ) / 2};
}

TEST(RenderFrame, InterpenetratingBoxesDrawOnlyTheVisibleSidesOfTheirIntersection) {
  // B pokes out of A's face x = 100 over the square y 20..80, z 20..80. Seen
  // from above, in front and to the right, the square's sides y = 20 and z = 80
  // are in view, while B itself hides the sides y = 80 and z = 20.
  Frame f = Render(OneScene(MakeBox({0, 0, 0}, {100, 100, 100}), MakeBox({50, 20, 20}, {150, 80, 80})),
                   {400, -300, 300}, {75, 50, 50});
  ASSERT_EQ(f.job->m_meshes.size(), 2u);
  for (const auto& mesh : f.job->m_meshes) {
    SCOPED_TRACE(mesh->m_objectIndex);
    ASSERT_FALSE(mesh->m_intersectPolylines.empty());
    bool sawY20 = false, sawZ80 = false;
    for (const auto& p : mesh->m_intersectPolylines) {
      EXPECT_EQ(p.m_kind, EK_INTERSECTION_PIECE);
      for (size_t i = 0; i + 1 < p.m_indices.size(); ++i) {
        const fixtures::Vec3 m =
            Middle(mesh->m_intersectPoints[p.m_indices[i]], mesh->m_intersectPoints[p.m_indices[i + 1]]);
        EXPECT_NEAR(m.x, 100, 1e-3);
        const bool y20 = std::fabs(m.y - 20) < 1e-3, z80 = std::fabs(m.z - 80) < 1e-3;
        EXPECT_TRUE(y20 || z80) << m.y << "," << m.z;
        sawY20 |= y20;
        sawZ80 |= z80;
      }
    }
    EXPECT_TRUE(sawY20 && sawZ80);
  }
}

TEST(RenderFrame, BoxHalfBehindAnotherLosesItsHiddenHalf) {
  // The eye looks along +y; the near box covers the left of the far box up to
  // x = 47.5 on the far box's front face y = 0.
  Frame f = Render(OneScene(MakeBox({0, 0, 0}, {100, 100, 100}), MakeBox({-50, -300, -50}, {50, -200, 150})),
                   {60, -1000, 50}, {50, 0, 50});
  const CRenderMesh& far = *f.job->m_meshes[0];
  EXPECT_GT(far.m_vertices.size(), 8u);  // outline edges were split
  bool reachesCut = false, reachesRight = false;
  for (const auto& p : far.m_polylines) {
    for (size_t i = 0; i + 1 < p.m_indices.size(); ++i) {
      const CRenderVertex& a = far.m_vertices[p.m_indices[i]];
      const CRenderVertex& b = far.m_vertices[p.m_indices[i + 1]];
      EXPECT_GE(Middle(a, b).x, 47.5 - 1e-3);
      for (const CRenderVertex* v : {&a, &b}) {
        reachesCut |= std::fabs(v->m_worldX - 47.5) < 1e-3;
        reachesRight |= v->m_worldX == 100.0;
      }
    }
  }
  EXPECT_TRUE(reachesCut);
  EXPECT_TRUE(reachesRight);
  // The near box is whole: its front face outline and more.
  EXPECT_GE(DrawnSegments(*f.job->m_meshes[1]).size(), 4u);
}

TEST(RenderFrame, OffImageEdgesAreDroppedOnlyWhenAsked) {
  for (int keep : {1, 0}) {
    SCOPED_TRACE(keep);
    // A box far to the left of the view and one in it.
    auto doc = MakeDocument(OneScene(MakeBox({-3000, 0, 0}, {-2900, 100, 100}), MakeBox({0, 0, 0}, {100, 100, 100})));
    auto job = MakeJob(doc.get(), {50, -600, 50}, {50, 0, 50});
    job->m_keepOffImageEdges = keep;
    std::atomic<int> cancel{0};
    RunRenderJobSteps(job.get(), doc.get(), cancel);
    EXPECT_EQ(job->m_meshes[0]->m_polylines.empty(), keep == 0);
    EXPECT_FALSE(job->m_meshes[1]->m_polylines.empty());
  }
}

TEST(RenderFrame, FrameBeyondTheEndUsesThePreviousWorldMeshAndFacelessObjectsGiveEmptyMeshes) {
  auto faceless = std::make_unique<VMRObject>();
  faceless->m_vertices.push_back(fixtures::Vertex(1, 2, 3));
  auto doc = MakeDocument(OneScene(MakeBox({0, 0, 0}, {10, 10, 10}), std::move(faceless)), 5);
  doc->m_currentFrame = 5;  // equal to the frame count
  std::atomic<int> cancel{0};
  auto before = MakeJob(doc.get(), {60, -40, 40}, {5, 5, 5});
  RunRenderJobSteps(before.get(), doc.get(), cancel);
  EXPECT_TRUE(before->m_meshes[0]->m_vertices.empty());  // never transformed

  doc->m_currentFrame = 0;
  doc->TransformAllToFrame(0);
  doc->m_currentFrame = 7;
  auto after = MakeJob(doc.get(), {60, -40, 40}, {5, 5, 5});
  RunRenderJobSteps(after.get(), doc.get(), cancel);
  EXPECT_EQ(after->m_meshes[0]->m_vertices.size(), 8u);
  EXPECT_FALSE(after->m_meshes[0]->m_polylines.empty());
  const CRenderMesh& empty = *after->m_meshes[1];
  EXPECT_EQ(empty.m_vertices.size(), 1u);
  EXPECT_TRUE(empty.m_faces.empty() && empty.m_edges.empty() && empty.m_polylines.empty());
}

TEST(RenderFrame, OddGeometryFromAFileDoesNotBreakTheJob) {
  // A vertex that is not a number, one in the eye's plane, one behind the eye,
  // and a face with a repeated corner, next to an ordinary box.
  auto odd = std::make_unique<VMRObject>();
  odd->m_vertices.push_back(fixtures::Vertex(NAN, 0, 0));
  odd->m_vertices.push_back(fixtures::Vertex(60, -40, 40));   // the eye itself
  odd->m_vertices.push_back(fixtures::Vertex(80, -80, 60));   // behind the eye
  odd->m_vertices.push_back(fixtures::Vertex(5, 5, 5));
  fixtures::AddFace(*odd, 0, 1, 3);
  fixtures::AddFace(*odd, 1, 2, 3);
  fixtures::AddFace(*odd, 3, 3, 2);
  odd->ComputeFaceNormals();
  Frame f = Render(OneScene(MakeBox({0, 0, 0}, {10, 10, 10}), std::move(odd)), {60, -40, 40}, {5, 5, 5});
  EXPECT_EQ(f.job->m_finished, 1);
  ASSERT_EQ(f.job->m_meshes.size(), 2u);
  EXPECT_EQ(f.job->m_meshes[1]->m_vertices[1].m_x, 0.0);  // could not be projected
  EXPECT_FALSE(f.job->m_meshes[0]->m_polylines.empty());
}

TEST(RenderFrame, EdgesRunningBehindTheEyeEndAtTheNearPlane) {
  // A long box beside the eye reaches from far behind it to far ahead; the
  // near plane lies 10 mm in front of the eye, which looks along +y.
  Frame f = Render(OneScene(MakeBox({100, -2000, 0}, {300, 2000, 100})), {0, 0, 50}, {0, 1000, 50});
  const CRenderMesh& mesh = *f.job->m_meshes[0];
  ASSERT_FALSE(mesh.m_polylines.empty());
  int cut = 0;
  for (const auto& p : mesh.m_polylines) {
    for (uint32_t i : p.m_indices) {
      const CRenderVertex& v = mesh.m_vertices[i];
      EXPECT_GE(v.m_worldY, 10.0 - 1e-6);
      if (std::fabs(v.m_worldY - 10.0) < 1e-6) {
        ++cut;
        EXPECT_NEAR(v.m_depth, 0.0, 1e-9);
      }
    }
  }
  EXPECT_GE(cut, 2);  // the long edges seen on the left of the box
  for (const auto& e : mesh.m_edges) {
    EXPECT_GE(mesh.m_vertices[e.m_a].m_worldY, 10.0 - 1e-6);
    EXPECT_GE(mesh.m_vertices[e.m_b].m_worldY, 10.0 - 1e-6);
  }
}

TEST(RenderFrame, IntersectionLinesRunningBehindTheEyeEndAtTheNearPlane) {
  // Two long boxes beside the eye pass through each other along their length.
  Frame f = Render(OneScene(MakeBox({100, -2000, 0}, {300, 2000, 100}), MakeBox({200, -1500, 50}, {400, 1500, 150})),
                   {0, 0, 50}, {0, 1000, 50});
  int lines = 0, cut = 0;
  for (const auto& mesh : f.job->m_meshes) {
    for (const auto& e : mesh->m_intersectEdges) {
      for (int end : {e.m_a, e.m_b}) {
        const CRenderPoint& p = mesh->m_intersectPoints[end];
        EXPECT_GE(p.m_worldY, 10.0 - 1e-6);
        cut += std::fabs(p.m_worldY - 10.0) < 1e-6;
      }
    }
    lines += static_cast<int>(mesh->m_intersectPolylines.size());
  }
  EXPECT_GT(lines, 0);
  EXPECT_GT(cut, 0);
}

TEST(RenderFrame, SharedEdgesEndUpOnceAfterClipping) {
  Frame f = Render(OneScene(MakeBox({0, 0, 0}, {100, 100, 100})), {300, -250, 280}, {50, 50, 50});
  std::set<std::pair<int, int>> seen;
  for (const auto& e : f.job->m_meshes[0]->m_edges)
    EXPECT_TRUE(seen.insert({std::min(e.m_a, e.m_b), std::max(e.m_a, e.m_b)}).second);
  // The six sides of the outline and the three creases: the other sides and
  // the diagonals, all suppressed, get no record.
  EXPECT_EQ(seen.size(), 9u);
  for (const auto& e : f.job->m_meshes[0]->m_edges)
    EXPECT_TRUE(e.m_visibility == EV_VISIBLE || e.m_visibility == EV_HIDDEN);
}

}  // namespace

namespace {

TEST(RenderFrame, SampleModelsFromTheLibrary) {
  // A table with a chair pushed into it and a sphere sunk into its top.
  auto doc = std::make_unique<CVelmoraDoc>();
  doc->m_frameCount = 10;
  const struct {
    const char* file;
    double x, y, z;
  } placed[] = {{"table", 0, 0, 0}, {"chair", 0, 350, 0}, {"sphere", 450, 0, 350}};
  for (const auto& p : placed) {
    auto scene = std::make_unique<VMRScene>();
    ASSERT_EQ(scene->Load3ds(std::string(LORINDEL_SOURCE_DIR) + "/3dlib/" + p.file + ".3ds"), 1) << p.file;
    scene->ResetObjectKeys(p.x, p.y, p.z, doc->m_frameCount, 0);
    doc->m_scenes.push_back(std::move(scene));
  }
  auto job = MakeJob(doc.get(), {2500, -3000, 2000}, {0, 0, 400}, 856, 441);
  std::atomic<int> cancel{0};
  RunRenderJobSteps(job.get(), doc.get(), cancel);

  ASSERT_EQ(static_cast<int>(job->m_meshes.size()), doc->GetObjectCount());
  size_t k = 0;
  int withIntersections = 0;
  for (size_t s = 0; s < doc->m_scenes.size(); ++s) {
    for (size_t o = 0; o < doc->m_scenes[s]->m_objects.size(); ++o, ++k) {
      const CRenderMesh& mesh = *job->m_meshes[k];
      SCOPED_TRACE(testing::Message() << placed[s].file << " object " << o);
      EXPECT_EQ(mesh.m_sceneIndex, static_cast<int>(s));
      EXPECT_EQ(mesh.m_objectIndex, static_cast<int>(o));
      EXPECT_FALSE(mesh.m_polylines.empty());
      const auto segments = DrawnSegments(mesh);
      for (const auto& seg : segments) {
        ASSERT_LT(seg.second, mesh.m_vertices.size());
        EXPECT_EQ(segments.count(seg), 1u);
      }
      for (const auto& p : mesh.m_intersectPolylines)
        for (uint32_t i : p.m_indices) ASSERT_LT(i, mesh.m_intersectPoints.size());
      withIntersections += !mesh.m_intersectPolylines.empty();
    }
  }
  // The sphere and the table top at least.
  EXPECT_GE(withIntersections, 2);
  EXPECT_FALSE(job->m_meshes.back()->m_intersectPolylines.empty());
}

}  // namespace
