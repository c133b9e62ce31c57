/*
 * Encodes and decodes shape records through bit writers and readers. A shared context carries the
 * current fill and line index widths from one record to the next, and a style change with new
 * style arrays replaces them, so records must be written and read in shape order. On reading, the
 * caller has already consumed each record's type bits and hands over a style change's flags in the
 * context.
 */
#include "swf/SwfShapeRecords.h"

#include <algorithm>
#include <initializer_list>
#include <string>

#include "swf/SwfBitCounts.h"

namespace {

// State flag bits of a style-change record as the shape reader hands them over.
constexpr int kFlagNewStyles = 0x10;
constexpr int kFlagLineStyle = 0x08;
constexpr int kFlagFillStyle1 = 0x04;
constexpr int kFlagFillStyle0 = 0x02;
constexpr int kFlagMoveTo = 0x01;

// NumBits of an edge: the delta fields are NumBits + 2 bits wide, at least 3.
int EdgeNumBits(std::initializer_list<int16_t> deltas) {
  // If the widest delta needs 7 signed bits, NumBits is 5 and each delta field is 7 bits wide.
  int n = 0;
  for (int16_t d : deltas) n = std::max(n, SignedBitCount(d));
  return std::max(n - 2, 1);
}

void WriteDelta(SwfBitWriter& w, int16_t v, int width) { w.WriteBits(MaskToBitCount(int32_t(v), width), width); }

int16_t ReadDelta(SwfBitReader& r, int width) {
  uint32_t raw = 0;
  r.ReadBits(raw, width);
  return SignExtend(static_cast<int16_t>(raw), width);
}

}  // namespace

SwfStyleChangeRecord& SwfStyleChangeRecord::operator=(const SwfStyleChangeRecord& other) {
  if (this != &other) {
    // The copy is made before this record changes, so a throwing copy leaves it as it was.
    SwfStyleChangeRecord copy(other);
    *this = std::move(copy);
  }
  return *this;
}

void SwfStyleChangeRecord::SetFillStyle1(uint16_t index) {
  m_fillStyle1 = index;
  m_stateFillStyle1 = 1;
}

void SwfStyleChangeRecord::SetLineStyle(uint16_t index) {
  m_lineStyle = index;
  m_stateLineStyle = 1;
}

void SwfStyleChangeRecord::SetNewStyles(const SwfFillStyleArray& fillStyles, const SwfLineStyleArray& lineStyles) {
  m_stateNewStyles = 1;
  m_fillStyles = fillStyles;
  m_lineStyles = lineStyles;
}

int32_t SwfStyleChangeRecord::BitsBeforeNewStyles(const SwfShapeRecordContext& c) const {
  // Counts six bits for type and flags, then five bits plus two fields for a move, and each index
  // at its context width, with negative widths counted as zero. With both moves needing 8 bits and
  // a one-bit line width, a move and a line style give 6 + 5 + 16 + 1 = 28.
  int32_t n = 6;
  if (m_stateMoveTo) n += 5 + 2 * std::max(SignedBitCount(m_moveX), SignedBitCount(m_moveY));
  if (m_stateFillStyle0) n += std::max(c.m_fillBits, 0);
  if (m_stateFillStyle1) n += std::max(c.m_fillBits, 0);
  if (m_stateLineStyle) n += std::max(c.m_lineBits, 0);
  return n;
}

void SwfStyleChangeRecord::Write(SwfBitWriter& w, SwfShapeRecordContext& c) {
  // The record's type bit (0) and its five state flags in one field.
  int flags = 0;
  // The flags are folded highest first behind a leading 0 type bit, in the order of the kFlag
  // constants: a move with a line style gives 0x09.
  for (uint8_t f : {m_stateNewStyles, m_stateLineStyle, m_stateFillStyle1, m_stateFillStyle0, m_stateMoveTo})
    flags = (flags << 1) | (f ? 1 : 0);
  w.WriteBits(flags, 6);
  if (m_stateMoveTo) {
    const int bits = std::max(SignedBitCount(m_moveX), SignedBitCount(m_moveY));
    w.WriteBits(bits, 5);
    w.WriteBits(MaskToBitCount(m_moveX, bits), bits);
    w.WriteBits(MaskToBitCount(m_moveY, bits), bits);
  }
  // Indices use the widths in force before this record; the widths set below apply only to the
  // records after it.
  if (m_stateFillStyle0) w.WriteBits(m_fillStyle0, c.m_fillBits);
  if (m_stateFillStyle1) w.WriteBits(m_fillStyle1, c.m_fillBits);
  if (m_stateLineStyle) w.WriteBits(m_lineStyle, c.m_lineBits);
  if (m_stateNewStyles) {
    m_fillStyles.SetVersion(GetVersion());
    m_lineStyles.SetVersion(GetVersion());
    // One stream a thread, emptied for each record: a shape of many strokes
    // brings new styles with every one of them.
    thread_local SwfMemoryStream ms;
    // str empties the buffer and clear resets its error flags, so nothing is left over from the
    // previous record's arrays.
    ms.str(std::string());
    ms.clear();
    WriteFillStyleArray(ms, m_fillStyles);
    WriteLineStyleArray(ms, m_lineStyles);
    // The widths come from the new arrays and follow them as one byte, with fill bits in the high
    // nibble and line bits in the low.
    const int fillBits = StyleArrayIndexBits(m_fillStyles);
    const int lineBits = StyleArrayIndexBits(m_lineStyles);
    SwfPutByte(ms, static_cast<unsigned>((fillBits << 4) | (lineBits & 0x0F)));
    const std::string bytes = ms.str();
    // The arrays begin on a byte boundary, so pending bits are padded out first.
    w.Align();
    w.WriteBytes(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    c.m_fillBits = fillBits;
    c.m_lineBits = lineBits;
  }
}

void SwfStyleChangeRecord::Read(SwfBitReader& r, SwfShapeRecordContext& c) {
  // The flags come from the context because the caller has already read them; only the fields
  // after them are read here.
  m_stateNewStyles = (c.m_flags & kFlagNewStyles) ? 1 : 0;
  m_stateLineStyle = (c.m_flags & kFlagLineStyle) ? 1 : 0;
  m_stateFillStyle1 = (c.m_flags & kFlagFillStyle1) ? 1 : 0;
  m_stateFillStyle0 = (c.m_flags & kFlagFillStyle0) ? 1 : 0;
  m_stateMoveTo = (c.m_flags & kFlagMoveTo) ? 1 : 0;
  if (m_stateMoveTo) {
    uint32_t bits = 0;
    r.ReadBits(bits, 5);
    uint32_t x = 0, y = 0;
    r.ReadBits(x, int(bits));
    r.ReadBits(y, int(bits));
    m_moveX = SignExtend(static_cast<int32_t>(x), int(bits));
    m_moveY = SignExtend(static_cast<int32_t>(y), int(bits));
  }
  if (m_stateFillStyle0) r.ReadBits(m_fillStyle0, c.m_fillBits);
  if (m_stateFillStyle1) r.ReadBits(m_fillStyle1, c.m_fillBits);
  if (m_stateLineStyle) r.ReadBits(m_lineStyle, c.m_lineBits);
  if (m_stateNewStyles) {
    r.Finish();  // the style arrays start on a byte boundary
    m_fillStyles.SetVersion(GetVersion());
    m_lineStyles.SetVersion(GetVersion());
    // Once aligned, the arrays are read straight from the underlying stream rather than through
    // the bit reader.
    ReadFillStyleArray(*r.m_pStream, m_fillStyles);
    ReadLineStyleArray(*r.m_pStream, m_lineStyles);
    uint32_t fillBits = 0, lineBits = 0;
    r.ReadBits(fillBits, 4);
    r.ReadBits(lineBits, 4);
    c.m_fillBits = int(fillBits);
    c.m_lineBits = int(lineBits);
  }
}

void SwfStraightEdgeRecord::Write(SwfBitWriter& w, SwfShapeRecordContext&) {
  const int numBits = EdgeNumBits({m_deltaX, m_deltaY});
  const int width = numBits + 2;
  // The edge and straight flags (1, 1) and NumBits in one field, then the
  // general-line flag, with the vertical-line flag for a line along an axis.
  w.WriteBits(0x30 | numBits, 6);
  // When both deltas are 0, the edge takes this vertical branch with a delta of 0. A vertical edge
  // (0, -40) writes 01 and then only its y delta; a horizontal edge writes 00 and then its x
  // delta.
  if (m_deltaX == 0) {
    w.WriteBits(0x1, 2);
    WriteDelta(w, m_deltaY, width);
  } else if (m_deltaY == 0) {
    w.WriteBits(0x0, 2);
    WriteDelta(w, m_deltaX, width);
  } else {
    w.WriteBits(1, 1);
    WriteDelta(w, m_deltaX, width);
    WriteDelta(w, m_deltaY, width);
  }
}

void SwfStraightEdgeRecord::Read(SwfBitReader& r, SwfShapeRecordContext&) {
  uint32_t numBits = 0, general = 0;
  r.ReadBits(numBits, 4);
  r.ReadBits(general, 1);
  const int width = int(numBits) + 2;
  if (general) {
    m_deltaX = ReadDelta(r, width);
    m_deltaY = ReadDelta(r, width);
    return;
  }
  // Without the general flag, one more bit tells which axis carries the single delta; the other
  // delta is set to zero.
  uint32_t vertical = 0;
  r.ReadBits(vertical, 1);
  if (vertical) {
    m_deltaY = ReadDelta(r, width);
    m_deltaX = 0;
  } else {
    m_deltaX = ReadDelta(r, width);
    m_deltaY = 0;
  }
}

void SwfCurvedEdgeRecord::Write(SwfBitWriter& w, SwfShapeRecordContext&) {
  const int numBits = EdgeNumBits({m_controlDeltaX, m_controlDeltaY, m_anchorDeltaX, m_anchorDeltaY});
  const int width = numBits + 2;
  w.WriteBits(0x20 | numBits, 6);  // the edge flag (1), the curved flag (0) and NumBits
  for (int16_t d : {m_controlDeltaX, m_controlDeltaY, m_anchorDeltaX, m_anchorDeltaY}) WriteDelta(w, d, width);
}

void SwfCurvedEdgeRecord::Read(SwfBitReader& r, SwfShapeRecordContext&) {
  uint32_t numBits = 0;
  r.ReadBits(numBits, 4);
  const int width = int(numBits) + 2;
  m_controlDeltaX = ReadDelta(r, width);
  m_controlDeltaY = ReadDelta(r, width);
  m_anchorDeltaX = ReadDelta(r, width);
  m_anchorDeltaY = ReadDelta(r, width);
}

// Six zero bits, a type bit of 0 with every flag clear, mark the end of the shape's records.
void SwfEndShapeRecord::Write(SwfBitWriter& w, SwfShapeRecordContext&) { w.WriteBits(0, 6); }

// The end record has nothing beyond the bits the caller has already read.
void SwfEndShapeRecord::Read(SwfBitReader&, SwfShapeRecordContext&) {}
