// The polyline painter: placement of the image in the target area, pens and
// the meshes that draw nothing.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/gfx/CBitmap.h"
#include "platform/gfx/CDC.h"
#include "render/CLineArtRenderer.h"

namespace {

using platform::RGB;

constexpr platform::COLORREF kWhite = RGB(255, 255, 255);

// A 900 x 500 white target and a job with one mesh.
struct PainterFixture : ::testing::Test {
  platform::CBitmap bitmap;
  platform::CDC dc;
  CLineArtRenderer job;
  CRenderMesh* mesh = nullptr;
  void SetUp() override {
    ASSERT_TRUE(bitmap.CreateBitmap(900, 500));
    dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, 900, 500, kWhite);
    job.m_meshes.push_back(std::make_unique<CRenderMesh>());
    mesh = job.m_meshes[0].get();
    mesh->m_outlineColor = static_cast<int>(RGB(255, 0, 0));
    mesh->m_intersectColor = static_cast<int>(RGB(0, 0, 255));
    mesh->m_outlineWidth = 1;
    mesh->m_intersectWidth = 1;
  }
  void TearDown() override { dc.SelectObject(nullptr); }
  // A visible polyline through window positions.
  void Outline(std::vector<std::pair<double, double>> points) {
    CPolyline p;
    for (auto [x, y] : points) p.m_indices.push_back(mesh->AddVertex(x, y, 0.5, 0, 0, 0));
    mesh->m_polylines.push_back(std::move(p));
  }
  void Intersection(std::vector<std::pair<double, double>> points) {
    CPolyline p;
    for (auto [x, y] : points) {
      p.m_indices.push_back(static_cast<uint32_t>(mesh->m_intersectPoints.size()));
      mesh->AddIntersectPoint(x, y, 0.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    }
    mesh->m_intersectPolylines.push_back(std::move(p));
  }
  platform::COLORREF Pixel(int x, int y) {
    const uint8_t* p = bitmap.Bits() + (size_t(y) * 900 + x) * 4;
    return RGB(p[2], p[1], p[0]);
  }
  int CountNotWhite() {
    int n = 0;
    for (int y = 0; y < 500; ++y)
      for (int x = 0; x < 900; ++x) n += Pixel(x, y) != kWhite;
    return n;
  }
};

TEST_F(PainterFixture, ImageIsCentredWithYTurnedDown) {
  // An 856 x 441 image in the 900 x 500 target: window (0, 0) lands on (22, 470).
  Outline({{0, 0}, {10, 0}, {10, 5.7}});
  Intersection({{100, 200}, {100, 210}});
  job.DrawPolylines(dc, 900, 500, 856, 441);
  EXPECT_EQ(Pixel(22, 470), RGB(255, 0, 0));
  EXPECT_EQ(Pixel(27, 470), RGB(255, 0, 0));
  EXPECT_EQ(Pixel(21, 470), kWhite);
  EXPECT_EQ(Pixel(22, 471), kWhite);
  EXPECT_EQ(Pixel(22, 469), kWhite);
  EXPECT_EQ(Pixel(32, 467), RGB(255, 0, 0));  // up to row 470 - 5.7, truncated to 465
  EXPECT_EQ(Pixel(32, 463), kWhite);
  EXPECT_EQ(Pixel(122, 268), RGB(0, 0, 255));  // window (100, 200) .. (100, 210)
  EXPECT_EQ(Pixel(122, 262), RGB(0, 0, 255));
  EXPECT_EQ(Pixel(122, 258), kWhite);
  EXPECT_EQ(Pixel(123, 265), kWhite);
  EXPECT_EQ(dc.GetPen(), (platform::CPen{RGB(0, 0, 0), 0}));  // the previous pen is back
}

TEST_F(PainterFixture, WidthsDecideWhatIsDrawn) {
  Outline({{100, 100}, {200, 100}});
  Intersection({{100, 150}, {200, 150}});
  mesh->m_outlineWidth = 0;
  mesh->m_intersectWidth = 0;
  job.DrawPolylines(dc, 900, 500, 900, 500);
  EXPECT_EQ(CountNotWhite(), 0);

  mesh->m_intersectWidth = 3;  // the outline is then drawn one pixel wide
  job.DrawPolylines(dc, 900, 500, 900, 500);
  EXPECT_EQ(Pixel(150, 400), RGB(255, 0, 0));
  EXPECT_EQ(Pixel(150, 399), kWhite);
  EXPECT_EQ(Pixel(150, 401), kWhite);
  EXPECT_EQ(Pixel(150, 351), RGB(0, 0, 255));  // three pixels wide
}

TEST_F(PainterFixture, PointsFarOutsideOrWithoutAPositionAreDrawnSafely) {
  // A point near the eye's plane projects millions of pixels away; the line
  // towards it still leaves its first point in the right direction.
  Outline({{100, 100}, {1e15, 100}});
  Outline({{100, 50}, {NAN, 50}, {200, 50}});
  job.DrawPolylines(dc, 900, 500, 900, 500);
  EXPECT_EQ(Pixel(110, 400), RGB(255, 0, 0));
  EXPECT_EQ(Pixel(899, 400), RGB(255, 0, 0));
  EXPECT_EQ(Pixel(150, 450), kWhite);  // no segment through the missing point
}

}  // namespace
