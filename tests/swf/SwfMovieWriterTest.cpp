// Movie assembly: whole movies and the shapes of single meshes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "SwfMovieFixtures.h"
#include "swf/SwfMovieWriter.h"
#include "tests/reference/SwfMovieReference.h"

namespace {

using Frames = std::vector<std::unique_ptr<CLineArtRenderer>>;

SwfMovieSettings Settings(int width = 100, int height = 100) {
  SwfMovieSettings s;
  s.m_width = width;
  s.m_height = height;
  s.m_bgRed = 239;
  s.m_bgGreen = 255;
  s.m_bgBlue = 255;
  return s;
}

std::vector<std::pair<int, int>> Edges(const SwfShapeWithStyle& shape) {
  std::vector<std::pair<int, int>> edges;
  for (const SwfShapeRecordRef& ref : shape.m_order)
    if (ref.m_kind == kSwfRecordStraightEdge)
      edges.push_back({shape.m_straightEdges[ref.m_index].m_deltaX, shape.m_straightEdges[ref.m_index].m_deltaY});
  return edges;
}

std::vector<std::pair<int, int>> SegmentEdges(double x0, double y0, double x1, double y1, int length, int density,
                                              int chaos) {
  SwfShapeWithStyle shape;
  AddSegmentEdges(shape, x0, y0, x1, y1, length, density, chaos);
  return Edges(shape);
}

using EdgeList = std::vector<std::pair<int, int>>;

class SwfMovieWriterTest : public testing::Test {
protected:
  void SetUp() override { SwfTagDefineShape::s_nextShapeId = 1; }
};

}  // namespace

TEST_F(SwfMovieWriterTest, EmptyMovie) {
  Frames frames;
  const Bytes file = StreamedMovie(frames, Settings());
  const ReadMovie m = ReadMovieBytes(file);
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(m.version, 5);
  EXPECT_EQ(m.frameCount, 0);
  EXPECT_EQ(m.frameRate, 0x0FCC);
  EXPECT_EQ(m.frame.m_xMax, 2000);
  EXPECT_EQ(m.frame.m_yMax, 2000);
  EXPECT_EQ(m.Codes(), (std::vector<uint16_t>{9, 12, 0}));
}

TEST_F(SwfMovieWriterTest, OneFrameOneEmptyMeshGoldenBody) {
  Frames frames;
  frames.push_back(std::make_unique<CLineArtRenderer>());
  AddMesh(*frames[0]).Outline(0x332211, 1);
  SwfTagDefineShape::s_nextShapeId = 7;
  const Bytes file = StreamedMovie(frames, Settings());
  const ReadMovie m = ReadMovieBytes(file);
  ASSERT_TRUE(m.ok);
  // Header: 8 bytes, RECT of (0, 2000, 0, 2000): Nbits 12, 7 bytes, then rate and count.
  const Bytes body(file.begin() + 8 + 7 + 4, file.end());
  // The empty shape: id, bounds (-100, 100, -100, 100), one fill and one line
  // style of the outline colour, index sizes 1 and 1, the end record.
  const std::string shape = "07 00 44 E3 24 E3 20 01 00 11 22 33 FF 01 14 00 11 22 33 FF 11 00";
  EXPECT_EQ(ToHex(body), "43 02 EF FF FF 16 08 " + shape + " 85 06 02 01 00 07 00 40 00 07 03 81 02 00 00 00 06 00 00 00");
}

TEST_F(SwfMovieWriterTest, TwoFramesOfThreeMeshes) {
  Frames frames;
  for (int f = 0; f < 2; ++f) {
    frames.push_back(std::make_unique<CLineArtRenderer>());
    for (int k = 0; k < 3; ++k) AddMesh(*frames[f]).Visible({{10, 10}, {20 + k, 30}});
  }
  const ReadMovie m = ReadMovieBytes(StreamedMovie(frames, Settings()));
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(m.frameCount, 2);
  const std::vector<uint16_t> frame = {32, 32, 32, 26, 26, 26, 1, 28, 28, 28};
  std::vector<uint16_t> expected = {9};
  for (int f = 0; f < 2; ++f) expected.insert(expected.end(), frame.begin(), frame.end());
  expected.insert(expected.end(), {12, 0});
  EXPECT_EQ(m.Codes(), expected);
  const auto shapes = m.Shapes();
  ASSERT_EQ(shapes.size(), 6u);
  for (size_t i = 0; i < shapes.size(); ++i) EXPECT_EQ(shapes[i]->m_shapeId, i + 1);
}

// Follows the display list over the written tags, as a Flash player keeps
// it: every ShowFrame shows exactly the shapes defined for that frame, a
// placement never targets a taken depth and a removal never an empty one.
TEST_F(SwfMovieWriterTest, DisplayListShowsEachFrameItsOwnShapes) {
  struct Case {
    const char* name;
    std::vector<int> meshesPerFrame;
  } cases[] = {
      {"1 frame x 1 mesh", {1}},
      {"1 frame x 3 meshes", {3}},
      {"2 frames x 3 meshes", {3, 3}},
      {"3 frames, the middle one empty", {2, 0, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frames frames;
    for (int meshes : c.meshesPerFrame) {
      frames.push_back(std::make_unique<CLineArtRenderer>());
      for (int k = 0; k < meshes; ++k) AddMesh(*frames.back()).Visible({{10, 10}, {20.0 + k, 30}});
    }
    const ReadMovie m = ReadMovieBytes(StreamedMovie(frames, Settings()));
    ASSERT_TRUE(m.ok);
    std::map<uint16_t, uint16_t> displayList;  // depth -> character
    std::set<uint16_t> definedForFrame;
    size_t shown = 0;
    for (const ReadTag& t : m.tags) {
      auto in = InputOf(t.body);
      if (t.code == 32) {
        definedForFrame.insert(t.shape->m_shapeId);
      } else if (t.code == 26) {
        SwfTagPlaceObject2 p;
        p.Read(in);
        EXPECT_FALSE(p.m_move);
        EXPECT_EQ(displayList.count(p.m_depth), 0u) << "depth " << p.m_depth << " is taken";
        displayList[p.m_depth] = p.m_characterId;
      } else if (t.code == 28) {
        SwfTagRemoveObject2 r;
        r.Read(in);
        EXPECT_EQ(displayList.erase(r.m_depth), 1u) << "depth " << r.m_depth << " is empty";
      } else if (t.code == 1) {
        std::set<uint16_t> onList;
        for (auto [depth, character] : displayList) onList.insert(character);
        EXPECT_EQ(onList, definedForFrame) << "frame " << shown;
        EXPECT_EQ(onList.size(), size_t(c.meshesPerFrame.at(shown)));
        definedForFrame.clear();
        ++shown;
      }
    }
    EXPECT_EQ(shown, c.meshesPerFrame.size());
    EXPECT_EQ(m.frameCount, c.meshesPerFrame.size());
    // A movie of several frames ends on an empty display list, so that the
    // loop back to the first frame starts afresh.
    if (c.meshesPerFrame.size() > 1) {
      EXPECT_TRUE(displayList.empty());
    }
  }
}

TEST_F(SwfMovieWriterTest, SecondMovieNumbersShapesOn) {
  Frames frames;
  frames.push_back(std::make_unique<CLineArtRenderer>());
  AddMesh(*frames[0]);
  AddMesh(*frames[0]);
  StreamedMovie(frames, Settings());
  const ReadMovie second = ReadMovieBytes(StreamedMovie(frames, Settings()));
  ASSERT_EQ(second.Shapes().size(), 2u);
  EXPECT_EQ(second.Shapes()[0]->m_shapeId, 3);
  EXPECT_EQ(second.Shapes()[1]->m_shapeId, 4);
}

TEST_F(SwfMovieWriterTest, PolylineIsAnchoredOnceWithItsOwnStyles) {
  CLineArtRenderer job;
  CRenderMesh& mesh = AddMesh(job).Outline(0x0000FF, 2).Intersect(0x00FF00, 3)
                          .Visible({{10, 10}, {30, 10}, {30, 40}})
                          .Intersection({{5, 95}, {6, 90}})
                          .mesh;
  SwfShapeWithStyle shape;
  BuildMeshShape(mesh, job, true, Settings(), shape);
  ASSERT_EQ(shape.m_fillStyles.m_styles.size(), 1u);
  EXPECT_EQ(shape.m_lineStyles.m_styles[0]->m_width, 40);
  EXPECT_EQ(shape.m_lineStyles.m_styles[0]->m_color.m_red, 255);
  ASSERT_EQ(shape.m_styleChanges.size(), 2u);
  const SwfStyleChangeRecord& outline = shape.m_styleChanges[0];
  EXPECT_EQ(outline.m_moveX, 200);
  EXPECT_EQ(outline.m_moveY, 1800);  // flipped with the movie height
  EXPECT_EQ(outline.m_stateFillStyle1, 1);
  EXPECT_EQ(outline.m_fillStyle1, 0);
  EXPECT_EQ(outline.m_lineStyle, 1);
  EXPECT_EQ(outline.m_lineStyles.m_styles[0]->m_width, 40);
  // Intersection lines: the intersection colour and width in both new styles.
  const SwfStyleChangeRecord& cross = shape.m_styleChanges[1];
  EXPECT_EQ(cross.m_moveX, 100);
  EXPECT_EQ(cross.m_moveY, 100);
  EXPECT_EQ(cross.m_lineStyles.m_styles[0]->m_width, 60);
  EXPECT_EQ(cross.m_lineStyles.m_styles[0]->m_color.m_green, 255);
  EXPECT_EQ(cross.m_lineStyles.m_styles[0]->m_color.m_red, 0);
  auto* crossFill = dynamic_cast<SwfFillStyleSolid*>(cross.m_fillStyles.m_styles[0]);
  ASSERT_TRUE(crossFill);
  EXPECT_EQ(crossFill->m_color.m_green, 255);
  EXPECT_EQ(Edges(shape), (EdgeList{{400, 0}, {0, -600}, {20, 100}}));
  EXPECT_EQ(shape.m_order.size(), 5u);
}

TEST_F(SwfMovieWriterTest, WidthZeroSkipsItsPolylinesButKeepsTheShape) {
  Frames frames;
  frames.push_back(std::make_unique<CLineArtRenderer>());
  AddMesh(*frames[0]).Outline(0, 0).Intersect(0, 1).Visible({{1, 1}, {2, 2}}).Intersection({{3, 3}, {4, 4}});
  AddMesh(*frames[0]).Outline(0, 1).Intersect(0, 0).Visible({{1, 1}, {2, 2}}).Intersection({{3, 3}, {4, 4}});
  AddMesh(*frames[0]).Visible({{1, 1}});  // fewer than two points draws nothing
  const ReadMovie m = ReadMovieBytes(StreamedMovie(frames, Settings()));
  const auto shapes = m.Shapes();
  ASSERT_EQ(shapes.size(), 3u);
  const ShapeWalk a = Walk(shapes[0]->m_shape), b = Walk(shapes[1]->m_shape), c = Walk(shapes[2]->m_shape);
  EXPECT_EQ(a.moves, 1);
  EXPECT_EQ(a.x, 80);  // the intersection polyline
  EXPECT_EQ(b.moves, 1);
  EXPECT_EQ(b.x, 40);  // the visible polyline
  EXPECT_EQ(c.moves + c.edges, 0);
}

TEST_F(SwfMovieWriterTest, StrokesGoIntoFirstMeshOnlyWhenWanted) {
  Frames frames;
  frames.push_back(std::make_unique<CLineArtRenderer>());
  AddMesh(*frames[0]);
  AddMesh(*frames[0]);
  AddStroke(*frames[0], 10, 20, 30, 5, 6, 8, 2, 3);
  frames.push_back(std::make_unique<CLineArtRenderer>());  // no meshes: no strokes
  AddStroke(*frames[1], 1, 2, 3, 0, 0, 1, 1, 1);

  SwfMovieSettings settings = Settings();
  settings.m_renderStrokes = 1;
  const ReadMovie m = ReadMovieBytes(StreamedMovie(frames, settings));
  const auto shapes = m.Shapes();
  ASSERT_EQ(shapes.size(), 2u);
  const SwfShapeWithStyle& first = shapes[0]->m_shape;
  ASSERT_EQ(first.m_styleChanges.size(), 1u);
  const SwfStyleChangeRecord& s = first.m_styleChanges[0];
  EXPECT_EQ(s.m_moveX, 100);
  EXPECT_EQ(s.m_moveY, 120);  // rows from the top, not flipped
  EXPECT_EQ(s.m_lineStyles.m_styles[0]->m_width, 60);
  EXPECT_EQ(s.m_lineStyles.m_styles[0]->m_color.m_blue, 30);
  EXPECT_EQ(Edges(first), (EdgeList{{60, -80}}));
  EXPECT_TRUE(shapes[1]->m_shape.m_order.empty());

  settings.m_renderStrokes = 0;
  const ReadMovie without = ReadMovieBytes(StreamedMovie(frames, settings));
  EXPECT_TRUE(without.Shapes()[0]->m_shape.m_order.empty());
}

TEST_F(SwfMovieWriterTest, ZigzagEdges) {
  // Straight: one edge per segment, y turned down.
  EXPECT_EQ(SegmentEdges(10, 10, 30.06, 9.97, 0, 3, 5), (EdgeList{{401, 0}}));
  // Two pieces without amplitude, and the closing edge.
  EXPECT_EQ(SegmentEdges(10, 10, 30, 10, 1, 3, 0),
            (EdgeList{{33, 0}, {66, 0}, {66, 0}, {33, 0}, {33, 0}, {67, 0}, {67, 0}, {33, 0}, {2, 0}}));
  // A short segment: four edges out to either side and back.
  EXPECT_EQ(SegmentEdges(0, 0, 2, 1, 1, 3, 1), (EdgeList{{2, -12}, {17, 2}, {17, 2}, {2, -12}}));
  // A long diagonal: 14 pieces, computed without overflow.
  const EdgeList diagonal = SegmentEdges(0, 0, 2000, 2000, 20, 3, 0);
  ASSERT_EQ(diagonal.size(), 57u);
  EXPECT_EQ(diagonal.back(), (std::pair<int, int>{2, -2}));
  int sx = 0, sy = 0;
  for (auto [x, y] : diagonal) {
    EXPECT_LT(std::abs(x), 2000);
    sx += x;
    sy += y;
  }
  EXPECT_EQ(sx, 40000);
  EXPECT_EQ(sy, -40000);
}

namespace {

// A drawn edge of a shape, from one pen position to the next, in twips.
struct AbsoluteEdge {
  int64_t x0, y0, x1, y1;
  bool operator==(const AbsoluteEdge&) const = default;
};

// The edges a player draws: those with a line style, from one pen position
// to the next, in twips. A move (a style change with a move-to) draws
// nothing. The pen's last position goes to penX, penY.
std::vector<AbsoluteEdge> DrawnEdges(const SwfShapeWithStyle& shape, int64_t* penX = nullptr,
                                     int64_t* penY = nullptr) {
  std::vector<AbsoluteEdge> drawn;
  int64_t x = 0, y = 0;
  uint32_t lineStyle = 0;
  for (const SwfShapeRecordRef& ref : shape.m_order) {
    if (ref.m_kind == kSwfRecordStyleChange) {
      const SwfStyleChangeRecord& r = shape.m_styleChanges[ref.m_index];
      if (r.m_stateNewStyles) lineStyle = 0;
      if (r.m_stateLineStyle) lineStyle = r.m_lineStyle;
      if (r.m_stateMoveTo) {
        x = r.m_moveX;
        y = r.m_moveY;
      }
      continue;
    }
    const SwfStraightEdgeRecord& e = shape.m_straightEdges[ref.m_index];
    const AbsoluteEdge edge{x, y, x + e.m_deltaX, y + e.m_deltaY};
    x = edge.x1;
    y = edge.y1;
    if (lineStyle != 0) drawn.push_back(edge);
  }
  if (penX) *penX = x;
  if (penY) *penY = y;
  return drawn;
}

// The shape's drawn edges that may show in a frame of width x height twips
// with lines reaching `reach` twips beyond their path: all but those lying
// wholly beyond one side of it.
std::vector<AbsoluteEdge> EdgesThatMayShow(const SwfShapeWithStyle& shape, int64_t width, int64_t height,
                                           int64_t reach, int64_t* penX = nullptr, int64_t* penY = nullptr) {
  std::vector<AbsoluteEdge> shown;
  for (const AbsoluteEdge& edge : DrawnEdges(shape, penX, penY)) {
    const bool beyond = (edge.x0 < -reach && edge.x1 < -reach) || (edge.y0 < -reach && edge.y1 < -reach) ||
                        (edge.x0 > width + reach && edge.x1 > width + reach) ||
                        (edge.y0 > height + reach && edge.y1 > height + reach);
    if (!beyond) shown.push_back(edge);
  }
  return shown;
}

struct OffFrameCase {
  const char* name;
  Points points;
  int width, length, density, chaos;
};

// Polylines of a 480 x 360 movie that run far beyond its frame.
std::vector<OffFrameCase> OffFrameCases() {
  return {
      {"through the frame", {{-40000, 150}, {240, 180}, {45000, 260}}, 3, 1, 3, 4},
      {"diagonal, wide line", {{-9000, -7000}, {9000, 7000}}, 60, 2, 5, 20},
      {"around a corner", {{-3000, 100}, {-3000, -3000}, {240, -3000}, {240, 100}}, 2, 1, 3, 2},
      {"short pieces in and out", {{-200, 10}, {30, 20}, {900, 40}, {10, 330}, {-500, 380}}, 1, 1, 2, 1},
  };
}

}  // namespace

TEST_F(SwfMovieWriterTest, ZigzagPiecesBeyondTheFrameOnlyMoveThePen) {
  for (const OffFrameCase& c : OffFrameCases()) {
    SCOPED_TRACE(c.name);
    CLineArtRenderer job;
    CRenderMesh& mesh = AddMesh(job).Outline(0x0000FF, c.width).Zigzag(c.length, c.density, c.chaos)
                            .Visible(c.points).mesh;
    SwfMovieSettings settings = Settings(480, 360);
    SwfShapeWithStyle cut;
    BuildMeshShape(mesh, job, true, settings, cut);
    settings.m_cutOffFrameZigzags = false;
    SwfShapeWithStyle whole;
    BuildMeshShape(mesh, job, true, settings, whole);

    const int64_t reach = 20 * c.width / 2 + 20;
    int64_t cutX = 0, cutY = 0, wholeX = 0, wholeY = 0;
    const auto shownCut = EdgesThatMayShow(cut, 480 * 20, 360 * 20, reach, &cutX, &cutY);
    const auto shownWhole = EdgesThatMayShow(whole, 480 * 20, 360 * 20, reach, &wholeX, &wholeY);
    EXPECT_FALSE(shownWhole.empty());
    EXPECT_TRUE(shownCut == shownWhole);
    EXPECT_EQ(cutX, wholeX);
    EXPECT_EQ(cutY, wholeY);
    EXPECT_LT(cut.m_straightEdges.size(), whole.m_straightEdges.size());
  }
}

// A player whose window shows more than the stage (a resized window, a
// player outside full screen) draws the shapes beyond the frame too: the
// cut movie must draw there nothing but what the whole movie draws, and
// nothing beyond the cut margin but the zigzag pieces that reach into it.
TEST_F(SwfMovieWriterTest, NothingIsDrawnBeyondTheCutMargin) {
  for (const OffFrameCase& c : OffFrameCases()) {
    SCOPED_TRACE(c.name);
    auto before = [](const AbsoluteEdge& a, const AbsoluteEdge& b) {
      return std::tuple{a.x0, a.y0, a.x1, a.y1} < std::tuple{b.x0, b.y0, b.x1, b.y1};
    };
    // The edges the movie's one shape draws, read back from its bytes, sorted.
    auto drawnInMovie = [&](bool cutOff) {
      Frames frames;
      frames.push_back(std::make_unique<CLineArtRenderer>());
      AddMesh(*frames[0]).Outline(0x0000FF, c.width).Zigzag(c.length, c.density, c.chaos).Visible(c.points);
      SwfMovieSettings settings = Settings(480, 360);
      settings.m_cutOffFrameZigzags = cutOff;
      const ReadMovie m = ReadMovieBytes(StreamedMovie(frames, settings));
      EXPECT_TRUE(m.ok);
      std::vector<AbsoluteEdge> drawn;
      if (m.Shapes().size() == 1) drawn = DrawnEdges(m.Shapes()[0]->m_shape);
      std::sort(drawn.begin(), drawn.end(), before);
      return drawn;
    };
    const auto drawnCut = drawnInMovie(true), drawnWhole = drawnInMovie(false);
    ASSERT_FALSE(drawnCut.empty());
    EXPECT_TRUE(std::includes(drawnWhole.begin(), drawnWhole.end(), drawnCut.begin(), drawnCut.end(), before))
        << "the cut movie draws an edge that the whole one does not";

    // The cut margin: half the line, the zigzag's amplitude and a pixel. A
    // piece that is drawn reaches into it, so its points lie within one
    // piece (below 400 twips per unit of segment length, plus the amplitude
    // to either side) of it.
    const int64_t margin = 20 * c.width / 2 + 10 * c.chaos + 20;
    const int64_t piece = 400 * c.length + 2 * 10 * c.chaos;
    const int64_t reach = margin + piece;
    auto inside = [reach](int64_t x, int64_t y) {
      return x >= -reach && x <= 480 * 20 + reach && y >= -reach && y <= 360 * 20 + reach;
    };
    for (const AbsoluteEdge& e : drawnCut)
      EXPECT_TRUE(inside(e.x0, e.y0) && inside(e.x1, e.y1))
          << "drawn from (" << e.x0 << ", " << e.y0 << ") to (" << e.x1 << ", " << e.y1 << ")";
  }
}

TEST_F(SwfMovieWriterTest, LongStraightSegmentsAreSplitIntoEdgesWithTheSameSum) {
  struct Case {
    double x0, y0, x1, y1;
    size_t edges;
  } cases[] = {{0, 0, 1638, 0, 1}, {0, 0, 1639, 0, 2}, {0, 2000, 2000, 0, 2}, {-5000, 0, 5000, 3, 7}};
  for (const Case& c : cases) {
    const EdgeList edges = SegmentEdges(c.x0, c.y0, c.x1, c.y1, 0, 3, 0);
    EXPECT_EQ(edges.size(), c.edges) << c.x1;
    int64_t sx = 0, sy = 0;
    for (auto [x, y] : edges) {
      sx += x;
      sy += y;
    }
    EXPECT_EQ(sx, int64_t(20 * (c.x1 - c.x0)));
    EXPECT_EQ(sy, -int64_t(20 * (c.y1 - c.y0)));
  }
  // Points that cannot be placed count as 0, and distant ones are held to
  // what a move-to can store.
  EXPECT_EQ(SegmentEdges(std::nan(""), 0, 5, 0, 0, 3, 0), (EdgeList{{0, 0}}));
  EXPECT_EQ(SegmentEdges(0, 0, 1e300, 0, 0, 3, 0).size(), 32769u);  // (2^30 - 1) / 32767 pieces
}

TEST_F(SwfMovieWriterTest, FarAwayPointsAreDrawnOnlyNearTheFrame) {
  // A vertex projected next to the eye's plane lies 1e12 pixels away; a
  // vertex that is no number cannot be drawn at all.
  CLineArtRenderer job;
  CRenderMesh& mesh = AddMesh(job).Visible({{10, 10}, {1e12, 10}, {20, 20}, {std::nan(""), 5}, {30, 30}, {40, 30}}).mesh;
  SwfShapeWithStyle shape;
  BuildMeshShape(mesh, job, true, Settings(), shape);
  // The anchor, then a plain move where the line comes back into the box, and
  // one after the segments through the missing point.
  ASSERT_EQ(shape.m_styleChanges.size(), 3u);
  EXPECT_EQ(shape.m_styleChanges[0].m_stateNewStyles, 1);
  const SwfStyleChangeRecord& back = shape.m_styleChanges[1];
  EXPECT_EQ(back.m_stateNewStyles + back.m_stateLineStyle + back.m_stateFillStyle1, 0);
  EXPECT_EQ(back.m_moveX, 2000000 + 2000);  // the right side of the drawing box
  const SwfStyleChangeRecord& last = shape.m_styleChanges[2];
  EXPECT_EQ(last.m_moveX, 600);
  EXPECT_EQ(last.m_moveY, 1400);
  const ShapeWalk w = Walk(shape);
  EXPECT_EQ(w.x, 800);
  EXPECT_EQ(w.y, 1400);
  // The far segment out to the box's side is split into edges of 16 bits.
  EXPECT_LT(shape.m_straightEdges.size(), 200u);
  int64_t out = 0;
  for (size_t k = 1; k < shape.m_order.size() && shape.m_order[k].m_kind == kSwfRecordStraightEdge; ++k)
    out += shape.m_straightEdges[shape.m_order[k].m_index].m_deltaX;
  EXPECT_EQ(out, 2002000 - 200);
}

TEST_F(SwfMovieWriterTest, WideMovieShapeBoundsContainTheShape) {
  Frames frames;
  frames.push_back(std::make_unique<CLineArtRenderer>());
  AddMesh(*frames[0]).Visible({{1900, 50}, {1990, 60}});
  const ReadMovie m = ReadMovieBytes(StreamedMovie(frames, Settings(2000, 100)));
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(m.frame.m_xMax, 40000);
  const SwfRect b = m.Shapes()[0]->m_bounds;
  EXPECT_EQ(b.m_xMin, 38000 - 100);
  EXPECT_EQ(b.m_xMax, 39800 + 100);
  EXPECT_EQ(b.m_yMin, 800 - 100);
  EXPECT_EQ(b.m_yMax, 1000 + 100);
}

TEST_F(SwfMovieWriterTest, ShapeBoundsHoldWideLines) {
  // A 60-pixel outline and a 100-pixel intersection line (the widest the
  // material dialog allows) reach 600 and 1000 twips beyond their path.
  Frames frames;
  frames.push_back(std::make_unique<CLineArtRenderer>());
  AddMesh(*frames[0]).Outline(0xFF, 60).Visible({{50, 50}, {60, 50}});
  AddMesh(*frames[0]).Outline(0xFF, 1).Intersect(0xFF00, 100).Intersection({{50, 50}, {60, 50}});
  const ReadMovie m = ReadMovieBytes(StreamedMovie(frames, Settings()));
  ASSERT_TRUE(m.ok);
  ASSERT_EQ(m.Shapes().size(), 2u);
  for (auto [shape, margin] : {std::pair{0, 600}, std::pair{1, 1000}}) {
    const SwfRect b = m.Shapes()[shape]->m_bounds;
    EXPECT_EQ(b.m_xMin, 1000 - margin);
    EXPECT_EQ(b.m_xMax, 1200 + margin);
    EXPECT_EQ(b.m_yMin, 1000 - margin);
    EXPECT_EQ(b.m_yMax, 1000 + margin);
  }
}

TEST_F(SwfMovieWriterTest, IdsStayUniqueAcrossTheCounterWrap) {
  SwfTagDefineShape::s_nextShapeId = 65534;
  Frames frames;
  frames.push_back(std::make_unique<CLineArtRenderer>());
  for (int k = 0; k < 4; ++k) AddMesh(*frames[0]);
  const ReadMovie m = ReadMovieBytes(StreamedMovie(frames, Settings()));
  std::vector<int> ids;
  for (auto* s : m.Shapes()) ids.push_back(s->m_shapeId);
  EXPECT_EQ(ids, (std::vector<int>{65534, 65535, 1, 2}));
}

// The movie written as its frames come is the whole movie built at once,
// byte for byte: no frame, one frame (whose depths stay filled), several,
// with strokes, zigzags and empty frames, and sizes whose frame rectangles
// take headers of other lengths.
TEST_F(SwfMovieWriterTest, StreamedMovieIsTheMovieBuiltAtOnce) {
  struct Case {
    const char* name;
    int frames;
    int width, height;
    int strokes;
    bool emptyMiddle;
  } cases[] = {
      {"no frame", 0, 320, 240, 0, false},
      {"one frame", 1, 600, 500, 1, false},
      {"two frames", 2, 600, 500, 1, false},
      {"five frames without strokes", 5, 1000, 800, 0, false},
      {"an empty frame between", 3, 1, 1, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frames frames;
    for (int f = 0; f < c.frames; ++f)
      frames.push_back(c.emptyMiddle && f == 1 ? std::make_unique<CLineArtRenderer>()
                                               : SceneFrame(f));
    SwfMovieSettings settings = Settings(c.width, c.height);
    settings.m_renderStrokes = c.strokes;
    SwfTagDefineShape::s_nextShapeId = 1;
    const Bytes whole = reference::BuildSwfMovie(frames, settings);
    SwfTagDefineShape::s_nextShapeId = 1;
    const Bytes streamed = StreamedMovie(frames, settings);
    EXPECT_EQ(ToHex(streamed), ToHex(whole));
  }
}

// A movie that would need more shapes than ids takes no frame beyond that
// and ends in the message that counts all of its frames.
TEST_F(SwfMovieWriterTest, StreamedMovieWithMoreShapesThanIdsIsRefused) {
  CLineArtRenderer job;
  for (int k = 0; k < 30000; ++k) AddMesh(job);
  SwfMovieStream stream(Settings());
  SwfMemoryStream out;
  stream.Start(out);
  EXPECT_TRUE(stream.AddFrame(job, out));
  EXPECT_TRUE(stream.AddFrame(job, out));
  const size_t written = out.str().size();
  EXPECT_FALSE(stream.AddFrame(job, out));
  EXPECT_FALSE(stream.AddFrame(job, out));
  stream.End(out);
  EXPECT_EQ(out.str().size(), written);
  EXPECT_TRUE(stream.TooLarge());
  EXPECT_EQ(stream.TooLargeText(),
            "The movie needs 120000 shapes in 4 frames; an SWF movie holds at most 65535 of each. "
            "It was not written.");
}
