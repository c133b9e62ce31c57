// The scene as the view draws it, read back from its framebuffer: the
// background, the grid, objects at their frame's transform, selection boxes,
// lights and intersection lines, in the top and left views; and playback
// with its timer, the stepping commands and the frame counter.

#include <GL/gl.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "AppTestEnvironment.h"
#include "ViewTestScene.h"
#include "app/CMainFrame.h"
#include "app/CVelmoraView.h"
#include "app/ObjectDrawing.h"
#include "res/Resource.h"
#include "model/CVelmoraDoc.h"

using namespace viewtest;

namespace {

constexpr Rgb kCentreLine{255, 225, 225};
constexpr Rgb kGridLine{225, 225, 225};
constexpr Rgb kOutline{40, 90, 200};

// Pixels of a colour anywhere in the picture, each channel within `tolerance`.
int CountColour(const QImage& image, Rgb c, int tolerance = 0) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const Rgb p = PixelAt(image, QPoint(x, y));
      if (std::abs(p.red - c.red) <= tolerance && std::abs(p.green - c.green) <= tolerance &&
          std::abs(p.blue - c.blue) <= tolerance)
        ++n;
    }
  return n;
}

// A camera looking from `eye` at `target`, with two keys and three path samples.
void AddCamera(CVelmoraDoc& doc, double ex, double ey, double tx, double ty) {
  auto camera = std::make_unique<VMRCamera>();
  camera->AddKey(ex, ey, 500, 5);
  camera->AddKey(ex + 1000, ey, 500, 5);
  // The keys' targets lie beside the sampled target path.
  for (auto& key : camera->m_keys)
    key->m_targetX = float(tx + 300), key->m_targetY = float(ty), key->m_targetZ = 0.0f;
  camera->m_keys[1]->m_targetY = float(ty + 800);
  camera->ClearPositionPath();
  camera->ClearTargetPath();
  for (int i = 0; i < 3; ++i) {
    camera->AppendPositionSample(ex + 500 * i, ey, 500);
    camera->AppendTargetSample(tx, ty + 400 * i, 0);
  }
  doc.m_cameras.push_back(std::move(camera));
}

}  // namespace

class CVelmoraViewDrawTest : public QObject {
  Q_OBJECT

public:
  explicit CVelmoraViewDrawTest(AppTestEnvironment&) {}

private slots:
  void init() {
    QVERIFY(m_shown.Show());
    m_view = m_shown.view;
    m_doc = m_shown.doc.get();
    // Lines of whole 10 mm steps on pixel centres: half a pixel of pan where
    // the window's half size is whole.
    m_view->m_panX = m_view->width() % 2 == 0 ? 5.0 : 0.0;
    m_view->m_panY = m_view->height() % 2 == 0 ? 5.0 : 0.0;
  }

  void cleanup() {
    m_shown.Reset();
    m_view = nullptr;
    m_doc = nullptr;
  }

  void backgroundIsTheDocumentColour() {
    m_doc->m_bgRed = 12;
    m_doc->m_bgGreen = 130;
    m_doc->m_bgBlue = 250;
    m_view->DrawScene();
    const QImage picture = Picture(*m_view);
    // Between the grid lines, and in a corner.
    QCOMPARE(PixelAt(picture, TopViewPixel(*m_view, 50, 50)), (Rgb{12, 130, 250}));
    QCOMPARE(PixelAt(picture, QPoint(2, 2)), (Rgb{12, 130, 250}));
  }

  void gridLinesAndColours() {
    m_view->DrawScene();
    const QImage picture = Picture(*m_view);
    const Rgb background{m_doc->m_bgRed, m_doc->m_bgGreen, m_doc->m_bgBlue};
    // The centre lines are reddish, the others grey, every 100 mm.
    QCOMPARE(PixelAt(picture, TopViewPixel(*m_view, 0, 250)), kCentreLine);
    QCOMPARE(PixelAt(picture, TopViewPixel(*m_view, 250, 0)), kCentreLine);
    QCOMPARE(PixelAt(picture, TopViewPixel(*m_view, 100, 250)), kGridLine);
    QCOMPARE(PixelAt(picture, TopViewPixel(*m_view, -1200, 250)), kGridLine);
    QCOMPARE(PixelAt(picture, TopViewPixel(*m_view, 250, -700)), kGridLine);
    QCOMPARE(PixelAt(picture, TopViewPixel(*m_view, 150, 250)), background);
    // Lines every 300 mm, the centre lines included, are two pixels wide.
    auto width = [&](double x) {
      const QPoint p = TopViewPixel(*m_view, x, 250);
      int n = 0;
      for (int dx = -3; dx <= 3; ++dx)
        if (!(PixelAt(picture, p + QPoint(dx, 0)) == background)) ++n;
      return n;
    };
    QCOMPARE(width(0), 2);
    QCOMPARE(width(300), 2);
    QCOMPARE(width(100), 1);
    QCOMPARE(width(200), 1);

    m_view->m_showGrid = 0;
    m_view->DrawScene();
    QCOMPARE(PixelAt(Picture(*m_view), TopViewPixel(*m_view, 0, 250)), background);
  }

  void objectOutlineAtTheFramesTransform() {
    m_view->m_showGrid = 0;
    m_doc->m_frameCount = 3;
    VMRObject& object = AddTriangle(*m_doc, kOutline, 500, 1550, 1050, 0, 3);
    // Frame 1: scaled twice, turned 90 degrees about Z, moved.
    ptd_ObjectKey& key = *object.m_keys[1];
    key.m_posX = -2050, key.m_posY = -1050;
    key.m_rotZ = 90;
    key.m_scaleX = key.m_scaleY = key.m_scaleZ = 2;

    m_view->DrawScene();
    QImage picture = Picture(*m_view);
    const Rgb background{m_doc->m_bgRed, m_doc->m_bgGreen, m_doc->m_bgBlue};
    // Frame 0: the edge along model x lies along y = 1050 from x = 1550.
    QCOMPARE(PixelAt(picture, TopViewPixel(*m_view, 1800, 1050)), kOutline);
    QCOMPARE(PixelAt(picture, TopViewPixel(*m_view, 1550, 1300)), kOutline);
    QCOMPARE(PixelAt(picture, TopViewPixel(*m_view, 1700, 1200)), background);

    QVERIFY(m_shown.frame->ExecuteCommand(ID_NEXT_FRAME));
    QCOMPARE(m_doc->m_currentFrame, 1);
    picture = Picture(*m_view);
    // Scaled first, then turned: model x runs along world y, 1000 mm long.
    QCOMPARE(PixelAt(picture, TopViewPixel(*m_view, -2050, -550)), kOutline);
    QCOMPARE(PixelAt(picture, TopViewPixel(*m_view, -2050, -100)), kOutline);
    QCOMPARE(PixelAt(picture, TopViewPixel(*m_view, -2050, 50)), background);
    QCOMPARE(PixelAt(picture, TopViewPixel(*m_view, 1800, 1050)), background);
  }

  void objectTransformMakesTheWorldMesh_data() {
    QTest::addColumn<QVector3D>("rotation");
    QTest::addColumn<QVector3D>("scale");
    QTest::addColumn<QVector3D>("position");
    QTest::newRow("Z 90, scale (2, 1, 1)")
        << QVector3D(0, 0, 90) << QVector3D(2, 1, 1) << QVector3D(0, 0, 0);
    QTest::newRow("X 30, Y 45, scale (1, 3, 0.5)")
        << QVector3D(30, 45, 0) << QVector3D(1, 3, 0.5f) << QVector3D(250, -400, 75);
  }

  // The views and images draw an object through the matrix that makes its
  // world mesh, which the outlines and exports are made from.
  void objectTransformMakesTheWorldMesh() {
    QFETCH(QVector3D, rotation);
    QFETCH(QVector3D, scale);
    QFETCH(QVector3D, position);
    VMRObject& object = AddBox(*m_doc, -100, -200, -300, 400, 500, 600, 1);
    // A vertex on one axis shows the order most plainly.
    auto onAxis = std::make_unique<VMRVertex>();
    onAxis->m_x = 1.0f;
    object.m_vertices.push_back(std::move(onAxis));
    ptd_ObjectKey& key = *object.m_keys[0];
    key.m_rotX = rotation.x(), key.m_rotY = rotation.y(), key.m_rotZ = rotation.z();
    key.m_scaleX = scale.x(), key.m_scaleY = scale.y(), key.m_scaleZ = scale.z();
    key.m_posX = position.x(), key.m_posY = position.y(), key.m_posZ = position.z();
    object.TransformToFrame(0);
    QCOMPARE(object.m_worldVertices.size(), object.m_vertices.size());

    QVERIFY(m_view->MakeContextCurrent());
    double m[16];
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    ApplyObjectTransform(key);
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    glPopMatrix();

    for (size_t i = 0; i < object.m_vertices.size(); ++i) {
      const VMRVertex& v = *object.m_vertices[i];
      const VMRVertex& w = *object.m_worldVertices[i];
      // Column-major: element (row r, column c) is m[c * 4 + r].
      const double drawn[3] = {m[0] * v.m_x + m[4] * v.m_y + m[8] * v.m_z + m[12],
                               m[1] * v.m_x + m[5] * v.m_y + m[9] * v.m_z + m[13],
                               m[2] * v.m_x + m[6] * v.m_y + m[10] * v.m_z + m[14]};
      const double world[3] = {w.m_x, w.m_y, w.m_z};
      for (int axis = 0; axis < 3; ++axis) {
        QVERIFY2(std::fabs(drawn[axis] - world[axis]) <= 1e-3 * (1.0 + std::fabs(world[axis])),
                 qPrintable(QString("vertex %1 axis %2: drawn %3, world mesh %4")
                                .arg(i).arg(axis).arg(drawn[axis]).arg(world[axis])));
      }
    }
    // Vertex (1, 0, 0) turned 90 degrees about Z and then scaled (2, 1, 1)
    // lies at (0, 1, 0), not (0, 2, 0).
    if (rotation == QVector3D(0, 0, 90)) {
      const VMRVertex& w = *object.m_worldVertices.back();
      QVERIFY(std::fabs(w.m_x) < 1e-5 && std::fabs(w.m_y - 1.0) < 1e-5 && std::fabs(w.m_z) < 1e-5);
    }
  }

  void objectsWithoutKeyForTheFrameEndTheirScene() {
    m_view->m_showGrid = 0;
    m_doc->m_frameCount = 2;
    AddTriangle(*m_doc, kOutline, 500, -1550, 1050, 0, 1);   // no key for frame 1
    AddTriangle(*m_doc, {200, 0, 0}, 500, 1550, 1050, 0, 2);  // after it in the scene
    m_doc->m_scenes.push_back(std::make_unique<VMRScene>());
    AddTriangle(*m_doc, {0, 160, 0}, 500, 1550, -1950, 0, 2);  // the next scene
    m_doc->m_currentFrame = 1;
    m_view->DrawScene();
    const QImage picture = Picture(*m_view);
    const Rgb background{m_doc->m_bgRed, m_doc->m_bgGreen, m_doc->m_bgBlue};
    QCOMPARE(PixelAt(picture, TopViewPixel(*m_view, -1300, 1050)), background);
    QCOMPARE(PixelAt(picture, TopViewPixel(*m_view, 1800, 1050)), background);
    QCOMPARE(PixelAt(picture, TopViewPixel(*m_view, 1800, -1950)), (Rgb{0, 160, 0}));
  }

  void leftViewShowsMinusYAndZ() {
    m_view->m_showGrid = 0;
    // A triangle standing in the plane x = 0: turned about X and then Z, model
    // x runs along world y and model y along world z.
    VMRObject& object = AddTriangle(*m_doc, kOutline, 500, 0, 1050, 650, 1);
    object.m_keys[0]->m_rotX = 90;
    object.m_keys[0]->m_rotZ = 90;
    m_view->m_viewType = VT_LEFT;
    m_view->DrawScene();
    const QImage picture = Picture(*m_view);
    // World (0, 1050 + t, 650) shows at view (u, v) = (-1050 - t, 650).
    QCOMPARE(PixelAt(picture, TopViewPixel(*m_view, -1300, 650)), kOutline);
    // The edge along model y rises from world z = 650 at u = -1050.
    QCOMPARE(PixelAt(picture, TopViewPixel(*m_view, -1050, 900)), kOutline);
  }

  void selectionBoxLightsAndIntersectionLines() {
    m_view->m_showGrid = 0;
    VMRObject& object = AddTriangle(*m_doc, kOutline, 500, -1550, 1050, 0, 1);
    object.m_minX = -100, object.m_minY = -200;
    object.m_maxX = 600, object.m_maxY = 700;
    object.m_selected = 1;
    auto light = std::make_unique<VMRLight>();
    light->m_posX = 1500, light->m_posY = -1500;
    m_doc->m_lights.push_back(std::move(light));
    // Intersection lines are drawn in world coordinates, as a job left them.
    auto& points = object.m_intersectPoints;
    for (float x : {1000.0f, 2000.0f}) {
      auto p = std::make_unique<CIntersectPoint>();
      p->m_x = x, p->m_y = 1550.0f;
      points.push_back(std::move(p));
    }
    auto line = std::make_unique<CIntersectLine>();
    line->m_a = 0, line->m_b = 1;
    object.m_intersectLines.push_back(std::move(line));

    m_view->DrawScene();
    QImage picture = Picture(*m_view);
    // The box spans the model bounds at the object's transform.
    QCOMPARE(PixelAt(picture, TopViewPixel(*m_view, -1650, 1300)), (Rgb{255, 127, 0}));
    QCOMPARE(PixelAt(picture, TopViewPixel(*m_view, -1300, 850)), (Rgb{255, 127, 0}));
    // The light's diamond has a radius of 8 pixels.
    QCOMPARE(PixelAt(picture, TopViewPixel(*m_view, 1540, -1500)), (Rgb{192, 192, 127}));
    QCOMPARE(PixelAt(picture, TopViewPixel(*m_view, 1500, -1460)), (Rgb{192, 192, 127}));
    QCOMPARE(PixelAt(picture, TopViewPixel(*m_view, 1500, 1550)), (Rgb{255, 0, 0}));

    m_doc->m_lights[0]->m_selected = 1;
    m_view->DrawScene();
    picture = Picture(*m_view);
    QCOMPARE(PixelAt(picture, TopViewPixel(*m_view, 1540, -1500)), (Rgb{255, 127, 127}));
  }

  void frameCounterText() {
    m_doc->m_frameCount = 500;
    m_doc->m_currentFrame = 3;
    m_view->OnUpdate();
    QCOMPARE(m_shown.frame->m_frameCounter->text(), QString("    3:  500"));
  }

  void stepping_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("expected");
    QTest::newRow("next") << int(ID_NEXT_FRAME) << 7 << 500 << 8;
    QTest::newRow("next from the last") << int(ID_NEXT_FRAME) << 499 << 500 << 0;
    QTest::newRow("previous") << int(ID_PREVIOUS_FRAME) << 7 << 500 << 6;
    QTest::newRow("previous from 0") << int(ID_PREVIOUS_FRAME) << 0 << 500 << 499;
    QTest::newRow("first") << int(ID_FIRST_FRAME) << 321 << 500 << 0;
  }

  void stepping() {
    QFETCH(int, command);
    QFETCH(int, current);
    QFETCH(int, count);
    QFETCH(int, expected);
    m_doc->m_frameCount = count;
    m_doc->m_currentFrame = current;
    QVERIFY(m_shown.frame->ExecuteCommand(command));
    QCOMPARE(m_doc->m_currentFrame, expected);
    QCOMPARE(m_shown.frame->m_frameCounter->text(),
             QString::asprintf("%5d:%5d", expected, count));
  }

  void steppingWhilePlaying() {
    m_doc->m_frameCount = 500;
    m_doc->m_currentFrame = 40;
    QVERIFY(m_shown.frame->ExecuteCommand(ID_PLAY_MOVIE));
    QCOMPARE(m_view->m_playing, 1);
    QVERIFY(m_view->IsTimerRunning(1));
    QVERIFY(m_shown.frame->GetCommandAction(ID_PLAY_MOVIE)->isChecked());
    m_view->KillTimer(1);  // hold the frame still for the checks
    m_view->OnNextFrame();
    m_view->OnPreviousFrame();
    QCOMPARE(m_doc->m_currentFrame, 40);
    // The first-frame command works while playing; playback goes on from there.
    m_view->OnFirstFrame();
    QCOMPARE(m_doc->m_currentFrame, 0);
    QCOMPARE(m_view->m_playing, 1);
    m_view->OnTimer(1);
    QCOMPARE(m_doc->m_currentFrame, 1);

    // Play again: stopped. A stopped timer only clears the flag.
    QVERIFY(m_shown.frame->ExecuteCommand(ID_PLAY_MOVIE));
    QCOMPARE(m_view->m_playing, 0);
    QVERIFY(!m_view->IsTimerRunning(1));
    QVERIFY(!m_shown.frame->GetCommandAction(ID_PLAY_MOVIE)->isChecked());
  }

  void timerTickShowsTheFrameBeforeTheCounter() {
    m_view->m_showGrid = 0;
    m_doc->m_frameCount = 500;
    VMRObject& object = AddTriangle(*m_doc, kOutline, 500, 1550, 1050, 0, 500);
    object.m_keys[0]->m_posX = -2050;
    m_doc->m_currentFrame = 499;
    m_view->OnTimer(1);
    // The tick drew frame 499 and then moved the counter on to 0.
    QCOMPARE(m_doc->m_currentFrame, 0);
    QCOMPARE(m_shown.frame->m_frameCounter->text(), QString("    0:  500"));
    QImage picture = Picture(*m_view);
    QCOMPARE(PixelAt(picture, TopViewPixel(*m_view, 1800, 1050)), kOutline);
    m_view->OnTimer(1);
    picture = Picture(*m_view);
    QCOMPARE(PixelAt(picture, TopViewPixel(*m_view, -1800, 1050)), kOutline);
    QCOMPARE(m_doc->m_currentFrame, 1);
  }

  void playbackRunsOnItsTimer() {
    m_doc->m_frameCount = 500;
    m_doc->m_currentFrame = 10;
    m_view->OnPlayMovie();
    QTRY_VERIFY_WITH_TIMEOUT(m_doc->m_currentFrame >= 12, 10000);
    // The playback's interval: that of the view's timers running now.
    int interval = 0;
    for (const QTimer* timer : m_view->findChildren<QTimer*>())
      if (timer->isActive()) interval = std::max(interval, timer->interval());
    QVERIFY(interval > 0);
    m_view->OnPlayMovie();
    const int stopped = m_doc->m_currentFrame;
    QVERIFY(!m_view->IsTimerRunning(CVelmoraView::kPlayTimer));
    // No tick is left to come: three of its intervals pass without one,
    // counted by a timer of that interval started now, whose ticks the event
    // loop hands on only after any tick of the playback due before them.
    int intervals = 0;
    QTimer probe;
    connect(&probe, &QTimer::timeout, this, [&] { ++intervals; });
    probe.start(interval);
    QTRY_VERIFY_WITH_TIMEOUT(intervals >= 3, 10000);
    probe.stop();
    QCOMPARE(m_doc->m_currentFrame, stopped);
  }

  void motionPathsAndPathTags() {
    m_view->m_showGrid = 0;
    m_doc->m_frameCount = 3;
    VMRObject& moving = AddTriangle(*m_doc, kOutline, 100, -2000, -1000, 0, 3);
    // Keys at frames 0 and 2; frame 1 in between.
    for (int k = 0; k < 3; ++k) moving.m_keys[size_t(k)]->m_posX = -2000 + 1000 * k;
    moving.m_keys[2]->m_positionKeyed = 1;
    AddTriangle(*m_doc, kOutline, 100, 2000, 1000, 0, 3);  // one position key: no path
    m_view->DrawScene();
    QImage picture = Picture(*m_view);
    const Rgb background{m_doc->m_bgRed, m_doc->m_bgGreen, m_doc->m_bgBlue};
    QCOMPARE(PixelAt(picture, TopViewPixel(*m_view, -500, -1000)), (Rgb{0, 0, 255}));
    QCOMPARE(PixelAt(picture, TopViewPixel(*m_view, 1800, 1000)), background);

    // Tags: keyed red, not keyed blue, the current frame green and larger.
    m_view->m_showPathTag = 1;
    m_doc->m_currentFrame = 1;
    m_view->DrawScene();
    picture = Picture(*m_view);
    QCOMPARE(PixelAt(picture, TopViewPixel(*m_view, -500, -1000)), background);
    QCOMPARE(PixelAt(picture, TopViewPixel(*m_view, -1000 + 50, -1000 + 20)), (Rgb{127, 255, 127}));
    QCOMPARE(PixelAt(picture, TopViewPixel(*m_view, 0 + 50, -1000 + 20)), (Rgb{255, 127, 127}));
    QCOMPARE(PixelAt(picture, TopViewPixel(*m_view, -2000 + 50, -1000 + 20)), (Rgb{255, 127, 127}));
    moving.m_keys[0]->m_positionKeyed = 0;
    moving.m_keys[0]->m_rotationKeyed = 0;
    moving.m_keys[0]->m_scaleKeyed = 0;
    moving.m_keys[1]->m_positionKeyed = 1;  // two keys remain
    m_doc->m_currentFrame = 2;
    m_view->DrawScene();
    picture = Picture(*m_view);
    QCOMPARE(PixelAt(picture, TopViewPixel(*m_view, -2000 + 30, -1000 + 10)), (Rgb{127, 127, 255}));
  }

  void toolFeedbackOnlyInTheTwoDimensionalViews_data() {
    QTest::addColumn<int>("tool");
    QTest::addColumn<int>("viewType");
    QTest::addColumn<int>("leftDown");
    QTest::addColumn<int>("red");  // the feedback's colour
    QTest::addColumn<int>("green");
    QTest::addColumn<int>("blue");
    QTest::addColumn<bool>("drawn");
    const int cross[] = {192, 64, 64}, dashed[] = {127, 64, 64}, path[] = {26, 191, 26};
    auto row = [](const char* name, int tool, int view, int down, const int* c, bool drawn) {
      QTest::newRow(name) << tool << view << down << c[0] << c[1] << c[2] << drawn;
    };
    row("cross, top", TM_MOVE_OBJECT, VT_TOP, 0, cross, true);
    row("cross, front", TM_ADD_LIGHT, VT_FRONT, 0, cross, true);
    row("cross, perspective", TM_PROPERTY, VT_PERSPECTIVE, 0, cross, false);
    row("cross, camera", TM_DELETE, VT_CAMERA, 0, cross, false);
    row("no cross for the zoom tool", TM_ZOOM, VT_TOP, 0, cross, false);
    row("rubber line, left", TM_ADD_CAMERA, VT_LEFT, 0, dashed, true);
    row("rubber line, perspective", TM_ADD_CAMERA, VT_PERSPECTIVE, 0, dashed, false);
    row("zoom window, pressed", TM_ZOOM_WINDOW, VT_TOP, 1, dashed, true);
    row("zoom window, released", TM_ZOOM_WINDOW, VT_TOP, 0, dashed, false);
    row("zoom window, perspective", TM_ZOOM_WINDOW, VT_PERSPECTIVE, 1, dashed, false);
    row("entered path, top", TM_ADD_CAMERA, VT_TOP, 0, path, true);
    row("entered path, front", TM_ADD_CAMERA, VT_FRONT, 0, path, false);
  }

  void toolFeedbackOnlyInTheTwoDimensionalViews() {
    QFETCH(int, tool);
    QFETCH(int, viewType);
    QFETCH(int, leftDown);
    QFETCH(int, red);
    QFETCH(int, green);
    QFETCH(int, blue);
    QFETCH(bool, drawn);
    m_view->m_showGrid = 0;
    AddCamera(*m_doc, -3000, -2000, 0, 0);
    m_view->m_selectedCamera = 0;
    m_view->m_toolMode = ToolMode(tool);
    m_view->m_viewType = ViewType(viewType);
    m_view->m_leftDown = leftDown;
    m_view->m_cursorX = 1000, m_view->m_cursorY = -800;
    m_view->m_anchorX = -1500, m_view->m_anchorY = 1200;
    m_view->m_rubberX = 1500, m_view->m_rubberY = 1800;
    m_view->m_pathX = {-2000, -1000};
    m_view->m_pathY = {-2500, -2500};
    m_view->m_lastPoint = POINT{m_view->width() / 2 + 100, m_view->height() / 2 + 100};
    m_view->m_zoomStart = POINT{100, 100};
    m_view->m_zoomEnd = POINT{300, 250};
    m_view->DrawScene();
    const int pixels = CountColour(Picture(*m_view), Rgb{red, green, blue}, 1);
    if (drawn)
      QVERIFY2(pixels > 10, qPrintable(QString::number(pixels)));
    else
      QCOMPARE(pixels, 0);
  }

  void cursorCrossIsFortyPixelsWide() {
    m_view->m_showGrid = 0;
    m_view->m_toolMode = TM_MOVE_OBJECT;
    m_view->m_cursorX = 1000, m_view->m_cursorY = -800;
    m_view->DrawScene();
    const QImage picture = Picture(*m_view);
    const Rgb cross{192, 64, 64};
    QCOMPARE(PixelAt(picture, TopViewPixel(*m_view, 1000 + 190, -800)), cross);
    QCOMPARE(PixelAt(picture, TopViewPixel(*m_view, 1000, -800 - 190)), cross);
    QVERIFY(!(PixelAt(picture, TopViewPixel(*m_view, 1000 + 220, -800)) == cross));
  }

  void camerasAndTheirPaths_data() {
    QTest::addColumn<int>("viewType");
    QTest::addColumn<bool>("drawn");
    QTest::newRow("top") << int(VT_TOP) << true;
    QTest::newRow("perspective") << int(VT_PERSPECTIVE) << true;
    QTest::newRow("through the camera") << int(VT_CAMERA) << false;
  }

  void camerasAndTheirPaths() {
    QFETCH(int, viewType);
    QFETCH(bool, drawn);
    m_view->m_showGrid = 0;
    AddCamera(*m_doc, -3000, -2000, 0, 0);
    m_view->m_selectedCamera = 0;
    m_view->m_viewType = ViewType(viewType);
    m_view->DrawScene();
    const QImage picture = Picture(*m_view);
    // The selected camera: green sight line; the paths: key handles, target
    // lines and sample cubes in their colours.
    const Rgb colours[] = {{0, 255, 0},     {192, 32, 32},   {255, 64, 64},
                           {64, 64, 255},   {127, 127, 255}, {127, 192, 127}};
    for (const Rgb& c : colours) {
      const int pixels = CountColour(picture, c);
      QVERIFY2(drawn ? pixels > 0 : pixels == 0,
               qPrintable(QString("%1 pixels of %2").arg(pixels).arg(toString(c))));
    }
    if (m_view->m_viewType == VT_TOP) {
      // The sight line runs from the path position to the target at this frame.
      QCOMPARE(PixelAt(picture, TopViewPixel(*m_view, -1500, -1000)), (Rgb{0, 255, 0}));
      // A selected key handle is lighter.
      m_doc->m_cameras[0]->m_keys[0]->m_positionSelected = 1;
      m_view->DrawScene();
      QVERIFY(CountColour(Picture(*m_view), Rgb{255, 127, 127}) > 0);
      // Its width stays with the handle: objects drawn after it are one pixel wide.
      m_doc->m_cameras[0]->m_keys[1]->m_targetSelected = 1;
      AddTriangle(*m_doc, kOutline, 500, 1550, 1050, 0, m_doc->m_frameCount);
      m_view->DrawScene();
      const QImage withObject = Picture(*m_view);
      const QPoint onEdge = TopViewPixel(*m_view, 1800, 1050);
      QCOMPARE(PixelAt(withObject, onEdge), kOutline);
      QVERIFY(!(PixelAt(withObject, onEdge + QPoint(0, 1)) == kOutline));
      QVERIFY(!(PixelAt(withObject, onEdge - QPoint(0, 1)) == kOutline));
    }
  }

private:
  ShownFrame m_shown;
  CVelmoraView* m_view = nullptr;
  CVelmoraDoc* m_doc = nullptr;
};

LORINDEL_APP_TEST_MAIN(CVelmoraViewDrawTest)
#include "CVelmoraViewDrawTest.moc"
