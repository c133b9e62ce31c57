// The view's off-screen images on a real window with Mesa's OpenGL: the
// byte encodings of the object-ID and normal images, the row order, the
// shaded image's background, the scene lights, images larger than the
// window, and the model thumbnail.

#include <GL/gl.h>

#include <QApplication>
#include <QtTest>

#include <array>
#include <memory>

#include "AppTestEnvironment.h"
#include "ViewTestScene.h"
#include "app/CMainFrame.h"
#include "app/CVelmoraView.h"
#include "model/CVelmoraDoc.h"
#include "platform/gfx/CBitmap.h"

using namespace viewtest;

namespace {

using Bytes3 = std::array<int, 3>;

// Bytes 0, 1, 2 of the pixel at (column, row from the top).
Bytes3 BytesAt(const platform::CBitmap& bitmap, int column, int row) {
  const uint8_t* p = bitmap.Bits() + (size_t(row) * size_t(bitmap.Width()) + size_t(column)) * 4;
  return Bytes3{p[0], p[1], p[2]};
}

// An object with keys for every frame but no faces: it takes an object number.
void AddEmptyObject(CVelmoraDoc& doc, int frames) {
  auto object = std::make_unique<VMRObject>();
  object->ResetKeys(0, 0, 0, frames);
  doc.m_scenes.back()->m_objects.push_back(std::move(object));
}

void AddScene(CVelmoraDoc& doc) { doc.m_scenes.push_back(std::make_unique<VMRScene>()); }

}  // namespace

Q_DECLARE_METATYPE(Bytes3)

class CVelmoraViewImagesTest : public QObject {
  Q_OBJECT

public:
  explicit CVelmoraViewImagesTest(AppTestEnvironment&) {}

private slots:
  void init() {
    QVERIFY(m_shown.Show());
    m_view = m_shown.view;
    m_doc = m_shown.doc.get();
    m_doc->m_scenes.clear();
    m_doc->m_lights.clear();
    m_view->m_viewType = VT_TOP;
    m_view->m_scale = 10.0;
    m_view->m_panX = 0.0;
    m_view->m_panY = 0.0;
  }

  void cleanup() {
    m_shown.Reset();
    m_view = nullptr;
    m_doc = nullptr;
  }

  void idImageEncodesSceneAndObjectNumber_data() {
    QTest::addColumn<int>("sceneIndex");
    QTest::addColumn<int>("objectNumber");
    QTest::addColumn<Bytes3>("expected");
    QTest::newRow("scene 0, object 1") << 0 << 1 << Bytes3{0, 0, 1};
    QTest::newRow("scene 0, object 255") << 0 << 255 << Bytes3{0, 1, 0};
    QTest::newRow("scene 2, object 256") << 2 << 256 << Bytes3{2, 1, 1};
  }

  void idImageEncodesSceneAndObjectNumber() {
    QFETCH(int, sceneIndex);
    QFETCH(int, objectNumber);
    QFETCH(Bytes3, expected);
    for (int s = 0; s <= sceneIndex; ++s) AddScene(*m_doc);
    for (int j = 1; j < objectNumber; ++j) AddEmptyObject(*m_doc, 5);
    // Top view, 200 x 100 pixels at 10 mm a pixel: world x -1000..1000,
    // y -500..500. The triangle lies in the upper left of the image.
    AddTriangle(*m_doc, Rgb{200, 0, 0}, 600, -900, 100, 0, 5);

    platform::CBitmap bitmap;
    QVERIFY(bitmap.CreateBitmap(200, 100));
    m_view->RenderIdPass(200, 100, &bitmap);
    // World (-850, 150): column 15, row 34 from the top.
    QCOMPARE(BytesAt(bitmap, 15, 34), expected);
    // The same column near the bottom: the background, so the rows run from the top.
    QCOMPARE(BytesAt(bitmap, 15, 65), (Bytes3{0, 0, 0}));
    QCOMPARE(BytesAt(bitmap, 150, 50), (Bytes3{0, 0, 0}));
  }

  void idImageStopsAtAnObjectWithoutAKeyForTheFrame() {
    AddScene(*m_doc);
    AddTriangle(*m_doc, Rgb{200, 0, 0}, 600, -900, 100, 0, 2);  // keys for frames 0, 1
    AddTriangle(*m_doc, Rgb{200, 0, 0}, 600, 100, 100, 0, 5);
    m_doc->m_currentFrame = 3;
    platform::CBitmap bitmap;
    QVERIFY(bitmap.CreateBitmap(200, 100));
    m_view->RenderIdPass(200, 100, &bitmap);
    // The first object has no key for frame 3: its scene ends there.
    QCOMPARE(BytesAt(bitmap, 115, 34), (Bytes3{0, 0, 0}));
  }

  void normalImageEncodesTheStoredFaceNormal_data() {
    QTest::addColumn<float>("nx");
    QTest::addColumn<float>("ny");
    QTest::addColumn<float>("nz");
    QTest::addColumn<bool>("rotated");
    QTest::addColumn<Bytes3>("expected");
    QTest::newRow("+z") << 0.0f << 0.0f << 1.0f << false << Bytes3{127, 127, 254};
    QTest::newRow("-x") << -1.0f << 0.0f << 0.0f << false << Bytes3{0, 127, 127};
    QTest::newRow("(0.5, -0.5, 0)") << 0.5f << -0.5f << 0.0f << false << Bytes3{190, 63, 127};
    QTest::newRow("+z, object turned") << 0.0f << 0.0f << 1.0f << true << Bytes3{127, 127, 254};
    QTest::newRow("out of range") << 3.0f << -7.0f << 0.0f << false << Bytes3{255, 0, 127};
  }

  void normalImageEncodesTheStoredFaceNormal() {
    QFETCH(float, nx);
    QFETCH(float, ny);
    QFETCH(float, nz);
    QFETCH(bool, rotated);
    QFETCH(Bytes3, expected);
    AddScene(*m_doc);
    // A large triangle over the image centre, also when turned half round.
    VMRObject& object = AddTriangle(*m_doc, Rgb{0, 0, 0}, 5000, rotated ? 2000 : -2000,
                                    rotated ? 2000 : -2000, 0, 3);
    if (rotated) object.m_keys[0]->m_rotZ = 180.0;
    object.m_faces[0]->m_nx = nx;
    object.m_faces[0]->m_ny = ny;
    object.m_faces[0]->m_nz = nz;

    platform::CBitmap bitmap;
    QVERIFY(bitmap.CreateBitmap(200, 100));
    m_view->RenderNormalPass(200, 100, &bitmap);
    QCOMPARE(BytesAt(bitmap, 100, 50), expected);
  }

  void shadeImageOfAnEmptyDocumentIsTheBackground_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("small") << 64 << 48;
    // Larger than the window: the image is whole all the same.
    QTest::newRow("larger than the window") << 1900 << 1500;
  }

  void shadeImageOfAnEmptyDocumentIsTheBackground() {
    QFETCH(int, width);
    QFETCH(int, height);
    m_doc->m_bgRed = 10;
    m_doc->m_bgGreen = 20;
    m_doc->m_bgBlue = 30;
    platform::CBitmap bitmap;
    QVERIFY(bitmap.CreateBitmap(width, height));
    m_view->RenderShadePass(width, height, &bitmap);
    int wrong = 0;
    for (int row = 0; row < height; ++row)
      for (int column = 0; column < width; ++column)
        if (BytesAt(bitmap, column, row) != Bytes3{30, 20, 10}) ++wrong;
    QCOMPARE(wrong, 0);
  }

  void shadeImageIsLitByTheDocumentLights() {
    AddScene(*m_doc);
    VMRObject& object = AddTriangle(*m_doc, Rgb{0, 0, 0}, 5000, -2000, -2000, 0, 3);
    object.m_smooth = 0;
    object.m_faces[0]->m_nz = 1.0f;
    object.m_material.m_diffuse = VMRMaterialColor{};
    object.m_material.m_diffuse.m_red = 255;
    object.m_material.m_diffuse.m_green = 255;
    object.m_material.m_diffuse.m_blue = 255;
    m_doc->m_bgRed = m_doc->m_bgGreen = m_doc->m_bgBlue = 0;

    platform::CBitmap dark;
    QVERIFY(dark.CreateBitmap(40, 40));
    m_view->RenderShadePass(40, 40, &dark);
    // Without lights only the global ambient light lights the face: dark.
    const Bytes3 unlit = BytesAt(dark, 20, 20);
    QVERIFY2(unlit[0] < 60 && unlit[1] < 60 && unlit[2] < 60, "the unlit face is dark");

    // A red light straight above: red in byte 2, little blue in byte 0.
    auto light = std::make_unique<VMRLight>();
    light->m_color = VMRColor{};
    light->m_color.m_red = 255;
    light->m_color.m_green = 0;
    light->m_color.m_blue = 0;
    light->m_posZ = 1000.0;
    m_doc->m_lights.push_back(std::move(light));
    platform::CBitmap lit;
    QVERIFY(lit.CreateBitmap(40, 40));
    m_view->RenderShadePass(40, 40, &lit);
    const Bytes3 red = BytesAt(lit, 20, 20);
    QVERIFY2(red[2] > 200 && red[0] < 60 && red[1] < 60, "lit red, stored blue first");
  }

  void sceneLightsMapOneToOneAndStopAtEight() {
    for (int i = 0; i < 10; ++i) m_doc->m_lights.push_back(std::make_unique<VMRLight>());
    m_doc->m_lights[2]->m_on = 0;
    m_doc->m_lights[5]->m_on = 2;  // only exactly 1 means on
    QVERIFY(m_view->MakeContextCurrent());
    m_view->SetSceneLights();
    QVERIFY(glIsEnabled(GL_LIGHTING));
    const bool expected[8] = {true, true, false, true, true, false, true, true};
    for (int i = 0; i < 8; ++i) QCOMPARE(bool(glIsEnabled(GLenum(GL_LIGHT0 + i))), expected[i]);
    m_view->DisableSceneLights();
    QVERIFY(!glIsEnabled(GL_LIGHTING));
    for (int i = 0; i < 8; ++i) QVERIFY(!glIsEnabled(GLenum(GL_LIGHT0 + i)));
  }

  void thumbnailOfAModelWithoutFacesIsTheClearColour() {
    VMRScene scene;
    scene.m_maxX = 100.0;
    scene.m_maxY = 100.0;
    scene.m_maxZ = 100.0;
    platform::CBitmap bitmap;
    QVERIFY(bitmap.CreateBitmap(60, 40));
    m_view->RenderModelThumbnail(60, 40, &bitmap, &scene);
    int wrong = 0;
    for (int row = 0; row < 40; ++row)
      for (int column = 0; column < 60; ++column)
        if (BytesAt(bitmap, column, row) != Bytes3{255, 204, 0}) ++wrong;
    QCOMPARE(wrong, 0);
    // The window's projection is set again and lighting is off.
    QVERIFY(!glIsEnabled(GL_LIGHTING));
  }

  void thumbnailShowsTheModelLit() {
    CVelmoraDoc holder;
    holder.m_scenes.push_back(std::make_unique<VMRScene>());
    VMRObject& box = AddBox(holder, -50, -50, -50, 50, 50, 50, 1);
    box.m_material.m_diffuse.m_red = 255;
    box.m_material.m_diffuse.m_green = 255;
    box.m_material.m_diffuse.m_blue = 255;
    VMRScene& scene = *holder.m_scenes.front();
    scene.m_minX = scene.m_minY = scene.m_minZ = -50.0;
    scene.m_maxX = scene.m_maxY = scene.m_maxZ = 50.0;
    platform::CBitmap bitmap;
    QVERIFY(bitmap.CreateBitmap(64, 64));
    m_view->RenderModelThumbnail(64, 64, &bitmap, &scene);
    const Bytes3 centre = BytesAt(bitmap, 32, 32);
    QVERIFY(centre != (Bytes3{255, 204, 0}));
    // Lit grey: the three channels alike and well above black.
    QVERIFY(centre[0] == centre[1] && centre[1] == centre[2] && centre[0] > 40);
    QCOMPARE(BytesAt(bitmap, 0, 0), (Bytes3{255, 204, 0}));
  }

private:
  ShownFrame m_shown;
  CVelmoraView* m_view = nullptr;
  CVelmoraDoc* m_doc = nullptr;
};


LORINDEL_APP_TEST_MAIN(CVelmoraViewImagesTest)
#include "CVelmoraViewImagesTest.moc"
