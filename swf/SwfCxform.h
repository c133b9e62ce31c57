#pragma once
// The SWF colour transform: CXFORM at version 1, CXFORMWITHALPHA above.

#include <cstdint>

#include "swf/SwfByteStreams.h"
#include "swf/SwfRgba.h"
#include "swf/SwfVersionedRecord.h"

class SwfCxform : public SwfVersionedRecord {
public:
  uint8_t m_hasAddTerms = 0;
  uint8_t m_hasMultTerms = 0;
  SwfRgba m_addTerms;
  SwfRgba m_multTerms;
};

// Both take the encoding from the cxform's version.
SwfOutStream& WriteCxform(SwfOutStream& os, SwfCxform& cxform);
SwfInStream& ReadCxform(SwfInStream& is, SwfCxform& cxform);
