#pragma once
// The SWF movie built whole in memory: every frame's tags into one buffer,
// then the header with the body's length and the frame count known. The
// reference of SwfMovieStream, which writes the header first and puts its
// fields over it at the end, and empties a frame's depths only once the
// next frame comes.

#include <cstdint>
#include <memory>
#include <vector>

#include "swf/SwfMovieWriter.h"

class CLineArtRenderer;

namespace reference {

// The complete movie file, header and body. The frames must have finished
// their pipeline (and collected their strokes when strokes are wanted).
std::vector<uint8_t> BuildSwfMovie(const std::vector<std::unique_ptr<CLineArtRenderer>>& frames,
                                   const SwfMovieSettings& settings);

}  // namespace reference
