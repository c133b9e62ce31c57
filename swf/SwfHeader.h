#pragma once
// The file header of an uncompressed SWF movie ("FWS").

#include <cstdint>

#include "swf/SwfByteStreams.h"
#include "swf/SwfFixed.h"
#include "swf/SwfRect.h"

class SwfHeader {
public:
  // width and height in twips; frameRate in frames per second.
  SwfHeader(uint8_t version, uint32_t bodyLength, int32_t width, int32_t height, double frameRate,
            uint16_t frameCount);

  uint8_t m_version;
  uint32_t m_bodyLength;  // bytes after the file header, End tag included
  SwfRect m_frameRect;
  SwfFixed8 m_frameRate;
  uint16_t m_frameCount;
};

// Writes the file header; the caller writes the body right after it.
SwfOutStream& WriteSwfHeader(SwfOutStream& os, const SwfHeader& header);
