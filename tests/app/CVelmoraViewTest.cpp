// The view's state, projections and view commands on a real window with
// Mesa's OpenGL: the matrices the projections leave, where world points land
// on the screen, the mouse-to-world mapping, the eye of each view, and the
// five view commands with their checks and messages.

#include <GL/gl.h>
#include <GL/glu.h>

#include <QAction>
#include <QApplication>
#include <QtTest>

#include <array>
#include <cmath>

#include "AppTestEnvironment.h"
#include "ViewTestScene.h"
#include "app/CMainFrame.h"
#include "app/CVelmoraView.h"
#include "res/Resource.h"
#include "model/CVelmoraDoc.h"
#include "platform/MessageBox.h"

using namespace viewtest;

namespace {

using Matrix = std::array<double, 16>;

// Reads the 16 elements of the chosen matrix of the current GL context in OpenGL's column-major
// order; a context must be current, so call it only after a view method that makes its context
// current.
Matrix CurrentMatrix(GLenum which) {
  Matrix m{};
  glGetDoublev(which, m.data());
  return m;
}

// Holds x, y, width and height, in that order, as the tests compare them against {0, 0, w, h}.
std::array<int, 4> CurrentViewport() {
  std::array<int, 4> v{};
  glGetIntegerv(GL_VIEWPORT, v.data());
  return v;
}

// Window position of a world point through the view's current matrices.
QVector3D Project(double x, double y, double z) {
  // The matrices and viewport are read at call time, so a point is projected through whatever the
  // last projection call left. The window y comes back counted from the bottom edge, and z is the
  // depth in the range 0 to 1.
  const Matrix mv = CurrentMatrix(GL_MODELVIEW_MATRIX);
  const Matrix pr = CurrentMatrix(GL_PROJECTION_MATRIX);
  const auto vp = CurrentViewport();
  double wx, wy, wz;
  gluProject(x, y, z, mv.data(), pr.data(), vp.data(), &wx, &wy, &wz);
  return QVector3D(float(wx), float(wy), float(wz));
}

// Eye coordinates of a world point through the model-view matrix.
QVector3D EyeOf(const Matrix& m, double x, double y, double z) {
  // Applies only the upper 3x4 part of the column-major matrix: elements 12 to 14 hold the
  // translation and w is ignored. With the identity matrix, (1, 2, 3) comes back as (1, 2, 3).
  return QVector3D(float(m[0] * x + m[4] * y + m[8] * z + m[12]),
                   float(m[1] * x + m[5] * y + m[9] * z + m[13]),
                   float(m[2] * x + m[6] * y + m[10] * z + m[14]));
}

// An absolute tolerance; equality at the bound passes.
bool Near(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; }

}  // namespace

// Each slot runs against a shown frame with a real GL context, so the GL reads in the helpers work
// between a view call and the next check.
class CVelmoraViewTest : public QObject {
  Q_OBJECT

public:
  // The environment is taken so the test main can construct the class; the body does not use it.
  explicit CVelmoraViewTest(AppTestEnvironment&) {}

private slots:
  // Fails the test before its body if the frame cannot be shown; the view and document pointers
  // are borrowed from m_shown, which keeps them alive.
  void init() {
    QVERIFY(m_shown.ShowFor(OnlyReadsTheFrame()));
    m_view = m_shown.view;
    m_doc = m_shown.doc.get();
  }

  // Clearing the borrowed pointers keeps a later slot from reaching a frame that DoneWith may
  // already have released.
  void cleanup() {
    m_shown.DoneWith(OnlyReadsTheFrame());
    m_view = nullptr;
    m_doc = nullptr;
  }

  // Runs once after the last slot, after every per-test cleanup.
  void cleanupTestCase() { m_shown.Reset(); }

  void startsInTopViewAtTenMillimetresPerPixel() {
    QCOMPARE(m_view->m_viewType, VT_TOP);
    QCOMPARE(m_view->m_toolMode, TM_NONE);
    QCOMPARE(m_view->m_scale, 10.0);
    QCOMPARE(m_view->m_panX, 0.0);
    QCOMPARE(m_view->m_panY, 0.0);
    QCOMPARE(m_view->m_fovy, 39.0);
    QCOMPARE(m_view->m_orbitDistance, 10000.0);
    // Both angles are pi/4 radians, the values of the "start" row of orbitEye.
    QCOMPARE(m_view->m_elevation, 0.7853981633974483);
    QCOMPARE(m_view->m_azimuth, 0.7853981633974483);
    QCOMPARE(m_view->m_showGrid, 1);
    QCOMPARE(m_view->m_showPathTag, 0);
    QCOMPARE(m_view->m_playing, 0);
    QCOMPARE(m_view->m_selectedCamera, -1);
    QVERIFY(m_view->m_pJob == nullptr);
    QVERIFY(m_view->m_pRenderThread == nullptr);
    QVERIFY(m_view->m_pProgressDlg == nullptr);
    QCOMPARE(m_view->m_exportSettings.m_fileName, std::string("Untitled.swf"));

    // The world origin lies at the window centre; 100 mm is 10 pixels.
    m_view->SetOrthoProjection();
    // With scale 10 and no pan the projection must be called first, since Project reads the
    // current matrices.
    const QVector3D origin = Project(0, 0, 0);
    QCOMPARE(origin.x(), float(m_view->width() / 2.0));
    QCOMPARE(origin.y(), float(m_view->height() / 2.0));
    const QVector3D right = Project(100, -200, 0);
    // 100 mm at 10 mm per pixel gives 10 pixels; y -200 gives -20 because the window y of
    // gluProject grows upwards.
    QCOMPARE(right.x() - origin.x(), 10.0f);
    QCOMPARE(right.y() - origin.y(), -20.0f);
  }

  // Window rows use the view's own size; the sized rows check the output variant on a size
  // unrelated to the window.
  void orthoProjection_data() {
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("panX");
    QTest::addColumn<double>("panY");
    QTest::addColumn<int>("width");  // 0: the window
    QTest::addColumn<int>("height");
    QTest::newRow("window, start") << 10.0 << 0.0 << 0.0 << 0 << 0;
    QTest::newRow("window, zoomed and panned") << 2.5 << 120.0 << -40.0 << 0 << 0;
    QTest::newRow("preview size") << 10.0 << 0.0 << 0.0 << 856 << 441;
    QTest::newRow("export size, panned") << 4.0 << -300.0 << 75.0 << 600 << 500;
  }

  void orthoProjection() {
    QFETCH(double, scale);
    QFETCH(double, panX);
    QFETCH(double, panY);
    QFETCH(int, width);
    QFETCH(int, height);
    m_view->m_scale = scale;
    m_view->m_panX = panX;
    m_view->m_panY = panY;
    if (width == 0)
      m_view->SetOrthoProjection();
    else
      m_view->SetOrthoProjectionForSize(width, height);
    // A zero in the data means the window's own size, mirroring which setter was called above.
    const int w = width == 0 ? m_view->width() : width;
    const int h = height == 0 ? m_view->height() : height;

    // Both setters must leave the model-view matrix mode selected, so drawing code that follows
    // can load its transforms without switching modes.
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    QCOMPARE(mode, GLint(GL_MODELVIEW));
    QCOMPARE(CurrentViewport(), (std::array<int, 4>{0, 0, w, h}));

    // glOrtho(-panX - hw, hw - panX, -panY - hh, hh - panY, 1e9, -1e9).
    const double hw = w * scale * 0.5, hh = h * scale * 0.5;
    // For the "export size, panned" row: hw = 600 * 4 * 0.5 = 1200, so l = 300 - 1200 = -900 and r
    // = 1200 + 300 = 1500; hh = 1000, so b = -1075 and t = 925. The view is 2400 mm wide, centred
    // on -panX.
    const double l = -panX - hw, r = hw - panX, b = -panY - hh, t = hh - panY;
    // Near is positive and far negative, so element 10, -2/(f - n), comes out as +1e-9 and world z
    // keeps its sign in depth.
    const double n = 1.0e9, f = -1.0e9;
    // The glOrtho matrix written column by column, the same layout CurrentMatrix returns.
    const Matrix expected = {2 / (r - l), 0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, -2 / (f - n), 0,
                             -(r + l) / (r - l), -(t + b) / (t - b), -(f + n) / (f - n), 1};
    const Matrix actual = CurrentMatrix(GL_PROJECTION_MATRIX);
    // The relative term covers single-precision rounding of the large entries; the absolute 1e-12
    // covers entries near zero, such as element 10 at 1e-9.
    for (int i = 0; i < 16; ++i)
      // The driver keeps its matrices in single precision.
      QVERIFY2(Near(actual[size_t(i)], expected[size_t(i)], 1e-12 + 1e-6 * std::fabs(expected[size_t(i)])),
               qPrintable(QString("element %1: %2 instead of %3")
                              .arg(i)
                              .arg(actual[size_t(i)])
                              .arg(expected[size_t(i)])));
  }

  void orthoDepthPutsLowerPointInFront() {
    // In the top view the lower of two points on one line of sight is in front.
    m_view->SetOrthoProjection();
    // Depth grows with z because element 10 is positive, so z = -100 gets the smaller window
    // depth.
    QVERIFY(Project(0, 0, -100).z() < Project(0, 0, 100).z());
  }

  // The expected eye coordinates show each rotation: left maps (x, y, z) to (-y, z, -x), front to
  // (-x, z, y), while top and perspective leave the point unchanged.
  void viewRotation_data() {
    QTest::addColumn<int>("viewType");
    QTest::addColumn<QVector3D>("eye");  // of world point (1, 2, 3)
    QTest::newRow("top") << int(VT_TOP) << QVector3D(1, 2, 3);
    QTest::newRow("left") << int(VT_LEFT) << QVector3D(-2, 3, -1);
    QTest::newRow("front") << int(VT_FRONT) << QVector3D(-1, 3, 2);
    QTest::newRow("perspective") << int(VT_PERSPECTIVE) << QVector3D(1, 2, 3);
  }

  void viewRotation() {
    QFETCH(int, viewType);
    QFETCH(QVector3D, eye);
    m_view->m_viewType = ViewType(viewType);
    // The context must be current before any GL call; loading the identity first means the matrix
    // read back is the view rotation alone.
    QVERIFY(m_view->MakeContextCurrent());
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    m_view->ApplyViewRotation();
    const QVector3D rotated = EyeOf(CurrentMatrix(GL_MODELVIEW_MATRIX), 1, 2, 3);
    QVERIFY2((rotated - eye).length() < 1e-5f,
             qPrintable(QString("(%1, %2, %3)").arg(rotated.x()).arg(rotated.y()).arg(rotated.z())));
    // The undo is the exact inverse.
    m_view->UndoViewRotation();
    const QVector3D back = EyeOf(CurrentMatrix(GL_MODELVIEW_MATRIX), 1, 2, 3);
    QVERIFY((back - QVector3D(1, 2, 3)).length() < 1e-5f);
  }

  // The rows follow u = dx * scale - panX and v = -dy * scale - panY; for "panned", u = -4 * 2 -
  // 100 = -108 and v = 6 * 2 + 50 = 62. With snapping, the rows truncate towards zero to a
  // multiple of 10: -15.3 gives -10, 17.9 gives 10 and -4.2 gives 0.
  void screenToWorld_data() {
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("panX");
    QTest::addColumn<double>("panY");
    QTest::addColumn<int>("dx");  // pixel offset from the window centre
    QTest::addColumn<int>("dy");
    QTest::addColumn<bool>("snap");
    QTest::addColumn<double>("u");
    QTest::addColumn<double>("v");
    QTest::newRow("centre") << 10.0 << 0.0 << 0.0 << 0 << 0 << false << 0.0 << 0.0;
    QTest::newRow("right and down") << 10.0 << 0.0 << 0.0 << 7 << 3 << false << 70.0 << -30.0;
    QTest::newRow("panned") << 2.0 << 100.0 << -50.0 << -4 << -6 << false << -108.0 << 62.0;
    QTest::newRow("snap -15.3") << 1.0 << 15.3 << 0.0 << 0 << 0 << true << -10.0 << 0.0;
    QTest::newRow("snap 15.3") << 1.0 << -15.3 << -17.9 << 0 << 0 << true << 10.0 << 10.0;
    QTest::newRow("snap 17.9, -4.2") << 0.1 << 0.0 << 0.0 << 179 << 42 << true << 10.0 << 0.0;
    QTest::newRow("no snap keeps fraction") << 1.0 << 15.3 << 0.0 << 0 << 0 << false << -15.3 << 0.0;
  }

  void screenToWorld() {
    QFETCH(double, scale);
    QFETCH(double, panX);
    QFETCH(double, panY);
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(bool, snap);
    QFETCH(double, u);
    QFETCH(double, v);
    m_view->m_scale = scale;
    m_view->m_panX = panX;
    m_view->m_panY = panY;
    // The 1234 placeholders make a call that leaves an output unwritten fail the comparison.
    double gotU = 1234, gotV = 1234;
    // The centre is taken with integer halves of the window size, as ScreenToWorld does.
    m_view->ScreenToWorld(m_view->width() / 2 + dx, m_view->height() / 2 + dy, &gotU, &gotV, snap);
    QVERIFY2(Near(gotU, u, 1e-9), qPrintable(QString::number(gotU)));
    QVERIFY2(Near(gotV, v, 1e-9), qPrintable(QString::number(gotV)));
  }

  void screenToWorldMatchesTheProjection() {
    // The pixel the projection puts a point on maps back to that point, to
    // within the half pixel of an odd window size (the mapping takes whole
    // halves of the window size).
    m_view->m_scale = 3.0;
    m_view->m_panX = 30.0;
    m_view->m_panY = -60.0;
    m_view->SetOrthoProjection();
    // Project counts y from the bottom, while ScreenToWorld takes the mouse y from the top, hence
    // the flip with height() below.
    const QVector3D window = Project(-210, 390, 0);
    double u, v;
    m_view->ScreenToWorld(int(std::lround(window.x())), m_view->height() - int(std::lround(window.y())),
                          &u, &v, false);
    // 1.5 pixels at 3 mm per pixel covers rounding to a whole pixel plus the half pixel of an odd
    // window size.
    QVERIFY2(Near(u, -210, 1.5 * 3.0) && Near(v, 390, 1.5 * 3.0),
             qPrintable(QString("%1 %2").arg(u).arg(v)));
  }

  // The rows fit eye = d * (cos e cos a, cos e sin a, sin e). At the start, cos 45 degrees squared
  // is 0.5, giving 5000 on x and y. Past straight up, at 3pi/4, cos e is negative, the eye lies on
  // the -x side, and the up sign turns to -1.
  void orbitEye_data() {
    QTest::addColumn<double>("elevation");
    QTest::addColumn<double>("azimuth");
    QTest::addColumn<QVector3D>("eye");
    QTest::addColumn<double>("upZ");
    const double d = 10000.0;
    QTest::newRow("horizontal") << 0.0 << M_PI / 2 << QVector3D(0, float(d), 0) << 1.0;
    QTest::newRow("start") << M_PI / 4 << M_PI / 4 << QVector3D(5000, 5000, float(d * std::sqrt(0.5)))
                           << 1.0;
    QTest::newRow("straight above") << M_PI / 2 << 0.0 << QVector3D(0, 0, float(d)) << 1.0;
    QTest::newRow("over the pole") << 3 * M_PI / 4 << 0.0
                                   << QVector3D(float(-d * std::sqrt(0.5)), 0, float(d * std::sqrt(0.5)))
                                   << -1.0;
  }

  void orbitEye() {
    QFETCH(double, elevation);
    QFETCH(double, azimuth);
    QFETCH(QVector3D, eye);
    QFETCH(double, upZ);
    m_view->m_elevation = elevation;
    m_view->m_azimuth = azimuth;
    m_view->m_viewType = VT_PERSPECTIVE;
    double x, y, z, up;
    m_view->GetOrbitEye(&x, &y, &z, &up);
    // The tolerance is 0.01 mm, because the expected vectors are floats around 10000.
    QVERIFY((QVector3D(float(x), float(y), float(z)) - eye).length() < 0.01f);
    QCOMPARE(up, upZ);
    // The render eye of the perspective view is the orbit eye.
    double ex, ey, ez;
    m_view->GetEyePosition(&ex, &ey, &ez);
    QCOMPARE(QVector3D(float(ex), float(ey), float(ez)), QVector3D(float(x), float(y), float(z)));
  }

  // The orbit camera aims at the world origin, so the origin projects to the window centre for any
  // elevation and azimuth.
  void perspectiveProjectionLooksAtTheOrigin() {
    m_view->m_viewType = VT_PERSPECTIVE;
    m_view->m_elevation = 0.3;
    m_view->m_azimuth = 1.1;
    m_view->SetPerspectiveProjection();
    QCOMPARE(CurrentViewport(), (std::array<int, 4>{0, 0, m_view->width(), m_view->height()}));
    // The aspect is kept on the view as a float division of width by height.
    QCOMPARE(m_view->m_aspect, float(m_view->width()) / float(m_view->height()));
    const QVector3D origin = Project(0, 0, 0);
    QVERIFY(Near(origin.x(), m_view->width() / 2.0, 0.01));
    QVERIFY(Near(origin.y(), m_view->height() / 2.0, 0.01));
    // Up is +Z on the screen; over the pole it turns over.
    QVERIFY(Project(0, 0, 500).y() > origin.y());
    // Elevation pi - 0.3 carries the eye past the vertical, so the up vector flips and +Z points
    // down on the screen.
    m_view->m_elevation = M_PI - 0.3;
    m_view->SetPerspectiveProjection();
    QVERIFY(Project(0, 0, 500).y() < Project(0, 0, 0).y());
    // The field of view: a point at the edge of the 39 degree cone lies on the top edge.
    m_view->m_elevation = 0.0;
    m_view->m_azimuth = 0.0;
    m_view->SetPerspectiveProjection();
    // With elevation and azimuth zero the eye sits at (10000, 0, 0). A point that high above the
    // origin lies on half of the 39 degree vertical angle, about 3541 mm, so it projects onto the
    // top window edge.
    const double top = 10000.0 * std::tan(39.0 / 2 * M_PI / 180);
    QVERIFY(Near(Project(0, 0, top).y(), m_view->height(), 0.05));
  }

  void perspectiveProjectionForSize() {
    m_view->m_viewType = VT_PERSPECTIVE;
    // 600 / 500 gives an aspect of 1.2, and the origin projects to the viewport centre (300, 250).
    m_view->SetPerspectiveProjectionForSize(600, 500);
    QCOMPARE(CurrentViewport(), (std::array<int, 4>{0, 0, 600, 500}));
    QCOMPARE(m_view->m_aspect, 1.2f);
    const QVector3D origin = Project(0, 0, 0);
    QVERIFY(Near(origin.x(), 300, 0.01) && Near(origin.y(), 250, 0.01));
  }

  void cameraProjectionThroughTheSelectedCamera() {
    // The camera index is its position in m_cameras, which is why index 0 is selected next.
    AddCamera(QVector3D(3000, -4000, 1500), QVector3D(200, 300, 100));
    m_view->m_selectedCamera = 0;
    m_view->m_viewType = VT_CAMERA;
    m_view->SetCameraProjection();
    // The target lies at the centre, the up vector is +Z.
    const QVector3D target = Project(200, 300, 100);
    QVERIFY(Near(target.x(), m_view->width() / 2.0, 0.01));
    QVERIFY(Near(target.y(), m_view->height() / 2.0, 0.01));
    QVERIFY(Project(200, 300, 600).y() > target.y());
    double x, y, z;
    m_view->GetEyePosition(&x, &y, &z);
    // In the camera view the eye is the camera's position, not the orbit eye.
    QCOMPARE(QVector3D(float(x), float(y), float(z)), QVector3D(3000, -4000, 1500));

    // For an output size the same camera, on that viewport.
    m_view->SetPerspectiveProjectionForSize(856, 441);
    QCOMPARE(CurrentViewport(), (std::array<int, 4>{0, 0, 856, 441}));
    const QVector3D sized = Project(200, 300, 100);
    QVERIFY(Near(sized.x(), 428, 0.01) && Near(sized.y(), 220.5, 0.01));
  }

  void cameraProjectionWithoutValidCameraChangesNothing() {
    m_view->m_viewType = VT_CAMERA;
    m_view->SetOrthoProjection();
    // The ortho matrix is recorded as the reference; the camera setter must leave it untouched
    // when the selected index points at no camera.
    const Matrix before = CurrentMatrix(GL_PROJECTION_MATRIX);
    m_view->m_selectedCamera = 0;  // no camera at all
    m_view->SetCameraProjection();
    QCOMPARE(CurrentMatrix(GL_PROJECTION_MATRIX), before);
    // The eye then falls back to the orbit eye.
    double x, y, z, ox, oy, oz, up;
    m_view->GetEyePosition(&x, &y, &z);
    m_view->GetOrbitEye(&ox, &oy, &oz, &up);
    QCOMPARE(QVector3D(float(x), float(y), float(z)), QVector3D(float(ox), float(oy), float(oz)));
  }

  void eyeOfTheTwoDimensionalViews_data() {
    QTest::addColumn<int>("viewType");
    QTest::addColumn<QVector3D>("eye");
    // The orthographic views place their eye 1e8 mm out along the axis they look down.
    QTest::newRow("top") << int(VT_TOP) << QVector3D(0, 0, 1.0e8f);
    QTest::newRow("left") << int(VT_LEFT) << QVector3D(1.0e8f, 0, 0);
    QTest::newRow("front") << int(VT_FRONT) << QVector3D(0, 1.0e8f, 0);
  }

  void eyeOfTheTwoDimensionalViews() {
    QFETCH(int, viewType);
    QFETCH(QVector3D, eye);
    m_view->m_viewType = ViewType(viewType);
    double x, y, z;
    m_view->GetEyePosition(&x, &y, &z);
    QCOMPARE(QVector3D(float(x), float(y), float(z)), eye);
  }

  void viewCommands_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("viewType");
    QTest::newRow("left") << int(ID_VIEW_LEFT) << int(VT_LEFT);
    QTest::newRow("front") << int(ID_VIEW_FRONT) << int(VT_FRONT);
    QTest::newRow("perspective") << int(ID_VIEW_PERSPECTIVE) << int(VT_PERSPECTIVE);
    QTest::newRow("top") << int(ID_VIEW_TOP) << int(VT_TOP);
  }

  void viewCommands() {
    QFETCH(int, command);
    QFETCH(int, viewType);
    // The object is selected so the check below shows that a view command clears the selection.
    VMRObject& object = AddTriangle(*m_doc, {0, 0, 0}, 100, 0, 0, 0, 1);
    object.m_selected = 1;
    // The view starts in top, so the top row switches from front first; otherwise that command
    // would change nothing.
    if (command == ID_VIEW_TOP) m_view->m_viewType = VT_FRONT;
    QVERIFY(m_shown.frame->ExecuteCommand(command));
    QCOMPARE(int(m_view->m_viewType), viewType);
    // Each view command deselects objects as part of switching.
    QCOMPARE(object.m_selected, 0);
    // Exactly the chosen view is ticked.
    for (int id : {ID_VIEW_TOP, ID_VIEW_LEFT, ID_VIEW_FRONT, ID_VIEW_PERSPECTIVE, ID_VIEW_CAMERA})
      QCOMPARE(m_shown.frame->GetCommandAction(id)->isChecked(), id == command);
    // The redraw leaves the projection of the chosen view.
    m_view->DrawScene();
    const Matrix projection = CurrentMatrix(GL_PROJECTION_MATRIX);
    // Element 11 is the bottom row of the third column: -1 for a perspective matrix and 0 for an
    // orthographic one.
    const bool perspective = projection[11] != 0.0;
    QCOMPARE(perspective, viewType == VT_PERSPECTIVE);
  }

  void cameraViewNeedsACamera() {
    // Message boxes are captured by the recorder instead of waiting for a click, so the text and
    // button type can be checked.
    platform::MessageBoxRecorder recorder;
    VMRObject& object = AddTriangle(*m_doc, {0, 0, 0}, 100, 0, 0, 0, 1);
    object.m_selected = 1;
    QVERIFY(m_shown.frame->ExecuteCommand(ID_VIEW_CAMERA));
    QCOMPARE(recorder.Texts(),
             std::vector<std::string>{"Please set up a custom camera to switch to camera mode."});
    QCOMPARE(recorder.Requests()[0].type, unsigned(platform::MB_OK));
    // Without a camera the command is refused, and the view stays in the top view it started in.
    QCOMPARE(m_view->m_viewType, VT_TOP);
    // The selection is cleared even though the switch is refused.
    QCOMPARE(object.m_selected, 0);

    // With a camera the view looks through the selected one.
    recorder.Clear();
    AddCamera(QVector3D(0, -5000, 0), QVector3D(0, 0, 0));
    // OnUpdate is what picks up the new camera; without it m_selectedCamera would stay -1 and the
    // command would refuse again.
    m_view->OnUpdate();
    QCOMPARE(m_view->m_selectedCamera, 0);
    QVERIFY(m_shown.frame->ExecuteCommand(ID_VIEW_CAMERA));
    QVERIFY(recorder.Texts().empty());
    QCOMPARE(m_view->m_viewType, VT_CAMERA);
    QVERIFY(m_shown.frame->GetCommandAction(ID_VIEW_CAMERA)->isChecked());
    const QVector3D origin = Project(0, 0, 0);
    QVERIFY(Near(origin.x(), m_view->width() / 2.0, 0.01));
  }

  // With no cameras the selection is -1; after updating, it is the last index, here 1 for two
  // cameras.
  void updateSelectsTheNewestCamera() {
    m_view->OnUpdate();
    QCOMPARE(m_view->m_selectedCamera, -1);
    AddCamera(QVector3D(1, 2, 3), QVector3D(0, 0, 0));
    AddCamera(QVector3D(4, 5, 6), QVector3D(0, 0, 0));
    m_view->OnUpdate();
    QCOMPARE(m_view->m_selectedCamera, 1);
  }

  void laterSizesOfHeightZeroChangeNothing() {
    // The start-up size resets scale and pan, also with a height of 0.
    m_view->m_sizeCount = 0;
    m_view->m_scale = 4.0;
    m_view->m_panY = 7.0;
    // The second and third arguments are width and height, as the client rect checks below show.
    m_view->OnSize(0, 500, 0);
    QCOMPARE(m_view->m_sizeCount, 1);
    QCOMPARE(m_view->m_scale, 10.0);
    QCOMPARE(m_view->m_panY, 0.0);
    // Later ones only record the size, and nothing with a height of 0.
    m_view->m_scale = 4.0;
    m_view->m_panX = 12.0;
    // Preset so that values left unchanged prove the zero-height call was ignored.
    m_view->m_clientRect = RECT{0, 0, 300, 200};
    m_view->OnSize(0, 500, 0);
    QCOMPARE(m_view->m_clientRect.right, 300);
    QCOMPARE(m_view->m_clientRect.bottom, 200);
    m_view->OnSize(0, 640, 480);
    QCOMPARE(m_view->m_clientRect.right, 640);
    QCOMPARE(m_view->m_clientRect.bottom, 480);
    QCOMPARE(m_view->m_scale, 4.0);
    QCOMPARE(m_view->m_panX, 12.0);
  }

  void resizingTheWindowKeepsZoomAndPan() {
    // The window has shown: the user zooms and pans, then resizes it twice.
    m_view->m_scale = 4.0;
    m_view->m_panX = 120.0;
    m_view->m_panY = -80.0;
    // The loop runs twice because the first resize of an already shown window is a later size, and
    // it must not reset zoom or pan either.
    for (const QSize size : {QSize(900, 700), QSize(800, 600)}) {
      const QSize before = m_view->size();
      m_shown.frame->resize(size);
      // Resizing takes effect through the event loop, so the check waits until the view's size has
      // actually changed.
      QTRY_VERIFY(m_view->size() != before);
      QCOMPARE(m_view->m_scale, 4.0);
      QCOMPARE(m_view->m_panX, 120.0);
      QCOMPARE(m_view->m_panY, -80.0);
    }
  }

  // Expected values: 0x80 shifted by 6 with 2 bits gives 2, giving 170; 0x28 shifted by 3 with 3
  // bits gives 5, giving 182. A bit count of 4 yields 0.
  void paletteComponents_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("shift");
    QTest::addColumn<int>("value");
    QTest::newRow("1 bit on") << 1 << 1 << 0 << 255;
    QTest::newRow("1 bit off") << 2 << 1 << 0 << 0;
    QTest::newRow("2 bits") << 0x80 << 2 << 6 << 170;
    QTest::newRow("3 bits shifted") << 0x28 << 3 << 3 << 182;
    QTest::newRow("3 bits, 2") << 2 << 3 << 0 << 73;
    QTest::newRow("other bit count") << 255 << 4 << 0 << 0;
  }

  void paletteComponents() {
    QFETCH(int, index);
    QFETCH(int, bits);
    QFETCH(int, shift);
    QFETCH(int, value);
    QCOMPARE(int(CVelmoraView::PaletteComponent(index, bits, shift)), value);
  }

  void rgbPaletteOfThreeThreeTwo() {
    // Index 2 yielding red 73, as in the "3 bits, 2" row of paletteComponents, shows that red
    // takes the lowest three bits here.
    PixelFormatLayout layout{true, 8, 3, 0, 3, 3, 2, 6};
    const std::vector<PaletteEntry> palette = CVelmoraView::BuildRgbPalette(layout);
    // Every 8-bit index gets an entry, all 256 of them.
    QCOMPARE(palette.size(), size_t(256));
    auto rgb = [&](int i) {
      const PaletteEntry& e = palette[size_t(i)];
      return Rgb{e.red, e.green, e.blue};
    };
    QCOMPARE(rgb(255), (Rgb{255, 255, 255}));
    QCOMPARE(rgb(0), (Rgb{0, 0, 0}));
    // Index 2 keeps the colour computed from its bits.
    QCOMPARE(rgb(2), (Rgb{73, 0, 0}));  // not one of the fixed colours
    // The fixed system colours.
    QCOMPARE(rgb(3), (Rgb{128, 0, 0}));
    QCOMPARE(rgb(91), (Rgb{128, 128, 128}));
    QCOMPARE(rgb(164), (Rgb{160, 160, 164}));
    QCOMPARE(rgb(247), (Rgb{255, 251, 240}));
    // A true-colour format needs none.
    QVERIFY(CVelmoraView::BuildRgbPalette(PixelFormatLayout{false, 24, 8, 16, 8, 8, 8, 0}).empty());
  }

private:
  // The functions that only read the frame share one.
  static bool OnlyReadsTheFrame() {
    // True only while one of these three slots runs, so init and cleanup can share a single shown
    // frame among them.
    return RunningOneOf({"startsInTopViewAtTenMillimetresPerPixel", "paletteComponents",
                         "rgbPaletteOfThreeThreeTwo"});
  }
  // Builds a camera that stands still: one key at the eye with its target set, then both paths
  // cleared and refilled with three identical samples. It is appended to the document, so its
  // index is the previous camera count.
  void AddCamera(QVector3D eye, QVector3D target) {
    auto camera = std::make_unique<VMRCamera>();
    camera->AddKey(eye.x(), eye.y(), eye.z(), 5);
    camera->m_keys.back()->m_targetX = target.x();
    camera->m_keys.back()->m_targetY = target.y();
    camera->m_keys.back()->m_targetZ = target.z();
    camera->ClearPositionPath();
    camera->ClearTargetPath();
    for (int i = 0; i < 3; ++i) {
      camera->AppendPositionSample(eye.x(), eye.y(), eye.z());
      camera->AppendTargetSample(target.x(), target.y(), target.z());
    }
    m_doc->m_cameras.push_back(std::move(camera));
  }

  // Owns the frame, the view and the document for the current slot; m_view and m_doc only borrow
  // from it.
  ShownFrame m_shown;
  CVelmoraView* m_view = nullptr;
  CVelmoraDoc* m_doc = nullptr;
};

// Expands to the main function that runs this test class.
LORINDEL_APP_TEST_MAIN(CVelmoraViewTest)
#include "CVelmoraViewTest.moc"
