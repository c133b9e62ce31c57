#pragma once
// An SWF shape (SHAPEWITHSTYLE): a fill and a line style array and the shape
// records in the order they were added.

#include <vector>

#include "swf/SwfByteStreams.h"
#include "swf/SwfRect.h"
#include "swf/SwfShapeRecords.h"
#include "swf/SwfStyleArrays.h"
#include "swf/SwfVersionedRecord.h"

// Kinds of the order list's entries.
enum : int { kSwfRecordStyleChange = 0, kSwfRecordStraightEdge = 1, kSwfRecordCurvedEdge = 2 };

struct SwfShapeRecordRef {
  int m_kind = kSwfRecordStyleChange;
  int m_index = 0;  // index into that kind's list
};

class SwfShapeRecordList {
public:
  // Each appends a copy of the record and its entry in the order list.
  void AddStyleChange(const SwfStyleChangeRecord& record);
  // Appends the record itself; the shape's record, to be completed in place.
  SwfStyleChangeRecord& AddStyleChange(SwfStyleChangeRecord&& record);
  void AddStraightEdge(const SwfStraightEdgeRecord& record);
  void AddCurvedEdge(const SwfCurvedEdgeRecord& record);

  // The bounding rectangle of the points the pen visits, widened on every
  // side by half the widest line the records bring (at least 100 twips), so
  // that the lines drawn lie inside it.
  SwfRect ComputeBounds() const;
  // The widest line style that the style-change records bring, in twips.
  uint16_t WidestNewLineWidth() const;

  std::vector<SwfStyleChangeRecord> m_styleChanges;
  std::vector<SwfStraightEdgeRecord> m_straightEdges;
  std::vector<SwfCurvedEdgeRecord> m_curvedEdges;
  std::vector<SwfShapeRecordRef> m_order;

protected:
  // The pen's bounding rectangle widened by `margin` twips on every side.
  SwfRect BoundsWithMargin(int32_t margin) const;
};

class SwfShapeWithStyle : public SwfVersionedRecord, public SwfShapeRecordList {
public:
  SwfShapeWithStyle() = default;
  ~SwfShapeWithStyle() override = default;

  // As the record list's, with the shape's own line styles counted too.
  SwfRect ComputeBounds() const;

  SwfFillStyleArray m_fillStyles;
  SwfLineStyleArray m_lineStyles;
};

SwfOutStream& WriteShapeWithStyle(SwfOutStream& os, SwfShapeWithStyle& shape);
SwfInStream& ReadShapeWithStyle(SwfInStream& is, SwfShapeWithStyle& shape);
