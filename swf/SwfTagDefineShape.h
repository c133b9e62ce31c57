#pragma once
// The DefineShape tags: a character id, bounds and the tag's own deep copy
// of a shape. Ids come from one counter for the whole run of the program.

#include <cstdint>

#include "swf/SwfRect.h"
#include "swf/SwfShapeWithStyle.h"
#include "swf/SwfTagHeader.h"

class SwfTagDefineShape : public SwfDefinitionTag {
public:
  explicit SwfTagDefineShape(const SwfShapeWithStyle& shape);
  SwfOutStream& Write(SwfOutStream& os) override;
  SwfInStream& Read(SwfInStream& is) override;
  ~SwfTagDefineShape() override = default;

  // The next id a tag will take. Ids run 1..65535 and then start again at
  // 1: 0 is never given out, so a movie of up to 65535 shapes has unique ids.
  static uint16_t s_nextShapeId;
  // Takes the next id, as each new tag does.
  static uint16_t TakeShapeId();

  uint16_t m_shapeId;
  SwfRect m_bounds;  // bounds read from a file; the writer computes its own
  SwfShapeWithStyle m_shape;
  int m_shapeVersion = 1;
  int m_tagCode = 2;
};

// DefineShape3: RGBA colours and extended style counts.
class SwfTagDefineShape3 : public SwfTagDefineShape {
public:
  explicit SwfTagDefineShape3(const SwfShapeWithStyle& shape);
};

SwfOutStream& WriteDefineShape(SwfOutStream& os, SwfTagDefineShape& tag);
// The part of a DefineShape3 tag after its id, its bounds and records, made
// ahead of the tag: the bytes WriteDefineShape writes after a
// SwfTagDefineShape3's id, without the tag's copy of the shape.
void WriteDefineShape3Body(SwfOutStream& os, SwfShapeWithStyle& shape);
// The DefineShape3 tag of `id` around a body made by WriteDefineShape3Body.
SwfOutStream& WriteDefineShape3(SwfOutStream& os, uint16_t id, const std::string& body);
// Reads the body; the record header has been read before.
SwfInStream& ReadDefineShape(SwfInStream& is, SwfTagDefineShape& tag);
