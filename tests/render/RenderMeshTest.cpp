// Building, edge classes, hidden tests, clipping and polylines of one render mesh.

#include <gtest/gtest.h>

#include <utility>

#include "render/CRenderMesh.h"

namespace {

using Ends = std::vector<std::pair<int, int>>;

// Copies each polyline's vertex indices, in polyline order, so whole results compare as plain
// nested vectors in one assertion.
std::vector<std::vector<uint32_t>> IndicesOf(const std::vector<CPolyline>& lines) {
  std::vector<std::vector<uint32_t>> out;
  for (const auto& l : lines) out.push_back(l.m_indices);
  return out;
}

// A mesh of `count` vertices on a line with drawable edges between the given ends.
void AddChainEdges(CRenderMesh& mesh, int count, const Ends& ends) {
  // Vertices sit at screen x = 0, 10, 20, … with world x equal to their index. Each edge is marked
  // visible after AddEdge because new edges start untested, and hidden edges are left out of
  // polylines.
  for (int i = 0; i < count; ++i) mesh.AddVertex(i * 10, 0, 0.5, i, 0, 0);
  for (auto [a, b] : ends) {
    mesh.AddEdge(a, b, 1.0, 0, 0, 1);
    mesh.m_edges.back().m_visibility = EV_VISIBLE;
  }
}

TEST(RenderMesh, AddRecordsSetsDefaultsAndBounds) {
  CRenderMesh mesh;
  // AddVertex returns the new vertex's index, counting from 0 in the order of the calls.
  EXPECT_EQ(mesh.AddVertex(5, 1, 0.25, 10, 20, 30), 0);
  EXPECT_EQ(mesh.AddVertex(-3, 7, 0.5, 0, 0, 0), 1);
  EXPECT_EQ(mesh.AddVertex(2, -4, 0.75, 0, 0, 0), 2);
  EXPECT_EQ(mesh.m_vertices[0].m_visible, 1);
  EXPECT_EQ(mesh.m_vertices[0].m_worldZ, 30);

  // The face's bounds come from its vertices' screen coordinates: x of 5, -3 and 2 gives max 5 and
  // min -3; y of 1, 7 and -4 gives max 7 and min -4.
  EXPECT_EQ(mesh.AddFace(0, 1, 2, 0, 0, 1), 0);
  const CRenderFace& f = mesh.m_faces[0];
  EXPECT_EQ(f.m_maxX, 5);
  EXPECT_EQ(f.m_minX, -3);
  EXPECT_EQ(f.m_maxY, 7);
  EXPECT_EQ(f.m_minY, -4);
  EXPECT_EQ(f.m_normalZ, 1);

  // A new edge starts as a border, untested and unchained, keeping the facing value it was given.
  mesh.AddEdge(0, 1, 0.5, 0, 0, 1);
  const CRenderEdge& e = mesh.m_edges[0];
  EXPECT_EQ(e.m_kind, EK_BORDER);
  EXPECT_EQ(e.m_visibility, EV_UNTESTED);
  EXPECT_EQ(e.m_chained, 0);
  EXPECT_EQ(e.m_facing, 0.5);

  // A new intersection point starts visible; the pair below pins where two of the thirteen
  // arguments are stored.
  mesh.AddIntersectPoint(1, 2, 0.3, 4, 5, 6, 1, 2, 3, 4, 5, 6, 7);
  const CRenderPoint& p = mesh.m_intersectPoints[0];
  EXPECT_EQ(p.m_visible, 1);
  EXPECT_EQ(std::make_pair(p.m_edgeVertex1, p.m_face), std::make_pair(4, 7));

  // Clear empties all four record lists at once.
  mesh.Clear();
  EXPECT_TRUE(mesh.m_vertices.empty() && mesh.m_faces.empty() && mesh.m_edges.empty() &&
              mesh.m_intersectPoints.empty());
}

// Two edges joining the same ends, one per face, with their faces' facing values and normals.
struct PairCase {
  const char* name;
  // Facing values and normals of the two faces; the sign of a facing value tells whether that face
  // turns towards the eye.
  double facingE, nE[3], facingF, nF[3];
  EdgeKind expected;
};

TEST(RenderMesh, ClassifyCoincidentPairs) {
  const double r = 0.7071067811865476;
  // The normals' dot products are 1, -1 and about 0.707 in the three suppressed facing pairs and 0
  // in the crease. Opposite facing signs give a silhouette, and a face at or just below zero
  // beside a facing one gives a border.
  const PairCase cases[] = {
      {"coplanar, both facing", 1, {0, 0, 1}, 1, {0, 0, 1}, EK_SUPPRESSED},
      {"folded back, both facing", 1, {0, 0, 1}, 1, {0, 0, -1}, EK_SUPPRESSED},
      {"right angle, both facing", 1, {0, 0, 1}, 1, {1, 0, 0}, EK_CREASE},
      {"45 degrees is smooth", 1, {0, 0, 1}, 1, {r, 0, r}, EK_SUPPRESSED},
      {"both turned away", -1, {0, 0, 1}, -1, {1, 0, 0}, EK_SUPPRESSED},
      {"towards and away", 1, {0, 0, 1}, -1, {1, 0, 0}, EK_SILHOUETTE},
      {"away and towards", -0.5, {0, 0, 1}, 0.5, {1, 0, 0}, EK_SILHOUETTE},
      {"edge-on next to visible", 1, {0, 0, 1}, 0, {1, 0, 0}, EK_BORDER},
      {"nearly edge-on next to visible", 1, {0, 0, 1}, -1e-6, {1, 0, 0}, EK_BORDER},
  };
  for (const PairCase& k : cases) {
    SCOPED_TRACE(k.name);
    // Each case gets a fresh mesh, so no classification from an earlier case carries over.
    CRenderMesh mesh;
    for (int i = 0; i < 3; ++i) mesh.AddVertex(i, i * i, 0.5, 0, 0, 0);
    mesh.AddEdge(0, 1, k.facingE, k.nE[0], k.nE[1], k.nE[2]);
    mesh.AddEdge(1, 0, k.facingF, k.nF[0], k.nF[1], k.nF[2]);  // the same edge, swapped
    // Edge 1-2 has no partner, so it is a border in every case and works as a control.
    mesh.AddEdge(1, 2, 1, 0, 0, 1);                             // an edge of one face only
    mesh.ClassifyEdges();
    EXPECT_EQ(mesh.m_edges[0].m_kind, k.expected);
    EXPECT_EQ(mesh.m_edges[1].m_kind, k.expected);
    EXPECT_EQ(mesh.m_edges[2].m_kind, EK_BORDER);
  }
}

TEST(RenderMesh, EdgeOfThreeFacesTakesTheKindOfTheLastPairInLoopOrder) {
  CRenderMesh mesh;
  mesh.AddVertex(0, 0, 0.5, 0, 0, 0);
  mesh.AddVertex(1, 0, 0.5, 1, 0, 0);
  // Three faces share the ends 0 and 1: edge 0's face has normal +x, the faces of edges 1 and 2
  // have normal +z.
  mesh.AddEdge(0, 1, 1, 1, 0, 0);
  mesh.AddEdge(0, 1, 1, 0, 0, 1);
  mesh.AddEdge(1, 0, 1, 0, 0, 1);
  mesh.ClassifyEdges();
  // Pair (2,0) leaves edges 0 and 2 creases; pair (2,1), the last, finds the
  // two faces of edges 1 and 2 smooth.
  EXPECT_EQ(mesh.m_edges[0].m_kind, EK_CREASE);
  EXPECT_EQ(mesh.m_edges[1].m_kind, EK_SUPPRESSED);
  EXPECT_EQ(mesh.m_edges[2].m_kind, EK_SUPPRESSED);
}

// A mesh with one face: screen triangle (0,0) (100,0) (0,100) in the world
// plane z = 0, normal +z; the eye at z = 100.
struct HideFixture : ::testing::Test {
  CRenderMesh mesh;
  const double eye[3] = {20, 20, 100};
  void SetUp() override {
    // These indices identify the fixture's face, so a point that names scene 1, object 2 and face
    // 0 counts as lying on it.
    mesh.m_sceneIndex = 1;
    mesh.m_objectIndex = 2;
    mesh.AddVertex(0, 0, 0.5, 0, 0, 0);
    mesh.AddVertex(100, 0, 0.5, 100, 0, 0);
    mesh.AddVertex(0, 100, 0.5, 0, 100, 0);
    mesh.AddFace(0, 1, 2, 0, 0, 1);
  }
  int HidesVertex(double x, double y, double z) {
    // The probe's screen and world x and y are equal, so depth is the only difference between the
    // two spaces.
    CRenderVertex v(x, y, 0.5);
    v.m_worldX = x;
    v.m_worldY = y;
    v.m_worldZ = z;
    return mesh.HidesVertex(v, eye[0], eye[1], eye[2]);
  }
  CRenderPoint Point(double x, double y, double z) {
    CRenderPoint p;
    p.m_x = p.m_worldX = x;
    p.m_y = p.m_worldY = y;
    p.m_worldZ = z;
    p.m_edgeScene = 9;  // made by another object's edge on another object's face
    p.m_faceScene = 9;
    return p;
  }
};

TEST_F(HideFixture, VerticesAreHiddenStrictlyInsideAndBehind) {
  EXPECT_EQ(HidesVertex(20, 20, -10), 1);
  EXPECT_EQ(HidesVertex(20, 20, 10), 0);   // in front
  // (50, 0) lies on the face's bottom edge on screen; vertices need to be strictly inside to be
  // hidden.
  EXPECT_EQ(HidesVertex(50, 0, -10), 0);   // behind, but on the face's edge on screen
  EXPECT_EQ(HidesVertex(0, 0, 0), 0);      // the face's own corner
  // A vertex exactly in the face's plane counts as behind it.
  EXPECT_EQ(HidesVertex(20, 20, 0), 1);    // in the plane
  // x = 120 is beyond the face's maxX of 100.
  EXPECT_EQ(HidesVertex(120, 20, -10), 0); // outside the bounds
}

TEST_F(HideFixture, IntersectionPointsAcceptTheBorderAndSkipTheirOwnFaces) {
  EXPECT_EQ(mesh.HidesIntersectPoint(Point(20, 20, -10), eye[0], eye[1], eye[2]), 1);
  // Unlike vertices, intersection points on the face's screen border are hidden.
  EXPECT_EQ(mesh.HidesIntersectPoint(Point(50, 0, -10), eye[0], eye[1], eye[2]), 1);
  // A point only 5e-6 behind the plane stays visible, so intersection points need to lie further
  // behind before they are hidden.
  EXPECT_EQ(mesh.HidesIntersectPoint(Point(20, 20, -5e-6), eye[0], eye[1], eye[2]), 0);

  CRenderPoint onFace = Point(20, 20, -10);
  onFace.m_faceScene = 1;
  onFace.m_faceObject = 2;
  onFace.m_face = 0;
  // A point made on this mesh's own face is never hidden by that face.
  EXPECT_EQ(mesh.HidesIntersectPoint(onFace, eye[0], eye[1], eye[2]), 0);

  // A point made by any of the face's three edges is not hidden by it either.
  for (auto [v0, v1] : Ends{{0, 1}, {2, 0}, {1, 2}}) {
    CRenderPoint onEdge = Point(20, 20, -10);
    onEdge.m_edgeScene = 1;
    onEdge.m_edgeObject = 2;
    onEdge.m_edgeVertex0 = v0;
    onEdge.m_edgeVertex1 = v1;
    EXPECT_EQ(mesh.HidesIntersectPoint(onEdge, eye[0], eye[1], eye[2]), 0) << v0 << "-" << v1;
  }
  // The same vertex numbers in another object's edge do not protect the point.
  CRenderPoint otherObject = Point(20, 20, -10);
  otherObject.m_edgeScene = 1;
  // Object 3 differs from the fixture's object 2, so matching vertex numbers alone do not make the
  // edge the face's own.
  otherObject.m_edgeObject = 3;
  otherObject.m_edgeVertex1 = 1;
  EXPECT_EQ(mesh.HidesIntersectPoint(otherObject, eye[0], eye[1], eye[2]), 1);

  // Midpoints use the strict screen test.
  EXPECT_EQ(mesh.HidesPoint(Point(20, 20, -10), eye[0], eye[1], eye[2]), 1);
  // Point on the bottom border: HidesPoint treats the border as outside, so it is not hidden.
  EXPECT_EQ(mesh.HidesPoint(Point(50, 0, -10), eye[0], eye[1], eye[2]), 0);
}

TEST(RenderMesh, AMeshWithoutFacesHidesNothing) {
  CRenderMesh mesh;
  CRenderVertex v(1, 1, 0.5);
  CRenderPoint p;
  EXPECT_EQ(mesh.HidesVertex(v, 0, 0, 10), 0);
  // The default point and the vertex both lie within the eye's reach, yet an empty face list hides
  // nothing.
  EXPECT_EQ(mesh.HidesIntersectPoint(p, 0, 0, 10), 0);
  EXPECT_EQ(mesh.HidesPoint(p, 0, 0, 10), 0);
}

TEST(RenderMesh, ClipEdgesDropsOffImageEdgesOnlyWhenAskedAndRepeatsAlways) {
  // keep 1 keeps edges outside the image; keep 0 drops them. Repeated edges are removed either
  // way.
  for (int keep : {1, 0}) {
    SCOPED_TRACE(keep);
    CRenderMesh mesh;
    mesh.AddVertex(-5, 10, 0.5, 0, 0, 0);   // 0
    mesh.AddVertex(-1, 400, 0.5, 0, 0, 0);  // 1
    mesh.AddVertex(3, 10, 0.5, 0, 0, 0);    // 2
    mesh.AddVertex(50, 50, 0.5, 0, 0, 0);   // 3
    // Both ends have x below 0, left of the 200 x 100 image.
    mesh.AddEdge(0, 1, 1, 0, 0, 1);  // wholly left of the image
    mesh.AddEdge(0, 2, 1, 0, 0, 1);  // reaches into it
    mesh.AddEdge(2, 3, 1, 0, 0, 1);
    // Edge 3-2 joins the same ends as edge 2-3, only swapped, so it is removed as a repeat.
    mesh.AddEdge(3, 2, 1, 0, 0, 1);  // a repeat, swapped
    mesh.m_edges[2].m_kind = EK_SILHOUETTE;
    mesh.m_edges[3].m_kind = EK_CREASE;
    mesh.ClipEdges(200, 100, keep);
    Ends ends;
    for (const auto& e : mesh.m_edges) ends.push_back({e.m_a, e.m_b});
    if (keep)
      EXPECT_EQ(ends, (Ends{{0, 1}, {0, 2}, {2, 3}}));
    else
      EXPECT_EQ(ends, (Ends{{0, 2}, {2, 3}}));
    EXPECT_EQ(mesh.m_edges.back().m_kind, EK_SILHOUETTE);  // the first copy stays
  }
}

TEST(RenderMesh, FindAndJoinPolylines) {
  struct Case {
    const char* name;
    int vertices;
    Ends edges;
    // found is the result of FindPolylines, joined the result after JoinPolylines runs on it.
    std::vector<std::vector<uint32_t>> found, joined;
  } cases[] = {
      {"square in order", 4, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}, {{0, 1, 2, 3, 0}}, {{0, 1, 2, 3, 0}}},
      {"second edge reversed", 3, {{0, 1}, {2, 1}}, {{0, 1, 2}}, {{0, 1, 2}}},
      {"later edge first", 3, {{1, 2}, {0, 1}}, {{1, 2}, {0, 1}}, {{0, 1, 2}}},
      {"branch takes the first edge in list order", 4, {{0, 1}, {1, 3}, {1, 2}},
       {{0, 1, 3}, {1, 2}}, {{0, 1, 3}, {1, 2}}},
      {"a chain runs on through its start", 4, {{0, 1}, {1, 2}, {2, 0}, {0, 3}},
       {{0, 1, 2, 0, 3}}, {{0, 1, 2, 0, 3}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CRenderMesh mesh;
    AddChainEdges(mesh, k.vertices, k.edges);
    mesh.FindPolylines();
    EXPECT_EQ(IndicesOf(mesh.m_polylines), k.found);
    mesh.JoinPolylines();
    EXPECT_EQ(IndicesOf(mesh.m_polylines), k.joined);
  }
}

TEST(RenderMesh, ClosedPolylinesAreNeitherMergedNorJoinedTo) {
  CRenderMesh mesh;
  // The open edge 3-4 comes first in the list, so FindPolylines puts its polyline before the
  // closed triangle.
  AddChainEdges(mesh, 5, {{3, 4}, {0, 1}, {1, 2}, {2, 0}});
  mesh.FindPolylines();
  ASSERT_EQ(IndicesOf(mesh.m_polylines), (std::vector<std::vector<uint32_t>>{{3, 4}, {0, 1, 2, 0}}));
  // Append an open polyline that ends where the closed one starts.
  CPolyline open;
  open.m_indices = {4, 0};
  mesh.m_polylines.push_back(std::move(open));
  // {4, 0} joins onto {3, 4}. The resulting {3, 4, 0} ends where the closed polyline starts but is
  // not joined to it.
  mesh.JoinPolylines();
  EXPECT_EQ(IndicesOf(mesh.m_polylines), (std::vector<std::vector<uint32_t>>{{3, 4, 0}, {0, 1, 2, 0}}));
}

TEST(RenderMesh, PolylinesSkipSuppressedAndHiddenEdgesAndTakeTheFirstKind) {
  CRenderMesh mesh;
  AddChainEdges(mesh, 5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}});
  // Crease and silhouette edges chain into one polyline that takes the kind of its first edge. The
  // suppressed edge is skipped and stays unchained, and the hidden edge is left out.
  mesh.m_edges[0].m_kind = EK_CREASE;
  mesh.m_edges[1].m_kind = EK_SILHOUETTE;
  mesh.m_edges[2].m_kind = EK_SUPPRESSED;
  mesh.m_edges[3].m_visibility = EV_HIDDEN;
  mesh.FindPolylines();
  ASSERT_EQ(IndicesOf(mesh.m_polylines), (std::vector<std::vector<uint32_t>>{{0, 1, 2}}));
  EXPECT_EQ(mesh.m_polylines[0].m_kind, EK_CREASE);
  EXPECT_EQ(mesh.m_edges[2].m_chained, 0);
}

TEST(RenderMesh, IntersectionEdgesChainIntoIntersectionPolylines) {
  CRenderMesh mesh;
  // Three intersection points on a line; their edges below are chained into the separate
  // intersection list.
  for (int i = 0; i < 3; ++i) mesh.AddIntersectPoint(i, 0, 0.5, i, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  mesh.AddIntersectEdge(0, 1, 0.0);
  mesh.AddIntersectEdge(1, 2, 0.0);
  mesh.FindPolylines();
  ASSERT_EQ(IndicesOf(mesh.m_intersectPolylines), (std::vector<std::vector<uint32_t>>{{0, 1, 2}}));
  EXPECT_EQ(mesh.m_intersectPolylines[0].m_kind, EK_INTERSECTION_PIECE);
  // Intersection edges add nothing to the ordinary polyline list.
  EXPECT_TRUE(mesh.m_polylines.empty());
}

}  // namespace
