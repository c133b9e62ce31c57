#pragma once
// An SWF shape (SHAPEWITHSTYLE): a fill and a line style array and the shape
// records in the order they were added.

#include <cstdint>
#include <vector>

#include "swf/SwfBitWriter.h"

#include "swf/SwfByteStreams.h"
#include "swf/SwfRect.h"
#include "swf/SwfShapeRecords.h"
#include "swf/SwfStyleArrays.h"
#include "swf/SwfVersionedRecord.h"

// Kinds of the order list's entries.
enum : int { kSwfRecordStyleChange = 0, kSwfRecordStraightEdge = 1, kSwfRecordCurvedEdge = 2 };

// The extremes of the points the pen visits through a list's records, in
// twips; none when it visits none.
struct SwfPenExtent {
  bool any = false;
  int32_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  // The extremes of both.
  void Add(const SwfPenExtent& other);
};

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

  // Where the pen goes, starting at (0, 0).
  SwfPenExtent PenExtent() const;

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

// The records of a shape written ahead, in runs that are made apart (on
// threads of their own) and then put one after the other. A run starts with
// a style change that brings new styles, whose style arrays start on a byte
// boundary: the bits before them are put at the shape's bit position and
// the rest of the run copied whole after them.
struct SwfRecordRun {
  SwfBitWriter bits;      // the run's records, written from a byte boundary
  int32_t headBits = 0;   // the first record's bits before its new styles
  SwfShapeRecordContext in;   // the style index sizes the run starts with
  SwfShapeRecordContext out;  // and those it leaves
  SwfPenExtent extent;
  uint16_t widestLine = 0;  // of the styles the run brings
  bool empty = true;        // no records
};
// Writes the records of `records` (at `version`) into `run`, starting with
// the style index sizes `in`. False, leaving the run unusable, when the
// first record brings no new styles.
bool WriteRecordRun(SwfShapeRecordList& records, int version, const SwfShapeRecordContext& in, SwfRecordRun& run);
// What WriteRect of the shape's bounds and WriteShapeWithStyle write for
// `shape` (its own styles, no records of its own) with the runs' records
// added in order, at the shape's version. False, writing nothing, when a
// run does not start with the style index sizes the one before it leaves.
bool WriteShapeOfRuns(SwfOutStream& os, SwfShapeWithStyle& shape, const std::vector<SwfRecordRun>& runs);
