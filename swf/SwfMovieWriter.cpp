#include "swf/SwfMovieWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <initializer_list>
#include <string>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "render/CLineArtRenderer.h"
#include "render/CPolyline.h"
#include "render/CRenderMesh.h"
#include "render/CStrokeSegment.h"
#include "swf/SwfAction.h"
#include "swf/SwfControlTags.h"
#include "swf/SwfHeader.h"
#include "swf/SwfTagDefineShape.h"
#include "swf/SwfTagDoAction.h"
#include "swf/SwfTagPlaceObject2.h"

namespace {

constexpr double kTwips = kSwfTwipsPerPixel;
constexpr double kZigzagAmplitudeTwips = 10.0;  // per unit of segment chaos
constexpr double kZigzagPieceTwips = 200.0;     // per unit of segment length
constexpr double kPi = 3.14159265358979323846;
// Move-to coordinates must fit the 5-bit field size of a style change.
constexpr int64_t kMaxCoordinate = (int64_t(1) << 30) - 1;
// The largest delta one straight edge holds.
constexpr int64_t kMaxEdgeDelta = 32767;

// Truncation toward zero, kept within the coordinates a shape can hold;
// positions that are not numbers count as 0.
int64_t Trunc(double v) {
  if (std::isnan(v)) return 0;
  const double t = std::trunc(v);
  if (t > double(kMaxCoordinate)) return kMaxCoordinate;
  if (t < -double(kMaxCoordinate)) return -kMaxCoordinate;
  return static_cast<int64_t>(t);
}

int32_t Coordinate(int64_t v) { return static_cast<int32_t>(std::clamp(v, -kMaxCoordinate, kMaxCoordinate)); }

// A Windows colour value (red in the low byte) as an opaque colour.
SwfRgba ColorFromWindows(int color) {
  SwfRgba c;
  c.m_red = static_cast<int16_t>(color & 0xFF);
  c.m_green = static_cast<int16_t>((color >> 8) & 0xFF);
  c.m_blue = static_cast<int16_t>((color >> 16) & 0xFF);
  return c;
}

// Widths are stored in 16 bits.
uint16_t LineWidthTwips(int pixels) { return static_cast<uint16_t>(int64_t(pixels) * kSwfTwipsPerPixel); }

// A style change that moves the pen and brings its own one-fill, one-line
// style table, drawing with line style 1 and no fill.
void AddStyledMoveTo(SwfShapeWithStyle& shape, int64_t x, int64_t y, const SwfRgba& color, int widthPixels) {
  // Made in its place in the shape, which owns the record's styles: a shape
  // of many strokes has one of these for each.
  SwfStyleChangeRecord& change = shape.AddStyleChange(SwfStyleChangeRecord(Coordinate(x), Coordinate(y)));
  change.SetFillStyle1(0);
  change.SetLineStyle(1);
  change.m_stateNewStyles = 1;
  auto fill = std::make_unique<SwfFillStyleSolid>(color);
  change.m_fillStyles.m_styles.push_back(fill.get());
  change.m_fillStyles.m_ownedStyles.push_back(std::move(fill));
  auto line = std::make_unique<SwfLineStyle>(LineWidthTwips(widthPixels), color);
  change.m_lineStyles.m_styles.push_back(line.get());
  change.m_lineStyles.m_ownedStyles.push_back(std::move(line));
}

struct Point {
  double x;
  double y;
};

template <typename Record, typename Allocator>
bool PolylinePoints(const CPolyline& polyline, const std::vector<Record, Allocator>& records,
                    std::vector<Point>& points) {
  points.clear();
  for (uint32_t index : polyline.m_indices) {
    if (index >= records.size()) return false;
    points.push_back({records[index].m_x, records[index].m_y});
  }
  return true;
}

// Polylines are drawn within this many pixels around the movie's frame.
// Points projected close to the eye's plane lie arbitrarily far away (or are
// no numbers at all); what lies beyond the margin is never seen, and drawing
// it would take edges without end.
constexpr double kDrawMarginPixels = 100000.0;

struct DrawBox {
  double xMin, yMin, xMax, yMax;
};

// Cuts the segment a-b down to the part inside the box, keeping its
// direction; an end that lies inside keeps its exact value. False when no
// part of the segment is inside.
bool ClipSegment(Point& a, Point& b, const DrawBox& box) {
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return false;
  const double dx = b.x - a.x, dy = b.y - a.y;
  double t0 = 0.0, t1 = 1.0;
  // One side of the box: p is the rate toward its outside, q the distance inside.
  auto side = [&](double p, double q) {
    if (p == 0.0) return q >= 0.0;
    const double r = q / p;
    if (p < 0.0) {
      if (r > t1) return false;
      t0 = std::max(t0, r);
    } else {
      if (r < t0) return false;
      t1 = std::min(t1, r);
    }
    return true;
  };
  if (!side(-dx, a.x - box.xMin) || !side(dx, box.xMax - a.x) || !side(-dy, a.y - box.yMin) ||
      !side(dy, box.yMax - a.y))
    return false;
  const Point start = a;
  if (t0 > 0.0) a = {start.x + t0 * dx, start.y + t0 * dy};
  if (t1 < 1.0) b = {start.x + t1 * dx, start.y + t1 * dy};
  return true;
}

bool SamePoint(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }

// The outer sides of a draw area, one bit each.
enum : unsigned { kLeft = 1, kRight = 2, kAbove = 4, kBelow = 8 };

unsigned OuterSides(const SwfDrawArea& area, int64_t x, int64_t y) {
  return (x < area.m_xMin ? kLeft : 0u) | (x > area.m_xMax ? kRight : 0u) | (y < area.m_yMin ? kAbove : 0u) |
         (y > area.m_yMax ? kBelow : 0u);
}

// Takes the edges of a segment group by group (a zigzag piece, a closing
// edge) and follows the pen. Without an area every edge is added. With one,
// a group whose points all lie beyond one side of the area joins a run that
// ends in one pen move, which draws nothing, to where the run's edges end: none
// of them can be seen in the frame, and a player whose window shows more
// than the frame must not show a straight line where the zigzag was. The
// pen ends where the edges would have left it, so every later piece keeps
// its place.
class EdgeSink {
public:
  EdgeSink(SwfShapeWithStyle& shape, int64_t& penX, int64_t& penY, const SwfDrawArea* area)
      : m_shape(shape), m_penX(penX), m_penY(penY), m_area(area) {}
  ~EdgeSink() { EndRun(); }
  EdgeSink(const EdgeSink&) = delete;
  EdgeSink& operator=(const EdgeSink&) = delete;

  struct Edge {
    int64_t dx, dy;
  };

  void Group(std::initializer_list<Edge> edges) {
    if (m_area != nullptr) {
      unsigned sides = OuterSides(*m_area, m_penX, m_penY);
      int64_t x = m_penX, y = m_penY;
      for (const Edge& e : edges) {
        x += e.dx;
        y += e.dy;
        sides &= OuterSides(*m_area, x, y);
      }
      if (sides != 0) {
        // Off the area: the group joins the run, or starts a new one when
        // it lies beyond another side than the run so far.
        if (m_inRun && (m_runSides & sides) == 0) EndRun();
        m_runSides = m_inRun ? (m_runSides & sides) : sides;
        m_inRun = true;
        m_runDx += x - m_penX;
        m_runDy += y - m_penY;
        m_penX = x;
        m_penY = y;
        return;
      }
      EndRun();
    }
    for (const Edge& e : edges) {
      AddSplitEdge(m_shape, e.dx, e.dy);
      m_penX += e.dx;
      m_penY += e.dy;
    }
  }

private:
  void EndRun() {
    if (m_inRun && (m_runDx != 0 || m_runDy != 0))
      m_shape.AddStyleChange(SwfStyleChangeRecord(Coordinate(m_penX), Coordinate(m_penY)));
    m_inRun = false;
    m_runDx = m_runDy = 0;
  }

  SwfShapeWithStyle& m_shape;
  int64_t& m_penX;
  int64_t& m_penY;
  const SwfDrawArea* m_area;
  bool m_inRun = false;
  unsigned m_runSides = 0;  // the outer sides common to the run's points
  int64_t m_runDx = 0;      // where the run has taken the pen
  int64_t m_runDy = 0;
};

// One polyline: anchored once at its first point, then one segment after
// the other, each continuing where the previous one ended. Where a segment
// comes back into the drawing box the pen moves there first.
template <typename Record, typename Allocator>
void AddPolyline(SwfShapeWithStyle& shape, const CPolyline& polyline,
                 const std::vector<Record, Allocator>& records, const CRenderMesh& mesh,
                 const SwfRgba& color, int widthPixels, const SwfMovieSettings& settings) {
  std::vector<Point> points;
  if (polyline.m_indices.size() < 2 || !PolylinePoints(polyline, records, points)) return;
  const double height = settings.m_height;
  const DrawBox box{-kDrawMarginPixels, -kDrawMarginPixels, settings.m_width + kDrawMarginPixels,
                    height + kDrawMarginPixels};
  // Zigzag pieces beyond the frame, its lines' half width and the zigzag's
  // amplitude (and a pixel for the players' rounding) cannot be seen.
  const int64_t margin = int64_t(LineWidthTwips(widthPixels)) / 2 +
                         int64_t(std::abs(mesh.m_segmentChaos)) * int64_t(kZigzagAmplitudeTwips) + kSwfTwipsPerPixel;
  const SwfDrawArea area{-margin, -margin, int64_t(settings.m_width) * kSwfTwipsPerPixel + margin,
                         int64_t(settings.m_height) * kSwfTwipsPerPixel + margin};
  const SwfDrawArea* cut = settings.m_cutOffFrameZigzags ? &area : nullptr;
  int64_t penX = 0, penY = 0;
  bool anchored = false;
  bool penAtStart = false;  // the previous segment ended, unclipped, where this one starts
  for (size_t k = 0; k + 1 < points.size(); ++k) {
    Point a = points[k], b = points[k + 1];
    if (!ClipSegment(a, b, box)) {
      penAtStart = false;
      continue;
    }
    const int64_t moveX = Trunc(kTwips * a.x), moveY = Trunc(kTwips * (height - a.y));
    if (!anchored) {
      AddStyledMoveTo(shape, moveX, moveY, color, widthPixels);
      anchored = true;
      penX = Coordinate(moveX);
      penY = Coordinate(moveY);
    } else if (!penAtStart || !SamePoint(a, points[k])) {
      shape.AddStyleChange(SwfStyleChangeRecord(Coordinate(moveX), Coordinate(moveY)));
      penX = Coordinate(moveX);
      penY = Coordinate(moveY);
    }
    AddSegmentEdges(shape, a.x, a.y, b.x, b.y, mesh.m_segmentLength, mesh.m_lineDensity, mesh.m_segmentChaos, penX,
                    penY, cut);
    penAtStart = SamePoint(b, points[k + 1]);
  }
}

void AddStroke(SwfShapeWithStyle& shape, const CStrokeSegment& s) {
  SwfRgba color;
  color.m_red = s.m_red;
  color.m_green = s.m_green;
  color.m_blue = s.m_blue;
  AddStyledMoveTo(shape, int64_t(s.m_x0) * kSwfTwipsPerPixel, int64_t(s.m_y0) * kSwfTwipsPerPixel, color, s.m_width);
  AddSplitEdge(shape, (int64_t(s.m_x1) - s.m_x0) * kSwfTwipsPerPixel, (int64_t(s.m_y1) - s.m_y0) * kSwfTwipsPerPixel);
}

std::string TooLargeText(size_t shapes, size_t frames) {
  char text[256];
  std::snprintf(
      text, sizeof text,
      "The movie needs %zu shapes in %zu frames; an SWF movie holds at most 65535 of each. "
      "It was not written.",
      shapes, frames);
  return text;
}

}  // namespace

void AddSplitEdge(SwfShapeWithStyle& shape, int64_t dx, int64_t dy) {
  const int64_t longest = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
  const int64_t pieces = std::max<int64_t>(1, (longest + kMaxEdgeDelta - 1) / kMaxEdgeDelta);
  // Piece i runs between the truncated points i/pieces and (i+1)/pieces of
  // the delta, so the pieces sum to it exactly.
  int64_t px = 0, py = 0;
  for (int64_t i = 1; i <= pieces; ++i) {
    const int64_t x = dx * i / pieces;
    const int64_t y = dy * i / pieces;
    shape.AddStraightEdge(SwfStraightEdgeRecord(static_cast<int16_t>(x - px), static_cast<int16_t>(y - py)));
    px = x;
    py = y;
  }
}

void AddSegmentEdges(SwfShapeWithStyle& shape, double x0, double y0, double x1, double y1, int segmentLength,
                     int lineDensity, int segmentChaos) {
  int64_t penX = 0, penY = 0;
  AddSegmentEdges(shape, x0, y0, x1, y1, segmentLength, lineDensity, segmentChaos, penX, penY, nullptr);
}

void AddSegmentEdges(SwfShapeWithStyle& shape, double x0, double y0, double x1, double y1, int segmentLength,
                     int lineDensity, int segmentChaos, int64_t& penX, int64_t& penY, const SwfDrawArea* area) {
  const int64_t dx = Trunc(kTwips * (x1 - x0));
  const int64_t dy = Trunc(kTwips * (y1 - y0));
  if (segmentLength == 0) {
    AddSplitEdge(shape, dx, -dy);
    penX += dx;
    penY -= dy;
    return;
  }
  EdgeSink edges(shape, penX, penY, area);
  const double L = segmentLength;
  const double c = std::max(lineDensity, 1);  // a density below 1 has no pieces to divide
  const double w = segmentChaos;
  const double len = std::sqrt(double(dx) * double(dx) + double(dy) * double(dy));
  const double angle = std::atan2(y1 - y0, x0 - x1);
  const double p1x = std::cos(angle + kPi / 2) * w * kZigzagAmplitudeTwips;
  const double p1y = std::sin(angle + kPi / 2) * w * kZigzagAmplitudeTwips;
  const double p2x = std::cos(angle - kPi / 2) * w * kZigzagAmplitudeTwips;
  const double p2y = std::sin(angle - kPi / 2) * w * kZigzagAmplitudeTwips;
  const int64_t n = Trunc(len / (kZigzagPieceTwips * L));
  const double f1 = 1.0 / (2.0 * c);
  const double f2 = (c - 1.0) * f1;
  const double ddx = double(dx), ddy = double(dy);
  if (n < 2) {
    edges.Group({{Trunc(ddx * f1 + p1x), Trunc(p1y - ddy * f1)},
                 {Trunc(ddx * f2 - p1x), Trunc(-ddy * f2 - p1y)},
                 {Trunc(ddx * f2 + p2x), Trunc(p2y - ddy * f2)},
                 {Trunc(ddx * f1 - p2x), Trunc(-ddy * f1 - p2y)}});
    return;
  }
  const double g1 = f1 / double(n);
  const double g2 = f2 / double(n);
  int64_t sx = 0, sy = 0;
  for (int64_t i = 0; i < n; ++i) {
    const double a = double(i), b = double(i + 1);
    const int64_t a1x = Trunc(b * g1 * ddx) - Trunc(a * g1 * ddx);
    const int64_t a1y = Trunc(b * g1 * ddy) - Trunc(a * g1 * ddy);
    const int64_t a2x = Trunc(b * g2 * ddx) - Trunc(a * g2 * ddx);
    const int64_t a2y = Trunc(b * g2 * ddy) - Trunc(a * g2 * ddy);
    sx += a1x + a2x;
    sy += a1y + a2y;
    edges.Group({{Trunc(double(a1x) + p1x), Trunc(p1y - double(a1y))},
                 {Trunc(double(a2x) - p1x), Trunc(-double(a2y) - p1y)},
                 {Trunc(double(a2x) + p2x), Trunc(p2y - double(a2y))},
                 {Trunc(double(a1x) - p2x), Trunc(-double(a1y) - p2y)}});
  }
  // The closing edge takes up what the truncated pieces left of the segment.
  edges.Group({{dx - 2 * sx, 2 * sy - dy}});
}

namespace {

// The shape's own table: one fill and one line style of the outline colour.
void AddOwnStyles(const CRenderMesh& mesh, SwfShapeWithStyle& shape) {
  const SwfRgba outline = ColorFromWindows(mesh.m_outlineColor);
  auto fill = std::make_unique<SwfFillStyleSolid>(outline);
  shape.m_fillStyles.m_styles.push_back(fill.get());
  shape.m_fillStyles.m_ownedStyles.push_back(std::move(fill));
  auto line = std::make_unique<SwfLineStyle>(LineWidthTwips(mesh.m_outlineWidth), outline);
  shape.m_lineStyles.m_styles.push_back(line.get());
  shape.m_lineStyles.m_ownedStyles.push_back(std::move(line));
}

// What a mesh's shape draws, in its order: the outlines, the intersection
// lines and (in the first mesh's) the strokes. Each item that draws begins
// with a style change bringing new styles.
enum class ShapeItems { outlines, intersections, strokes };

size_t ItemCount(const CRenderMesh& mesh, const CLineArtRenderer& job, bool firstMesh,
                 const SwfMovieSettings& settings, ShapeItems items) {
  switch (items) {
    case ShapeItems::outlines:
      return mesh.m_outlineWidth != 0 ? mesh.m_polylines.size() : 0;
    case ShapeItems::intersections:
      return mesh.m_intersectWidth != 0 ? mesh.m_intersectPolylines.size() : 0;
    case ShapeItems::strokes:
      return firstMesh && settings.m_renderStrokes ? job.m_strokes.size() : 0;
  }
  return 0;
}

// Items begin .. end - 1 of one kind added to the shape.
void AddItems(const CRenderMesh& mesh, const CLineArtRenderer& job, const SwfMovieSettings& settings,
              ShapeItems items, size_t begin, size_t end, SwfShapeWithStyle& shape) {
  for (size_t k = begin; k < end; ++k) switch (items) {
      case ShapeItems::outlines:
        AddPolyline(shape, mesh.m_polylines[k], mesh.m_vertices, mesh, ColorFromWindows(mesh.m_outlineColor),
                    mesh.m_outlineWidth, settings);
        break;
      case ShapeItems::intersections:
        AddPolyline(shape, mesh.m_intersectPolylines[k], mesh.m_intersectPoints, mesh,
                    ColorFromWindows(mesh.m_intersectColor), mesh.m_intersectWidth, settings);
        break;
      case ShapeItems::strokes:
        if (job.m_strokes[k]) AddStroke(shape, *job.m_strokes[k]);
        break;
    }
}

constexpr ShapeItems kShapeItemsInOrder[] = {ShapeItems::outlines, ShapeItems::intersections, ShapeItems::strokes};

}  // namespace

void BuildMeshShape(const CRenderMesh& mesh, const CLineArtRenderer& job, bool firstMesh,
                    const SwfMovieSettings& settings, SwfShapeWithStyle& shape) {
  AddOwnStyles(mesh, shape);
  for (ShapeItems items : kShapeItemsInOrder)
    AddItems(mesh, job, settings, items, 0, ItemCount(mesh, job, firstMesh, settings, items), shape);
}

SwfHeader SwfMovieHeader(const SwfMovieSettings& settings, uint32_t bodyLength, uint16_t frames) {
  return SwfHeader(kSwfMovieVersion, bodyLength, settings.m_width * kSwfTwipsPerPixel,
                   settings.m_height * kSwfTwipsPerPixel, kSwfMovieFrameRate, frames);
}

namespace {

// Each shape at a depth of its own: Flash players refuse a placement onto
// a depth that is taken.
void WritePlacementsAndShow(SwfOutStream& out, const std::vector<uint16_t>& ids) {
  for (size_t k = 0; k < ids.size(); ++k) {
    SwfTagPlaceObject2 place;
    place.m_hasCharacter = 1;
    place.m_depth = SwfShapeDepth(k);
    place.m_characterId = ids[k];
    WritePlaceObject2(out, place);
  }
  WriteShowFrame(out, SwfTagShowFrame());
}

// Meshes per task of MakeSwfFrameShapes: the first one, with the strokes,
// often outweighs the rest.
constexpr size_t kMeshesPerTask = 1;
// Items of a shape per run of its records made on a task of its own.
constexpr size_t kItemsPerRun = 32;

// The body of a mesh's DefineShape3 tag after its id, its records made in
// runs side by side; the bytes WriteDefineShape3Body writes for the shape
// BuildMeshShape makes.
void WriteMeshShapeBody(const CRenderMesh& mesh, const CLineArtRenderer& job, bool firstMesh,
                        const SwfMovieSettings& settings, SwfMemoryStream& body) {
  SwfShapeWithStyle shape;
  AddOwnStyles(mesh, shape);
  struct Range {
    ShapeItems items;
    size_t begin, end;
  };
  std::vector<Range> ranges;
  for (ShapeItems items : kShapeItemsInOrder) {
    const size_t count = ItemCount(mesh, job, firstMesh, settings, items);
    for (size_t begin = 0; begin < count; begin += kItemsPerRun)
      ranges.push_back({items, begin, std::min(count, begin + kItemsPerRun)});
  }
  constexpr int kVersion = 3;
  SwfShapeRecordContext in;
  in.m_fillBits = StyleArrayIndexBits(shape.m_fillStyles);
  in.m_lineBits = StyleArrayIndexBits(shape.m_lineStyles);
  std::vector<SwfRecordRun> runs(ranges.size());
  std::vector<char> made(ranges.size(), 0);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, ranges.size()), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t k = r.begin(); k != r.end(); ++k) {
      SwfShapeWithStyle part;
      AddItems(mesh, job, settings, ranges[k].items, ranges[k].begin, ranges[k].end, part);
      made[k] = WriteRecordRun(part, kVersion, in, runs[k]) ? 1 : 0;
    }
  });
  shape.SetVersion(kVersion);
  if (std::all_of(made.begin(), made.end(), [](char m) { return m != 0; }) && WriteShapeOfRuns(body, shape, runs))
    return;
  // Records whose runs cannot be put together are made in one piece.
  SwfShapeWithStyle whole;
  BuildMeshShape(mesh, job, firstMesh, settings, whole);
  WriteDefineShape3Body(body, whole);
}

}  // namespace

void WriteSwfFrameShown(SwfOutStream& out, const CLineArtRenderer& job,
                        const SwfMovieSettings& settings) {
  std::vector<uint16_t> ids;
  bool first = true;
  for (const auto& mesh : job.m_meshes) {
    SwfShapeWithStyle shape;
    if (mesh) BuildMeshShape(*mesh, job, first, settings, shape);
    first = false;
    SwfTagDefineShape3 tag(shape);
    WriteDefineShape(out, tag);
    ids.push_back(tag.m_shapeId);
  }
  WritePlacementsAndShow(out, ids);
}

void MakeSwfFrameShapes(const CLineArtRenderer& job, const SwfMovieSettings& settings, SwfFrameShapes& shapes) {
  const size_t count = job.m_meshes.size();
  shapes.bodies.resize(count);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, count, kMeshesPerTask), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t k = r.begin(); k != r.end(); ++k) {
      SwfMemoryStream body;
      if (job.m_meshes[k]) {
        WriteMeshShapeBody(*job.m_meshes[k], job, k == 0, settings, body);
      } else {
        SwfShapeWithStyle empty;
        WriteDefineShape3Body(body, empty);
      }
      shapes.bodies[k] = std::move(body).str();
    }
  });
}

void WriteSwfFrameShown(SwfOutStream& out, const SwfFrameShapes& shapes) {
  std::vector<uint16_t> ids;
  for (size_t k = 0; k < shapes.bodies.size(); ++k) {
    ids.push_back(SwfTagDefineShape::TakeShapeId());
    WriteDefineShape3(out, ids.back(), shapes.bodies[k]);
  }
  WritePlacementsAndShow(out, ids);
}

void WriteSwfFrameRemoves(SwfOutStream& out, size_t shapes) {
  for (size_t k = 0; k < shapes; ++k) {
    SwfTagRemoveObject2 remove;
    remove.m_depth = SwfShapeDepth(k);
    WriteRemoveObject2(out, remove);
  }
}

void WriteSwfMovieEnd(SwfOutStream& out) {
  SwfActionGotoFrame gotoFirst(0);
  SwfActionPlay play;
  SwfTagDoAction loop;
  loop.AddAction(&gotoFirst);
  loop.AddAction(&play);
  WriteDoAction(out, loop);
  WriteEndTag(out, SwfTagEnd());
}

SwfMovieStream::SwfMovieStream(const SwfMovieSettings& settings) : m_settings(settings) {}

void SwfMovieStream::Start(SwfOutStream& out) {
  SwfMemoryStream header;
  WriteSwfHeader(header, SwfMovieHeader(m_settings, 0, 0));
  m_headerBytes = static_cast<uint64_t>(header.str().size());
  SwfPutString(out, header.str());
  WriteSetBackgroundColor(
      out, SwfTagSetBackgroundColor(m_settings.m_bgRed, m_settings.m_bgGreen, m_settings.m_bgBlue));
}

template <typename Shown>
bool SwfMovieStream::AddFrameOf(size_t shapes, SwfOutStream& out, Shown shown) {
  ++m_frames;
  m_shapes += shapes;
  if (m_shapes > kSwfMaxShapesPerMovie || m_frames > 65535) m_tooLarge = true;
  if (m_tooLarge) return false;
  // The previous frame's depths are emptied once it is known that another
  // frame follows.
  if (m_frames > 1) WriteSwfFrameRemoves(out, m_shownShapes);
  shown();
  m_shownShapes = shapes;
  return true;
}

bool SwfMovieStream::AddFrame(const CLineArtRenderer& job, SwfOutStream& out) {
  return AddFrameOf(job.m_meshes.size(), out, [&] { WriteSwfFrameShown(out, job, m_settings); });
}

bool SwfMovieStream::AddFrame(const SwfFrameShapes& shapes, SwfOutStream& out) {
  return AddFrameOf(shapes.bodies.size(), out, [&] { WriteSwfFrameShown(out, shapes); });
}

void SwfMovieStream::End(SwfOutStream& out) {
  if (m_tooLarge) return;
  if (m_frames > 1) WriteSwfFrameRemoves(out, m_shownShapes);
  WriteSwfMovieEnd(out);
}

std::vector<SwfMovieStream::Patch> SwfMovieStream::HeaderPatches(uint64_t fileSize) const {
  // The file length follows the signature and version; the frame count
  // ends the header.
  Patch length{4, {}};
  for (int k = 0; k < 4; ++k) length.bytes.push_back(static_cast<uint8_t>(fileSize >> (8 * k)));
  Patch frames{m_headerBytes - 2,
               {static_cast<uint8_t>(m_frames), static_cast<uint8_t>(m_frames >> 8)}};
  return {length, frames};
}

std::string SwfMovieStream::TooLargeText() const { return ::TooLargeText(m_shapes, m_frames); }

std::string SwfWriteFailedText(const std::string& fileName) {
  return "Output file write error --- out of disk space? " + fileName + " was not written.";
}

std::string ExportErrorText(const std::string& fileName) {
  std::string what = "of an unknown kind";
  try {
    throw;
  } catch (const std::exception& e) {
    what = std::string("\"") + e.what() + "\"";
  } catch (...) {
  }
  return "The export stopped on an unexpected error " + what + ": " + fileName +
         " was not written, and the old file was kept.";
}
