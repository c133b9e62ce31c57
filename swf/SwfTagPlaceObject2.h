/*
 * Holds the PlaceObject2 fields: the seven uint8_t flags decide which optional fields are written
 * and which were read, while the depth is always written. Write and Read forward to
 * WritePlaceObject2 and ReadPlaceObject2.
 */
#pragma once
// PlaceObject2: puts a character on the display list, or changes one.

#include <cstdint>
#include <string>

#include "swf/SwfCxform.h"
#include "swf/SwfMatrix.h"
#include "swf/SwfTagHeader.h"

class SwfTagPlaceObject2 : public SwfControlTag {
public:
  SwfOutStream& Write(SwfOutStream& os) override;
  SwfInStream& Read(SwfInStream& is) override;

  uint8_t m_hasName = 0;
  uint8_t m_hasCharacter = 0;
  uint8_t m_move = 0;
  uint8_t m_hasMatrix = 0;
  uint8_t m_hasColorTransform = 0;
  uint8_t m_hasRatio = 0;
  uint8_t m_hasClipDepth = 0;
  uint16_t m_depth = 0;
  std::string m_name;
  uint16_t m_characterId = 0;
  SwfMatrix m_matrix;
  SwfCxform m_colorTransform;
  uint16_t m_ratio = 0;
  uint16_t m_clipDepth = 0;
};

SwfOutStream& WritePlaceObject2(SwfOutStream& os, SwfTagPlaceObject2& tag);
SwfInStream& ReadPlaceObject2(SwfInStream& is, SwfTagPlaceObject2& tag);
