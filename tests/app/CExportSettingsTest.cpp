// Export settings: the values an export starts from, after construction and
// after Reset, whatever the previous export left behind.

#include <gtest/gtest.h>

#include "app/CExportSettings.h"

namespace {

void ExpectStartValues(const CExportSettings& s) {
  EXPECT_EQ(s.m_width, 600);
  EXPECT_EQ(s.m_height, 500);
  EXPECT_EQ(s.m_fileName, "Untitled.swf");
  EXPECT_EQ(s.m_firstFrame, 0);
  EXPECT_EQ(s.m_frameCount, 1);
  EXPECT_EQ(s.m_currentFrameOnly, 1);
  EXPECT_EQ(s.m_renderStrokes, 1);
  EXPECT_EQ(s.m_jpegQuality, 100);
}

TEST(CExportSettings, StartsAtExportDefaults) { ExpectStartValues(CExportSettings()); }

TEST(CExportSettings, ResetAfterJpegExportGivesSwfDefaults) {
  // What a JPEG export to another file and a frame-range movie leave behind.
  CExportSettings s;
  s.m_width = 1024;
  s.m_height = 768;
  s.m_fileName = "/tmp/room.jpg";
  s.m_firstFrame = 20;
  s.m_frameCount = 40;
  s.m_currentFrameOnly = 0;
  s.m_renderStrokes = 0;
  s.m_jpegQuality = 35;
  s.Reset();
  ExpectStartValues(s);
}

}  // namespace
