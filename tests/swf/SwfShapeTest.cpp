// Shapes with style, their bounds, and the DefineShape tags.
#include <gtest/gtest.h>

#include "SwfTestBytes.h"
#include "swf/SwfTagDefineShape.h"

namespace {

const SwfRgba kColor{0x11, 0x22, 0x33, 255, 0};
const char* kWorkedShape =
    "01 00 11 22 33 FF 01 14 00 11 22 33 FF 11 75 2C 83 22 01 00 11 22 33 FF 01 14 00 11 22 33 FF 11 D8 64 00";

void ExpectRect(const SwfRect& r, int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax) {
  EXPECT_EQ(r.m_xMin, xMin);
  EXPECT_EQ(r.m_yMin, yMin);
  EXPECT_EQ(r.m_xMax, xMax);
  EXPECT_EQ(r.m_yMax, yMax);
}

// The shape of the worked example: one solid fill and one line style, a
// style change with a move to (200, 100) and the same styles, and an edge.
struct WorkedShape {
  SwfFillStyleSolid fill{kColor};
  SwfLineStyle line{20, kColor};
  SwfFillStyleArray fills;
  SwfLineStyleArray lines;
  SwfShapeWithStyle shape;

  WorkedShape() {
    fills.m_styles.push_back(&fill);
    lines.m_styles.push_back(&line);
    shape.m_fillStyles = fills;
    shape.m_lineStyles = lines;
    SwfStyleChangeRecord change(200, 100);
    change.SetFillStyle1(0);
    change.SetLineStyle(1);
    change.SetNewStyles(fills, lines);
    shape.AddStyleChange(change);
    shape.AddStraightEdge(SwfStraightEdgeRecord(100, 0));
    shape.SetVersion(3);
  }
};

std::string ShapeHex(SwfShapeWithStyle& shape) {
  std::ostringstream os;
  WriteShapeWithStyle(os, shape);
  return HexOf(os);
}

}  // namespace

TEST(SwfShape, EmptyShape) {
  SwfShapeWithStyle shape;
  shape.SetVersion(3);
  EXPECT_EQ(ShapeHex(shape), "00 00 00 00");
  ExpectRect(shape.ComputeBounds(), -100, -100, 100, 100);
}

TEST(SwfShape, Bounds) {
  SwfShapeWithStyle line;
  line.AddStyleChange(SwfStyleChangeRecord(200, 100));
  line.AddStraightEdge(SwfStraightEdgeRecord(100, 0));
  ExpectRect(line.ComputeBounds(), 100, 0, 400, 200);

  SwfShapeWithStyle curve;
  curve.AddStyleChange(SwfStyleChangeRecord(0, 0));
  SwfCurvedEdgeRecord c;
  c.m_controlDeltaX = 10;
  c.m_anchorDeltaX = 10;
  c.m_anchorDeltaY = -5;
  curve.AddCurvedEdge(c);
  curve.AddStyleChange(SwfStyleChangeRecord());  // no move-to: no point
  ExpectRect(curve.ComputeBounds(), -100, -105, 120, 100);

  SwfShapeWithStyle far;
  far.AddStyleChange(SwfStyleChangeRecord(40000, 0));
  // Points beyond 16 bits keep their place: a 2000-pixel movie reaches 40000 twips.
  ExpectRect(far.ComputeBounds(), 39900, -100, 40100, 100);
}

// A line reaches half its width beyond the pen's path: the bounds hold it,
// whether its style comes with a style change or is the shape's own.
TEST(SwfShape, BoundsHoldTheWidestLine) {
  struct Case {
    uint16_t newStyleWidth;  // 0: no new styles
    uint16_t ownWidth;       // 0: no line style of the shape's own
    int32_t margin;
  } cases[] = {
      {0, 0, 100}, {20, 0, 100}, {200, 0, 100}, {201, 0, 101}, {1200, 0, 600},
      {0, 2000, 1000}, {40, 1200, 600}, {2000, 20, 1000}, {65535, 0, 32768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.newStyleWidth << " " << c.ownWidth);
    SwfRgba color;
    color.m_red = 1;
    SwfLineStyle own(c.ownWidth, color);
    SwfLineStyle wide(c.newStyleWidth, color);
    SwfShapeWithStyle shape;
    if (c.ownWidth != 0) shape.m_lineStyles.m_styles.push_back(&own);
    SwfStyleChangeRecord move(200, 100);
    SwfFillStyleArray fills;
    SwfLineStyleArray lines;
    if (c.newStyleWidth != 0) {
      lines.m_styles.push_back(&wide);
      move.SetLineStyle(1);
      move.SetNewStyles(fills, lines);
    }
    shape.AddStyleChange(move);
    shape.AddStraightEdge(SwfStraightEdgeRecord(100, 0));
    ExpectRect(shape.ComputeBounds(), 200 - c.margin, 100 - c.margin, 300 + c.margin, 100 + c.margin);
  }
}

TEST(SwfShape, WorkedExampleBytes) {
  WorkedShape w;
  EXPECT_EQ(ShapeHex(w.shape), kWorkedShape);
}

TEST(SwfShape, DefineShape3OfWorkedExampleAndIdCounter) {
  WorkedShape w;
  SwfTagDefineShape::s_nextShapeId = 1;
  SwfTagDefineShape3 tag(w.shape);
  EXPECT_EQ(tag.m_shapeId, 1);
  EXPECT_EQ(tag.m_tagCode, 32);
  EXPECT_EQ(tag.m_shapeVersion, 3);
  std::ostringstream os;
  WriteDefineShape(os, tag);
  EXPECT_EQ(HexOf(os), std::string("2B 08 01 00 50 C8 C8 00 06 40 ") + kWorkedShape);
  SwfTagDefineShape3 second(w.shape);
  EXPECT_EQ(second.m_shapeId, 2);
}

TEST(SwfShape, IdCounterSkipsZeroWhenItWraps) {
  SwfShapeWithStyle empty;
  SwfTagDefineShape::s_nextShapeId = 65535;
  SwfTagDefineShape3 last(empty);
  SwfTagDefineShape3 wrapped(empty);
  EXPECT_EQ(last.m_shapeId, 65535);
  EXPECT_EQ(wrapped.m_shapeId, 1);
  SwfTagDefineShape::s_nextShapeId = 1;
}

TEST(SwfShape, TagKeepsItsOwnDeepCopy) {
  auto w = std::make_unique<WorkedShape>();
  SwfTagDefineShape3 tag(w->shape);
  EXPECT_EQ(tag.m_shape.m_fillStyles.m_ownedStyles.size(), 1u);
  EXPECT_EQ(tag.m_shape.m_styleChanges[0].m_lineStyles.m_ownedStyles.size(), 1u);
  w.reset();  // the caller's shape and styles go away
  std::ostringstream os;
  tag.m_shape.SetVersion(3);
  WriteShapeWithStyle(os, tag.m_shape);
  EXPECT_EQ(HexOf(os), kWorkedShape);
}

TEST(SwfShape, LongBodyTakesLongRecordHeader) {
  SwfShapeWithStyle shape;
  shape.AddStyleChange(SwfStyleChangeRecord(0, 0));
  for (int i = 0; i < 40; ++i) shape.AddStraightEdge(SwfStraightEdgeRecord(int16_t(1000 + i), int16_t(-i - 1)));
  SwfTagDefineShape3 tag(shape);
  std::ostringstream os;
  WriteDefineShape(os, tag);
  const Bytes b = StreamBytes(os);
  EXPECT_EQ(b[0] & 0x3F, 0x3F);
  const uint32_t length = b[2] | (b[3] << 8) | (b[4] << 16) | (uint32_t(b[5]) << 24);
  EXPECT_EQ(length + 6, b.size());
}

TEST(SwfShape, ReadBackWorkedExample) {
  auto in = InputOf(Hex(std::string(kWorkedShape) + " 99"));
  SwfShapeWithStyle shape;
  shape.SetVersion(3);
  ReadShapeWithStyle(in, shape);
  EXPECT_EQ(RestOf(in), "99");
  ASSERT_EQ(shape.m_order.size(), 2u);
  EXPECT_EQ(shape.m_order[0].m_kind, kSwfRecordStyleChange);
  EXPECT_EQ(shape.m_order[1].m_kind, kSwfRecordStraightEdge);
  EXPECT_EQ(shape.m_styleChanges[0].m_moveX, 200);
  EXPECT_EQ(shape.m_styleChanges[0].m_lineStyles.m_styles.size(), 1u);
  EXPECT_EQ(shape.m_straightEdges[0].m_deltaX, 100);
  EXPECT_EQ(ShapeHex(shape), kWorkedShape);

  // A whole DefineShape3 body reads back the same way.
  WorkedShape w;
  SwfTagDefineShape3 tag(w.shape);
  std::ostringstream os;
  WriteDefineShape(os, tag);
  Bytes b = StreamBytes(os);
  auto body = InputOf(Bytes(b.begin() + 2, b.end()));
  SwfTagDefineShape3 back{SwfShapeWithStyle()};
  back.Read(body);
  EXPECT_EQ(back.m_shapeId, tag.m_shapeId);
  ExpectRect(back.m_bounds, 100, 0, 400, 200);
  EXPECT_EQ(back.m_shape.m_straightEdges.size(), 1u);
}

TEST(SwfShape, ReaderStopsWhenInputEndsBeforeEndRecord) {
  // The edge's bits are cut short: it is still added, then reading stops.
  auto in = InputOf(Hex("00 00 00 D8"));
  SwfShapeWithStyle shape;
  ReadShapeWithStyle(in, shape);
  EXPECT_EQ(shape.m_straightEdges.size(), 1u);
  EXPECT_TRUE(in.fail());
}

TEST(SwfShape, EveryPrefixOfADefineShapeBodyEndsReading) {
  WorkedShape w;
  SwfTagDefineShape3 tag(w.shape);
  std::ostringstream os;
  WriteDefineShape(os, tag);
  const Bytes file = StreamBytes(os);
  const Bytes body(file.begin() + 2, file.end());
  for (size_t n = 0; n < body.size(); ++n) {
    auto in = InputOf(Bytes(body.begin(), body.begin() + static_cast<long>(n)));
    SwfTagDefineShape3 back{SwfShapeWithStyle()};
    back.Read(in);
    EXPECT_TRUE(in.fail()) << n;  // a cut body always runs into the end of input
    // At most the two records and the one being read when the input ended.
    EXPECT_LE(back.m_shape.m_order.size(), 3u);
  }
}

namespace {

// One item of a shape as the movie writer draws it: a style change with a
// move and new styles of its own (one fill, one line style), then edges.
// The move's size and the edges' count vary with `k`, so that the items end
// at many bit positions within a byte.
void AddItem(SwfShapeRecordList& records, int k) {
  SwfFillStyleSolid fill(SwfRgba{uint8_t(10 * k), 0x22, 0x33, 255, 0});
  SwfLineStyle line(uint16_t(20 + 40 * k), kColor);
  SwfFillStyleArray fills;
  fills.m_styles.push_back(&fill);
  SwfLineStyleArray lines;
  lines.m_styles.push_back(&line);
  SwfStyleChangeRecord change(int32_t(1) << (k % 13), -(int32_t(3) << (k % 7)));
  change.SetFillStyle1(0);
  change.SetLineStyle(1);
  change.SetNewStyles(fills, lines);
  records.AddStyleChange(change);
  for (int e = 0; e <= k % 5; ++e)
    records.AddStraightEdge(SwfStraightEdgeRecord(int16_t((e + 1) << (k % 9)), int16_t(-e * 7)));
  if (k % 3 == 1) records.AddStyleChange(SwfStyleChangeRecord(5 * k, 9));
}

// The shape's own table of one fill and one line style.
void AddOwnStyles(SwfShapeWithStyle& shape, int lineStyles) {
  shape.m_fillStyles.m_ownedStyles.push_back(std::make_unique<SwfFillStyleSolid>(kColor));
  shape.m_fillStyles.m_styles.push_back(shape.m_fillStyles.m_ownedStyles.back().get());
  for (int k = 0; k < lineStyles; ++k) {
    shape.m_lineStyles.m_ownedStyles.push_back(std::make_unique<SwfLineStyle>(uint16_t(20), kColor));
    shape.m_lineStyles.m_styles.push_back(shape.m_lineStyles.m_ownedStyles.back().get());
  }
}

}  // namespace

// A shape's records made in runs apart and put together give the bytes of
// the shape made whole (its bounds and the shape), however the items are
// cut into runs: runs of one item to all of them, an empty run among them,
// and items ending at many bit positions. A run that starts without new
// styles, or with other index sizes than the run before leaves, is refused
// and nothing is written.
TEST(SwfShape, RunsPutTogetherWriteTheWholeShape) {
  constexpr int kItems = 24;
  SwfShapeWithStyle whole;
  AddOwnStyles(whole, 1);
  for (int k = 0; k < kItems; ++k) AddItem(whole, k);
  whole.SetVersion(3);
  std::ostringstream expected;
  WriteRect(expected, whole.ComputeBounds());
  WriteShapeWithStyle(expected, whole);

  SwfShapeRecordContext in;
  in.m_fillBits = 1;
  in.m_lineBits = 1;
  for (int perRun : {1, 2, 3, 5, 8, kItems}) {
    SCOPED_TRACE(perRun);
    std::vector<SwfRecordRun> runs;
    for (int begin = 0; begin < kItems; begin += perRun) {
      SwfShapeWithStyle part;
      for (int k = begin; k < std::min(kItems, begin + perRun); ++k) AddItem(part, k);
      runs.emplace_back();
      ASSERT_TRUE(WriteRecordRun(part, 3, in, runs.back()));
      if (begin == perRun) {
        SwfShapeWithStyle none;
        runs.emplace_back();
        ASSERT_TRUE(WriteRecordRun(none, 3, in, runs.back()));
      }
    }
    SwfShapeWithStyle own;
    AddOwnStyles(own, 1);
    own.SetVersion(3);
    std::ostringstream put;
    ASSERT_TRUE(WriteShapeOfRuns(put, own, runs));
    EXPECT_EQ(HexOf(put), HexOf(expected));
  }

  SwfShapeWithStyle edgeFirst;
  edgeFirst.AddStraightEdge(SwfStraightEdgeRecord(4, 4));
  AddItem(edgeFirst, 1);
  SwfRecordRun refused;
  EXPECT_FALSE(WriteRecordRun(edgeFirst, 3, in, refused));

  // Three line styles of its own take 2-bit indices: the runs made for
  // 1-bit ones do not follow them.
  SwfShapeWithStyle part;
  AddItem(part, 2);
  std::vector<SwfRecordRun> runs(1);
  ASSERT_TRUE(WriteRecordRun(part, 3, in, runs[0]));
  SwfShapeWithStyle own;
  AddOwnStyles(own, 3);
  own.SetVersion(3);
  std::ostringstream put;
  EXPECT_FALSE(WriteShapeOfRuns(put, own, runs));
  EXPECT_EQ(put.str(), "");
}
