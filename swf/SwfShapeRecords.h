#pragma once
// The records that make up the outline of an SWF shape: style change,
// straight edge, curved edge and end. All are bit-packed into the shape's
// bit writer; a running context carries the current style index sizes.

#include <cstdint>

#include "swf/SwfBitReader.h"
#include "swf/SwfBitWriter.h"
#include "swf/SwfStyleArrays.h"
#include "swf/SwfVersionedRecord.h"

struct SwfShapeRecordContext {
  int m_fillBits = 0;
  int m_lineBits = 0;
  // Reading only: the five state flags of the style-change record being
  // read (bit 4 new styles, 3 line style, 2 fill style 1, 1 fill style 0, 0 move-to).
  int m_flags = 0;
};

class SwfShapeRecord : public SwfVersionedRecord {
public:
  ~SwfShapeRecord() override = default;
  virtual void Write(SwfBitWriter& w, SwfShapeRecordContext& c) = 0;
  // The caller has already consumed the record's leading flags.
  virtual void Read(SwfBitReader& r, SwfShapeRecordContext& c) = 0;

protected:
  SwfShapeRecord() = default;
  SwfShapeRecord(const SwfShapeRecord&) = default;
  SwfShapeRecord& operator=(const SwfShapeRecord&) = default;
};

class SwfStyleChangeRecord : public SwfShapeRecord {
public:
  SwfStyleChangeRecord() = default;
  SwfStyleChangeRecord(int32_t moveX, int32_t moveY) : m_stateMoveTo(1), m_moveX(moveX), m_moveY(moveY) {}
  // Copies clone the new styles, so every copy owns its own.
  SwfStyleChangeRecord(const SwfStyleChangeRecord& other) = default;
  SwfStyleChangeRecord& operator=(const SwfStyleChangeRecord& other);
  SwfStyleChangeRecord(SwfStyleChangeRecord&& other) noexcept = default;
  SwfStyleChangeRecord& operator=(SwfStyleChangeRecord&& other) noexcept = default;
  ~SwfStyleChangeRecord() override = default;

  void SetFillStyle1(uint16_t index);
  void SetLineStyle(uint16_t index);
  // Takes the caller's style arrays by assignment; the record then refers
  // to the caller's styles.
  void SetNewStyles(const SwfFillStyleArray& fillStyles, const SwfLineStyleArray& lineStyles);

  void Write(SwfBitWriter& w, SwfShapeRecordContext& c) override;
  void Read(SwfBitReader& r, SwfShapeRecordContext& c) override;
  // The bits Write() puts before the new styles (which start on a byte
  // boundary), with the style index sizes `c`: the type bit and flags, the
  // move and the style indices.
  int32_t BitsBeforeNewStyles(const SwfShapeRecordContext& c) const;

  uint8_t m_stateNewStyles = 0;
  uint8_t m_stateLineStyle = 0;
  uint8_t m_stateFillStyle1 = 0;
  uint8_t m_stateFillStyle0 = 0;
  uint8_t m_stateMoveTo = 0;
  uint16_t m_fillStyle0 = 0;
  uint16_t m_fillStyle1 = 0;
  uint16_t m_lineStyle = 0;
  int32_t m_moveX = 0;
  int32_t m_moveY = 0;
  SwfFillStyleArray m_fillStyles;
  SwfLineStyleArray m_lineStyles;
};

class SwfStraightEdgeRecord : public SwfShapeRecord {
public:
  SwfStraightEdgeRecord() = default;
  SwfStraightEdgeRecord(int16_t dx, int16_t dy) : m_deltaX(dx), m_deltaY(dy) {}
  void Write(SwfBitWriter& w, SwfShapeRecordContext& c) override;
  void Read(SwfBitReader& r, SwfShapeRecordContext& c) override;

  int16_t m_deltaX = 0;
  int16_t m_deltaY = 0;
};

class SwfCurvedEdgeRecord : public SwfShapeRecord {
public:
  void Write(SwfBitWriter& w, SwfShapeRecordContext& c) override;
  void Read(SwfBitReader& r, SwfShapeRecordContext& c) override;

  int16_t m_anchorDeltaX = 0;
  int16_t m_anchorDeltaY = 0;
  int16_t m_controlDeltaX = 0;
  int16_t m_controlDeltaY = 0;
};

class SwfEndShapeRecord : public SwfShapeRecord {
public:
  void Write(SwfBitWriter& w, SwfShapeRecordContext& c) override;
  void Read(SwfBitReader& r, SwfShapeRecordContext& c) override;
};
