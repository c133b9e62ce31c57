// The shipped pipeline (screen indexes, parallel steps) against the
// straightforward reference steps: byte-identical intersection points and
// lines, meshes and polylines on scenes chosen for the indexes' borderline
// cases, on 1, 2 and 8 threads.

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include "OneNaN.h"
#include "RenderFixtures.h"
#include "render/RenderJobSteps.h"
#include "tests/reference/RenderReference.h"

namespace {

using fixtures::MakeBox;
using fixtures::MakeSphere;
using fixtures::Vec3;
using Scenes = std::vector<std::vector<std::unique_ptr<VMRObject>>>;

// The bytes of the values, in order: equal strings mean bit-equal records,
// every NaN standing for one value.
struct Bytes {
  std::string out;
  template <class... T>
  void Put(const T&... values) {
    (Append(OneNaN(values)), ...);
  }
  template <class T>
  void Append(const T& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
};

// A case's name as a test name: its letters and digits.
std::string Identifier(const char* text) {
  std::string name;
  for (const char* c = text; *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  return name;
}

std::string DocumentBytes(const CVelmoraDoc& doc) {
  Bytes b;
  for (const auto& scene : doc.m_scenes) {
    for (const auto& object : scene->m_objects) {
      b.Put(object->m_intersectPoints.size(), object->m_intersectLines.size());
      for (const auto& p : object->m_intersectPoints)
        b.Put(p->m_x, p->m_y, p->m_z, p->m_edgeScene, p->m_edgeObject, p->m_edgeFace, p->m_edgeVertex0,
              p->m_edgeVertex1, p->m_faceScene, p->m_faceObject, p->m_face);
      for (const auto& l : object->m_intersectLines) b.Put(l->m_a, l->m_b);
    }
  }
  return b.out;
}

// One string per array of every mesh, named for the failure message. With
// `drawnOnly` the mesh edges are those that can be drawn: the reference
// keeps a record for every edge of every face, the shipped job none for an
// edge whose copies are all suppressed, which draws nothing, hides nothing
// and cuts nothing. For the same reason a vertex's visibility then counts
// only where such an edge ends; its position always counts, as the
// polylines name vertices by index.
std::vector<std::pair<std::string, std::string>> MeshBytes(const CLineArtRenderer& job,
                                                           bool drawnOnly = false) {
  std::vector<std::pair<std::string, std::string>> parts;
  for (size_t m = 0; m < job.m_meshes.size(); ++m) {
    const CRenderMesh& mesh = *job.m_meshes[m];
    const std::string name = "mesh " + std::to_string(m) + " ";
    Bytes v, f, e, p, ie, pl, ipl, s;
    std::vector<char> drawnEnd(mesh.m_vertices.size(), drawnOnly ? 0 : 1);
    for (const auto& r : mesh.m_edges) {
      if (drawnOnly && r.m_kind == EK_SUPPRESSED) continue;
      for (int end : {r.m_a, r.m_b})
        if (end >= 0 && size_t(end) < drawnEnd.size()) drawnEnd[end] = 1;
    }
    for (size_t i = 0; i < mesh.m_vertices.size(); ++i) {
      const auto& r = mesh.m_vertices[i];
      v.Put(r.m_x, r.m_y, r.m_depth, r.m_worldX, r.m_worldY, r.m_worldZ, drawnEnd[i] ? r.m_visible : -1);
    }
    for (const auto& r : mesh.m_faces)
      f.Put(r.m_a, r.m_b, r.m_c, r.m_maxX, r.m_maxY, r.m_minX, r.m_minY, r.m_normalX, r.m_normalY,
            r.m_normalZ);
    auto putEdges = [drawnOnly](Bytes& out, const std::vector<CRenderEdge>& edges) {
      for (const auto& r : edges)
        if (!drawnOnly || r.m_kind != EK_SUPPRESSED)
          out.Put(r.m_a, r.m_b, r.m_chained, r.m_kind, r.m_visibility, r.m_facing, r.m_normalX,
                r.m_normalY, r.m_normalZ, r.m_splitPoints.size(), r.m_splitVertices.size());
    };
    putEdges(e, mesh.m_edges);
    putEdges(ie, mesh.m_intersectEdges);
    for (const auto& r : mesh.m_intersectPoints)
      p.Put(r.m_edgeScene, r.m_edgeObject, r.m_edgeVertex0, r.m_edgeVertex1, r.m_faceScene,
            r.m_faceObject, r.m_face, r.m_x, r.m_y, r.m_depth, r.m_worldX, r.m_worldY, r.m_worldZ,
            r.m_visible);
    auto putPolylines = [](Bytes& out, const std::vector<CPolyline>& lines) {
      for (const auto& r : lines) {
        out.Put(r.m_kind, r.m_merged, r.m_indices.size());
        for (uint32_t i : r.m_indices) out.Put(i);
      }
    };
    putPolylines(pl, mesh.m_polylines);
    putPolylines(ipl, mesh.m_intersectPolylines);
    s.Put(mesh.m_sceneIndex, mesh.m_objectIndex, mesh.m_outlineColor, mesh.m_intersectColor,
          mesh.m_outlineWidth, mesh.m_intersectWidth, mesh.m_lineDensity, mesh.m_segmentChaos,
          mesh.m_segmentLength);
    parts.push_back({name + "vertices", v.out});
    parts.push_back({name + "faces", f.out});
    parts.push_back({name + "edges", e.out});
    parts.push_back({name + "intersection points", p.out});
    parts.push_back({name + "intersection edges", ie.out});
    parts.push_back({name + "polylines", pl.out});
    parts.push_back({name + "intersection polylines", ipl.out});
    parts.push_back({name + "settings", s.out});
  }
  return parts;
}

struct Case {
  const char* name;
  std::function<Scenes()> scenes;
  Vec3 eye, target;
  int width = 640, height = 480;
  int keepOffImageEdges = 1;
  // The perspective's near and far planes.
  double zNear = 10.0, zFar = 100000.0;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

Scenes InterpenetratingBoxesAndSpheres() {
  Scenes s(2);
  s[0].push_back(MakeBox({-400, -400, -60}, {700, 500, 20}));
  s[0].push_back(MakeSphere({0, 0, 100}, 120, 10, 20));
  s[0].push_back(MakeSphere({150, 40, 140}, 110, 9, 18));
  s[1].push_back(MakeSphere({350, 250, 100}, 100, 8, 16));
  s[1].push_back(MakeBox({300, 150, 0}, {480, 260, 300}));
  return s;
}

// Seen straight along +y: edges along x run exactly level on screen, edges
// along z exactly upright. The second box stands on the first, their screen
// boxes touching at the shared corner line; the third is an exact copy of the
// first in another object, and the last object holds every face twice.
Scenes AxisAlignedBoxes() {
  Scenes s(2);
  s[0].push_back(MakeBox({0, 0, 0}, {100, 100, 100}));
  s[0].push_back(MakeBox({100, 0, 100}, {200, 100, 200}));
  s[0].push_back(MakeBox({-60, -150, 20}, {40, -50, 160}));
  s[1].push_back(MakeBox({0, 0, 0}, {100, 100, 100}));
  auto doubled = MakeBox({50, -300, 50}, {150, -250, 120});
  const size_t faces = doubled->m_faces.size();
  for (size_t i = 0; i < faces; ++i)
    fixtures::AddFace(*doubled, doubled->m_faces[i]->m_a, doubled->m_faces[i]->m_b, doubled->m_faces[i]->m_c);
  doubled->ComputeFaceNormals();
  s[1].push_back(std::move(doubled));
  return s;
}

Scenes RoomAroundObjects() {
  Scenes s = InterpenetratingBoxesAndSpheres();
  s[1].push_back(MakeBox({-1500, -1500, -500}, {1500, 1500, 1200}));
  return s;
}

Scenes UnweldedField() { return fixtures::MakeSphereField(5, true, true); }

Scenes SampleModels() {
  Scenes s(1);
  const struct {
    const char* file;
    double x, y, z;
  } placed[] = {{"room", 0, 0, 0}, {"table", 0, 0, 0}, {"chair", 0, 350, 0}, {"sphere", 450, 0, 350}};
  for (const auto& p : placed) {
    VMRScene scene;
    if (scene.Load3ds(std::string(LORINDEL_SOURCE_DIR) + "/3dlib/" + p.file + ".3ds") != 1) {
      ADD_FAILURE() << p.file;
      continue;
    }
    // Moved with their vertices, so that the keys can be reset by the document.
    for (auto& object : scene.m_objects) {
      for (auto& v : object->m_vertices) {
        v->m_x += static_cast<float>(p.x);
        v->m_y += static_cast<float>(p.y);
        v->m_z += static_cast<float>(p.z);
      }
      s[0].push_back(std::move(object));
    }
  }
  return s;
}

// One vertex of a sphere not a number, one of a box infinite.
Scenes NonFiniteVertices() {
  Scenes s = InterpenetratingBoxesAndSpheres();
  s[0][1]->m_vertices[5]->m_x = std::numeric_limits<float>::quiet_NaN();
  s[1][1]->m_vertices[3]->m_z = std::numeric_limits<float>::infinity();
  s[0][1]->ComputeFaceNormals();
  s[1][1]->ComputeFaceNormals();
  return s;
}

// Meshes of more edges than one block of the occluder list, and of more
// vertices than one slot of the transform.
Scenes FineSpheres() {
  Scenes s(2);
  s[0].push_back(MakeSphere({0, 0, 0}, 150, 45, 90));
  s[1].push_back(MakeSphere({120, 60, 40}, 120, 46, 92));
  s[1].push_back(MakeBox({-60, -200, -40}, {60, 200, 60}));
  return s;
}

// Pages standing on one spine edge from `base` up, one page a face from
// the spine to a corner at each angle (degrees), the pages in `twice` held
// twice; with `alternate` the pages are wound one way and the other in turn.
std::unique_ptr<VMRObject> Book(Vec3 base, double height, std::initializer_list<double> angles,
                                std::initializer_list<int> twice, bool alternate = true) {
  auto object = std::make_unique<VMRObject>();
  object->m_vertices.push_back(fixtures::Vertex(base.x, base.y, base.z));
  object->m_vertices.push_back(fixtures::Vertex(base.x, base.y, base.z + height));
  int page = 0;
  for (double degrees : angles) {
    const double a = degrees * 3.141592653589793 / 180.0;
    const int corner = static_cast<int>(object->m_vertices.size());
    object->m_vertices.push_back(fixtures::Vertex(
        base.x + 150 * std::cos(a), base.y + 150 * std::sin(a), base.z + 0.4 * height));
    const int copies = std::count(twice.begin(), twice.end(), page) ? 2 : 1;
    for (int c = 0; c < copies; ++c) {
      if (alternate && page % 2)
        fixtures::AddFace(*object, 0, 1, corner);
      else
        fixtures::AddFace(*object, 1, 0, corner);
    }
    ++page;
  }
  object->ComputeFaceNormals();
  return object;
}

// Pages standing on one spine edge, so that the spine is shared by several
// faces: a book of five, one of four whose pages turn away from, towards,
// away from and away from the eye (seen from the first eye below), which
// leaves the spine's first copy suppressed and the second a silhouette, and
// one of three with a page held twice; a box with a fin on one of its
// edges, which three faces then share. The pages of the other books are
// wound one way and the other in turn, so that facing values of both signs
// meet on the spine.
Scenes NonManifoldPages() {
  Scenes s(2);
  s[0].push_back(Book({0, 0, 0}, 220, {10, 80, 150, 220, 300}, {}));
  s[0].push_back(Book({-300, 100, 30}, 180, {200, 20, 225, 250}, {}, false));
  s[1].push_back(Book({250, -50, -40}, 200, {30, 120, 260}, {1}));
  auto finned = MakeBox({-200, -250, -100}, {-40, -120, 60});
  const int tip = static_cast<int>(finned->m_vertices.size());
  finned->m_vertices.push_back(fixtures::Vertex(-120, -330, 160));
  fixtures::AddFace(*finned, 4, 5, tip);  // on the top's edge from corner 4 to 5
  finned->ComputeFaceNormals();
  s[1].push_back(std::move(finned));
  return s;
}

// Spines shared by nine and more pages, more than the classification of an
// edge's copies holds on the stack: books of 9, 12 and 17 pages, one with
// pages held twice (20 copies of its spine), facing the eye and turned away.
Scenes ManyPagesOnOneSpine() {
  Scenes s(2);
  s[0].push_back(Book({0, 0, 0}, 220, {5, 25, 45, 70, 95, 130, 160, 200, 250}, {}));
  s[0].push_back(Book({-350, 80, 20}, 200, {0, 30, 60, 90, 120, 150, 180, 210, 240, 270, 300, 330},
                      {}, false));
  s[1].push_back(Book(
      {300, -60, -30}, 240,
      {3, 24, 45, 66, 87, 108, 129, 150, 171, 192, 213, 234, 255, 276, 297, 318, 339}, {2, 7, 11}));
  s[1].push_back(MakeBox({-200, 200, -100}, {200, 300, 100}));
  return s;
}

// Objects whose vertices lie where other objects' vertices lie: boxes on a
// grid touching face to face, so that a corner is in up to eight objects, a
// sphere whose pole is a box corner, and a box's copy turned inside out.
Scenes SharedPositions() {
  Scenes s(2);
  for (int i = 0; i < 8; ++i) {
    const double x = 100.0 * (i & 1), y = 100.0 * ((i >> 1) & 1), z = 100.0 * (i >> 2);
    s[i % 2].push_back(MakeBox({x, y, z}, {x + 100, y + 100, z + 100}));
  }
  s[0].push_back(MakeSphere({200, 200, 260}, 60, 6, 12));
  auto inverted = MakeBox({0, 0, 0}, {100, 100, 100});
  for (auto& f : inverted->m_faces) std::swap(f->m_b, f->m_c);
  inverted->ComputeFaceNormals();
  s[1].push_back(std::move(inverted));
  return s;
}

// More occluders than one block of the occluder list holds: 5,462 thin
// triangles with no shared vertex (every edge a border, 16,386 in all) in a
// row before a box. Most are short and cut nothing; every fortieth, and the
// last, whose left and right edges (16,383 and 16,385) end the two blocks of
// the list, reach up across the box's level edges behind them and cut them.
Scenes ManyOccluders() {
  Scenes s(2);
  auto slivers = std::make_unique<VMRObject>();
  constexpr int kSlivers = 5462;
  for (int i = 0; i < kSlivers; ++i) {
    const double x = -300.0 + 600.0 * i / kSlivers, w = 600.0 / kSlivers * 0.6;
    const bool tall = i % 40 == 0 || i == kSlivers - 1;
    const int base = static_cast<int>(slivers->m_vertices.size());
    slivers->m_vertices.push_back(fixtures::Vertex(x, -100, -200 - (i % 7)));
    slivers->m_vertices.push_back(fixtures::Vertex(x + w / 2, -100, (tall ? 200 : -160) + (i % 5)));
    slivers->m_vertices.push_back(fixtures::Vertex(x + w, -100, -200 - (i % 3)));
    // Edge 3i is the left edge, 3i + 1 the base, 3i + 2 the right edge.
    fixtures::AddFace(*slivers, base, base + 1, base + 2);
  }
  slivers->ComputeFaceNormals();
  s[0].push_back(std::move(slivers));
  s[1].push_back(MakeBox({-420, 0, -120}, {420, 100, 120}));
  return s;
}

// The eye inside a sphere, whose faces all turn away from it (their shared
// edges suppressed), the near plane through the sphere behind and beside
// the eye; a box and a sphere before it.
Scenes SphereAroundTheEye() {
  Scenes s(2);
  s[0].push_back(MakeSphere({0, 0, 0}, 300, 24, 48));
  s[1].push_back(MakeSphere({60, 150, 20}, 80, 10, 20));
  s[1].push_back(MakeBox({-60, 120, -40}, {40, 220, 60}));
  return s;
}

// Seen from (0, -100, 0) towards the origin with the near plane 10 away and
// the far plane 1034 (both matrices then exact in binary), every position
// with y = -90 lies exactly on the near plane (clip z + w == 0). A sphere
// about the eye with vertices on the plane (at its poles and on two
// meridians) and shared edges crossing it; a box with its front face on the
// plane and its back behind the eye; a box across the plane with a vertex
// that is not a number, and a box through it, whose intersection lines
// cross the plane; a box before them all.
Scenes NearPlaneCuts() {
  Scenes s(2);
  s[0].push_back(MakeSphere({0, -90, 0}, 60, 6, 12));
  s[0].push_back(MakeBox({-30, -130, -20}, {30, -90, 20}));
  auto notANumber = MakeBox({-50, -120, -60}, {50, -60, -40});
  notANumber->m_vertices[7]->m_x = std::numeric_limits<float>::quiet_NaN();
  notANumber->ComputeFaceNormals();
  s[1].push_back(std::move(notANumber));
  s[1].push_back(MakeBox({-20, -140, -45}, {20, -70, -10}));
  s[1].push_back(MakeBox({-80, 0, -50}, {80, 100, 50}));
  return s;
}

// Faces that are no triangle, each alone so that its edges are borders: a
// face of zero area (three corners on one line) and one with a corner twice,
// whose normals are zero, and one with a corner that is not a number, whose
// normal is not a number: their edges' facing values have none of the
// facing bits. A proper triangle beside them, a box behind.
Scenes DegenerateFaces() {
  Scenes s(2);
  auto loose = std::make_unique<VMRObject>();
  const double corners[][3] = {{-100, -50, 0},    {0, -50, 100},    {100, -50, 200},  // on one line
                               {-150, -60, 50},   {-120, -60, 160},               // a corner twice
                               {60, -70, -80},    {160, -70, 20},   {0, -70, 0},  // NaN corner
                               {-200, -40, -100}, {-60, -40, -150}, {-120, -40, -20}};
  for (const auto& c : corners) loose->m_vertices.push_back(fixtures::Vertex(c[0], c[1], c[2]));
  loose->m_vertices[7]->m_z = std::numeric_limits<float>::quiet_NaN();
  fixtures::AddFace(*loose, 0, 1, 2);
  fixtures::AddFace(*loose, 3, 4, 4);
  fixtures::AddFace(*loose, 5, 6, 7);
  fixtures::AddFace(*loose, 8, 9, 10);
  loose->ComputeFaceNormals();
  s[0].push_back(std::move(loose));
  s[1].push_back(MakeBox({-250, 0, -200}, {250, 100, 250}));
  return s;
}

Scenes RandomScene(unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> at(-300, 300), size(20, 220);
  std::uniform_int_distribution<int> rings(3, 9);
  Scenes s(2);
  for (int i = 0; i < 10; ++i) {
    const Vec3 c{at(random), at(random), at(random) * 0.5};
    if (random() % 2) {
      const double w = size(random), d = size(random), h = size(random);
      s[i % 2].push_back(MakeBox({c.x - w / 2, c.y - d / 2, c.z - h / 2}, {c.x + w / 2, c.y + d / 2, c.z + h / 2}));
    } else {
      const int r = rings(random);
      s[i % 2].push_back(MakeSphere(c, size(random) * 0.7, r, 2 * r));
    }
  }
  return s;
}

const Case kCases[] = {
    {"interpenetrating boxes and spheres",
     InterpenetratingBoxesAndSpheres,
     {1400, -1600, 1100},
     {150, 50, 80}},
    {"off-image edges dropped",
     InterpenetratingBoxesAndSpheres,
     {500, -600, 300},
     {150, 50, 80},
     320,
     200,
     0},
    {"level and upright occluders, touching boxes, duplicates",
     AxisAlignedBoxes,
     {130, -900, 170},
     {130, 0, 170}},
    {"room from outside", RoomAroundObjects, {4000, -4500, 3000}, {0, 0, 0}},
    {"room from inside", RoomAroundObjects, {900, -1100, 600}, {150, 50, 80}},
    {"no shared vertices", UnweldedField, {-550, -850, 800}, {255, 255, 0}},
    {"sample models from outside the room", SampleModels, {6000, -7000, 5000}, {0, 0, 400}},
    {"sample models from inside the room", SampleModels, {900, -900, 900}, {0, 100, 300}},
    {"a NaN and an infinite vertex", NonFiniteVertices, {1400, -1600, 1100}, {150, 50, 80}},
    {"fine spheres through each other and a box", FineSpheres, {700, -900, 500}, {50, 20, 20}},
    {"edges shared by three and more faces", NonManifoldPages, {700, -900, 500}, {0, -50, 60}},
    {"edges shared by three and more faces, from behind",
     NonManifoldPages,
     {-600, 800, 300},
     {0, -50, 60}},
    {"edges shared by nine and more faces", ManyPagesOnOneSpine, {700, -900, 500}, {0, -50, 60}},
    {"edges shared by nine and more faces, from behind",
     ManyPagesOnOneSpine,
     {-600, 800, 300},
     {0, -50, 60}},
    {"vertices in several objects", SharedPositions, {700, -500, 600}, {100, 100, 100}},
    {"more occluders than a block", ManyOccluders, {0, -900, 0}, {0, 0, 0}, 800, 600},
    {"eye inside a sphere, the near plane through it",
     SphereAroundTheEye,
     {0, -100, 10},
     {20, 150, 20}},
    {"vertices and intersection points on the near plane",
     NearPlaneCuts,
     {0, -100, 0},
     {0, 0, 0},
     640,
     480,
     1,
     10.0,
     1034.0},
    {"faces of zero area and with a normal that is not a number",
     DegenerateFaces,
     {300, -900, 200},
     {0, 0, 0}},
    {"spheres each through its eight neighbours",
     [] { return fixtures::MakeSphereGrid(6, 6); },
     {325, -500, 900},
     {325, 325, 0}},
    {"spheres each through its eight neighbours, finer, from low",
     [] { return fixtures::MakeSphereGrid(4, 10); },
     {-300, -400, 150},
     {200, 200, 0}},
    {"random scene 1", [] { return RandomScene(1); }, {900, -1000, 700}, {0, 0, 0}},
    {"random scene 2", [] { return RandomScene(2); }, {-700, -900, 400}, {0, 0, 0}},
    {"random scene 3", [] { return RandomScene(3); }, {300, 900, 1200}, {0, 0, 0}},
    {"random scene 4", [] { return RandomScene(4); }, {150, -500, 150}, {0, 0, 0}},
};

struct Result {
  std::string document;
  std::vector<std::pair<std::string, std::string>> meshes;
};

Result RunCase(const Case& c, bool reference) {
  auto doc = fixtures::MakeDocument(c.scenes());
  auto job = fixtures::MakeJob(doc.get(), c.eye, c.target, c.width, c.height);
  fixtures::Perspective(45.0, double(c.width) / c.height, c.zNear, c.zFar, job->m_projection);
  job->m_keepOffImageEdges = c.keepOffImageEdges;
  if (reference) {
    reference::RunRenderJobStepsReference(*job, *doc);
  } else {
    std::atomic<int> cancel{0};
    RunRenderJobSteps(job.get(), doc.get(), cancel);
  }
  return {DocumentBytes(*doc), MeshBytes(*job, true)};
}

class PipelineReference : public testing::TestWithParam<Case> {};

TEST_P(PipelineReference, ShippedStepsGiveTheReferenceResultOnEveryThreadCount) {
  const Case& c = GetParam();
  const Result expected = RunCase(c, true);
  size_t polylines = 0;
  for (const auto& part : expected.meshes)
    if (part.first.ends_with(" polylines")) polylines += part.second.size();
  EXPECT_GT(polylines, 0u) << "the scene draws nothing";
  for (size_t threads : {1, 2, 8}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    tbb::global_control control(tbb::global_control::max_allowed_parallelism, threads);
    const Result got = RunCase(c, false);
    EXPECT_TRUE(got.document == expected.document) << "intersection points or lines differ";
    ASSERT_EQ(got.meshes.size(), expected.meshes.size());
    for (size_t i = 0; i < got.meshes.size(); ++i)
      EXPECT_TRUE(got.meshes[i].second == expected.meshes[i].second) << got.meshes[i].first << " differ";
  }
}

// Edge lists for the grouping of edges by their ends: `count` edges between
// ends below `ends`, every `equalEvery`-th with equal ends (0: none), and
// every pair of a face's edges once more in the other direction.
std::vector<CRenderEdge> RandomEdgeList(size_t count, int lowest, int ends, unsigned seed,
                                        int equalEvery) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> end(lowest, lowest + ends - 1);
  std::vector<CRenderEdge> edges;
  edges.reserve(count);
  while (edges.size() < count) {
    const int a = end(random);
    const int b = equalEvery && edges.size() % equalEvery == 0 ? a : end(random);
    edges.emplace_back(a, b, 0.0);
    if (edges.size() < count && random() % 2) edges.emplace_back(b, a, 0.0);
  }
  return edges;
}

struct EdgeListCase {
  const char* name;
  std::function<std::vector<CRenderEdge>()> edges;
};

void PrintTo(const EdgeListCase& c, std::ostream* os) { *os << c.name; }

const EdgeListCase kEdgeLists[] = {
    {"no edges", [] { return std::vector<CRenderEdge>{}; }},
    {"one edge from end 0 to itself",
     [] { return std::vector<CRenderEdge>{CRenderEdge(0, 0, 0.0)}; }},
    {"few ends, most edges coinciding", [] { return RandomEdgeList(300, 0, 12, 1, 7); }},
    {"a mesh's worth in a few pieces", [] { return RandomEdgeList(200000, 0, 30000, 2, 0); }},
    {"more edges than the pieces hold", [] { return RandomEdgeList(1200000, 0, 200000, 3, 50); }},
    {"more ends than edges, fewer pieces", [] { return RandomEdgeList(300000, 0, 3000000, 4, 0); }},
    {"ends beyond the counters", [] { return RandomEdgeList(5000, 0, 1 << 26, 5, 9); }},
    {"negative ends", [] { return RandomEdgeList(5000, -40, 80, 6, 11); }},
};

class EdgesByEndsReference : public testing::TestWithParam<EdgeListCase> {};

TEST_P(EdgesByEndsReference, CountingSortGivesTheComparisonSortOnEveryThreadCount) {
  const std::vector<CRenderEdge> edges = GetParam().edges();
  const std::vector<KeyedEdge> expected = reference::EdgesByEndsComparisonSort(edges);
  for (size_t threads : {1, 2, 8}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    tbb::global_control control(tbb::global_control::max_allowed_parallelism, threads);
    const std::vector<KeyedEdge> got = EdgesByEnds(edges);
    ASSERT_EQ(got.size(), expected.size());
    size_t first = 0;
    while (first < got.size() && got[first] == expected[first]) ++first;
    EXPECT_EQ(first, got.size()) << "the pairs differ from pair " << first << " on";
  }
}

INSTANTIATE_TEST_SUITE_P(Lists, EdgesByEndsReference, testing::ValuesIn(kEdgeLists),
                         [](const auto& info) { return Identifier(info.param.name); });

// The world copies, bounds included, of every object of the document.
std::string WorldBytes(const CVelmoraDoc& doc) {
  Bytes b;
  for (const auto& scene : doc.m_scenes) {
    for (const auto& object : scene->m_objects) {
      const VMRObject& o = *object;
      b.Put(o.m_worldVertices.size(), o.m_worldFaces.size(), o.m_worldMaxX, o.m_worldMaxY,
            o.m_worldMaxZ, o.m_worldMinX, o.m_worldMinY, o.m_worldMinZ);
      for (const auto& v : o.m_worldVertices)
        b.Put(v->m_x, v->m_y, v->m_z, v->m_nx, v->m_ny, v->m_nz);
      for (const auto& f : o.m_worldFaces)
        b.Put(f->m_a, f->m_b, f->m_c, f->m_flags, f->m_maxX, f->m_minX, f->m_maxY, f->m_minY,
              f->m_maxZ, f->m_minZ, f->m_nx, f->m_ny, f->m_nz);
    }
  }
  return b.out;
}

// Objects of more vertices and faces than one slot of the transform, a NaN
// first vertex (the bounds start with it) and a later one, a face that names
// a missing vertex and an object without vertices; random keys per frame.
std::unique_ptr<CVelmoraDoc> TransformScene() {
  Scenes s(2);
  s[0].push_back(MakeSphere({0, 0, 0}, 150, 50, 100));
  s[0].push_back(MakeBox({-60, -200, -40}, {60, 200, 60}));
  auto firstNaN = MakeBox({0, 0, 0}, {10, 20, 30});
  firstNaN->m_vertices[0]->m_y = std::numeric_limits<float>::quiet_NaN();
  s[1].push_back(std::move(firstNaN));
  auto laterNaN = MakeSphere({50, 0, 0}, 40, 5, 10);
  laterNaN->m_vertices[7]->m_z = std::numeric_limits<float>::quiet_NaN();
  fixtures::AddFace(*laterNaN, 0, 1, static_cast<int>(laterNaN->m_vertices.size()) + 3);
  s[1].push_back(std::move(laterNaN));
  s[1].push_back(std::make_unique<VMRObject>());
  auto doc = fixtures::MakeDocument(std::move(s), 4);
  std::mt19937 random(7);
  std::uniform_real_distribution<double> angle(-180, 180), scale(0.25, 3), at(-500, 500);
  for (auto& scene : doc->m_scenes)
    for (auto& object : scene->m_objects)
      for (auto& key : object->m_keys) {
        key->m_rotX = angle(random), key->m_rotY = angle(random), key->m_rotZ = angle(random);
        key->m_scaleX = scale(random), key->m_scaleY = scale(random), key->m_scaleZ = scale(random);
        key->m_posX = at(random), key->m_posY = at(random), key->m_posZ = at(random);
      }
  return doc;
}

// Frame after frame into the same document, so that later frames reuse the
// records of earlier ones, also when an object has lost or gained vertices
// and faces in between.
TEST(TransformReference, ParallelTransformGivesTheSerialOneOnEveryThreadCount) {
  auto run = [](bool serial) {
    auto doc = TransformScene();
    std::vector<std::string> frames;
    auto transform = [&](unsigned frame) {
      if (serial)
        reference::TransformAllToFrameSerial(*doc, frame);
      else
        doc->TransformAllToFrame(frame);
      frames.push_back(WorldBytes(*doc));
    };
    transform(0);
    transform(2);
    VMRObject& sphere = *doc->m_scenes[0]->m_objects[0];
    const size_t lost = sphere.m_vertices.size() / 3;
    sphere.m_faces.erase(std::remove_if(sphere.m_faces.begin(), sphere.m_faces.end(),
                                        [lost](const auto& f) {
                                          return size_t(f->m_a) >= lost || size_t(f->m_b) >= lost ||
                                                 size_t(f->m_c) >= lost;
                                        }),
                         sphere.m_faces.end());
    sphere.m_vertices.resize(lost);
    transform(1);
    VMRObject& box = *doc->m_scenes[0]->m_objects[1];
    for (int i = 0; i < 5000; ++i) box.m_vertices.push_back(fixtures::Vertex(i, -i, i * 0.5));
    for (int i = 0; i + 2 < 5000; i += 3) fixtures::AddFace(box, 8 + i, 9 + i, 10 + i);
    transform(3);
    transform(4);  // beyond the last frame: nothing changes
    return frames;
  };
  const std::vector<std::string> expected = run(true);
  for (size_t threads : {1, 2, 8}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    tbb::global_control control(tbb::global_control::max_allowed_parallelism, threads);
    const std::vector<std::string> got = run(false);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t f = 0; f < got.size(); ++f)
      EXPECT_TRUE(got[f] == expected[f]) << "transform " << f << " differs";
  }
}

// Random edge lists over few ends, so that many edges coincide (also three
// or more on one pair of ends, some with equal ends), with random kinds,
// visibility, facing values and normals: classification, de-duplication,
// chaining and joining as the reference does them.
TEST(PipelineReferenceMesh, EdgeClassesChainsAndJoinsOfRandomEdgeLists) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    const int ends = 4 + static_cast<int>(random() % 40);
    const int count = static_cast<int>(random() % 300);
    std::uniform_int_distribution<int> end(0, ends - 1);
    std::uniform_real_distribution<double> unit(-1, 1);
    const double facings[] = {-1, -1e-6, 0, 1e-6, 0.3, 1};
    CRenderMesh shipped, expected;
    for (CRenderMesh* mesh : {&shipped, &expected})
      for (int v = 0; v < ends; ++v) mesh->AddVertex(v, v % 7, 0.5, v, 0, 0);
    for (int i = 0; i < count; ++i) {
      const int a = end(random), b = random() % 10 == 0 ? a : end(random);
      const double facing = facings[random() % std::size(facings)];
      const double nx = unit(random), ny = unit(random), nz = unit(random);
      for (CRenderMesh* mesh : {&shipped, &expected}) mesh->AddEdge(a, b, facing, nx, ny, nz);
    }
    shipped.ClassifyEdges();
    reference::ClassifyEdgesByGroups(expected);
    // Some edges hidden, as the hidden-edge steps leave them.
    for (size_t i = 0; i < shipped.m_edges.size(); ++i)
      if (random() % 5 == 0) shipped.m_edges[i].m_visibility = expected.m_edges[i].m_visibility = EV_HIDDEN;
    shipped.ClipEdges(0, 0, 1);
    reference::ClipEdgesByTable(expected, 0, 0, 1);
    // Intersection edges get chained as well.
    for (const CRenderEdge& e : expected.m_edges) {
      shipped.AddIntersectEdge(e.m_b, e.m_a, 0.0);
      expected.AddIntersectEdge(e.m_b, e.m_a, 0.0);
    }
    shipped.FindPolylines();
    reference::FindPolylinesByTable(expected);
    auto bytes = [](CLineArtRenderer& job, std::unique_ptr<CRenderMesh> mesh) {
      job.m_meshes.push_back(std::move(mesh));
      auto parts = MeshBytes(job);
      job.m_meshes.pop_back();
      return parts;
    };
    CLineArtRenderer job;
    auto own = std::make_unique<CRenderMesh>(), ref = std::make_unique<CRenderMesh>();
    std::swap(own->m_edges, shipped.m_edges);
    std::swap(own->m_polylines, shipped.m_polylines);
    std::swap(own->m_intersectPolylines, shipped.m_intersectPolylines);
    std::swap(ref->m_edges, expected.m_edges);
    std::swap(ref->m_polylines, expected.m_polylines);
    std::swap(ref->m_intersectPolylines, expected.m_intersectPolylines);
    own->JoinPolylines();
    reference::JoinPolylinesAllPairs(*ref);
    const auto got = bytes(job, std::move(own)), want = bytes(job, std::move(ref));
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(got[i].second == want[i].second) << got[i].first;
  }
}

// Polylines over few indices, so that joins grow polylines whose new ends
// later polylines and earlier-visited ones meet again.
TEST(PipelineReferenceMesh, JoinsOfRandomPolylines) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    const uint32_t indices = 2 + random() % 8;
    CRenderMesh shipped, expected;
    const int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) {
      CPolyline p;
      const size_t length = 2 + random() % 3;
      for (size_t k = 0; k < length; ++k) p.m_indices.push_back(random() % indices);
      p.m_kind = EK_BORDER;
      shipped.m_polylines.push_back(p);
      expected.m_polylines.push_back(p);
    }
    shipped.JoinPolylines();
    reference::JoinPolylinesAllPairs(expected);
    ASSERT_EQ(shipped.m_polylines.size(), expected.m_polylines.size());
    for (size_t i = 0; i < shipped.m_polylines.size(); ++i)
      EXPECT_EQ(shipped.m_polylines[i].m_indices, expected.m_polylines[i].m_indices) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Scenes, PipelineReference, testing::ValuesIn(kCases),
                         [](const auto& info) { return Identifier(info.param.name); });

}  // namespace
