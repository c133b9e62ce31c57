/*
 * Builds, measures, writes and reads SWF shapes. Records sit in one vector per kind, and an order
 * list of (kind, index) entries keeps their sequence. PenExtent walks that order to follow the
 * pen, and the bounds add a margin taken from the widest line style. Writing puts out the two
 * style arrays, then 4-bit fill and line index sizes, then each record through one bit writer and
 * context, then an end record. WriteRecordRun encodes record lists apart as runs, which
 * WriteShapeOfRuns checks for matching index sizes and splices after the shape's own records.
 */
#include "swf/SwfShapeWithStyle.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace {

// Bounds are widened by at least this much on every side.
constexpr int32_t kBoundsMargin = 100;

// Null entries are skipped, so an array with no styles or only nulls gives 0.
uint16_t WidestLine(const SwfLineStyleArray& lines) {
  uint16_t widest = 0;
  for (const SwfLineStyle* line : lines.m_styles)
    if (line != nullptr) widest = std::max(widest, line->m_width);
  return widest;
}

// Half a line reaches out on either side of the pen's path.
int32_t MarginFor(uint16_t widestLine) { return std::max(kBoundsMargin, (int32_t(widestLine) + 1) / 2); }

}  // namespace

// The index is the record's position in its own vector, taken after push_back, so the first style
// change gets index 0.
void SwfShapeRecordList::AddStyleChange(const SwfStyleChangeRecord& record) {
  m_styleChanges.push_back(record);
  m_order.push_back({kSwfRecordStyleChange, static_cast<int>(m_styleChanges.size() - 1)});
}

// The returned reference stays valid only until m_styleChanges next reallocates, which any later
// style change may cause.
SwfStyleChangeRecord& SwfShapeRecordList::AddStyleChange(SwfStyleChangeRecord&& record) {
  m_styleChanges.push_back(std::move(record));
  m_order.push_back({kSwfRecordStyleChange, static_cast<int>(m_styleChanges.size() - 1)});
  return m_styleChanges.back();
}

void SwfShapeRecordList::AddStraightEdge(const SwfStraightEdgeRecord& record) {
  m_straightEdges.push_back(record);
  m_order.push_back({kSwfRecordStraightEdge, static_cast<int>(m_straightEdges.size() - 1)});
}

void SwfShapeRecordList::AddCurvedEdge(const SwfCurvedEdgeRecord& record) {
  m_curvedEdges.push_back(record);
  m_order.push_back({kSwfRecordCurvedEdge, static_cast<int>(m_curvedEdges.size() - 1)});
}

// Only style changes with the new-styles flag count here; the shape's own arrays are added by
// SwfShapeWithStyle::ComputeBounds.
uint16_t SwfShapeRecordList::WidestNewLineWidth() const {
  uint16_t widest = 0;
  for (const SwfStyleChangeRecord& r : m_styleChanges)
    if (r.m_stateNewStyles) widest = std::max(widest, WidestLine(r.m_lineStyles));
  return widest;
}

// Example: a widest new line of 300 twips gives (300+1)/2 = 150, above the 100 minimum, so each
// side grows by 150; a 20-twip line gives 10, so the minimum of 100 applies.
SwfRect SwfShapeRecordList::ComputeBounds() const { return BoundsWithMargin(MarginFor(WidestNewLineWidth())); }

// Takes the larger of the widths the records bring and the shape's own line array, so top-level
// line styles also widen the bounds.
SwfRect SwfShapeWithStyle::ComputeBounds() const {
  return BoundsWithMargin(MarginFor(std::max(WidestNewLineWidth(), WidestLine(m_lineStyles))));
}

// An empty other changes nothing, and an empty this takes the other's extremes whole; otherwise
// its zero fields would pull the extremes toward the origin.
void SwfPenExtent::Add(const SwfPenExtent& other) {
  if (!other.any) return;
  if (!any) {
    *this = other;
    return;
  }
  xMin = std::min(xMin, other.xMin);
  yMin = std::min(yMin, other.yMin);
  xMax = std::max(xMax, other.xMax);
  yMax = std::max(yMax, other.yMax);
}

// Follows the order list rather than the vectors, because each edge delta is relative to the pen
// position left by the record before it.
SwfPenExtent SwfShapeRecordList::PenExtent() const {
  int32_t x = 0, y = 0;
  SwfPenExtent e;
  // The first point seeds all four extremes; later points only widen them.
  auto add = [&](int32_t px, int32_t py) {
    if (!e.any) {
      e.xMin = e.xMax = px;
      e.yMin = e.yMax = py;
      e.any = true;
      return;
    }
    e.xMin = std::min(e.xMin, px);
    e.xMax = std::max(e.xMax, px);
    e.yMin = std::min(e.yMin, py);
    e.yMax = std::max(e.yMax, py);
  };
  for (const SwfShapeRecordRef& ref : m_order) {
    // Entries with a negative or out-of-range index are skipped without moving the pen.
    if (ref.m_index < 0) continue;
    const size_t i = static_cast<size_t>(ref.m_index);
    if (ref.m_kind == kSwfRecordStyleChange && i < m_styleChanges.size()) {
      const SwfStyleChangeRecord& r = m_styleChanges[i];
      // A style change without move-to leaves the pen where it is and adds no point.
      if (!r.m_stateMoveTo) continue;
      // Move-to is absolute, so it replaces the pen position instead of adding to it.
      x = r.m_moveX;
      y = r.m_moveY;
      add(x, y);
    } else if (ref.m_kind == kSwfRecordStraightEdge && i < m_straightEdges.size()) {
      x += m_straightEdges[i].m_deltaX;
      y += m_straightEdges[i].m_deltaY;
      add(x, y);
    } else if (ref.m_kind == kSwfRecordCurvedEdge && i < m_curvedEdges.size()) {
      // Both the control point and the anchor are counted, and the anchor is relative to the
      // control point: from (0,0), control (10,20) and anchor (5,-5) visit (10,20) and then
      // (15,15).
      const SwfCurvedEdgeRecord& c = m_curvedEdges[i];
      x += c.m_controlDeltaX;
      y += c.m_controlDeltaY;
      add(x, y);
      x += c.m_anchorDeltaX;
      y += c.m_anchorDeltaY;
      add(x, y);
    }
  }
  return e;
}

namespace {

// The extremes keep all their bits: shapes beyond 32767 twips (wider movies
// than 1638 pixels) still get bounds that contain them.
SwfRect RectAround(const SwfPenExtent& e, int32_t margin) {
  // An empty extent has all-zero fields, so it gives a square of the margin around the origin.
  SwfRect rect;
  rect.m_xMin = e.xMin - margin;
  rect.m_yMin = e.yMin - margin;
  rect.m_xMax = e.xMax + margin;
  rect.m_yMax = e.yMax + margin;
  return rect;
}

// The records of a list in their order, each at `version`.
void WriteRecords(SwfBitWriter& b, SwfShapeRecordContext& c, SwfShapeRecordList& list, int version) {
  // Each record takes the caller's version just before it is written, and the shared context c
  // carries the index sizes from one record to the next.
  for (const SwfShapeRecordRef& ref : list.m_order) {
    if (ref.m_index < 0) continue;
    const size_t i = static_cast<size_t>(ref.m_index);
    SwfShapeRecord* record = nullptr;
    if (ref.m_kind == kSwfRecordStyleChange && i < list.m_styleChanges.size())
      record = &list.m_styleChanges[i];
    else if (ref.m_kind == kSwfRecordStraightEdge && i < list.m_straightEdges.size())
      record = &list.m_straightEdges[i];
    else if (ref.m_kind == kSwfRecordCurvedEdge && i < list.m_curvedEdges.size())
      record = &list.m_curvedEdges[i];
    // Entries with an unknown kind or an index past the end of their vector write nothing.
    if (!record) continue;
    record->SetVersion(version);
    record->Write(b, c);
  }
}

// The shape's style arrays and index sizes, then what `records` writes, then
// the end record.
template <typename Records>
SwfOutStream& WriteShapeAround(SwfOutStream& os, SwfShapeWithStyle& shape, Records records) {
  // The arrays take the shape's version before they are written, so their count encoding (a byte,
  // or from version 2 the 0xFF escape) follows the shape.
  shape.m_fillStyles.SetVersion(shape.GetVersion());
  shape.m_lineStyles.SetVersion(shape.GetVersion());
  WriteFillStyleArray(os, shape.m_fillStyles);
  WriteLineStyleArray(os, shape.m_lineStyles);
  SwfBitWriter b;
  SwfShapeRecordContext c;
  // The index sizes are the bit lengths of the array sizes and go out as two 4-bit fields ahead of
  // the records; for example, 3 fill styles give 2 bits.
  c.m_fillBits = StyleArrayIndexBits(shape.m_fillStyles);
  c.m_lineBits = StyleArrayIndexBits(shape.m_lineStyles);
  b.WriteBits(c.m_fillBits, 4);
  b.WriteBits(c.m_lineBits, 4);
  records(b, c);
  // The end record is written after the callback, so whole shapes and spliced runs end the same
  // way; Flush then puts the collected bits to os.
  SwfEndShapeRecord end;
  end.Write(b, c);
  return b.Flush(os);
}

// Only the index sizes are compared; m_flags is used only while reading.
bool SameSizes(const SwfShapeRecordContext& a, const SwfShapeRecordContext& b) {
  return a.m_fillBits == b.m_fillBits && a.m_lineBits == b.m_lineBits;
}

// The run put at the writer's bit position: its head bits, the alignment
// its first record's styles take, and the rest of its bytes as they are.
void AppendRun(SwfBitWriter& w, const SwfRecordRun& run) {
  // The head bits sit at the top of the run's leading bytes, so each byte is shifted down to its
  // top `take` bits: with headBits 11, the first pass writes all 8 bits of byte 0 and the second
  // the top 3 bits of byte 1.
  int32_t left = run.headBits;
  for (size_t k = 0; left > 0; ++k) {
    const int32_t take = std::min<int32_t>(8, left);
    w.WriteBits(run.bits.m_bytes[k] >> (8 - take), take);
    left -= take;
  }
  // Aligning here gives the new styles the padding they need at the destination's bit position,
  // which can differ from the padding inside the run.
  w.Align();
  // The styles start in the run at the first byte after the head: 11 head bits give start (11+7)/8
  // = 2.
  const size_t start = static_cast<size_t>((run.headBits + 7) / 8);
  const int32_t aligned = w.m_bitCount;
  w.m_bytes.insert(w.m_bytes.end(), run.bits.m_bytes.begin() + static_cast<std::ptrdiff_t>(start),
                   run.bits.m_bytes.end());
  // The copied bytes add their bits minus the 8*start head bytes skipped: a run of 40 bits with
  // start 2 adds 24.
  w.m_bitCount = aligned + run.bits.m_bitCount - static_cast<int32_t>(8 * start);
}

}  // namespace

SwfRect SwfShapeRecordList::BoundsWithMargin(int32_t margin) const { return RectAround(PenExtent(), margin); }

bool WriteRecordRun(SwfShapeRecordList& records, int version, const SwfShapeRecordContext& in, SwfRecordRun& run) {
  // The run is reset first, so an empty list returns true with empty still set and out equal to
  // in, and WriteShapeOfRuns then skips it.
  run = SwfRecordRun();
  run.in = in;
  run.out = in;
  if (records.m_order.empty()) return true;
  const SwfShapeRecordRef& first = records.m_order.front();
  // A run must open with a style change that brings new styles, because AppendRun relies on the
  // alignment before those styles to copy the rest as whole bytes.
  if (first.m_kind != kSwfRecordStyleChange || first.m_index < 0 ||
      static_cast<size_t>(first.m_index) >= records.m_styleChanges.size() ||
      !records.m_styleChanges[static_cast<size_t>(first.m_index)].m_stateNewStyles)
    return false;
  // The head is measured with the incoming index sizes, since the style indices before the new
  // styles are written at those sizes.
  run.headBits = records.m_styleChanges[static_cast<size_t>(first.m_index)].BitsBeforeNewStyles(in);
  // Records write into run.out, which the header describes as the index sizes the run leaves for
  // the run after it.
  WriteRecords(run.bits, run.out, records, version);
  run.extent = records.PenExtent();
  run.widestLine = records.WidestNewLineWidth();
  run.empty = false;
  return true;
}

bool WriteShapeOfRuns(SwfOutStream& os, SwfShapeWithStyle& shape, const std::vector<SwfRecordRun>& runs) {
  // The check replays the writer's context: it starts from the shape's own index sizes, and each
  // non-empty run's in must match the out of the run before it.
  SwfShapeRecordContext c;
  c.m_fillBits = StyleArrayIndexBits(shape.m_fillStyles);
  c.m_lineBits = StyleArrayIndexBits(shape.m_lineStyles);
  SwfPenExtent extent = shape.PenExtent();
  uint16_t widest = std::max(shape.WidestNewLineWidth(), WidestLine(shape.m_lineStyles));
  for (const SwfRecordRun& run : runs) {
    if (run.empty) continue;
    // A mismatch returns before anything reaches os, so the stream is left unchanged.
    if (!SameSizes(run.in, c)) return false;
    c = run.out;
    // Run extents are combined as they are; each was measured with the pen starting at the origin.
    extent.Add(run.extent);
    widest = std::max(widest, run.widestLine);
  }
  // The bounds go out ahead of the shape body, in the same order WriteDefineShape3Body uses.
  WriteRect(os, RectAround(extent, MarginFor(widest)));
  WriteShapeAround(os, shape, [&](SwfBitWriter& b, SwfShapeRecordContext& context) {
    WriteRecords(b, context, shape, shape.GetVersion());
    for (const SwfRecordRun& run : runs)
      if (!run.empty) {
        AppendRun(b, run);
        // After each spliced run the context becomes that run's out, so the end record is written
        // with the sizes the last run left.
        context = run.out;
      }
  });
  return true;
}

SwfOutStream& WriteShapeWithStyle(SwfOutStream& os, SwfShapeWithStyle& shape) {
  return WriteShapeAround(os, shape, [&](SwfBitWriter& b, SwfShapeRecordContext& c) {
    WriteRecords(b, c, shape, shape.GetVersion());
  });
}

// The arrays are read at the shape's version, so the 0xFF count escape is honoured only from
// version 2.
SwfInStream& ReadShapeWithStyle(SwfInStream& is, SwfShapeWithStyle& shape) {
  shape.m_fillStyles.SetVersion(shape.GetVersion());
  shape.m_lineStyles.SetVersion(shape.GetVersion());
  ReadFillStyleArray(is, shape.m_fillStyles);
  ReadLineStyleArray(is, shape.m_lineStyles);
  SwfBitReader r(is);
  SwfShapeRecordContext c;
  uint32_t fillBits = 0, lineBits = 0;
  // The two 4-bit index sizes follow the arrays and seed the context for every record read.
  r.ReadBits(fillBits, 4);
  r.ReadBits(lineBits, 4);
  c.m_fillBits = int(fillBits);
  c.m_lineBits = int(lineBits);
  // The loop also stops when the stream fails, so truncated input keeps the records read up to
  // that point.
  while (!is.fail()) {
    uint32_t typeFlag = 0;
    r.ReadBits(typeFlag, 1);
    // A 0 type bit starts a style-change or end record, and five zero flag bits mark the end.
    if (typeFlag == 0) {
      uint32_t flags = 0;
      r.ReadBits(flags, 5);
      if (flags == 0) break;  // the end record
      SwfStyleChangeRecord record;
      record.SetVersion(shape.GetVersion());
      // The flags go through the context because Read is called after they have already been
      // consumed.
      c.m_flags = int(flags);
      record.Read(r, c);
      shape.AddStyleChange(record);
      continue;
    }
    // A 1 type bit starts an edge, and the next bit picks straight (1) or curved (0).
    uint32_t straight = 0;
    r.ReadBits(straight, 1);
    if (straight) {
      SwfStraightEdgeRecord record;
      record.SetVersion(shape.GetVersion());
      record.Read(r, c);
      shape.AddStraightEdge(record);
    } else {
      SwfCurvedEdgeRecord record;
      record.SetVersion(shape.GetVersion());
      record.Read(r, c);
      shape.AddCurvedEdge(record);
    }
  }
  r.Finish();
  return is;
}
