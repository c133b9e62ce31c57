// The result control painting a finished job: the background, the polylines
// centred in the control, strokes in mode 0 only; and the result window
// around it.

#include <gtest/gtest.h>

#include <QImage>

#include <climits>
#include <memory>

#include "app/dialogs/CRender2DVectorDlg.h"
#include "app/dialogs/CVectorStatic.h"
#include "app/dialogs/DialogResource.h"
#include "model/CVelmoraDoc.h"
#include "platform/gfx/CBitmap.h"
#include "platform/gfx/CDC.h"
#include "render/CLineArtRenderer.h"

namespace {

constexpr int W = 40;
constexpr int H = 30;
const QRgb kBackground = qRgb(10, 20, 30);
const QRgb kOutline = qRgb(255, 0, 0);
const QRgb kStroke = qRgb(50, 100, 150);

// A finished job of a 40 x 30 image: one object whose image row 10 (x 10 to
// 20) gives strokes to the right in the shade colour, and one outline from
// window (5, 11) to (25, 11).
class VectorStaticTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto scene = std::make_unique<VMRScene>();
    auto object = std::make_unique<VMRObject>();
    object->m_strokeRedChaos = object->m_strokeGreenChaos = object->m_strokeBlueChaos = 1;
    object->m_strokeLength = 3;
    object->m_strokeWidth = 1;
    object->m_strokeAngleOffset = 0.0;
    object->m_strokeDensity = 0;
    object->m_strokeLightness = INT_MAX;
    scene->m_objects.push_back(std::move(object));
    m_doc.m_scenes.push_back(std::move(scene));
    m_doc.m_strokeLightness = 0;

    m_job.m_pDoc = &m_doc;
    m_job.m_width = W;
    m_job.m_height = H;
    for (int i = 0; i < 16; ++i) m_job.m_modelview[i] = m_job.m_projection[i] = (i % 5 == 0) ? 1.0 : 0.0;
    m_job.m_viewport[2] = m_job.m_viewport[3] = 2;
    platform::CDC dc;
    m_job.CreateBitmaps(dc, W, H);

    std::vector<uint8_t> shade(size_t(W) * H * 4, 0), ids(shade.size(), 0), normals(shade.size(), 0);
    for (int x = 10; x <= 20; ++x) {
      const size_t p = (size_t(10) * W + x) * 4;
      ids[p + 2] = 1;  // scene 0, object 0
      normals[p] = 127, normals[p + 2] = 127;
      shade[p] = 150, shade[p + 1] = 100, shade[p + 2] = 50;
    }
    m_job.m_pShadeBitmap->SetBitmapBits(shade.size(), shade.data());
    m_job.m_pIdBitmap->SetBitmapBits(ids.size(), ids.data());
    m_job.m_pNormalBitmap->SetBitmapBits(normals.size(), normals.data());

    auto mesh = std::make_unique<CRenderMesh>();
    mesh->AddVertex(5, 11, 0, 0, 0, 0);
    mesh->AddVertex(25, 11, 0, 0, 0, 0);
    CPolyline polyline;
    polyline.m_indices = {0, 1};
    mesh->m_polylines.push_back(std::move(polyline));
    mesh->m_outlineColor = int(platform::RGB(255, 0, 0));
    mesh->m_outlineWidth = 1;
    m_job.m_meshes.push_back(std::move(mesh));
    m_job.m_finished = 1;
  }

  QImage Render(int mode, int cw, int ch) {
    m_static.m_pJob = &m_job;
    m_static.m_width = W;
    m_static.m_height = H;
    m_static.m_bgRed = 10, m_static.m_bgGreen = 20, m_static.m_bgBlue = 30;
    m_static.m_mode = mode;
    m_static.resize(cw, ch);
    return m_static.RenderImage();
  }
  static int Count(const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) | 0xFF000000) == colour;
    return n;
  }

  CVelmoraDoc m_doc;
  CLineArtRenderer m_job;
  CVectorStatic m_static;
};

TEST_F(VectorStaticTest, NothingIsDrawnWithoutAJob) {
  CVectorStatic empty;
  EXPECT_EQ(empty.m_width, 500);
  EXPECT_EQ(empty.m_height, 500);
  EXPECT_EQ(empty.m_mode, 0);
  EXPECT_TRUE(empty.RenderImage().isNull());
}

TEST_F(VectorStaticTest, PolylinesAreCentredInTheControl) {
  const struct {
    int cw, ch, firstX, row;
  } cases[] = {
      {40, 30, 5, 19},   // the image's own size: window y 11 is row 30 - 11
      {60, 50, 15, 29},  // a larger control: 10 more on each side
      {30, 20, 0, 14},   // a smaller one: 5 less on each side
  };
  for (const auto& c : cases) {
    const QImage image = Render(1, c.cw, c.ch);
    ASSERT_EQ(image.width(), c.cw);
    ASSERT_EQ(image.height(), c.ch);
    const int lastX = c.firstX + 19;  // the end pixel is not drawn
    for (int x = c.firstX; x <= lastX; ++x) EXPECT_EQ(image.pixel(x, c.row) | 0xFF000000, kOutline) << x;
    EXPECT_EQ(Count(image, kOutline), lastX - c.firstX + 1) << c.cw;
    EXPECT_EQ(image.pixel(0, 0) | 0xFF000000, kBackground);
    EXPECT_EQ(Count(image, kStroke), 0) << "mode 1 paints no strokes";
  }
}

TEST_F(VectorStaticTest, ModeZeroPaintsStrokesUnderThePolylines) {
  const QImage image = Render(0, W, H);
  // Strokes: the row's starts shifted one pixel left and up, as the painter places them.
  EXPECT_EQ(Count(image, kStroke), 10);
  EXPECT_EQ(image.pixel(9, 9) | 0xFF000000, kStroke);
  EXPECT_EQ(Count(image, kOutline), 20);

  // A job without polylines shows its strokes alone.
  m_job.m_meshes.front()->m_polylines.clear();
  const QImage strokesOnly = Render(0, W, H);
  EXPECT_EQ(Count(strokesOnly, kStroke), 10);
  EXPECT_EQ(Count(strokesOnly, kOutline), 0);
  EXPECT_EQ(Count(strokesOnly, kBackground), W * H - 10);
}

TEST(Render2DVectorDlg, HoldsTheResultControl) {
  CRender2DVectorDlg dialog;
  EXPECT_EQ(dialog.GetResourceId(), IDD_RENDER_2D_VECTOR);
  EXPECT_EQ(dialog.GetDlgItem(dlg::IDC_VECTOR_RESULT), dialog.m_vectorStatic);
  EXPECT_EQ(dialog.m_vectorStatic->objectName().toStdString(), "IDC_VECTOR_RESULT");
  const dlg::DialogBaseUnits units(dialog.font());
  EXPECT_EQ(dialog.m_vectorStatic->geometry(), units.Rect(7, 7, 305, 229));
  EXPECT_TRUE(dialog.OnInitDialog());
}

}  // namespace
