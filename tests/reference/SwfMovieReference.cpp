/*
 * Builds the whole movie in memory. A background tag, each non-null frame's tags and an end tag go
 * into one body buffer. The header is then written ahead of the body, with the body's byte length
 * and the size of `frames` as the frame count.
 */
#include "SwfMovieReference.h"

#include <string>

#include "render/CLineArtRenderer.h"
#include "swf/SwfControlTags.h"
#include "swf/SwfHeader.h"

namespace reference {

std::vector<uint8_t> BuildSwfMovie(const std::vector<std::unique_ptr<CLineArtRenderer>>& frames,
                                   const SwfMovieSettings& settings) {
  SwfMemoryStream body;
  WriteSetBackgroundColor(
      body, SwfTagSetBackgroundColor(settings.m_bgRed, settings.m_bgGreen, settings.m_bgBlue));
  for (const auto& job : frames) {
    if (!job) continue;
    WriteSwfFrameShown(body, *job, settings);
    // Depth removals follow each frame only when there are several entries, so a single frame
    // stays shown.
    if (frames.size() > 1) WriteSwfFrameRemoves(body, job->m_meshes.size());
  }
  WriteSwfMovieEnd(body);

  const std::string bodyBytes = body.str();
  const SwfHeader header = SwfMovieHeader(settings, static_cast<uint32_t>(bodyBytes.size()),
                                          static_cast<uint16_t>(frames.size()));
  SwfMemoryStream file;
  WriteSwfHeader(file, header);
  SwfPutString(file, bodyBytes);
  return SwfMemoryBytes(file);
}

}  // namespace reference
