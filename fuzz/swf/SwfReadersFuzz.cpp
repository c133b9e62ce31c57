// Feeds arbitrary bytes to the SWF readers: the first byte picks the reader,
// the rest is its input. Whatever was read is written back, so the writers
// also see every value a reader can produce.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "swf/SwfActionReader.h"
#include "swf/SwfBitReader.h"
#include "swf/SwfControlTags.h"
#include "swf/SwfCxform.h"
#include "swf/SwfMatrix.h"
#include "swf/SwfRect.h"
#include "swf/SwfTagDefineShape.h"
#include "swf/SwfTagDoAction.h"
#include "swf/SwfTagPlaceObject2.h"

namespace {

// Block mode reads a 16-bit size and passes it as the block's length; list mode leaves the end to
// the reader. `owned` keeps the actions alive while the pointers in `actions` are written to a
// discarded stream.
void ReadActions(std::istream& in, bool block) {
  std::vector<SwfAction*> actions;
  std::vector<std::unique_ptr<SwfAction>> owned;
  if (block) {
    const uint16_t size = SwfGetU16(in);
    SwfActionReader().ReadActionBlock(in, actions, owned, size);
  } else {
    SwfActionReader().ReadActionList(in, actions, owned);
  }
  std::ostringstream out;
  for (SwfAction* a : actions) a->Write(out);
}

void ReadBits(std::istream& in) {
  SwfBitReader r(in);
  // Reads one value at each width from 1 to 32 bits in turn, stopping early once the stream goes
  // bad.
  for (int n = 1; n <= 32 && in.good(); ++n) {
    uint32_t v = 0;
    r.ReadBits(v, n);
  }
  r.Finish();
}

// Every tag of a movie body, until the End tag or the end of input.
void ReadTags(std::istream& in, int shapeVersion) {
  // The loop ends only on a failed header read or code 0; each known tag is read and then written
  // to a throwaway stream.
  for (;;) {
    SwfTagHeader h;
    ReadTagHeader(in, h);
    if (in.fail() || h.m_code == 0) return;
    std::unique_ptr<SwfTagHeader> tag;
    switch (h.m_code) {
      case 9: tag = std::make_unique<SwfTagSetBackgroundColor>(); break;
      case 1: tag = std::make_unique<SwfTagShowFrame>(); break;
      case 26: tag = std::make_unique<SwfTagPlaceObject2>(); break;
      case 28: tag = std::make_unique<SwfTagRemoveObject2>(); break;
      case 12: tag = std::make_unique<SwfTagDoAction>(); break;
      case 32: {
        auto shape = std::make_unique<SwfTagDefineShape3>(SwfShapeWithStyle());
        // Only code 32 takes a shape version, the one chosen by the selector byte.
        shape->m_shapeVersion = shapeVersion;
        tag = std::move(shape);
        break;
      }
      default: {
        // An unknown tag's body is skipped by reading it through.
        std::vector<char> skip(4096);
        // The declared length is skipped in chunks of at most 4096 bytes, and the loop stops once
        // the stream goes bad, so a huge length on short input ends at once. Example: a length of
        // 10000 reads 4096, 4096 and 1808.
        uint32_t left = h.m_length;
        while (left > 0 && in.good()) {
          const uint32_t n = left < skip.size() ? left : uint32_t(skip.size());
          in.read(skip.data(), n);
          left -= n;
        }
        // Goes straight to the next header; a skipped tag is neither read nor written.
        continue;
      }
    }
    tag->Read(in);
    std::ostringstream out;
    tag->Write(out);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Empty input has no selector byte, so there is nothing to run.
  if (size == 0) return 0;
  const int which = data[0];
  std::istringstream in(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  std::ostringstream out;
  // `which % 12` picks the reader and `which / 12` (0 to 21) picks its version. Example: byte 17
  // is case 5 with 17 / 12 = 1, so version 2; byte 29 is case 5 with version 1.
  switch (which % 12) {
    case 0: ReadActions(in, false); break;
    case 1: ReadActions(in, true); break;
    case 2: {
      SwfTagDoAction tag;
      ReadDoAction(in, tag);
      WriteDoAction(out, tag);
      break;
    }
    case 3: {
      SwfRect r;
      ReadRect(in, r);
      WriteRect(out, r);
      break;
    }
    case 4: {
      SwfMatrix m;
      ReadMatrix(in, m);
      WriteMatrix(out, m);
      break;
    }
    case 5: {
      SwfCxform c;
      c.SetVersion(1 + (which / 12) % 2);
      ReadCxform(in, c);
      WriteCxform(out, c);
      break;
    }
    case 6: ReadBits(in); break;
    case 7: {
      SwfTagPlaceObject2 p;
      ReadPlaceObject2(in, p);
      WritePlaceObject2(out, p);
      break;
    }
    case 8: {
      SwfShapeWithStyle shape;
      shape.SetVersion(1 + (which / 12) % 3);
      ReadShapeWithStyle(in, shape);
      // Bounds are computed from what was read before the shape is written back.
      shape.ComputeBounds();
      WriteShapeWithStyle(out, shape);
      break;
    }
    case 9: {
      SwfTagDefineShape3 tag{SwfShapeWithStyle()};
      tag.m_shapeVersion = 1 + (which / 12) % 3;
      ReadDefineShape(in, tag);
      WriteDefineShape(out, tag);
      break;
    }
    case 10: {
      SwfFillStyleArray fills;
      SwfLineStyleArray lines;
      fills.SetVersion(1 + (which / 12) % 3);
      // The line styles take the fill styles' version, so both arrays are read for the same shape
      // version.
      lines.SetVersion(fills.GetVersion());
      ReadFillStyleArray(in, fills);
      ReadLineStyleArray(in, lines);
      WriteFillStyleArray(out, fills);
      WriteLineStyleArray(out, lines);
      break;
    }
    case 11: ReadTags(in, 1 + (which / 12) % 3); break;
  }
  return 0;
}
