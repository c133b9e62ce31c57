#include "swf/SwfShapeWithStyle.h"

#include <algorithm>
#include <utility>

namespace {

// Bounds are widened by at least this much on every side.
constexpr int32_t kBoundsMargin = 100;

uint16_t WidestLine(const SwfLineStyleArray& lines) {
  uint16_t widest = 0;
  for (const SwfLineStyle* line : lines.m_styles)
    if (line != nullptr) widest = std::max(widest, line->m_width);
  return widest;
}

// Half a line reaches out on either side of the pen's path.
int32_t MarginFor(uint16_t widestLine) { return std::max(kBoundsMargin, (int32_t(widestLine) + 1) / 2); }

}  // namespace

void SwfShapeRecordList::AddStyleChange(const SwfStyleChangeRecord& record) {
  m_styleChanges.push_back(record);
  m_order.push_back({kSwfRecordStyleChange, static_cast<int>(m_styleChanges.size() - 1)});
}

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

uint16_t SwfShapeRecordList::WidestNewLineWidth() const {
  uint16_t widest = 0;
  for (const SwfStyleChangeRecord& r : m_styleChanges)
    if (r.m_stateNewStyles) widest = std::max(widest, WidestLine(r.m_lineStyles));
  return widest;
}

SwfRect SwfShapeRecordList::ComputeBounds() const { return BoundsWithMargin(MarginFor(WidestNewLineWidth())); }

SwfRect SwfShapeWithStyle::ComputeBounds() const {
  return BoundsWithMargin(MarginFor(std::max(WidestNewLineWidth(), WidestLine(m_lineStyles))));
}

SwfRect SwfShapeRecordList::BoundsWithMargin(int32_t margin) const {
  int32_t x = 0, y = 0;
  bool any = false;
  int32_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  auto add = [&](int32_t px, int32_t py) {
    if (!any) {
      xMin = xMax = px;
      yMin = yMax = py;
      any = true;
      return;
    }
    xMin = std::min(xMin, px);
    xMax = std::max(xMax, px);
    yMin = std::min(yMin, py);
    yMax = std::max(yMax, py);
  };
  for (const SwfShapeRecordRef& ref : m_order) {
    if (ref.m_index < 0) continue;
    const size_t i = static_cast<size_t>(ref.m_index);
    if (ref.m_kind == kSwfRecordStyleChange && i < m_styleChanges.size()) {
      const SwfStyleChangeRecord& r = m_styleChanges[i];
      if (!r.m_stateMoveTo) continue;
      x = r.m_moveX;
      y = r.m_moveY;
      add(x, y);
    } else if (ref.m_kind == kSwfRecordStraightEdge && i < m_straightEdges.size()) {
      x += m_straightEdges[i].m_deltaX;
      y += m_straightEdges[i].m_deltaY;
      add(x, y);
    } else if (ref.m_kind == kSwfRecordCurvedEdge && i < m_curvedEdges.size()) {
      const SwfCurvedEdgeRecord& c = m_curvedEdges[i];
      x += c.m_controlDeltaX;
      y += c.m_controlDeltaY;
      add(x, y);
      x += c.m_anchorDeltaX;
      y += c.m_anchorDeltaY;
      add(x, y);
    }
  }
  // The extremes keep all their bits: shapes beyond 32767 twips (wider
  // movies than 1638 pixels) still get bounds that contain them.
  SwfRect rect;
  rect.m_xMin = xMin - margin;
  rect.m_yMin = yMin - margin;
  rect.m_xMax = xMax + margin;
  rect.m_yMax = yMax + margin;
  return rect;
}

SwfOutStream& WriteShapeWithStyle(SwfOutStream& os, SwfShapeWithStyle& shape) {
  shape.m_fillStyles.SetVersion(shape.GetVersion());
  shape.m_lineStyles.SetVersion(shape.GetVersion());
  WriteFillStyleArray(os, shape.m_fillStyles);
  WriteLineStyleArray(os, shape.m_lineStyles);
  SwfBitWriter b;
  SwfShapeRecordContext c;
  c.m_fillBits = StyleArrayIndexBits(shape.m_fillStyles);
  c.m_lineBits = StyleArrayIndexBits(shape.m_lineStyles);
  b.WriteBits(c.m_fillBits, 4);
  b.WriteBits(c.m_lineBits, 4);
  for (const SwfShapeRecordRef& ref : shape.m_order) {
    if (ref.m_index < 0) continue;
    const size_t i = static_cast<size_t>(ref.m_index);
    SwfShapeRecord* record = nullptr;
    if (ref.m_kind == kSwfRecordStyleChange && i < shape.m_styleChanges.size())
      record = &shape.m_styleChanges[i];
    else if (ref.m_kind == kSwfRecordStraightEdge && i < shape.m_straightEdges.size())
      record = &shape.m_straightEdges[i];
    else if (ref.m_kind == kSwfRecordCurvedEdge && i < shape.m_curvedEdges.size())
      record = &shape.m_curvedEdges[i];
    if (!record) continue;
    record->SetVersion(shape.GetVersion());
    record->Write(b, c);
  }
  SwfEndShapeRecord end;
  end.Write(b, c);
  return b.Flush(os);
}

SwfInStream& ReadShapeWithStyle(SwfInStream& is, SwfShapeWithStyle& shape) {
  shape.m_fillStyles.SetVersion(shape.GetVersion());
  shape.m_lineStyles.SetVersion(shape.GetVersion());
  ReadFillStyleArray(is, shape.m_fillStyles);
  ReadLineStyleArray(is, shape.m_lineStyles);
  SwfBitReader r(is);
  SwfShapeRecordContext c;
  uint32_t fillBits = 0, lineBits = 0;
  r.ReadBits(fillBits, 4);
  r.ReadBits(lineBits, 4);
  c.m_fillBits = int(fillBits);
  c.m_lineBits = int(lineBits);
  while (!is.fail()) {
    uint32_t typeFlag = 0;
    r.ReadBits(typeFlag, 1);
    if (typeFlag == 0) {
      uint32_t flags = 0;
      r.ReadBits(flags, 5);
      if (flags == 0) break;  // the end record
      SwfStyleChangeRecord record;
      record.SetVersion(shape.GetVersion());
      c.m_flags = int(flags);
      record.Read(r, c);
      shape.AddStyleChange(record);
      continue;
    }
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
