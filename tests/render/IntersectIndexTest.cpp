// The intersection search through face grids and in parallel gives exactly
// the points and lines of the all-pairs search, field by field and bit by bit
// (any NaN as one value), on any number of threads.

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/reference/IntersectReference.h"
#include "OneNaN.h"
#include "RenderFixtures.h"
#include "model/VMRScene.h"
#include "platform/MessageBox.h"
#include "platform/RenderProgress.h"

namespace {

using fixtures::MakeBox;
using fixtures::MakeSphere;
using fixtures::Vec3;
using Scenes = std::vector<std::vector<std::unique_ptr<VMRObject>>>;

// Frame count given to every document built here, the sample models included.
constexpr int kFrames = 4;

// Places object `o` of scene `s` for frame 0: rotation in degrees, then scale, then position.
void Place(CVelmoraDoc& doc, size_t s, size_t o, Vec3 pos, Vec3 rot = {0, 0, 0}, Vec3 scale = {1, 1, 1}) {
  // Only the frame-0 key changes; each test transforms to frame 0 before searching, so keys of
  // later frames play no part.
  ptd_ObjectKey& key = *doc.m_scenes[s]->m_objects[o]->m_keys[0];
  key.m_posX = pos.x, key.m_posY = pos.y, key.m_posZ = pos.z;
  key.m_rotX = rot.x, key.m_rotY = rot.y, key.m_rotZ = rot.z;
  key.m_scaleX = scale.x, key.m_scaleY = scale.y, key.m_scaleZ = scale.z;
}

// The same triangles, each with vertices of its own.
std::unique_ptr<VMRObject> Unwelded(std::unique_ptr<VMRObject> welded) {
  auto out = std::make_unique<VMRObject>();
  for (const auto& f : welded->m_faces) {
    // Base is the vertex count before this face's copies, so face i gets its own vertices 3i, 3i+1
    // and 3i+2 and shares none with its neighbours.
    const int base = static_cast<int>(out->m_vertices.size());
    for (int corner : {f->m_a, f->m_b, f->m_c}) {
      const VMRVertex& v = *welded->m_vertices[size_t(corner)];
      out->m_vertices.push_back(fixtures::Vertex(v.m_x, v.m_y, v.m_z));
    }
    fixtures::AddFace(*out, base, base + 1, base + 2);
  }
  // Normals are computed once all faces exist, as in WithDuplicateFaces and TriangleSoup.
  out->ComputeFaceNormals();
  return out;
}

// Every face twice, the copy right after the original.
std::unique_ptr<VMRObject> WithDuplicateFaces(std::unique_ptr<VMRObject> object) {
  // Corner indices are copied out first because the faces are cleared before they are added again.
  std::vector<std::array<int, 3>> faces;
  for (const auto& f : object->m_faces) faces.push_back({f->m_a, f->m_b, f->m_c});
  object->m_faces.clear();
  for (const auto& f : faces) {
    fixtures::AddFace(*object, f[0], f[1], f[2]);
    // The copy sits at index 2i+1, right after original 2i, with the same corners, so every face
    // has a coincident twin in the same object.
    fixtures::AddFace(*object, f[0], f[1], f[2]);
  }
  object->ComputeFaceNormals();
  return object;
}

// Large triangles with corners anywhere in the cube of side `size` at the
// origin: each face spans most of the object's bounds.
std::unique_ptr<VMRObject> TriangleSoup(unsigned seed, int faces, double size) {
  // A fixed seed makes each call build the same soup, which the tests need because they build the
  // same document twice and compare the results.
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> coordinate(-size / 2, size / 2);
  auto soup = std::make_unique<VMRObject>();
  // Three fresh vertices per face, each coordinate uniform in [-size/2, size/2); for size 200
  // every corner lies in [-100, 100) on each axis.
  for (int i = 0; i < 3 * faces; ++i)
    soup->m_vertices.push_back(fixtures::Vertex(coordinate(random), coordinate(random), coordinate(random)));
  for (int i = 0; i < faces; ++i) fixtures::AddFace(*soup, 3 * i, 3 * i + 1, 3 * i + 2);
  soup->ComputeFaceNormals();
  return soup;
}

std::unique_ptr<CVelmoraDoc> Document(Scenes scenes) { return fixtures::MakeDocument(std::move(scenes), kFrames); }

std::unique_ptr<CVelmoraDoc> InterpenetratingBoxes() {
  Scenes s(1);
  s[0].push_back(MakeBox({0, 0, 0}, {10, 10, 10}));
  s[0].push_back(MakeBox({5, 2, 3}, {15, 8, 7}));
  s[0].push_back(MakeBox({-3, -3, -3}, {3, 3, 3}));
  s[0].push_back(MakeBox({-4, -4, -4}, {4, 4, 4}));  // about the third, slanted
  auto doc = Document(std::move(s));
  // Turning and moving the larger cube stops its faces from lying parallel to the smaller cube's
  // inside it.
  Place(*doc, 0, 3, {1, 2, 1}, {20, 35, 10});
  return doc;
}

std::unique_ptr<CVelmoraDoc> InterpenetratingSpheres() {
  Scenes s(2);
  s[0].push_back(MakeSphere({0, 0, 0}, 100, 16, 32));
  s[0].push_back(MakeSphere({120, 10, 20}, 80, 12, 24));
  s[1].push_back(MakeSphere({60, 60, -40}, 60, 10, 20));
  s[1].push_back(MakeBox({-50, -150, -30}, {50, 150, 30}));  // through the first sphere
  auto doc = Document(std::move(s));
  Place(*doc, 1, 1, {0, 0, 0}, {0, 0, 30});
  return doc;
}

// A room box around furniture: the room's bounds hold the others' bounds.
std::unique_ptr<CVelmoraDoc> RoomAroundObjects() {
  Scenes s(1);
  s[0].push_back(MakeBox({-1000, -1000, 0}, {1000, 1000, 800}));
  s[0].push_back(MakeBox({-200, -200, 0}, {200, 200, 300}));    // stands on the floor
  s[0].push_back(MakeSphere({500, 500, 100}, 150, 12, 24));     // sinks into the floor
  s[0].push_back(MakeSphere({900, -300, 400}, 200, 12, 24));    // through a wall
  s[0].push_back(MakeSphere({-400, 300, 400}, 100, 10, 20));    // floating inside
  s[0].push_back(MakeBox({-300, -300, 250}, {-100, -100, 900}));  // through the ceiling
  return Document(std::move(s));
}

// Boxes whose faces' bounds exactly touch those of their neighbours.
std::unique_ptr<CVelmoraDoc> TouchingBoxes() {
  // Bounds that only touch must still be paired by the grid search, since the expected lines come
  // from the all-pairs search, which tries every pair of faces.
  Scenes s(1);
  s[0].push_back(MakeBox({0, 0, 0}, {10, 10, 10}));
  s[0].push_back(MakeBox({10, 0, 0}, {20, 10, 10}));    // shares the face x = 10
  s[0].push_back(MakeBox({10, 10, 10}, {20, 20, 20}));  // touches at a corner
  s[0].push_back(MakeBox({0, 10, 2}, {10, 15, 8}));     // shares part of y = 10
  s[0].push_back(MakeBox({2.5, 2.5, 10}, {7.5, 7.5, 12}));  // on top
  return Document(std::move(s));
}

std::unique_ptr<CVelmoraDoc> DuplicateCoincidentFaces() {
  Scenes s(1);
  s[0].push_back(WithDuplicateFaces(MakeBox({0, 0, 0}, {10, 10, 10})));
  s[0].push_back(MakeBox({5, 2, 3}, {15, 8, 7}));
  // An identical second box makes every face of one coincide with a face of another object.
  s[0].push_back(MakeBox({5, 2, 3}, {15, 8, 7}));  // the same box again
  s[0].push_back(WithDuplicateFaces(MakeSphere({10, 5, 5}, 4, 6, 12)));
  return Document(std::move(s));
}

std::unique_ptr<CVelmoraDoc> MeshWithoutSharedVertices() {
  Scenes s(1);
  // The unwelded sphere has the same shape as a welded one but no shared corners, so each edge
  // occurs once per face.
  s[0].push_back(Unwelded(MakeSphere({0, 0, 0}, 100, 14, 28)));
  s[0].push_back(MakeSphere({90, 30, 0}, 70, 12, 24));
  s[0].push_back(Unwelded(MakeBox({-40, -40, -150}, {40, 40, 0})));
  return Document(std::move(s));
}

// Faces that each span the object: the grid grows coarse.
std::unique_ptr<CVelmoraDoc> LargeFaces() {
  Scenes s(1);
  // Seeds 7 and 8 give two different fixed soups, the same on every build.
  s[0].push_back(TriangleSoup(7, 60, 200));
  s[0].push_back(MakeSphere({30, 0, 0}, 60, 8, 16));
  s[0].push_back(TriangleSoup(8, 25, 120));
  return Document(std::move(s));
}

// The sample library, the furniture in the room and partly through each other.
std::unique_ptr<CVelmoraDoc> SampleModels() {
  const struct {
    const char* file;
    Vec3 pos;
    double rotZ;
  } placed[] = {
      {"room.3ds", {0, 0, 0}, 0},           {"table.3ds", {0, 0, 0}, 0},
      {"chair.3ds", {300, 250, 0}, 15},     {"sofa.3ds", {-600, 900, -5}, 180},
      {"bookshelf.3ds", {1200, -1420, 0}, 0}, {"box.3ds", {-1500, -900, -40}, 30},
      {"sphere.3ds", {-1300, -700, 300}, 0},  {"box.3ds", {2050, 600, 800}, 0},  // through a wall
  };
  auto doc = std::make_unique<CVelmoraDoc>();
  doc->m_frameCount = kFrames;
  platform::MessageBoxRecorder messages;
  for (const auto& p : placed) {
    auto scene = std::make_unique<VMRScene>();
    // A file that fails to load makes the whole document nullptr, which the test's
    // ASSERT_TRUE(want) stops on.
    if (scene->Load3ds(std::string(LORINDEL_SOURCE_DIR) + "/3dlib/" + p.file) != 1) return nullptr;
    for (auto& object : scene->m_objects) {
      // Every object of a file gets kFrames keys at the file's place. Only frame 0's key is
      // turned, since that is the frame the tests transform to.
      object->ResetKeys(p.pos.x, p.pos.y, p.pos.z, kFrames);
      object->m_keys[0]->m_rotZ = p.rotZ;
    }
    // Each file becomes a scene of its own, so crossings between pieces of furniture are crossings
    // between scenes.
    doc->m_scenes.push_back(std::move(scene));
  }
  return doc;
}

// Vertex `v` of object 0 set to `value`: the search falls back to every face there.
std::unique_ptr<CVelmoraDoc> SpheresWithVertex(float value) {
  Scenes s(1);
  s[0].push_back(MakeSphere({0, 0, 0}, 100, 10, 20));
  s[0].push_back(MakeSphere({90, 30, 0}, 70, 10, 20));
  s[0].push_back(MakeBox({-40, -40, -150}, {40, 40, 0}));
  // Vertex 37 of the first sphere and vertex 3 of the second get the bad value. Negating makes
  // minus infinity in the infinite case; for NaN it flips only the sign bit, and Bits folds every
  // NaN to one value.
  s[0][0]->m_vertices[37]->m_y = value;
  s[0][1]->m_vertices[3]->m_z = -value;
  return Document(std::move(s));
}

// Boxes and spheres of random size, place, turn and scale; some on whole millimetres.
std::unique_ptr<CVelmoraDoc> RandomScene(unsigned seed) {
  // The draws below come from this one engine in a fixed order, so a seed always yields the same
  // scene; adding or moving a draw changes every scene after it.
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // Between 3 and 9 objects; sphere ring counts between 3 and 12; whole-millimetre coordinates
  // between -60 and 60 inclusive.
  std::uniform_int_distribution<int> count(3, 9), rings(3, 12), whole(-60, 60);
  Scenes s(2);
  std::vector<Vec3> turns;
  const int objects = count(random);
  for (int i = 0; i < objects; ++i) {
    // About three objects in ten lie on whole millimetres and stay unturned.
    const bool aligned = unit(random) < 0.3;
    const Vec3 c = aligned ? Vec3{double(whole(random)), double(whole(random)), double(whole(random))}
                           : Vec3{120 * unit(random) - 60, 120 * unit(random) - 60, 120 * unit(random) - 60};
    // The remainder keeps the sign of the drawn value, so an aligned size runs from 11 to 89. For
    // example, a draw of -45 gives -45 % 40 = -5 and size 45. Unaligned sizes lie in [10, 70).
    const double r = aligned ? double(10 + whole(random) % 40 + 40) : 10 + 60 * unit(random);
    // Objects alternate between the two scenes, so object i is entry i/2 of scene i%2, the indices
    // Place uses further down.
    auto& scene = s[size_t(i % 2)];
    if (unit(random) < 0.5) {
      // Box half-extents are r, r/2 and r/3 around the centre.
      scene.push_back(MakeBox({c.x - r, c.y - r / 2, c.z - r / 3}, {c.x + r, c.y + r / 2, c.z + r / 3}));
    } else {
      const int n = rings(random);
      // Twice as many segments as rings, the same 1:2 ratio as the fixed sphere scenes.
      scene.push_back(MakeSphere(c, r, n, 2 * n));
    }
    // Turns are kept until the document exists, because Place can only act on a built document.
    turns.push_back(aligned ? Vec3{0, 0, 0} : Vec3{360 * unit(random), 360 * unit(random), 360 * unit(random)});
  }
  auto doc = Document(std::move(s));
  for (int i = 0; i < objects; ++i) {
    // k lies in [0.5, 1.5); the scale is (k, 1, 2-k), so k = 0.8 stretches by 0.8 along x and 1.2
    // along z.
    const double k = 0.5 + unit(random);
    Place(*doc, size_t(i % 2), size_t(i / 2), {0, 0, 0}, turns[size_t(i)], {k, 1.0, 2.0 - k});
  }
  return doc;
}

struct Case {
  std::string name;
  // Called once for the reference and once per thread count, so it must build the same document
  // every time.
  std::function<std::unique_ptr<CVelmoraDoc>()> make;
  bool expectLines;     // the scene has crossings, so a match is no empty match
  int searches = 1;     // searches in a row without a clear between them
};

std::vector<Case> Cases() {
  std::vector<Case> cases = {
      {"interpenetrating boxes", InterpenetratingBoxes, true},
      {"interpenetrating spheres", InterpenetratingSpheres, true},
      {"room around objects", RoomAroundObjects, true},
      {"touching boxes", TouchingBoxes, true},
      {"duplicate coincident faces", DuplicateCoincidentFaces, true},
      {"mesh without shared vertices", MeshWithoutSharedVertices, true},
      {"large faces", LargeFaces, true},
      {"sample models", SampleModels, true},
      {"NaN vertex", [] { return SpheresWithVertex(std::numeric_limits<float>::quiet_NaN()); }, true},
      {"infinite vertex", [] { return SpheresWithVertex(std::numeric_limits<float>::infinity()); }, true},
      {"second search without a clear", InterpenetratingSpheres, true, 2},
  };
  // Random scenes need not cross, so they only check that the two searches agree, not that lines
  // exist.
  for (unsigned seed = 1; seed <= 8; ++seed)
    cases.push_back({"random scene " + std::to_string(seed), [seed] { return RandomScene(seed); }, false});
  return cases;
}

std::array<uint32_t, 11> Bits(const CIntersectPoint& p) {
  // Coordinates are compared by their 32-bit patterns, so 0 and -0 differ while NaNs, folded by
  // OneNaN, match. The eight indices follow as unsigned words.
  return {std::bit_cast<uint32_t>(OneNaN(p.m_x)), std::bit_cast<uint32_t>(OneNaN(p.m_y)),
          std::bit_cast<uint32_t>(OneNaN(p.m_z)), uint32_t(p.m_edgeScene),
          uint32_t(p.m_edgeObject),               uint32_t(p.m_edgeFace),
          uint32_t(p.m_edgeVertex0),              uint32_t(p.m_edgeVertex1),
          uint32_t(p.m_faceScene),                uint32_t(p.m_faceObject),
          uint32_t(p.m_face)};
}

// Every object's points and lines equal, in order; the first difference otherwise.
testing::AssertionResult SameIntersections(const CVelmoraDoc& want, const CVelmoraDoc& got) {
  if (want.m_scenes.size() != got.m_scenes.size()) return testing::AssertionFailure() << "scene count";
  for (size_t s = 0; s < want.m_scenes.size(); ++s) {
    // Objects are walked by want's counts and got's objects by the same indices, which relies on
    // both documents coming from the same maker.
    for (size_t o = 0; o < want.m_scenes[s]->m_objects.size(); ++o) {
      const VMRObject& w = *want.m_scenes[s]->m_objects[o];
      const VMRObject& g = *got.m_scenes[s]->m_objects[o];
      // Each failure message starts with the scene/object pair where the first difference was
      // found.
      auto fail = [s, o] { return testing::AssertionFailure() << "object " << s << "/" << o << ": "; };
      if (w.m_intersectPoints.size() != g.m_intersectPoints.size())
        return fail() << w.m_intersectPoints.size() << " points, got " << g.m_intersectPoints.size();
      // Point i must match point i, so the search's output order counts, not just the set of
      // points.
      for (size_t i = 0; i < w.m_intersectPoints.size(); ++i)
        if (Bits(*w.m_intersectPoints[i]) != Bits(*g.m_intersectPoints[i])) return fail() << "point " << i;
      if (w.m_intersectLines.size() != g.m_intersectLines.size())
        return fail() << w.m_intersectLines.size() << " lines, got " << g.m_intersectLines.size();
      // Lines are compared only by their two point indices, which the point comparison above makes
      // meaningful.
      for (size_t i = 0; i < w.m_intersectLines.size(); ++i)
        if (w.m_intersectLines[i]->m_a != g.m_intersectLines[i]->m_a ||
            w.m_intersectLines[i]->m_b != g.m_intersectLines[i]->m_b)
          return fail() << "line " << i;
    }
  }
  return testing::AssertionSuccess();
}

size_t LineCount(const CVelmoraDoc& doc) {
  size_t lines = 0;
  for (const auto& s : doc.m_scenes)
    for (const auto& o : s->m_objects) lines += o->m_intersectLines.size();
  return lines;
}

TEST(IntersectIndex, SameLinesAsTheAllPairsSearchOnAnyNumberOfThreads) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    auto want = c.make();
    ASSERT_TRUE(want);
    // The frame-0 keys are applied before any search, since the search works on the transformed
    // vertices.
    want->TransformAllToFrame(0);
    // The reference also runs c.searches times, so a second search without a clear is compared
    // against a second reference search.
    for (int k = 0; k < c.searches; ++k) reference::FindIntersectLinesAllPairs(*want);
    for (int threads : {1, 2, 8}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      // The limit holds only for this iteration, capping the workers the search may use at 1, 2 or
      // 8.
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism, size_t(threads));
      // Each thread count gets a fresh document, so no points or lines from an earlier run carry
      // over.
      auto got = c.make();
      got->TransformAllToFrame(0);
      for (int k = 0; k < c.searches; ++k) got->FindIntersectLines();
      EXPECT_TRUE(SameIntersections(*want, *got));
      // For scenes known to cross, this keeps two empty results from passing as a match.
      if (c.expectLines) {
        EXPECT_GT(LineCount(*got), 0u);
      }
    }
  }
}

TEST(IntersectIndex, OnePairSearchMatchesTheAllPairsScan) {
  auto want = RoomAroundObjects();
  auto got = RoomAroundObjects();
  want->TransformAllToFrame(0);
  got->TransformAllToFrame(0);
  auto& w = want->m_scenes[0]->m_objects;
  auto& g = got->m_scenes[0]->m_objects;
  // The room's faces crossed by a sphere's edges, and the other way round.
  for (auto [a, b] : {std::pair{0, 3}, std::pair{3, 0}, std::pair{1, 0}}) {
    reference::IntersectObjectFacesAllPairs(*want, 0, a, *w[size_t(a)], 0, b, *w[size_t(b)]);
    got->IntersectObjectFaces(0, a, *g[size_t(a)], 0, b, *g[size_t(b)]);
  }
  // The sphere must get points, or the comparison could pass on two empty results.
  EXPECT_FALSE(w[3]->m_intersectPoints.empty());
  EXPECT_TRUE(SameIntersections(*want, *got));
}

TEST(IntersectIndex, LinkingAndMergingMatchTheAllPairsVersions) {
  // Points of a few faces with many crossings, copies and repeats among them.
  std::mt19937 random(3);
  // Values 0 to 3. Divided by 3 they give 0 or 1, and divided by 2 they give 0, 0, 1 or 1, so the
  // 400 points crowd onto a few scenes, objects and faces and repeat often.
  std::uniform_int_distribution<int> small(0, 3);
  VMRObject want, got;
  for (int i = 0; i < 400; ++i) {
    CIntersectPoint p;
    p.m_edgeScene = small(random) / 3;
    p.m_edgeObject = small(random) / 2;
    p.m_edgeFace = small(random);
    p.m_edgeVertex0 = small(random);
    p.m_edgeVertex1 = small(random);
    p.m_faceScene = small(random) / 3;
    p.m_faceObject = small(random) / 2;
    p.m_face = small(random);
    // Both objects get identical copies in the same order, so their lines can be compared index by
    // index.
    want.m_intersectPoints.push_back(std::make_unique<CIntersectPoint>(p));
    got.m_intersectPoints.push_back(std::make_unique<CIntersectPoint>(p));
  }
  reference::LinkIntersectPointsAllPairs(want);
  got.LinkIntersectPoints();
  // More lines than points shows that the crowded keys really produced many links.
  ASSERT_GT(want.m_intersectLines.size(), 400u);
  ASSERT_EQ(want.m_intersectLines.size(), got.m_intersectLines.size());
  for (size_t i = 0; i < want.m_intersectLines.size(); ++i) {
    ASSERT_EQ(want.m_intersectLines[i]->m_a, got.m_intersectLines[i]->m_a) << i;
    ASSERT_EQ(want.m_intersectLines[i]->m_b, got.m_intersectLines[i]->m_b) << i;
  }
  // Lines that name no point, and lines whose ends are equal, go through
  // merging too.
  for (auto [a, b] : {std::pair{-1, 5}, std::pair{7, 7}, std::pair{400, 3}, std::pair{5, -1}}) {
    for (VMRObject* o : {&want, &got}) {
      auto line = std::make_unique<CIntersectLine>();
      line->m_a = a;
      line->m_b = b;
      o->m_intersectLines.push_back(std::move(line));
    }
  }
  const size_t linked = want.m_intersectLines.size();
  reference::MergeIntersectPointsAllPairs(want);
  got.MergeIntersectPoints();
  // Merging must drop at least one line, or the equal sizes below would show nothing about
  // repeats.
  EXPECT_LT(want.m_intersectLines.size(), linked);  // repeats were dropped
  ASSERT_EQ(want.m_intersectLines.size(), got.m_intersectLines.size());
  for (size_t i = 0; i < want.m_intersectLines.size(); ++i) {
    ASSERT_EQ(want.m_intersectLines[i]->m_a, got.m_intersectLines[i]->m_a) << i;
    ASSERT_EQ(want.m_intersectLines[i]->m_b, got.m_intersectLines[i]->m_b) << i;
  }
}

TEST(IntersectIndex, ProgressIsReportedOnTheCallingThreadInObjectOrder) {
  struct Report {
    std::string text;
    double fraction;
    std::thread::id thread;
    bool operator==(const Report&) const = default;
  };
  std::vector<Report> reports;
  // Each report records its thread; the sink set before is kept and put back after the search.
  auto previous = platform::SetRenderProgressSink([&reports](const std::string& text, double fraction) {
    reports.push_back({text, fraction, std::this_thread::get_id()});
  });
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 8);
  auto doc = InterpenetratingSpheres();
  // The current frame gives the "2/4" prefix of the expected texts.
  doc->m_currentFrame = 2;
  doc->TransformAllToFrame(0);
  // Reports from the transform are dropped, so only the search's own reports are checked.
  reports.clear();
  doc->FindIntersectLines();
  platform::SetRenderProgressSink(std::move(previous));

  const auto self = std::this_thread::get_id();
  std::vector<Report> want;
  // Each step reports four times, at fractions 0, 0.25, 0.5 and 0.75, matching the document's four
  // objects, and all on this thread although eight workers may run the search.
  for (const char* step : {"2/4 Find intersect lines...", "2/4 Link intersect lines..."})
    for (int k = 0; k < 4; ++k) want.push_back({step, k / 4.0, self});
  EXPECT_EQ(reports, want);
}

}  // namespace
