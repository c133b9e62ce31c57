/*
 * Encodes and decodes a PlaceObject2 body: one flag byte, then the depth, then only the optional
 * fields whose flags are set, in a fixed order that Write and Read keep alike. Write builds the
 * body in memory first, so the header carries its exact length. Read expects the record header to
 * have been consumed already.
 */
#include "swf/SwfTagPlaceObject2.h"

#include "swf/SwfBitReader.h"
#include "swf/SwfBitWriter.h"

namespace {
constexpr uint16_t kTagPlaceObject2 = 26;
}

SwfOutStream& SwfTagPlaceObject2::Write(SwfOutStream& os) { return WritePlaceObject2(os, *this); }
SwfInStream& SwfTagPlaceObject2::Read(SwfInStream& is) { return ReadPlaceObject2(is, *this); }

SwfOutStream& WritePlaceObject2(SwfOutStream& os, SwfTagPlaceObject2& tag) {
  SwfMemoryStream body;
  SwfBitWriter flags;
  // The first flag bit is written as 0 and skipped on read, so only the seven flags that follow
  // it, in the order clip depth, name, ratio, color transform, matrix, character, move, carry
  // meaning.
  flags.WriteBits(0, 1);  // clip actions are never written
  for (uint8_t f : {tag.m_hasClipDepth, tag.m_hasName, tag.m_hasRatio, tag.m_hasColorTransform, tag.m_hasMatrix,
                    tag.m_hasCharacter, tag.m_move})
    flags.WriteBits(f ? 1 : 0, 1);
  flags.Flush(body);
  // Both sides set the color transform to version 2 before encoding, so the bytes written match
  // what Read expects.
  if (tag.m_hasColorTransform) tag.m_colorTransform.SetVersion(2);
  SwfPutU16(body, tag.m_depth);
  if (tag.m_hasCharacter) SwfPutU16(body, tag.m_characterId);
  if (tag.m_hasMatrix) WriteMatrix(body, tag.m_matrix);
  if (tag.m_hasColorTransform) WriteCxform(body, tag.m_colorTransform);
  if (tag.m_hasRatio) SwfPutU16(body, tag.m_ratio);
  if (tag.m_hasName) {
    SwfPutString(body, tag.m_name);
    // The name ends with a 0 byte, where the read loop stops.
    SwfPutByte(body, 0);
  }
  if (tag.m_hasClipDepth) SwfPutU16(body, tag.m_clipDepth);
  const std::string bytes = body.str();
  WriteTagHeader(os, SwfTagHeader(kTagPlaceObject2, static_cast<uint32_t>(bytes.size())));
  return SwfPutString(os, bytes);
}

SwfInStream& ReadPlaceObject2(SwfInStream& is, SwfTagPlaceObject2& tag) {
  SwfBitReader r(is);
  uint8_t clipActions = 0;
  r.ReadBits(clipActions, 1);  // clip actions are not read
  for (uint8_t* f : {&tag.m_hasClipDepth, &tag.m_hasName, &tag.m_hasRatio, &tag.m_hasColorTransform,
                     &tag.m_hasMatrix, &tag.m_hasCharacter, &tag.m_move})
    r.ReadBits(*f, 1);
  r.Finish();
  tag.m_depth = SwfGetU16(is);
  if (tag.m_hasCharacter) tag.m_characterId = SwfGetU16(is);
  if (tag.m_hasMatrix) ReadMatrix(is, tag.m_matrix);
  if (tag.m_hasColorTransform) {
    tag.m_colorTransform.SetVersion(2);
    ReadCxform(is, tag.m_colorTransform);
  }
  // An absent ratio reads as 0.
  tag.m_ratio = tag.m_hasRatio ? SwfGetU16(is) : 0;
  if (tag.m_hasName) {
    for (int c = SwfGetByte(is); c > 0; c = SwfGetByte(is)) tag.m_name.push_back(static_cast<char>(c));
  }
  if (tag.m_hasClipDepth) tag.m_clipDepth = SwfGetU16(is);
  return is;
}
