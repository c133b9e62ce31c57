// Movies of scenes that went through the whole render pipeline.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

#include "RenderFixtures.h"
#include "SwfMovieFixtures.h"
#include "render/RenderJobSteps.h"
#include "swf/SwfMovieWriter.h"

namespace {

using Frames = std::vector<std::unique_ptr<CLineArtRenderer>>;

// A box 120 m long, 400 mm thick, drawn in zigzag lines, seen from 3 m away
// in a 480 x 360 movie: its far ends project far beyond the frame.
std::unique_ptr<CVelmoraDoc> LongBox(int segmentLength) {
  std::vector<std::vector<std::unique_ptr<VMRObject>>> scenes(1);
  scenes[0].push_back(fixtures::MakeBox({-60000, -200, -200}, {60000, 200, 200}));
  VMRObject& box = *scenes[0][0];
  box.m_segmentLength = segmentLength;
  box.m_lineDensity = 3;
  box.m_segmentChaos = 2;
  box.m_outlineWidth = 2;
  return fixtures::MakeDocument(std::move(scenes), 3);
}

Frames RenderFrames(CVelmoraDoc& doc, int count) {
  Frames frames;
  std::atomic<int> cancel{0};
  for (int f = 0; f < count; ++f) {
    doc.m_currentFrame = f;
    auto job = fixtures::MakeJob(&doc, {300.0 * f, -3000, 1500}, {0, 0, 0}, 480, 360);
    job->m_keepOffImageEdges = 0;
    RunRenderJobSteps(job.get(), &doc, cancel);
    frames.push_back(std::move(job));
  }
  return frames;
}

}  // namespace

TEST(SwfMovieOfRenderedScene, LongBoxZigzagMovieStaysSmall) {
  auto zigzag = LongBox(1);
  const Frames frames = RenderFrames(*zigzag, 3);
  SwfMovieSettings settings;
  settings.m_width = 480;
  settings.m_height = 360;
  const Bytes cut = StreamedMovie(frames, settings);
  settings.m_cutOffFrameZigzags = false;
  const Bytes whole = StreamedMovie(frames, settings);
  auto straight = LongBox(0);
  const Bytes plain = StreamedMovie(RenderFrames(*straight, 3), settings);
  std::printf("long box, 3 frames: zigzag %zu bytes with every piece, %zu bytes cut at the frame; straight %zu bytes\n",
              whole.size(), cut.size(), plain.size());
  ASSERT_TRUE(ReadMovieBytes(cut).ok);
  EXPECT_GT(plain.size(), 1000u);  // the box is in the picture
  EXPECT_GE(whole.size(), 10 * cut.size());
}
