// The mouse tools on the real view: choosing tools, picking and dragging
// objects at a frame, rotating, scaling, zooming, panning, orbiting, the zoom
// window, the wheel, lights, camera paths and the delete confirmations.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDialog>
#include <QMenu>
#include <QTimer>
#include <QtTest>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "AppTestEnvironment.h"
#include "FailingAllocator.h"
#include "ModalAnswerer.h"
#include "ViewTestScene.h"
#include "app/AppCursors.h"
#include "app/CMainFrame.h"
#include "app/CVelmoraView.h"
#include "app/dialogs/CCameraKeyframeDlg.h"
#include "app/dialogs/CCameraPropertyDlg.h"
#include "app/dialogs/CKeyframeStrip.h"
#include "app/dialogs/CObjectKeyframeDlg.h"
#include "app/dialogs/CSingleKeyframeDlg.h"
#include "app/dialogs/CommonDialogs.h"
#include "model/CVelmoraDoc.h"
#include "model/MemoryBudget.h"
#include "platform/Archive.h"
#include "platform/MessageBox.h"
#include "res/Resource.h"

using namespace viewtest;

namespace {

// Closes the next popup menu that opens, noting its entries.
void CloseNextPopup(QStringList* entries) {
  // The view only returns from the right-button press after its popup menu has closed, as the
  // checks on the entries straight after that press show, so the menu has to be found and closed
  // from a timer while the press is still being handled; a 20 ms poll does that.
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, entries] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // No popup is open yet, so the timer keeps polling until one appears.
    if (menu == nullptr) return;
    // Stopped and released on the first menu found, so a later tick cannot close some other popup
    // that opens afterwards.
    timer->stop();
    timer->deleteLater();
    // Separators have empty text, so they are skipped and the list holds only the entries a user
    // can choose.
    for (QAction* action : menu->actions())
      if (!action->isSeparator()) entries->push_back(action->text());
    menu->close();
  });
  timer->start();
}

}  // namespace

// Each slot runs against a frame shown afresh by init and reset by cleanup, so objects, lights,
// cameras, tool mode, scale and pan never carry over from one test to the next.
class CVelmoraViewToolsTest : public QObject {
  Q_OBJECT

public:
  // The environment is held by reference and must outlive the test object; its Files() directory
  // is where the document for the open case is written.
  explicit CVelmoraViewToolsTest(AppTestEnvironment& environment) : m_env(environment) {}

private:
  AppTestEnvironment& m_env;
  ShownFrame m_shown;
  // Answers every modal widget the view opens while it is started, through its answer function,
  // and counts them in answered.
  ModalAnswerer m_modals;
  CVelmoraView* view() { return m_shown.view; }
  CVelmoraDoc& doc() { return *m_shown.doc; }

  // A user who presses OK (or Cancel) in every dialog the view opens.
  void AnswerDialogs(bool ok) {
    // The count is reset so each phase of a test checks only the dialogs it opened itself.
    m_modals.answered = 0;
    m_modals.answer = [ok](QWidget* modal) {
      auto* dialog = qobject_cast<QDialog*>(modal);
      // A modal that is not a QDialog is left untouched by this answer.
      if (dialog == nullptr) return;
      if (ok)
        dialog->accept();
      else
        dialog->reject();
    };
  }

  // The client pixel that shows world point (x, y) in the top view.
  QPoint TopPixel(double x, double y) { return TopViewPixel(*view(), x, y); }

  // A move with the given buttons held, as the window system sends it.
  void Move(QPoint at, Qt::MouseButtons buttons = Qt::LeftButton,
            Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // A move carries NoButton as its own button and the held buttons as its state. The global
    // position is mapped from the client point, so a handler reading either one sees the same
    // place.
    QMouseEvent event(QEvent::MouseMove, QPointF(at), view()->mapToGlobal(QPointF(at)),
                      Qt::NoButton, buttons, modifiers);
    // sendEvent delivers synchronously, so the view has handled the move before the next line
    // checks its effects.
    QApplication::sendEvent(view(), &event);
  }

  // One press, a single move and a release at the end point, so the handler sees the whole offset
  // as one step.
  void Drag(QPoint from, QPoint to) {
    QTest::mousePress(view(), Qt::LeftButton, Qt::NoModifier, from);
    Move(to);
    QTest::mouseRelease(view(), Qt::LeftButton, Qt::NoModifier, to);
  }

  // Only the vertical angle delta is set and the pixel delta stays empty, so a value of 120 is one
  // notch of a common mouse. The point is fixed because the checks look only at pan.
  void Wheel(int delta, Qt::KeyboardModifiers modifiers) {
    const QPointF at(50, 50);
    QWheelEvent event(at, view()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view(), &event);
  }

  // A triangle of 2000 mm edges at the origin, 50 frames, the view at frame 10.
  VMRObject& AddObject() {
    // Frame 10 of 50 puts the keyed frame between other keys, so an edit there has frames on both
    // sides to fill in.
    VMRObject& object = AddTriangle(doc(), Rgb{0, 0, 0}, 2000.0, 0.0, 0.0, 0.0, 50);
    doc().m_frameCount = 50;
    doc().m_currentFrame = 10;
    // Cleared after building the scene, so a later IsModified() is caused only by the edit under
    // test.
    doc().SetModifiedFlag(false);
    view()->DrawScene();
    return object;
  }

  VMRLight& AddLight(const char* name, double x, double y, double z) {
    // The light lives in a unique_ptr, so the returned reference stays valid as the vector grows
    // with later lights.
    auto light = std::make_unique<VMRLight>();
    light->m_name = name;
    light->m_posX = x, light->m_posY = y, light->m_posZ = z;
    doc().m_lights.push_back(std::move(light));
    return *doc().m_lights.back();
  }

  VMRCamera& AddCamera(const char* name) {
    auto camera = std::make_unique<VMRCamera>();
    camera->m_name = name;
    // Key 0 sits at (-3000, -3000) and lasts 50 frames, key 1 at (-1000, -3000) lasts 1; both lie
    // in the top view, 200 pixels apart at 10 mm a pixel.
    camera->AddKey(-3000.0, -3000.0, 0.0, 50);
    camera->AddKey(-1000.0, -3000.0, 0.0, 1);
    // The paths are built here so the camera is drawn and hit-tested like one made through the
    // tool.
    camera->BuildPositionPath();
    camera->BuildTargetPath();
    doc().m_cameras.push_back(std::move(camera));
    return *doc().m_cameras.back();
  }

  // Runs the command through the frame as a menu or toolbar would, so the checked state and the
  // view's handlers are reached too.
  void Tool(int command) { QVERIFY(m_shown.frame->ExecuteCommand(command)); }

  // The document as a save writes it.
  std::vector<uint8_t> SavedBytes() {
    // Comparing these bytes before and after a command shows the whole saved document is
    // unchanged, not only the fields a test happens to look at.
    platform::CArchive ar;
    doc().Serialize(ar);
    return ar.Bytes();
  }

  // An object of 20,000 frames, each a key of every channel: filling the
  // frames between its keys lists 20,000 keyed frames, 256 KB or more.
  VMRObject& AddKeyedObject() {
    VMRObject& object = AddTriangle(doc(), Rgb{0, 0, 0}, 2000.0, 0.0, 0.0, 0.0, 20000);
    // Every channel is keyed on every frame and the values cycle with f, so any rebuilding of the
    // frames between keys has a long list to make. At frame 10 the key is rotX 10, posX 3 and
    // scaleY 2.
    for (size_t f = 0; f < object.m_keys.size(); ++f) {
      ptd_ObjectKey& key = *object.m_keys[f];
      key.m_positionKeyed = key.m_rotationKeyed = key.m_scaleKeyed = 1;
      // Turned about x: the edge along x stays where the top view shows it.
      key.m_rotX = double(f % 360);
      // At most 6 mm, under a pixel at 10 mm a pixel, so the edge still lies at the pixel the top
      // view picks.
      key.m_posX = double(f % 7);
      key.m_scaleY = 1.0 + double(f % 3);
    }
    // The frame count matches the key count; the current frame is 10 as in AddObject.
    doc().m_frameCount = 20000;
    doc().m_currentFrame = 10;
    return object;
  }

  // The rows of the out-of-memory table of the document commands.
  enum DocumentCommand : int {
    DC_TURN_OBJECT,
    DC_GATHER_TARGETS,
    DC_GATHER_TARGETS_REFUSED,
    DC_ADD_LIGHT,
    DC_LIST_CAMERAS,
    DC_DELETE_OBJECT_KEY,
    DC_EDIT_OBJECT_KEY,
  };

  std::string Status() { return m_shown.frame->GetStatusText(); }

private slots:
  void init() {
    QVERIFY(m_shown.Show());
    // At 10 mm a pixel with no pan, a pixel offset times 10 gives the millimetres in every worked
    // number below.
    view()->m_scale = 10.0;
    view()->m_panX = 0.0;
    view()->m_panY = 0.0;
    // Started on the view so dialogs the view opens are answered instead of blocking the test.
    m_modals.Start(view());
  }
  void cleanup() {
    // Answering stops before the frame is reset, so no answer reaches widgets being torn down.
    m_modals.Stop();
    m_shown.Reset();
  }

  // The fourteen tool commands, each of which must set its own mode and leave only its own button
  // checked.
  void toolCommandsSetModeAndTickTheirButton() {
    struct Case {
      int command;
      ToolMode mode;
    };
    const Case cases[] = {
        {ID_TOOL_ZOOM, TM_ZOOM},          {ID_TOOL_PAN, TM_PAN},
        {ID_TOOL_ZOOM_WINDOW, TM_ZOOM_WINDOW}, {ID_TOOL_PROPERTY, TM_PROPERTY},
        {ID_TOOL_MOVE_OBJECT, TM_MOVE_OBJECT}, {ID_TOOL_ROTATE_OBJECT, TM_ROTATE_OBJECT},
        {ID_TOOL_SCALE_OBJECT, TM_SCALE_OBJECT}, {ID_TOOL_DELETE, TM_DELETE},
        {ID_TOOL_ADD_LIGHT, TM_ADD_LIGHT},  {ID_TOOL_MOVE_LIGHT, TM_MOVE_LIGHT},
        {ID_TOOL_ADD_CAMERA, TM_ADD_CAMERA}, {ID_TOOL_MOVE_CAMERA_KEY, TM_MOVE_CAMERA_KEY},
        {ID_TOOL_DELETE_CAMERA, TM_DELETE_CAMERA}, {ID_TOOL_EDIT_CAMERA_KEY, TM_EDIT_CAMERA_KEY},
    };
    VMRObject& object = AddObject();
    for (const Case& c : cases) {
      // The object is selected and the movie started again before each command, so each command is
      // seen to clear both.
      object.m_selected = 1;
      view()->OnPlayMovie();
      QVERIFY(view()->IsTimerRunning(1));
      Tool(c.command);
      QCOMPARE(view()->m_toolMode, c.mode);
      QCOMPARE(object.m_selected, 0);
      // The timer stops; the playing flag keeps its value.
      QVERIFY(!view()->IsTimerRunning(1));
      QCOMPARE(view()->m_playing, 1);
      // The flag is cleared by hand so the next round starts from a view that is not playing.
      view()->m_playing = 0;
      m_shown.frame->UpdateCommandUI();
      // Exactly one of the fourteen actions is checked: the one just chosen.
      for (const Case& other : cases)
        QCOMPARE(m_shown.frame->GetCommandAction(other.command)->isChecked(),
                 other.command == c.command);
    }
  }

  void pickFindsTheObjectUnderItsEdgeOnly() {
    AddObject();
    // A second triangle of 1000 mm edges at (-3000, -3000); (-2500, -3000) lies 500 mm along its
    // edge on x, and it is object 1 of scene 0.
    AddTriangle(doc(), Rgb{0, 0, 0}, 1000.0, -3000.0, -3000.0, 0.0, 50);
    int scene = -1, object = -1;
    const QPoint onSecond = TopPixel(-2500.0, -3000.0);
    QCOMPARE(view()->PickObject(onSecond.x(), onSecond.y(), &scene, &object), 1);
    QCOMPARE(scene, 0);
    QCOMPARE(object, 1);
    // (1000, 0) is the middle of the first triangle's 2000 mm edge along x.
    const QPoint onFirst = TopPixel(1000.0, 0.0);
    QCOMPARE(view()->PickObject(onFirst.x(), onFirst.y(), &scene, &object), 1);
    QCOMPARE(object, 0);
    // Inside the triangle, away from its edges, lies only the background.
    const QPoint inside = TopPixel(400.0, 400.0);
    QCOMPARE(view()->PickObject(inside.x(), inside.y(), &scene, &object), 0);
  }

  // A drag of 20 pixels right and 5 up at 10 mm a pixel keys (200, 50) at frame 10; screen up is
  // world +y in the top view.
  void moveObjectKeysTheCurrentFrame() {
    VMRObject& object = AddObject();
    Tool(ID_TOOL_MOVE_OBJECT);
    const QPoint from = TopPixel(1000.0, 0.0);
    QTest::mousePress(view(), Qt::LeftButton, Qt::NoModifier, from);
    QCOMPARE(view()->m_pPickedObject, &object);
    QCOMPARE(object.m_selected, 1);
    Move(from + QPoint(10, -5));
    Move(from + QPoint(20, -5));
    QTest::mouseRelease(view(), Qt::LeftButton, Qt::NoModifier, from + QPoint(20, -5));
    const ptd_ObjectKey& key = *object.m_keys[10];
    QCOMPARE(key.m_posX, 200.0);
    QCOMPARE(key.m_posY, 50.0);
    QCOMPARE(key.m_positionKeyed, 1);
    QCOMPARE(Status(), std::string("X:200.0mm Y:50.0mm"));
    QVERIFY(doc().IsModified());
    // The frames between the two keys are filled in.
    QVERIFY(object.m_keys[5]->m_posX > 0.0 && object.m_keys[5]->m_posX < 200.0);
    QCOMPARE(object.m_keys[0]->m_posX, 0.0);
  }

  // In the front view a drag of 10 pixels right and 3 up gives u = +100 and v = +30, that is x =
  // -100 and z = +30.
  void moveObjectInTheFrontViewMovesAlongMinusX() {
    VMRObject& object = AddObject();
    view()->OnFrontView();
    Tool(ID_TOOL_MOVE_OBJECT);
    // In the front view the edge along x shows at u = -x, v = z = 0.
    const QPoint from = TopPixel(-1000.0, 0.0);
    QTest::mousePress(view(), Qt::LeftButton, Qt::NoModifier, from);
    QCOMPARE(view()->m_pPickedObject, &object);
    Move(from + QPoint(10, -3));
    QTest::mouseRelease(view(), Qt::LeftButton, Qt::NoModifier, from + QPoint(10, -3));
    QCOMPARE(object.m_keys[10]->m_posX, -100.0);
    QCOMPARE(object.m_keys[10]->m_posZ, 30.0);
    QCOMPARE(Status(), std::string("X:-100.0mm Z:30.0mm"));
  }

  // Each 2D view shows two world axes with their signs and looks along the
  // third: a light dragged and a light added land on the view's axes, the
  // status line names them, and a rotation turns about the depth axis.
  void eachFlatViewMapsItsOwnAxes_data() {
    // Each row gives a view, a light's start that shows at (u, v) = (250, 100), where the drag and
    // the add must land, and the axis a rotation turns about.
    QTest::addColumn<int>("type");
    QTest::addColumn<QVector<double>>("start");    // x, y, z shown at (u, v) = (250, 100)
    QTest::addColumn<QVector<double>>("dragged");  // after a drag of (+10, -10) pixels
    QTest::addColumn<QString>("status");
    QTest::addColumn<QVector<double>>("added");    // a light added at (u, v) = (250, 100)
    QTest::addColumn<int>("turned");               // the rotation turned: 0 x, 1 y, 2 z
    QTest::addColumn<QString>("rotationStatus");
    using V = QVector<double>;
    // Top: u = x and v = y, so a drag of (+10, -10) pixels adds 100 mm to both; z is depth, and an
    // added light gets z = 2000.
    QTest::newRow("top") << int(VT_TOP) << V{250, 100, 7} << V{350, 200, 7}
                         << "X:350.0mm Y:200.0mm" << V{250, 100, 2000} << 2 << "Z Order:2.0";
    // Left: u = -y and v = z, so y goes from -250 to -350 and z from 100 to 200; x is depth, 0 for
    // an added light, and rotation is about x.
    QTest::newRow("left") << int(VT_LEFT) << V{7, -250, 100} << V{7, -350, 200}
                          << "Z:200.0mm Y:-350.0mm" << V{0, -250, 100} << 0 << "X Order:2.0";
    // Front: u = -x and v = z, so x goes from -250 to -350; y is depth, and rotation is about y.
    QTest::newRow("front") << int(VT_FRONT) << V{-250, 7, 100} << V{-350, 7, 200}
                           << "X:-350.0mm Z:200.0mm" << V{-250, 0, 100} << 1 << "Y Order:2.0";
  }

  void eachFlatViewMapsItsOwnAxes() {
    QFETCH(int, type);
    QFETCH(QVector<double>, start);
    QFETCH(QVector<double>, dragged);
    QFETCH(QString, status);
    QFETCH(QVector<double>, added);
    QFETCH(int, turned);
    QFETCH(QString, rotationStatus);
    view()->m_viewType = static_cast<ViewType>(type);
    // (u, v) = (250, 100) at 10 mm a pixel and no pan.
    const QPoint at(view()->width() / 2 + 25, view()->height() / 2 - 10);

    // The depth coordinate 7 must come through the drag unchanged.
    VMRLight& light = AddLight("Light01", start[0], start[1], start[2]);
    Tool(ID_TOOL_MOVE_LIGHT);
    QTest::mousePress(view(), Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(light.m_selected, 1);
    Move(at + QPoint(10, -10));
    QTest::mouseRelease(view(), Qt::LeftButton, Qt::NoModifier, at + QPoint(10, -10));
    QCOMPARE((QVector<double>{light.m_posX, light.m_posY, light.m_posZ}), dragged);
    QCOMPARE(QString::fromStdString(Status()), status);

    // The dragged light is removed so the added one is index 0 and cannot be confused with it.
    doc().m_lights.clear();
    Tool(ID_TOOL_ADD_LIGHT);
    AnswerDialogs(true);
    QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(m_modals.answered, 1);
    QCOMPARE(doc().m_lights.size(), size_t(1));
    const VMRLight& made = *doc().m_lights[0];
    QCOMPARE((QVector<double>{made.m_posX, made.m_posY, made.m_posZ}), added);

    // The rotation is driven by hand: the object is marked picked, the button marked down and the
    // last point set, so no pick at this pixel is needed, which in the left and front views would
    // miss the edge.
    VMRObject& object = AddObject();
    Tool(ID_TOOL_ROTATE_OBJECT);
    object.m_selected = 1;
    view()->m_pPickedObject = &object;
    view()->m_leftDown = 1;
    view()->m_lastPoint = POINT{at.x(), at.y()};
    // 10 pixels right turns 2.0 degrees, 0.2 a pixel, as the 50-pixel drag below turns 10.
    view()->OnMouseMove(0x0001 /* MK_LBUTTON */, POINT{at.x() + 10, at.y()});
    const ptd_ObjectKey& key = *object.m_keys[10];
    const QVector<double> rotation{key.m_rotX, key.m_rotY, key.m_rotZ};
    for (int axis = 0; axis < 3; ++axis) QCOMPARE(rotation[axis], axis == turned ? 2.0 : 0.0);
    QCOMPARE(QString::fromStdString(Status()), rotationStatus);
  }

  // The press inside the triangle picks nothing, so the drag that follows must key nothing and
  // leave the document unmarked.
  void dragAfterAMissedPickMovesNothing() {
    VMRObject& object = AddObject();
    Tool(ID_TOOL_MOVE_OBJECT);
    Drag(TopPixel(400.0, 400.0), TopPixel(400.0, 400.0) + QPoint(30, 0));
    QVERIFY(view()->m_pPickedObject == nullptr);
    QCOMPARE(object.m_keys[10]->m_posX, 0.0);
    QCOMPARE(object.m_keys[10]->m_positionKeyed, 0);
    QVERIFY(!doc().IsModified());
  }

  void rotateTurnsTheKeyAndEndsAtTheRelease() {
    VMRObject& object = AddObject();
    Tool(ID_TOOL_ROTATE_OBJECT);
    const QPoint from = TopPixel(1000.0, 0.0);
    QTest::mousePress(view(), Qt::LeftButton, Qt::NoModifier, from);
    // 50 pixels right turn the key at frame 10 by 10 degrees about z, the depth axis of the top
    // view.
    Move(from + QPoint(50, 0));
    QCOMPARE(object.m_keys[10]->m_rotZ, 10.0);
    QCOMPARE(Status(), std::string("Z Order:10.0"));
    QTest::mouseRelease(view(), Qt::LeftButton, Qt::NoModifier, from + QPoint(50, 0));
    // The release ends the rotation: the key is marked as keyed, the object deselected and no
    // longer picked.
    QCOMPARE(object.m_keys[10]->m_rotationKeyed, 1);
    QCOMPARE(object.m_selected, 0);
    QVERIFY(view()->m_pPickedObject == nullptr);
    QVERIFY(doc().IsModified());
  }

  // Index 4 of the axis combo limits scaling to x; a drag of 50 pixels left doubles it and leaves
  // y and z at 1.
  void scaleFollowsTheAxisFilterAndKeepsAMinimum() {
    VMRObject& object = AddObject();
    Tool(ID_TOOL_SCALE_OBJECT);
    m_shown.frame->m_axisCombo->setCurrentIndex(4);  // "X"
    const QPoint from = TopPixel(1000.0, 0.0);
    QTest::mousePress(view(), Qt::LeftButton, Qt::NoModifier, from);
    Move(from + QPoint(-50, 0));  // dragging left enlarges
    const ptd_ObjectKey& key = *object.m_keys[10];
    QCOMPARE(key.m_scaleX, 2.0);
    QCOMPARE(key.m_scaleY, 1.0);
    QCOMPARE(key.m_scaleZ, 1.0);
    QCOMPARE(key.m_scaleKeyed, 1);
    // With "XYZ" a drag of 2000 pixels right would shrink past zero, and each axis stops at the
    // minimum of 0.001.
    m_shown.frame->m_axisCombo->setCurrentIndex(0);  // "XYZ"
    Move(from + QPoint(2000, 0));
    QCOMPARE(key.m_scaleX, 0.001);
    QCOMPARE(key.m_scaleY, 0.001);
    QCOMPARE(key.m_scaleZ, 0.001);
    QTest::mouseRelease(view(), Qt::LeftButton, Qt::NoModifier, from + QPoint(2000, 0));
    QVERIFY(doc().IsModified());
  }

  // Dragging down 20 pixels zooms out from 10 to 11 mm a pixel, and a very long drag stops at the
  // maximum of 80.
  void zoomAndPanDragsStopAtTheirLimits() {
    Tool(ID_TOOL_ZOOM);
    const QPoint at(300, 200);
    QTest::mousePress(view(), Qt::LeftButton, Qt::NoModifier, at);
    Move(at + QPoint(0, 20));  // down zooms out
    QCOMPARE(view()->m_scale, 11.0);
    Move(at + QPoint(0, 5000));
    QCOMPARE(view()->m_scale, 80.0);
    QTest::mouseRelease(view(), Qt::LeftButton, Qt::NoModifier, at);
    // From 1 mm a pixel a drag of 390 pixels up zooms in past the minimum and stops at 0.5.
    view()->m_scale = 1.0;
    QTest::mousePress(view(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 400));
    Move(QPoint(300, 10));
    QCOMPARE(view()->m_scale, 0.5);
    QTest::mouseRelease(view(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 10));

    Tool(ID_TOOL_PAN);
    view()->m_scale = 10.0;
    // A pan drag of 10 pixels right and 20 down at 10 mm a pixel pans by (+100, -200).
    QTest::mousePress(view(), Qt::LeftButton, Qt::NoModifier, at);
    Move(at + QPoint(10, 20));
    QCOMPARE(view()->m_panX, 100.0);
    QCOMPARE(view()->m_panY, -200.0);
    // At 80 mm a pixel, the move to (900, 0) is 590 pixels right and 220 up from the last point:
    // 47,200 and 17,600 mm, both far past the limit of 10,000 where the pan stops.
    view()->m_scale = 80.0;
    Move(QPoint(900, 0));
    QCOMPARE(view()->m_panX, 10000.0);
    QCOMPARE(view()->m_panY, 10000.0);
    QTest::mouseRelease(view(), Qt::LeftButton, Qt::NoModifier, at);
  }

  void perspectiveDragsOrbitAndRightDragsKeepTheDistanceFloor() {
    view()->OnPerspectiveView();
    const double azimuth = view()->m_azimuth;
    const double elevation = view()->m_elevation;
    const QPoint at(300, 200);
    // In the perspective view a left drag orbits: 10 pixels left add 0.1 to the azimuth and 5 down
    // add 0.05 to the elevation, 0.01 a pixel.
    QTest::mousePress(view(), Qt::LeftButton, Qt::NoModifier, at);
    Move(at + QPoint(-10, 5));
    QVERIFY(std::abs(view()->m_azimuth - (azimuth + 0.1)) < 1e-12);
    QVERIFY(std::abs(view()->m_elevation - (elevation + 0.05)) < 1e-12);
    QTest::mouseRelease(view(), Qt::LeftButton, Qt::NoModifier, at + QPoint(-10, 5));

    view()->m_orbitDistance = 1000.0;
    const double fovy = view()->m_fovy;
    // No press precedes this right-button move, so the last point is set by hand as the origin of
    // the drag.
    view()->m_lastPoint = POINT{300, 200};
    // From (300, 200) to (304, 210) brings the orbit distance from 1000 to 800 and widens fovy by
    // 1.0.
    Move(QPoint(304, 210), Qt::RightButton);
    QCOMPARE(view()->m_orbitDistance, 800.0);
    QVERIFY(std::abs(view()->m_fovy - (fovy + 1.0)) < 1e-12);
    // The next move would bring the distance below 1, and it stops at the floor of 1.
    Move(QPoint(400, 210), Qt::RightButton);
    QCOMPARE(view()->m_orbitDistance, 1.0);
    // The right button with Shift held is not a distance drag.
    Move(QPoint(300, 210), Qt::RightButton, Qt::ShiftModifier);
    QCOMPARE(view()->m_orbitDistance, 1.0);
  }

  void zoomWindowZoomsToTheRectangle() {
    Tool(ID_TOOL_ZOOM_WINDOW);
    const int w = view()->width(), h = view()->height();
    double cu, cv;
    // The world point at (200, 150), the centre of the rectangle dragged next, computed before the
    // drag changes the view.
    view()->ScreenToWorld(200, 150, &cu, &cv, false);
    Drag(QPoint(100, 100), QPoint(300, 200));
    // The rectangle is 200 by 100 pixels; the scale grows by the larger of its fractions of the
    // client width and height, so all of it fits, and the pan centres it.
    QCOMPARE(view()->m_scale, 10.0 * std::max(200.0 / w, 100.0 / h));
    QCOMPARE(view()->m_panX, -cu);
    QCOMPARE(view()->m_panY, -cv);

    // Dragged leftwards and upwards: the same rectangle, the same zoom.
    view()->m_scale = 10.0, view()->m_panX = 0.0, view()->m_panY = 0.0;
    Drag(QPoint(300, 200), QPoint(100, 100));
    QCOMPARE(view()->m_scale, 10.0 * std::max(200.0 / w, 100.0 / h));

    // Coinciding corners and the perspective view change nothing.
    view()->m_scale = 10.0, view()->m_panX = 0.0, view()->m_panY = 0.0;
    // A rectangle of no size would give a scale of zero, and it changes nothing.
    Drag(QPoint(100, 100), QPoint(100, 100));
    QCOMPARE(view()->m_scale, 10.0);
    QCOMPARE(view()->m_panX, 0.0);
    view()->OnPerspectiveView();
    Tool(ID_TOOL_ZOOM_WINDOW);
    Drag(QPoint(100, 100), QPoint(300, 200));
    QCOMPARE(view()->m_scale, 10.0);
  }

  void wheelPansByItsDelta() {
    // One notch of 120 pans y by 120, the delta itself, not scaled by the 10 mm a pixel.
    Wheel(120, Qt::NoModifier);
    QCOMPARE(view()->m_panY, 120.0);
    QCOMPARE(view()->m_panX, 0.0);
    // With Shift the wheel pans x instead: -240.
    Wheel(-240, Qt::ShiftModifier);
    QCOMPARE(view()->m_panX, -240.0);
    view()->OnPerspectiveView();
    Wheel(120, Qt::NoModifier);
    // The check expects 120, the value left by the first turn, so in the perspective view a turn
    // adds nothing to panY.
    QCOMPARE(view()->m_panY, 120.0);
  }

  void lightHitToleranceIsStrict() {
    // A light exactly on the world point of pixel (300, 200) of the top view.
    double u, v;
    // The light is placed on the world point of a pixel, so hits can be counted in whole pixels
    // from it.
    view()->ScreenToWorld(300, 200, &u, &v, false);
    VMRLight& light = AddLight("Light01", u, v, 0.0);
    Tool(ID_TOOL_MOVE_LIGHT);
    struct Case {
      QPoint at;
      bool hit;
    };
    // 5 pixels off on either axis hits and 6 misses; (295, 195) is 5 and 5 off, about 7.1 pixels
    // away, and still hits, so the tolerance is per axis, a square rather than a circle.
    const Case cases[] = {{{305, 200}, true}, {{306, 200}, false}, {{300, 194}, false},
                          {{295, 195}, true}};
    for (const Case& c : cases) {
      QTest::mousePress(view(), Qt::LeftButton, Qt::NoModifier, c.at);
      QCOMPARE(light.m_selected, c.hit ? 1 : 0);
      QTest::mouseRelease(view(), Qt::LeftButton, Qt::NoModifier, c.at);
    }
    // A hit light follows the drag.
    QTest::mousePress(view(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
    // 10 pixels right and 10 up move the light by +100 mm in x and y.
    Move(QPoint(310, 190));
    QCOMPARE(light.m_posX, u + 100.0);
    QCOMPARE(light.m_posY, v + 100.0);
    QVERIFY(doc().IsModified());
  }

  void addLightInTheFrontViewMirrorsX() {
    view()->OnFrontView();
    Tool(ID_TOOL_ADD_LIGHT);
    // u = 250 at pixel x = width / 2 + 25 with pan 0 and 10 mm a pixel.
    const QPoint at(view()->width() / 2 + 25, view()->height() / 2);
    // Cancelled first: no light is added and the document stays unmarked.
    AnswerDialogs(false);
    QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier, at);
    QVERIFY(doc().m_lights.empty());
    QVERIFY(!doc().IsModified());
    AnswerDialogs(true);
    QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(doc().m_lights.size(), size_t(1));
    const VMRLight& light = *doc().m_lights[0];
    QCOMPARE(light.m_posX, -250.0);
    QCOMPARE(light.m_posY, 0.0);
    QCOMPARE(light.m_posZ, 0.0);
    // The first light added is named Light01.
    QCOMPARE(light.m_name, std::string("Light01"));
    QVERIFY(doc().IsModified());
    // The front view hits that light near u = 250.
    Tool(ID_TOOL_MOVE_LIGHT);
    // A press 2 pixels off, inside the tolerance, selects the new light, so adding and hitting
    // agree on the mirrored x.
    QTest::mousePress(view(), Qt::LeftButton, Qt::NoModifier, at + QPoint(2, 0));
    QCOMPARE(doc().m_lights[0]->m_selected, 1);
  }

  void cameraPathBecomesACamera() {
    Tool(ID_TOOL_ADD_CAMERA);
    // Each left click adds a point to the path being drawn.
    const QPoint points[] = {{200, 200}, {300, 200}, {300, 300}};
    for (const QPoint& p : points) QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier, p);
    QCOMPARE(view()->m_pathX.size(), size_t(3));
    AnswerDialogs(true);
    // The right button ends the path; with the dialog accepted the three points become the keys of
    // a new camera and the path is cleared.
    QTest::mousePress(view(), Qt::RightButton, Qt::NoModifier, QPoint(350, 350));
    QTest::mouseRelease(view(), Qt::RightButton, Qt::NoModifier, QPoint(350, 350));
    QVERIFY(view()->m_pathX.empty());
    QVERIFY(view()->m_pathY.empty());
    QCOMPARE(doc().m_cameras.size(), size_t(1));
    const VMRCamera& camera = *doc().m_cameras[0];
    QCOMPARE(camera.m_name, std::string("Camera01"));
    QCOMPARE(camera.m_keys.size(), size_t(3));
    double u, v;
    view()->ScreenToWorld(300, 300, &u, &v, false);
    // The last key sits on the world point of the last click, (300, 300).
    QCOMPARE(double(camera.m_keys[2]->m_posX), u);
    QCOMPARE(double(camera.m_keys[2]->m_posY), v);
    // The first key lasts 50 frames and the last 1.
    QCOMPARE(camera.m_keys[0]->m_frameContinuance, 50);
    QCOMPARE(camera.m_keys[2]->m_frameContinuance, 1);
    QCOMPARE(view()->m_selectedCamera, 0);

    // One point makes no camera, but it is used up all the same.
    doc().SetModifiedFlag(false);
    QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    QTest::mousePress(view(), Qt::RightButton, Qt::NoModifier, QPoint(350, 350));
    QTest::mouseRelease(view(), Qt::RightButton, Qt::NoModifier, QPoint(350, 350));
    QCOMPARE(doc().m_cameras.size(), size_t(1));
    QVERIFY(view()->m_pathX.empty());
    QVERIFY(doc().IsModified());
  }

  // Answered No, the object stays and remains picked, and the document is unmarked; answered Yes,
  // it is gone, its scene kept, and nothing is picked.
  void deleteToolAsksBeforeDeletingAnObject() {
    VMRObject& object = AddObject();
    Tool(ID_TOOL_DELETE);
    const QPoint at = TopPixel(1000.0, 0.0);
    {
      platform::MessageBoxRecorder recorder;
      recorder.QueueAnswer(platform::IDNO);
      QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier, at);
      QCOMPARE(recorder.Texts(), std::vector<std::string>{"Really want to delete this object?"});
      QCOMPARE(recorder.Requests()[0].type, unsigned(platform::MB_YESNO));
      QCOMPARE(doc().m_scenes[0]->m_objects.size(), size_t(1));
      QCOMPARE(view()->m_pPickedObject, &object);
      QVERIFY(!doc().IsModified());
    }
    {
      platform::MessageBoxRecorder recorder;
      recorder.QueueAnswer(platform::IDYES);
      QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier, at);
      QCOMPARE(recorder.Texts().size(), size_t(1));
      QVERIFY(doc().m_scenes[0]->m_objects.empty());
      QCOMPARE(doc().m_scenes.size(), size_t(1));
      QVERIFY(view()->m_pPickedObject == nullptr);
      QVERIFY(doc().IsModified());
    }
  }

  void deleteToolAsksAboutLightsAndWholeCameras() {
    AddLight("Light07", 1000.0, 1000.0, 0.0);
    VMRCamera& camera = AddCamera("Camera03");
    Tool(ID_TOOL_DELETE);
    platform::MessageBoxRecorder recorder;
    // The two answers are used in order: the first click is refused and the second removes the
    // light, so its question shows twice.
    recorder.QueueAnswer(platform::IDNO);
    recorder.QueueAnswer(platform::IDYES);
    QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier, TopPixel(1000.0, 1000.0));
    QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier, TopPixel(1000.0, 1000.0));
    QVERIFY(doc().m_lights.empty());
    // Any key of a camera asks about the whole camera.
    recorder.QueueAnswer(platform::IDYES);
    QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier,
                      TopPixel(camera.GetKeyPositionX(1), camera.GetKeyPositionY(1)));
    QCOMPARE(recorder.Texts(), (std::vector<std::string>{
                                   "Really want to delete this light: Light07 ?",
                                   "Really want to delete this light: Light07 ?",
                                   "Really want to delete this camera: Camera03 ?"}));
    QVERIFY(doc().m_cameras.empty());
  }

  void deleteCameraToolAsksAboutTheCameraOrOneKey() {
    VMRCamera& camera = AddCamera("Camera01");
    // A third key at (1000, -3000), so deleting key 1 leaves two keys with that one now at index
    // 1.
    camera.AddKey(1000.0, -3000.0, 0.0, 1);
    Tool(ID_TOOL_DELETE_CAMERA);
    platform::MessageBoxRecorder recorder;
    // A later key: that key alone.
    recorder.QueueAnswer(platform::IDYES);
    QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier,
                      TopPixel(camera.GetKeyPositionX(1), camera.GetKeyPositionY(1)));
    QCOMPARE(camera.m_keys.size(), size_t(2));
    QCOMPARE(double(camera.m_keys[1]->m_posX), 1000.0);
    // Key 0: the whole camera; No keeps it.
    recorder.QueueAnswer(platform::IDNO);
    QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier,
                      TopPixel(camera.GetKeyPositionX(0), camera.GetKeyPositionY(0)));
    QCOMPARE(doc().m_cameras.size(), size_t(1));
    QCOMPARE(recorder.Texts(), (std::vector<std::string>{
                                   "Really want to delete this camera path key?",
                                   "Really want to delete this camera: Camera01 ?"}));
    QCOMPARE(camera.m_keys[0]->m_positionSelected, 0);
  }

  void editedCameraKeyStaysWhenItsPathPassesTheMemoryBudget() {
    VMRCamera& camera = AddCamera("Camera01");
    doc().SetModifiedFlag(false);
    // The position path as it was, to show the refused edit leaves it untouched.
    const std::vector<double> pathBefore = camera.m_positionPathX;
    Tool(ID_TOOL_EDIT_CAMERA_KEY);
    // The answer sets x to 500 and the duration to 1000, and writes the members into the controls,
    // so the values stand whichever side the dialog reads on accept.
    m_modals.answer = [](QWidget* modal) {
      if (auto* dialog = dynamic_cast<CCameraKeyframeDlg*>(modal)) {
        dialog->m_posX = 500.0;
        dialog->m_frameContinuance = 1000;
        dialog->UpdateData(false);
        dialog->accept();
      }
    };
    platform::MessageBoxRecorder recorder;
    // A key lasting 1000 frames would need a path of 1001 samples, more than this budget allows,
    // so the edit is turned down with a message.
    model::SetMemoryBudget(1);  // less than the camera already holds
    QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier,
                      TopPixel(camera.GetKeyPositionX(0), camera.GetKeyPositionY(0)));
    // Restored straight after the click, so the same edit below runs under the budget every test
    // ends with.
    model::SetMemoryBudget(0);
    QCOMPARE(m_modals.answered, 1);
    QCOMPARE(recorder.Texts().size(), size_t(1));
    QVERIFY(QString::fromStdString(recorder.Texts()[0])
                .startsWith("Rebuilding the position path of the camera Camera01 needs about"));
    QCOMPARE(camera.m_keys[0]->m_frameContinuance, 50);
    QCOMPARE(double(camera.m_keys[0]->m_posX), -3000.0);
    QCOMPARE(camera.m_positionPathX, pathBefore);
    QVERIFY(!doc().IsModified());
    // Within the budget the same edit is taken.
    QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier,
                      TopPixel(camera.GetKeyPositionX(0), camera.GetKeyPositionY(0)));
    QCOMPARE(camera.m_keys[0]->m_frameContinuance, 1000);
    // The path holds one sample for each frame the keys last: 1000 for key 0 plus 1 for the last
    // key is 1001.
    QCOMPARE(camera.m_positionPathX.size(), size_t(1001));
    QVERIFY(doc().IsModified());
  }

  // The camera-path commands when the computer has no memory for the new
  // path: each says so and leaves the cameras, their keys and paths and the
  // modified flag as they were, and the program goes on.
  void cameraCommandsOutOfMemoryLeaveTheCameras_data() {
    QTest::addColumn<int>("tool");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("dragging a key")
        << int(ID_TOOL_MOVE_CAMERA_KEY)
        << QStringList{"There was not enough memory: the camera key was not moved."};
    QTest::newRow("deleting a key")
        << int(ID_TOOL_DELETE_CAMERA)
        << QStringList{"Really want to delete this camera path key?",
                       "There was not enough memory: the camera key was not deleted."};
    QTest::newRow("editing a key")
        << int(ID_TOOL_EDIT_CAMERA_KEY)
        << QStringList{"There was not enough memory: the camera key was not changed."};
    QTest::newRow("making a camera from a path")
        << int(ID_TOOL_ADD_CAMERA)
        << QStringList{"There was not enough memory: the camera was not made."};
  }

  void cameraCommandsOutOfMemoryLeaveTheCameras() {
    QFETCH(int, tool);
    QFETCH(QStringList, messages);
    // 40 keys, most 1,000 frames apart: paths of 38,051 samples, 304 KB each.
    VMRCamera& camera = AddCamera("Camera01");
    // The sum of the durations gives the path length: 50 + 1000 + 37 × 1000 + 1 = 38,051, times 8
    // bytes is 304,408 bytes, above the 256 KB that fail below.
    camera.m_keys.back()->m_frameContinuance = 1000;
    for (int i = 2; i < 40; ++i)
      camera.AddKey(-1000.0 + 100.0 * i, -3000.0 - 100.0 * (i % 2), 0.0, i < 39 ? 1000 : 1);
    QVERIFY(camera.BuildPaths());
    QCOMPARE(camera.m_positionPathX.size(), size_t(38051));
    doc().SetModifiedFlag(false);
    // A path drawn for a new camera: 2,000 points 50 frames apart.
    if (tool == ID_TOOL_ADD_CAMERA) {
      Tool(tool);
      // 2,000 points 100 mm apart in x, y cycling through 0, 50 and 100.
      for (int i = 0; i < 2000; ++i) {
        view()->m_pathX.push_back(100.0 * i);
        view()->m_pathY.push_back(50.0 * (i % 3));
      }
    } else {
      Tool(tool);
    }
    // A snapshot of every camera's key fields and all six paths, compared with the one taken after
    // the failed command.
    const auto state = [this] {
      std::vector<std::vector<double>> values;
      for (const auto& c : doc().m_cameras) {
        std::vector<double> keys;
        for (const auto& k : c->m_keys)
          keys.insert(keys.end(), {k->m_posX, k->m_posY, k->m_posZ, k->m_targetX, k->m_targetY,
                                   k->m_targetZ, k->m_fov, double(k->m_frameContinuance)});
        values.push_back(keys);
        for (const auto* p : {&c->m_positionPathX, &c->m_positionPathY, &c->m_positionPathZ,
                              &c->m_targetPathX, &c->m_targetPathY, &c->m_targetPathZ})
          values.push_back(*p);
      }
      return values;
    };
    const auto before = state();
    // The key dialog gets a new x, and every dialog is accepted, so each command is carried as far
    // as it goes.
    m_modals.answer = [](QWidget* modal) {
      if (auto* dialog = dynamic_cast<CCameraKeyframeDlg*>(modal)) {
        dialog->m_posX = 500.0;
        dialog->UpdateData(false);
      }
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->accept();
    };
    platform::MessageBoxRecorder recorder;
    // Only the delete row asks a question; the queued Yes lets it reach the path rebuild.
    recorder.QueueAnswer(platform::IDYES);
    const QPoint key = TopPixel(camera.GetKeyPositionX(1), camera.GetKeyPositionY(1));
    // Compared afterwards to show the allocator really refused something during the command.
    const size_t failedBefore = failalloc::FailedCount();
    {
      // While this is in scope, allocations of 256 KB or more fail; the scope ends before the
      // checks, so the test's own allocations are not refused.
      const failalloc::FailLarge noMemory(256 * 1024);
      switch (tool) {
        case ID_TOOL_MOVE_CAMERA_KEY:
          QTest::mousePress(view(), Qt::LeftButton, Qt::NoModifier, key);
          Move(key + QPoint(10, 10));
          Move(key + QPoint(20, 20));  // the drag has ended: no second message
          QTest::mouseRelease(view(), Qt::LeftButton, Qt::NoModifier, key + QPoint(20, 20));
          break;
        case ID_TOOL_ADD_CAMERA:
          QTest::mousePress(view(), Qt::RightButton, Qt::NoModifier, QPoint(350, 350));
          QTest::mouseRelease(view(), Qt::RightButton, Qt::NoModifier, QPoint(350, 350));
          break;
        default: QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier, key); break;
      }
    }
    QVERIFY(failalloc::FailedCount() > failedBefore);
    QStringList texts;
    for (const std::string& text : recorder.Texts()) texts << QString::fromStdString(text);
    QCOMPARE(texts, messages);
    QCOMPARE(doc().m_cameras.size(), size_t(1));
    QVERIFY(state() == before);
    QVERIFY(!doc().IsModified());
    // With the memory back, the same command is taken.
    if (tool == ID_TOOL_DELETE_CAMERA) {
      recorder.QueueAnswer(platform::IDYES);
      QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier, key);
      QCOMPARE(camera.m_keys.size(), size_t(39));
      QCOMPARE(camera.m_positionPathX.size(), size_t(37051));
      QVERIFY(doc().IsModified());
    }
  }

  // The other commands whose memory grows with the document, when the
  // computer has no memory left for it (or the budget refuses it): each
  // says so and leaves the document, as a save writes it, and the modified
  // flag as they were.
  void documentCommandsOutOfMemoryLeaveTheDocument_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<QStringList>("messages");  // each the start of a message shown
    QTest::addColumn<bool>("allocatorFails");
    // Set for the two keyframe rows, where the document is marked after the dialog even though
    // nothing was kept.
    QTest::addColumn<bool>("marked");  // the command marks the document whatever it did
    const QString noMemory = "There was not enough memory: ";
    QTest::newRow("turning an object")
        << int(DC_TURN_OBJECT) << QStringList{noMemory + "the object was not turned."} << true
        << false;
    QTest::newRow("gathering a new camera's targets")
        << int(DC_GATHER_TARGETS) << QStringList{noMemory + "the camera was not made."} << true
        << false;
    QTest::newRow("gathering a new camera's targets past the budget")
        << int(DC_GATHER_TARGETS_REFUSED)
        << QStringList{"Rebuilding the target path of the camera Camera01 needs about"} << false
        << false;
    QTest::newRow("adding a light")
        << int(DC_ADD_LIGHT) << QStringList{noMemory + "the light was not added."} << true << false;
    QTest::newRow("listing the cameras")
        << int(DC_LIST_CAMERAS) << QStringList{noMemory + "the cameras were not listed."} << true
        << false;
    // The view marks the document after the keyframe dialog, whatever the
    // dialog did; the keys are as they were.
    QTest::newRow("deleting an object's key")
        << int(DC_DELETE_OBJECT_KEY)
        << QStringList{"Really want to delete this keyframe setting?",
                       noMemory + "the keys were not changed."}
        << true << true;
    QTest::newRow("editing an object's key")
        << int(DC_EDIT_OBJECT_KEY) << QStringList{noMemory + "the keys were not changed."} << true
        << true;
  }

  void documentCommandsOutOfMemoryLeaveTheDocument() {
    QFETCH(int, command);
    QFETCH(QStringList, messages);
    QFETCH(bool, allocatorFails);
    QFETCH(bool, marked);
    // Switched on before the command, or by the answer to its dialog.
    std::optional<failalloc::FailLarge> noMemory;
    const auto failFromHere = [&noMemory] { noMemory.emplace(256 * 1024); };
    switch (command) {
      case DC_TURN_OBJECT:
        AddKeyedObject();
        Tool(ID_TOOL_ROTATE_OBJECT);
        break;
      case DC_GATHER_TARGETS:
      case DC_GATHER_TARGETS_REFUSED:
        // 2,000 points 50 frames apart: paths of 99,951 samples, 800 KB each.
        Tool(ID_TOOL_ADD_CAMERA);
        for (int i = 0; i < 2000; ++i) {
          view()->m_pathX.push_back(100.0 * i);
          view()->m_pathY.push_back(50.0 * (i % 3));
        }
        // The hook runs in place of the dialog: it asks for targets to be placed, then either
        // starts the allocator failure or lowers the budget, and answers OK.
        view()->m_runDialog = [&, command](QDialog& dialog) {
          dynamic_cast<CCameraPropertyDlg&>(dialog).m_placeTargets = 1;
          if (command == DC_GATHER_TARGETS)
            failFromHere();
          else
            model::SetMemoryBudget(1);
          return int(platform::IDOK);
        };
        break;
      case DC_ADD_LIGHT:
        // A list of 33,000 lights grows by a block of 256 KB or more.
        for (int i = 0; i < 33000; ++i)
          AddLight("Light", 100.0 * (i % 100), 100.0 * (i / 100), 0.0);
        doc().m_lights.shrink_to_fit();
        Tool(ID_TOOL_ADD_LIGHT);
        view()->m_runDialog = [](QDialog&) { return int(platform::IDOK); };
        break;
      case DC_LIST_CAMERAS:
        // 10,000 names of their own, 32 bytes each in the list.
        for (int i = 0; i < 10000; ++i) {
          doc().m_cameras.push_back(std::make_unique<VMRCamera>());
          doc().m_cameras.back()->m_name = "A camera of a long name " + std::to_string(i);
        }
        view()->m_runDialog = [](QDialog&) { return int(platform::IDOK); };
        break;
      case DC_DELETE_OBJECT_KEY:
      case DC_EDIT_OBJECT_KEY:
        // The object is marked picked directly, so the keyframe command acts on it without a
        // click.
        view()->m_pPickedObject = &AddKeyedObject();
        view()->m_runDialog = [&, command](QDialog& dialog) {
          auto& keys = dynamic_cast<CObjectKeyframeDlg&>(dialog);
          keys.OnInitDialog();
          // Key 5 is selected in the strip; the delete row removes it and the edit row opens the
          // single-key dialog on it.
          keys.m_strip->m_selectedKey = 5;
          if (command == DC_DELETE_OBJECT_KEY) {
            keys.OnDeleteKey();
            return int(platform::IDCANCEL);
          }
          // The memory runs out after the single key's dialog has written the key.
          keys.m_runSingleKeyDialog = [&](CSingleKeyframeDlg& single) {
            single.OnInitDialog();
            single.m_rotateZ = 45.0;
            single.m_translateX = -300.0;
            single.UpdateData(false);
            failFromHere();
            single.OnOK();
            return single.GetModalResult();
          };
          keys.OnSetCurrentKey();
          return int(platform::IDCANCEL);
        };
        break;
      default: QFAIL("no such command");
    }
    // Cleared after setup, so only the command can mark the document; the saved bytes, view type
    // and selected camera are the state it must leave.
    doc().SetModifiedFlag(false);
    const std::vector<uint8_t> before = SavedBytes();
    const ViewType viewType = view()->m_viewType;
    const int selectedCamera = view()->m_selectedCamera;

    platform::MessageBoxRecorder recorder;
    recorder.QueueAnswer(platform::IDYES);
    const size_t failedBefore = failalloc::FailedCount();
    const QPoint onObject = TopPixel(1000.0, 0.0);
    // The two target rows and the edit row start the failure in their dialog hooks; every other
    // row fails from before the command.
    if (command != DC_GATHER_TARGETS && command != DC_GATHER_TARGETS_REFUSED &&
        command != DC_EDIT_OBJECT_KEY)
      failFromHere();
    switch (command) {
      case DC_TURN_OBJECT:
        QTest::mousePress(view(), Qt::LeftButton, Qt::NoModifier, onObject);
        Move(onObject + QPoint(50, 0));
        QTest::mouseRelease(view(), Qt::LeftButton, Qt::NoModifier, onObject + QPoint(50, 0));
        break;
      case DC_GATHER_TARGETS:
      case DC_GATHER_TARGETS_REFUSED:
        QTest::mousePress(view(), Qt::RightButton, Qt::NoModifier, QPoint(350, 350));
        QTest::mouseRelease(view(), Qt::RightButton, Qt::NoModifier, QPoint(350, 350));
        break;
      case DC_ADD_LIGHT:
        QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
        break;
      case DC_LIST_CAMERAS: Tool(ID_SELECT_CAMERA); break;
      case DC_DELETE_OBJECT_KEY:
      case DC_EDIT_OBJECT_KEY: Tool(ID_SET_OBJECT_KEYFRAME); break;
      default: break;
    }
    // The failure and the budget are lifted before the checks, so saving the document for
    // comparison can allocate.
    noMemory.reset();
    model::SetMemoryBudget(0);

    // The refused row is turned down by the budget, so no allocator failure is expected for it.
    if (allocatorFails) QVERIFY(failalloc::FailedCount() > failedBefore);
    QStringList texts;
    for (const std::string& text : recorder.Texts()) texts << QString::fromStdString(text);
    QCOMPARE(texts.size(), messages.size());
    // Compared by prefix, since the messages continue with figures after the text checked.
    for (qsizetype i = 0; i < texts.size(); ++i)
      QVERIFY2(texts[i].startsWith(messages[i]), qPrintable(texts[i]));
    QVERIFY(SavedBytes() == before);
    QCOMPARE(doc().IsModified(), marked);
    QCOMPARE(view()->m_viewType, viewType);
    QCOMPARE(view()->m_selectedCamera, selectedCamera);
  }

  // The hit key follows the drag: 10 pixels right and 10 down move it by +100 and -100 mm, and the
  // release deselects it.
  void moveCameraKeyDragsTheHitHandle() {
    VMRCamera& camera = AddCamera("Camera01");
    Tool(ID_TOOL_MOVE_CAMERA_KEY);
    const QPoint at = TopPixel(camera.GetKeyPositionX(1), camera.GetKeyPositionY(1));
    const double x0 = camera.GetKeyPositionX(1), y0 = camera.GetKeyPositionY(1);
    QTest::mousePress(view(), Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(camera.m_keys[1]->m_positionSelected, 1);
    Move(at + QPoint(10, 10));
    QCOMPARE(camera.GetKeyPositionX(1), x0 + 100.0);
    QCOMPARE(camera.GetKeyPositionY(1), y0 - 100.0);
    QTest::mouseRelease(view(), Qt::LeftButton, Qt::NoModifier, at + QPoint(10, 10));
    QCOMPARE(camera.m_keys[1]->m_positionSelected, 0);
    QVERIFY(doc().IsModified());
  }
  void propertyToolOpensEveryHitLightOnADoubleClickOnlyTheFirstOnARelease() {
    double u, v;
    view()->ScreenToWorld(300, 200, &u, &v, false);
    // The second light lies 20 mm, 2 pixels, from the first, so both fall within the hit tolerance
    // of (300, 200).
    VMRLight& first = AddLight("Light01", u, v, 0.0);
    VMRLight& second = AddLight("Light02", u + 20.0, v, 0.0);
    Tool(ID_TOOL_PROPERTY);
    AnswerDialogs(false);
    // A double click opens a dialog for each light hit, two here, and selects both.
    view()->OnLButtonDblClk(0, POINT{300, 200});
    QCOMPARE(m_modals.answered, 2);
    QCOMPARE(first.m_selected, 1);
    QCOMPARE(second.m_selected, 1);
    AnswerDialogs(false);
    // A release opens a dialog only for the first light hit.
    view()->OnLButtonUp(0, POINT{300, 200});
    QCOMPARE(m_modals.answered, 1);
    // The check expects the document marked after these dialogs, though each was cancelled.
    QVERIFY(doc().IsModified());
  }

  void rightClickOnAnObjectPicksItAndShowsThePopupMenu() {
    VMRObject& object = AddObject();
    QStringList entries;
    CloseNextPopup(&entries);
    const QPoint at = TopPixel(1000.0, 0.0);
    QTest::mousePress(view(), Qt::RightButton, Qt::NoModifier, at);
    // The press on the object picks and selects it and shows these three entries.
    QCOMPARE(entries, (QStringList{"Set Object Material", "Set Object Keyframe", "Center Pivot"}));
    QCOMPARE(view()->m_pPickedObject, &object);
    QCOMPARE(object.m_selected, 1);
    // The release that ends the popup goes to the menu, so the view's handler is called directly;
    // it clears the pick and the selection.
    view()->OnRButtonUp(0, POINT{at.x(), at.y()});
    QVERIFY(view()->m_pPickedObject == nullptr);
    QCOMPARE(object.m_selected, 0);
  }

  // --- Edits through dialogs and commands mark the document ---------------------------

  void editsMarkTheDocument_data() {
    QTest::addColumn<int>("tool");
    QTest::addColumn<QString>("edit");
    QTest::newRow("property tool, object material") << int(ID_TOOL_PROPERTY) << "object material";
    QTest::newRow("property tool, light") << int(ID_TOOL_PROPERTY) << "light";
    QTest::newRow("move tool, object material") << int(ID_TOOL_MOVE_OBJECT) << "object material";
    QTest::newRow("move tool, light") << int(ID_TOOL_MOVE_OBJECT) << "light";
    QTest::newRow("center pivot") << int(ID_TOOL_MOVE_OBJECT) << "center pivot";
    QTest::newRow("background colour") << int(ID_TOOL_MOVE_OBJECT) << "background colour";
  }

  void editsMarkTheDocument() {
    QFETCH(int, tool);
    QFETCH(QString, edit);
    VMRObject& object = AddObject();
    // A centre at x = 500 makes centring the pivot shift the vertices by -500, so vertex 0 moves
    // from 0 to -500.
    object.m_centerX = 500.0;
    VMRLight& light = AddLight("Light01", -3000.0, 3000.0, 0.0);
    Tool(tool);
    QVERIFY(!doc().IsModified());
    const QPoint onObject = TopPixel(1000.0, 0.0);
    // Each row makes one edit through a dialog or a command and then checks that the document is
    // marked.
    if (edit == "object material") {
      AnswerDialogs(true);
      view()->OnLButtonDblClk(0, POINT{onObject.x(), onObject.y()});
      QCOMPARE(object.m_selected, 0);
    } else if (edit == "light") {
      const QPoint onLight = TopPixel(-3000.0, 3000.0);
      AnswerDialogs(true);
      view()->OnLButtonDblClk(0, POINT{onLight.x(), onLight.y()});
      QCOMPARE(light.m_selected, 1);
    } else if (edit == "center pivot") {
      QTest::mousePress(view(), Qt::LeftButton, Qt::NoModifier, onObject);
      QTest::mouseRelease(view(), Qt::LeftButton, Qt::NoModifier, onObject);
      QCOMPARE(view()->m_pPickedObject, &object);
      QVERIFY(!doc().IsModified());
      QVERIFY(m_shown.frame->ExecuteCommand(ID_CENTER_PIVOT));
      QCOMPARE(double(object.m_vertices[0]->m_x), -500.0);
    } else {
      // The stub answers the colour dialog with RGB(1, 2, 3) and true, so the command takes the
      // colour without a window.
      dlg::CommonDialogStub stub(
          [](platform::COLORREF& color) {
            color = platform::RGB(1, 2, 3);
            return true;
          },
          {});
      QVERIFY(m_shown.frame->ExecuteCommand(ID_EDIT_BACKGROUND_COLOR));
      QCOMPARE(doc().m_bgRed, uint8_t(1));
    }
    QVERIFY(doc().IsModified());
  }

  // --- The picked object and a document whose items are replaced ---------------------

  void replacedItemsLeaveNoPickedObject_data() {
    QTest::addColumn<QString>("pick");
    QTest::addColumn<QString>("replace");
    QTest::addColumn<QString>("then");
    // Three ways to pick, two ways to replace the document and two drags afterwards: twelve rows.
    for (const char* pick : {"move press", "scale press", "right click"})
      for (const char* replace : {"new", "open"})
        for (const char* then : {"rotate release", "scale drag"})
          QTest::addRow("%s, %s, %s", pick, replace, then) << pick << replace << then;
  }

  void replacedItemsLeaveNoPickedObject() {
    QFETCH(QString, pick);
    QFETCH(QString, replace);
    QFETCH(QString, then);
    // A document of one triangle, as a file to open.
    const QString path = QDir(m_env.Files()).filePath("triangle.lrdl");
    {
      CVelmoraDoc saved;
      saved.OnNewDocument();
      // Given the new document's own frame count, so the opened document has one key for each of
      // its frames.
      AddTriangle(saved, Rgb{0, 0, 0}, 2000.0, 0.0, 0.0, 0.0, saved.m_frameCount);
      QVERIFY(saved.OnSaveDocument(path.toStdString()));
    }
    AddObject();
    const QPoint onObject = TopPixel(1000.0, 0.0);
    if (pick == "right click") {
      QStringList entries;
      CloseNextPopup(&entries);
      // The release that ends the popup menu is the menu's.
      QTest::mousePress(view(), Qt::RightButton, Qt::NoModifier, onObject);
      QVERIFY(!entries.isEmpty());
    } else {
      Tool(pick == "move press" ? ID_TOOL_MOVE_OBJECT : ID_TOOL_SCALE_OBJECT);
      QTest::mousePress(view(), Qt::LeftButton, Qt::NoModifier, onObject);
      QTest::mouseRelease(view(), Qt::LeftButton, Qt::NoModifier, onObject);
    }
    // Every way of picking leaves a picked object, which replacing the document must clear.
    QVERIFY(view()->m_pPickedObject != nullptr);

    if (replace == "new")
      QVERIFY(doc().OnNewDocument());
    else
      QVERIFY(doc().OnOpenDocument(path.toStdString()));
    QVERIFY(view()->m_pPickedObject == nullptr);
    // The keys of the new document's objects, to compare after the drag.
    const auto keys = [this] {
      std::vector<std::array<double, 8>> all;
      for (const auto& scene : doc().m_scenes)
        for (const auto& object : scene->m_objects)
          for (const auto& k : object->m_keys)
            all.push_back({k->m_scaleX, k->m_scaleY, k->m_scaleZ, k->m_rotX, k->m_rotY, k->m_rotZ,
                           double(k->m_scaleKeyed), double(k->m_rotationKeyed)});
      return all;
    };
    const auto before = keys();
    // A new document has no objects, so its list is empty; the opened file has the triangle's
    // keys.
    QCOMPARE(before.empty(), replace == "new");

    // A press on empty ground picks nothing; the release or the drag that
    // follows must reach no object, old or new.
    const QPoint ground = TopPixel(-3000.0, -3000.0);
    Tool(then == "rotate release" ? ID_TOOL_ROTATE_OBJECT : ID_TOOL_SCALE_OBJECT);
    QTest::mousePress(view(), Qt::LeftButton, Qt::NoModifier, ground);
    // 40 pixels left: enough to scale or turn an object if one were still picked.
    Move(ground + QPoint(-40, 0));
    QTest::mouseRelease(view(), Qt::LeftButton, Qt::NoModifier, ground + QPoint(-40, 0));
    QVERIFY(view()->m_pPickedObject == nullptr);
    QVERIFY(!doc().IsModified());
    QVERIFY(keys() == before);
  }

  void toolCursorsFollowTheTool() {
    // Compares the shown cursor's image with the resource's, since two cursors loaded separately
    // are different objects.
    const auto shows = [this](int cursorId) {
      return view()->cursor().pixmap().toImage() == LoadAppCursor(cursorId).pixmap().toImage();
    };
    // The zoom cursor loads and differs from the one shown at start, so the checks below can tell
    // the cursors apart.
    QVERIFY(!LoadAppCursor(IDC_CURSOR_ZOOM).pixmap().isNull());
    QVERIFY(!shows(IDC_CURSOR_ZOOM));
    QVERIFY(shows(IDC_CURSOR_NO_TOOL));
    Tool(ID_TOOL_ZOOM);
    QVERIFY(shows(IDC_CURSOR_ZOOM));
    // The property tool keeps the cursor last shown.
    Tool(ID_TOOL_PROPERTY);
    QVERIFY(shows(IDC_CURSOR_ZOOM));
    Tool(ID_TOOL_DELETE_CAMERA);
    QVERIFY(shows(IDC_CURSOR_DELETE));
    QVERIFY(view()->OnSetCursor());
  }
};

LORINDEL_APP_TEST_MAIN(CVelmoraViewToolsTest)
#include "CVelmoraViewToolsTest.moc"
