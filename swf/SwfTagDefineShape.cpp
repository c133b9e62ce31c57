/*
 * Assigns shape ids and writes and reads DefineShape tags. The whole-tag writer builds the id, the
 * computed bounds and the shape in memory first, so it knows the body length before writing the
 * header. The split writers make a DefineShape3 body ahead of time and later wrap it with the
 * header and id. Reading fills the id, the stored bounds and the shape at the tag's shape version.
 */
#include "swf/SwfTagDefineShape.h"

#include <string>

namespace {
constexpr int kTagDefineShape3 = 32;
}  // namespace

uint16_t SwfTagDefineShape::s_nextShapeId = 1;

uint16_t SwfTagDefineShape::TakeShapeId() {
  const uint16_t id = s_nextShapeId;
  // After 65535 the 16-bit sum wraps to 0, which is skipped in favour of 1.
  uint16_t next = static_cast<uint16_t>(id + 1);
  if (next == 0) next = 1;
  s_nextShapeId = next;
  return id;
}

SwfTagDefineShape::SwfTagDefineShape(const SwfShapeWithStyle& shape) : m_shapeId(TakeShapeId()), m_shape(shape) {}

SwfOutStream& SwfTagDefineShape::Write(SwfOutStream& os) { return WriteDefineShape(os, *this); }
SwfInStream& SwfTagDefineShape::Read(SwfInStream& is) { return ReadDefineShape(is, *this); }

SwfTagDefineShape3::SwfTagDefineShape3(const SwfShapeWithStyle& shape) : SwfTagDefineShape(shape) {
  m_tagCode = kTagDefineShape3;
  m_shapeVersion = 3;
}

SwfOutStream& WriteDefineShape(SwfOutStream& os, SwfTagDefineShape& tag) {
  SwfMemoryStream body;
  SwfPutU16(body, tag.m_shapeId);
  WriteRect(body, tag.m_shape.ComputeBounds());
  // The version is set after the bounds are computed and before the shape is written, so the style
  // arrays and records write at this tag's version.
  tag.m_shape.SetVersion(tag.m_shapeVersion);
  WriteShapeWithStyle(body, tag.m_shape);
  const std::string bytes = body.str();
  WriteTagHeader(os, SwfTagHeader(static_cast<uint16_t>(tag.m_tagCode), static_cast<uint32_t>(bytes.size())));
  return SwfPutString(os, bytes);
}

void WriteDefineShape3Body(SwfOutStream& os, SwfShapeWithStyle& shape) {
  WriteRect(os, shape.ComputeBounds());
  shape.SetVersion(3);
  WriteShapeWithStyle(os, shape);
}

SwfOutStream& WriteDefineShape3(SwfOutStream& os, uint16_t id, const std::string& body) {
  // The length counts the 2-byte id that is written ahead of the body.
  WriteTagHeader(os, SwfTagHeader(static_cast<uint16_t>(kTagDefineShape3), static_cast<uint32_t>(body.size() + 2)));
  SwfPutU16(os, id);
  return SwfPutString(os, body);
}

SwfInStream& ReadDefineShape(SwfInStream& is, SwfTagDefineShape& tag) {
  tag.m_shapeId = SwfGetU16(is);
  ReadRect(is, tag.m_bounds);
  tag.m_shape.SetVersion(tag.m_shapeVersion);
  return ReadShapeWithStyle(is, tag.m_shape);
}
