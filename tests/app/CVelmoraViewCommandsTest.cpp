// The view's keyboard, the model drop from the palette and the view-state
// and document commands, on a real window: a sample model added at a point
// of the top view, each refusal of a drop with its message, the arrow keys'
// zoom limits and frame steps, and the commands' effects on view and document.

#include <QApplication>
#include <QLabel>
#include <QtTest>

#include <cmath>
#include <functional>
#include <string>

#include "AppTestEnvironment.h"
#include "ViewTestScene.h"
#include "app/CMainFrame.h"
#include "app/CVelmoraView.h"
#include "app/Messages.h"
#include "res/Resource.h"
#include "app/dialogs/CSceneParameterDlg.h"
#include "app/dialogs/CSelectCameraDlg.h"
#include "app/dialogs/CommonDialogs.h"
#include "model/CVelmoraDoc.h"
#include "model/MemoryBudget.h"
#include "model/VMRCamera.h"
#include "platform/MessageBox.h"
#include "tools/ThreeDsWriter.h"

using namespace viewtest;

namespace {

const std::string kBoxModel = std::string(LORINDEL_SOURCE_DIR) + "/3dlib/box.3ds";

}  // namespace

// Each test slot runs on a freshly shown frame: init shows it and caches its view and document,
// and cleanup resets it. The raw pointers are therefore valid only between those two calls.
class CVelmoraViewCommandsTest : public QObject {
  Q_OBJECT

public:
  // The environment is held by reference, so it must outlive the test object. The test reads from
  // it the directory that files written by the tests go into.
  explicit CVelmoraViewCommandsTest(AppTestEnvironment& environment) : m_env(environment) {}

private slots:
  void init() {
    // If Show fails, QVERIFY returns from init early, m_view and m_doc stay null, and Qt Test
    // skips the test body.
    QVERIFY(m_shown.Show());
    m_view = m_shown.view;
    m_doc = m_shown.doc.get();
  }

  void cleanup() {
    // The pointers are cleared along with the reset, so a stale view or document from one test
    // cannot leak into the next.
    m_shown.Reset();
    m_view = nullptr;
    m_doc = nullptr;
  }

  // The screen point that shows view coordinates (u, v) of the top view at 1 mm a pixel.
  QPoint ScreenPointOf(double u, double v) {
    // The window centre maps to view origin (0, 0), and the v axis is flipped because client y
    // grows downward. In a window 800 by 600, (1234, 567) gives client point (1634, -267), which
    // mapToGlobal then turns into screen coordinates.
    const QPoint client(int(m_view->GetWindowWidth() / 2 + u),
                        int(m_view->GetWindowHeight() / 2 - v));
    return m_view->mapToGlobal(client);
  }

  int Drop(const QPoint& screen, std::string path) {
    // The point and the path are locals passed by address through WPARAM and LPARAM. This works
    // because WindowProc handles the message before Drop returns and the locals go out of scope.
    POINT point{screen.x(), screen.y()};
    // A return of 0 is what addsSampleModelAtTheDropPoint expects from a drop that is accepted.
    return int(m_view->WindowProc(WM_ADD_MODEL, reinterpret_cast<WPARAM>(&point),
                                  reinterpret_cast<LPARAM>(&path)));
  }

  void addsSampleModelAtTheDropPoint_data() {
    QTest::addColumn<bool>("center");
    // The row answers the centring question with No, so the objects keep the coordinates the file
    // gave them.
    QTest::newRow("kept where the file put them") << false;
    QTest::newRow("placed at center") << true;
  }

  void addsSampleModelAtTheDropPoint() {
    QFETCH(bool, center);
    // At scale 1.0 with an orthographic projection, one pixel is one view unit. This is what lets
    // ScreenPointOf turn millimetres straight into pixels.
    m_view->m_scale = 1.0;
    m_view->SetOrthoProjection();
    // Forty frames with the current frame at 7 checks two things: the new objects get one key per
    // frame, and every key gets the drop position, not only the current one.
    m_doc->m_frameCount = 40;
    m_doc->m_currentFrame = 7;
    platform::MessageBoxRecorder boxes;
    // The recorder hands out queued answers in order. Here the single queued answer decides the
    // one centring question the drop asks.
    boxes.QueueAnswer(center ? platform::IDYES : platform::IDNO);

    // 1234 mm right and 567 mm up snap toward zero to 1230 and 560.
    QCOMPARE(Drop(ScreenPointOf(1234, 567), kBoxModel), 0);

    QCOMPARE(boxes.Texts(), std::vector<std::string>{"Place all objects at center?"});
    // Masking with MB_TYPEMASK keeps only the button set, so icon or default-button flags in the
    // request do not affect the check.
    QCOMPARE(boxes.Requests()[0].type & platform::MB_TYPEMASK, unsigned(platform::MB_YESNO));
    QCOMPARE(m_doc->m_scenes.size(), size_t(1));
    const VMRScene& scene = *m_doc->m_scenes[0];
    QVERIFY(!scene.m_objects.empty());
    for (const auto& object : scene.m_objects) {
      QCOMPARE(object->m_keys.size(), size_t(40));
      for (const auto& key : object->m_keys) {
        QCOMPARE(key->m_posX, 1230.0);
        QCOMPARE(key->m_posY, 560.0);
        QCOMPARE(key->m_posZ, 0.0);
      }
      if (center) {
        // With centring, each object's extent is symmetric about its own origin on all three axes.
        QCOMPARE(object->m_minX, -object->m_maxX);
        QCOMPARE(object->m_minY, -object->m_maxY);
        QCOMPARE(object->m_minZ, -object->m_maxZ);
      }
    }
    QVERIFY(m_doc->IsModified());
    // The scene bounds now hold the model.
    QVERIFY(m_doc->GetSceneWidth() > 2000.0);
  }

  void centeringKeepsOrMovesTheModel() {
    // "No" leaves the vertices where the file put them; "Yes" centres them.
    platform::MessageBoxRecorder boxes;
    // Two queued answers for two drops: the first drop receives No and the second receives Yes.
    boxes.QueueAnswer(platform::IDNO);
    boxes.QueueAnswer(platform::IDYES);
    const QPoint at = m_view->mapToGlobal(m_view->rect().center());
    Drop(at, kBoxModel);
    Drop(at, kBoxModel);
    // Each accepted drop adds its own scene, so two drops give two scenes with the same box in
    // each.
    QCOMPARE(m_doc->m_scenes.size(), size_t(2));
    const VMRObject& kept = *m_doc->m_scenes[0]->m_objects[0];
    const VMRObject& centred = *m_doc->m_scenes[1]->m_objects[0];
    const double keptCentre = (kept.m_minX + kept.m_maxX) / 2;
    QCOMPARE(centred.m_minX + centred.m_maxX, 0.0);
    // The centred extent is the kept extent shifted by its midpoint. For example, a kept span of
    // 10 to 30 has its centre at 20, so the centred span runs from -10 to 10.
    QCOMPARE(centred.m_minX, kept.m_minX - keptCentre);
  }

  void refusesDropsWithTheirMessages_data() {
    QTest::addColumn<int>("viewType");
    QTest::addColumn<int>("scenesBefore");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");
    QTest::newRow("left view") << int(VT_LEFT) << 0 << QString::fromStdString(kBoxModel)
                               << "Please switch to top view to add furniture.";
    QTest::newRow("perspective view") << int(VT_PERSPECTIVE) << 0
                                      << QString::fromStdString(kBoxModel)
                                      << "Please switch to top view to add furniture.";
    // To reach the limit, the test body pushes 255 empty scenes straight into the list. Pushing
    // them directly does not mark the document modified, so the final IsModified check still
    // holds.
    QTest::newRow("255 scenes") << int(VT_TOP) << 255 << QString::fromStdString(kBoxModel)
                                << "Can not add more than 255 scenes.";
    // An empty path is refused silently. The expected message is empty, and the test turns that
    // into an empty list of message texts.
    QTest::newRow("empty path") << int(VT_TOP) << 0 << QString() << QString();
    QTest::newRow("unreadable file") << int(VT_TOP) << 0 << m_env.Files() + "/missing.3ds"
                                     << "Cannot open the file " + m_env.Files() + "/missing.3ds.";
  }

  void refusesDropsWithTheirMessages() {
    QFETCH(int, viewType);
    QFETCH(int, scenesBefore);
    QFETCH(QString, path);
    QFETCH(QString, message);
    m_view->m_viewType = ViewType(viewType);
    // The scenes are pushed before the recorder is created, so only messages caused by the drop
    // itself are recorded.
    for (int i = 0; i < scenesBefore; ++i) m_doc->m_scenes.push_back(std::make_unique<VMRScene>());
    platform::MessageBoxRecorder boxes;

    Drop(m_view->mapToGlobal(m_view->rect().center()), path.toStdString());

    const std::vector<std::string> expected =
        message.isEmpty() ? std::vector<std::string>{}
                          : std::vector<std::string>{message.toStdString()};
    QCOMPARE(boxes.Texts(), expected);
    // Whatever the refusal, the scene count must be unchanged and the document must not be marked
    // modified.
    QCOMPARE(m_doc->m_scenes.size(), size_t(scenesBefore));
    QVERIFY(!m_doc->IsModified());
  }

  void dropStopsPlayback() {
    // Playback runs on timer 1, and the drop is expected to stop that timer.
    m_view->OnPlayMovie();
    QVERIFY(m_view->IsTimerRunning(1));
    platform::MessageBoxRecorder boxes;
    Drop(m_view->mapToGlobal(m_view->rect().center()), kBoxModel);
    QVERIFY(!m_view->IsTimerRunning(1));
    // The frame keys step again at once.
    const int frame = m_doc->m_currentFrame;
    // OnKeyDown is called directly rather than through a key click. Stepping one frame right shows
    // that the arrow keys are no longer blocked by playback.
    m_view->OnKeyDown(Qt::Key_Right);
    QCOMPARE(m_doc->m_currentFrame, frame + 1);
  }

  void refusesAModelOfTooManyObjects() {
    threeds::Model model;
    threeds::Mesh mesh;
    // A single triangle of three vertices and one face is the smallest mesh the writer needs. The
    // fourth face value is passed as it stands.
    mesh.vertices = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
    mesh.faces = {{0, 1, 2, 0}};
    // The model is 65530 copies of the same named triangle object, written to a file. The drop is
    // expected to refuse it whole, leaving no scene and an unmodified document.
    model.objects.assign(65530, threeds::NamedObject{"o", mesh});
    const std::string path = (m_env.Files() + "/many.3ds").toStdString();
    QVERIFY(threeds::WriteFile(path, threeds::BuildFile(model)));
    platform::MessageBoxRecorder boxes;
    Drop(m_view->mapToGlobal(m_view->rect().center()), path);
    QCOMPARE(boxes.Texts(), std::vector<std::string>{
                                "Can not add scene which includes more than 65530 objectss."});
    QVERIFY(m_doc->m_scenes.empty());
    QVERIFY(!m_doc->IsModified());
  }

  // Drops and frame counts whose keys would take more memory than the
  // document may have are refused before the memory is taken; a drop that
  // runs out of memory all the same is reported. Each leaves the document
  // as it was.
  void costlyStepsLeaveTheDocument_data() {
    // A value of 0 in this column means the row exercises the scene parameters command instead of
    // a drop.
    QTest::addColumn<int>("emptyMeshes");  // a drop of this many; 0: the scene settings
    QTest::addColumn<int>("frames");       // the document's, or the settings' new count
    QTest::addColumn<bool>("outOfMemory");  // the allocator fails on the way
    QTest::addColumn<QString>("message");
    QTest::newRow("1,000 empty meshes at 20,000 frames")
        << 1000 << 20000 << false
        << "Dropping empty.3ds needs about 1.9 GB for its 1,000 objects at 20,000 frames; this "
           "computer can give the document about 64 MB more. The model was not added.";
    QTest::newRow("20,000 frames for 150 objects")
        << 0 << 20000 << false
        << "Changing to 20,000 frames needs about 290 MB for the 150 objects; this computer can "
           "give the document about 56 MB more. The scene settings were not changed.";
    QTest::newRow("a drop that runs out of memory")
        << 10 << 500 << true << "There was not enough memory: %1 was not added.";
  }

  void costlyStepsLeaveTheDocument() {
    QFETCH(int, emptyMeshes);
    QFETCH(int, frames);
    QFETCH(bool, outOfMemory);
    QFETCH(QString, message);
    // The document's memory budget is set to 64 MB (64 shifted left by 20). This makes the cost
    // checks in the two refusal rows trip, and those rows' messages state the remaining headroom.
    model::SetMemoryBudget(uint64_t(64) << 20);
    const std::string path = (m_env.Files() + "/empty.3ds").toStdString();
    threeds::ChunkWriter w;
    // Builds a minimal chunked file by hand: a main chunk holding a version chunk, then an editor
    // chunk holding one named object with an empty name. The named object contains as many empty
    // triangle mesh chunks as the row asks for.
    w.Begin(threeds::kMain).Begin(threeds::kVersion).U32(threeds::kFileVersion).End();
    w.Begin(threeds::kEditor).Begin(threeds::kNamedObject).String("");
    for (int i = 0; i < emptyMeshes; ++i) w.Begin(threeds::kTriangleMesh).End();
    // The three End calls close the named object, the editor and the main chunk, in that order.
    w.End().End().End();
    QVERIFY(threeds::WriteFile(path, w.Finish()));
    if (emptyMeshes == 0) {
      // The settings row needs 150 existing objects so that resizing their keys to 20,000 frames
      // has a cost. Each triangle is placed at a different x and gets keys for the current frame
      // count.
      for (int i = 0; i < 150; ++i) AddTriangle(*m_doc, Rgb{0, 0, 255}, 100, i, 0, 0, m_doc->m_frameCount);
    } else {
      // The drop rows set the document's frame count directly. The keys the dropped objects would
      // need then scale with that count.
      m_doc->m_frameCount = frames;
    }
    // The frame count, scene count and background red are recorded before the step. The checks at
    // the end compare against them to prove the document was left as it was.
    const int frameCount = m_doc->m_frameCount;
    const size_t scenes = m_doc->m_scenes.size();
    m_doc->m_bgRed = 7;
    // The dialog stub asks for the row's frame count and changes background red to 99. If the
    // settings were applied even partly, the final check that red is still 7 would fail.
    m_view->m_runDialog = [&](QDialog& dialog) {
      auto& params = dynamic_cast<CSceneParameterDlg&>(dialog);
      params.m_frameCount = unsigned(frames);
      params.m_bgRed = 99;
      return int(platform::IDOK);
    };
    // The user's answers, and an allocator that fails once the drop has
    // begun to key the objects.
    std::vector<std::string> texts;
    // The previous message box handler is kept and restored after the step, so later tests get the
    // usual handler back.
    const platform::MessageBoxHandler previous = platform::SetMessageBoxHandler(
        [&](const platform::MessageBoxRequest& request) {
          texts.push_back(request.text);
          // The allocator failure is simulated by throwing std::bad_alloc at the centring
          // question. By the code's comment above, that question comes once the drop has begun
          // keying the objects. Every other box gets its default answer.
          if (outOfMemory && request.text == "Place all objects at center?") throw std::bad_alloc();
          return platform::DefaultAnswer(request.type);
        });
    if (emptyMeshes == 0) {
      QVERIFY(m_shown.frame->ExecuteCommand(ID_EDIT_SCENE_PARAMETER));
    } else {
      Drop(m_view->mapToGlobal(m_view->rect().center()), path);
    }
    // The handler and the budget are restored before any QCOMPARE, because a failing comparison
    // returns from the test early and would skip the restore.
    platform::SetMessageBoxHandler(previous);
    // A budget of 0 is what the test sets after the step, putting the budget back as the next
    // tests expect.
    model::SetMemoryBudget(0);

    // The last box shown must be the refusal or the memory report. For the out-of-memory row, arg
    // fills in the file path at %1.
    QCOMPARE(texts.back(), message.arg(QString::fromStdString(path)).toStdString());
    QCOMPARE(m_doc->m_scenes.size(), scenes);
    QCOMPARE(m_doc->m_frameCount, frameCount);
    // Every object that remains must still have exactly one key per original frame, so a refused
    // step must not have resized any key list.
    for (const auto& scene : m_doc->m_scenes)
      for (const auto& object : scene->m_objects) QCOMPARE(object->m_keys.size(), size_t(frameCount));
    QCOMPARE(m_doc->m_bgRed, uint8_t(7));
    QVERIFY(!m_doc->IsModified());
  }

  // --- Keyboard ---------------------------------------------------------------------

  void arrowKeysZoomWithinLimits_data() {
    QTest::addColumn<int>("viewType");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("presses");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("expected");
    // The orthographic scale is capped at 80, so one press from 79.8 lands exactly on 80 rather
    // than going past it.
    QTest::newRow("up at 79.8 stops at 80") << int(VT_TOP) << int(Qt::Key_Up) << 1 << 79.8 << 80.0;
    // The orthographic scale has a floor of 0.5, so a press from 0.7 stops there.
    QTest::newRow("down at 0.7 stops at 0.5") << int(VT_LEFT) << int(Qt::Key_Down) << 1 << 0.7 << 0.5;
    // Eleven presses take the scale from 10 to 15.5. That is 0.5 a press in this range, and the
    // result stays under the cap.
    QTest::newRow("eleven ups from 10") << int(VT_FRONT) << int(Qt::Key_Up) << 11 << 10.0 << 15.5;
    // In perspective, the arrow keys move the orbit distance instead of the scale, by 200 a press
    // here.
    QTest::newRow("perspective up") << int(VT_PERSPECTIVE) << int(Qt::Key_Up) << 1 << 10000.0 << 10200.0;
    QTest::newRow("perspective down") << int(VT_PERSPECTIVE) << int(Qt::Key_Down) << 1 << 10000.0 << 9800.0;
    // The orbit distance has a floor of 1, so a press down from 1.01 stops at 1.
    QTest::newRow("perspective stays at 1") << int(VT_PERSPECTIVE) << int(Qt::Key_Down) << 1 << 1.01 << 1.0;
  }

  void arrowKeysZoomWithinLimits() {
    QFETCH(int, viewType);
    QFETCH(int, key);
    QFETCH(int, presses);
    QFETCH(double, start);
    QFETCH(double, expected);
    m_view->m_viewType = ViewType(viewType);
    const bool perspective = viewType == VT_PERSPECTIVE;
    (perspective ? m_view->m_orbitDistance : m_view->m_scale) = start;
    for (int i = 0; i < presses; ++i) QTest::keyClick(m_view, Qt::Key(key));
    const double value = perspective ? m_view->m_orbitDistance : m_view->m_scale;
    // A tolerance of 1e-9 absorbs rounding from repeated steps. On failure the message prints the
    // value to 17 significant digits so the difference can be seen.
    QVERIFY2(std::fabs(value - expected) < 1e-9, qPrintable(QString::number(value, 'g', 17)));
  }

  void arrowKeysStepFrames() {
    m_doc->m_frameCount = 5;
    m_doc->m_currentFrame = 0;
    // Key clicks go through the widget's key handling, unlike the direct OnKeyDown call in
    // dropStopsPlayback.
    QTest::keyClick(m_view, Qt::Key_Right);
    QCOMPARE(m_doc->m_currentFrame, 1);
    // The frame counter shows the current frame and the frame count, each right-aligned in five
    // characters.
    QCOMPARE(m_shown.frame->m_frameCounter->text(), QString("    1:    5"));
    QTest::keyClick(m_view, Qt::Key_Left);
    QTest::keyClick(m_view, Qt::Key_Left);
    // Frame 1 steps left to 0, then wraps to 4, the last of 5 frames.
    QCOMPARE(m_doc->m_currentFrame, 4);
    // Ignored while playing.
    m_view->m_playing = 1;
    QTest::keyClick(m_view, Qt::Key_Right);
    QCOMPARE(m_doc->m_currentFrame, 4);
    m_view->m_playing = 0;
  }

  void letterKeysSwitchViewsWhateverTheShiftState_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("viewType");
    QTest::newRow("P") << int(Qt::Key_P) << int(Qt::NoModifier) << int(VT_PERSPECTIVE);
    // With Shift held, the letter still switches the view.
    QTest::newRow("Shift+P") << int(Qt::Key_P) << int(Qt::ShiftModifier) << int(VT_PERSPECTIVE);
    QTest::newRow("F") << int(Qt::Key_F) << int(Qt::NoModifier) << int(VT_FRONT);
    QTest::newRow("Shift+L") << int(Qt::Key_L) << int(Qt::ShiftModifier) << int(VT_LEFT);
  }

  void letterKeysSwitchViewsWhateverTheShiftState() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, viewType);
    QTest::keyClick(m_view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(int(m_view->m_viewType), viewType);
    // T switches back to the top view, so each row also checks the way back.
    QTest::keyClick(m_view, Qt::Key_T);
    QCOMPARE(int(m_view->m_viewType), int(VT_TOP));
  }

  void keysRunTheRenderCommands() {
    std::vector<int> runs;
    // Each of the three render commands is bound to a recorder that logs its id instead of
    // rendering.
    for (int id : {ID_RENDER_PREVIEW, ID_RENDER_PREVIEW_STROKE, ID_RENDER_SWF_MOVIE})
      m_shown.frame->BindCommand(id, [&runs, id] { runs.push_back(id); });
    // Five keys are pressed and four runs are expected, in this order. One of the keys runs none
    // of the three bound commands, and two of them both run the stroke preview.
    for (Qt::Key key : {Qt::Key_V, Qt::Key_Space, Qt::Key_CapsLock, Qt::Key_R, Qt::Key_X})
      QTest::keyClick(m_view, key);
    QCOMPARE(runs, (std::vector<int>{ID_RENDER_PREVIEW, ID_RENDER_PREVIEW_STROKE,
                                     ID_RENDER_PREVIEW_STROKE, ID_RENDER_SWF_MOVIE}));
  }

  void cameraKeyRefusesWithoutCamera() {
    platform::MessageBoxRecorder boxes;
    // The document has no cameras, so the camera key only shows the message and leaves the view in
    // top view.
    QTest::keyClick(m_view, Qt::Key_C);
    QCOMPARE(boxes.Texts(), std::vector<std::string>{
                                "Please set up a custom camera to switch to camera mode."});
    QCOMPARE(int(m_view->m_viewType), int(VT_TOP));
  }

  // --- Commands ----------------------------------------------------------------------

  void showCommandsToggleAndTick() {
    CMainFrame& frame = *m_shown.frame;
    // The grid starts shown.
    QCOMPARE(m_view->m_showGrid, 1);
    QVERIFY(frame.ExecuteCommand(ID_VIEW_SHOW_GRID));
    QCOMPARE(m_view->m_showGrid, 0);
    frame.UpdateCommandUI();
    // The grid menu command and the grid button share one flag. UpdateCommandUI must run before a
    // check mark reflects a change.
    QVERIFY(!frame.GetCommandAction(ID_SHOW_GRID_BUTTON)->isChecked());
    QVERIFY(frame.ExecuteCommand(ID_SHOW_GRID_BUTTON));
    QCOMPARE(m_view->m_showGrid, 1);
    frame.UpdateCommandUI();
    QVERIFY(frame.GetCommandAction(ID_VIEW_SHOW_GRID)->isChecked());

    // Path tags start hidden. One run of the command shows them and ticks their menu entry.
    QCOMPARE(m_view->m_showPathTag, 0);
    QVERIFY(frame.ExecuteCommand(ID_VIEW_SHOW_PATH_TAG));
    QCOMPARE(m_view->m_showPathTag, 1);
    frame.UpdateCommandUI();
    QVERIFY(frame.GetCommandAction(ID_VIEW_SHOW_PATH_TAG)->isChecked());
  }

  // Each command that changes what the view shows shows it at once: the
  // picture right after the command is the one a redraw gives, and it differs
  // from the picture before.
  void commandsShowTheirChangeAtOnce() {
    VMRObject& object = AddBox(*m_doc, 100, 200, 0, 300, 600, 50, 10);
    // The centre is set to the middle of the box's extents, 200, 400 and 25.
    object.m_centerX = 200, object.m_centerY = 400, object.m_centerZ = 25;
    // Two position keys: the path is drawn, as a line or as tags.
    for (size_t k = 0; k < object.m_keys.size(); ++k) object.m_keys[k]->m_posX = 40.0 * double(k);
    object.m_keys.front()->m_positionKeyed = 1;
    object.m_keys.back()->m_positionKeyed = 1;
    // The popup commands act on the picked object, so the box is picked for the material, keyframe
    // and pivot cases.
    m_view->m_pPickedObject = &object;

    struct Case {
      const char* name;
      int command;
      std::function<void()> prepare;  // the state before the command
      std::function<int(QDialog&)> dialog;  // what the command's dialog does
    };
    const auto ok = [](QDialog&) { return int(platform::IDOK); };
    // The cases run in order on one document, so each one starts from the state the previous case
    // left.
    const Case cases[] = {
        {"grid button", ID_SHOW_GRID_BUTTON, {}, {}},
        {"grid menu", ID_VIEW_SHOW_GRID, {}, {}},
        {"path tags", ID_VIEW_SHOW_PATH_TAG, {}, {}},
        {"scene parameters", ID_EDIT_SCENE_PARAMETER, [this] { m_doc->m_currentFrame = 5; },
         [](QDialog& dialog) {
           dynamic_cast<CSceneParameterDlg&>(dialog).m_bgGreen = 90;
           return int(platform::IDOK);
         }},
        {"object material", ID_SET_OBJECT_MATERIAL, {},
         [&object](QDialog&) {
           // The colour buttons change the object while the dialog is up.
           object.m_material.m_diffuse.m_red = 255;
           object.m_material.m_diffuse.m_green = 0;
           return int(platform::IDCANCEL);
         }},
        {"object keyframe", ID_SET_OBJECT_KEYFRAME, {},
         [&object, this](QDialog&) {
           // The key at the current frame is indexed directly, so the current frame must be within
           // the object's keys.
           object.m_keys[size_t(m_doc->m_currentFrame)]->m_posY += 300.0;
           return int(platform::IDOK);
         }},
        {"centre pivot", ID_CENTER_PIVOT, {}, {}},
        {"tool clears the selection", ID_TOOL_ZOOM, [&object] { object.m_selected = 1; }, ok},
    };
    for (const Case& c : cases) {
      if (c.prepare) c.prepare();
      m_view->m_runDialog = c.dialog;
      // The view is redrawn before each command so that "before" reflects the state left by the
      // previous case.
      m_view->DrawScene();
      const QImage before = Picture(*m_view);
      QVERIFY2(m_shown.frame->ExecuteCommand(c.command), c.name);
      // The "after" picture is taken with no redraw, so it matches "redrawn" only if the command
      // itself drew the change.
      const QImage after = Picture(*m_view);
      m_view->DrawScene();
      const QImage redrawn = Picture(*m_view);
      QVERIFY2(before != redrawn, c.name);
      QVERIFY2(after == redrawn, c.name);
    }
    // The dialog hook and the pick are cleared, because the pick points at an object owned by this
    // test's document.
    m_view->m_runDialog = {};
    m_view->m_pPickedObject = nullptr;
  }

  void resetRestoresScalePanAndOrbit() {
    m_view->m_viewType = VT_LEFT;
    m_view->m_scale = 3.0, m_view->m_panX = 5.0, m_view->m_panY = -7.0;
    m_view->m_orbitDistance = 123.0, m_view->m_elevation = 0.1, m_view->m_azimuth = 0.2;
    // Reset restores scale 10, zero pan and an orbit distance of 10000 with both angles at a
    // quarter turn. It leaves the view type as it was.
    QVERIFY(m_shown.frame->ExecuteCommand(ID_VIEW_RESET));
    QCOMPARE(m_view->m_scale, 10.0);
    QCOMPARE(m_view->m_panX, 0.0);
    QCOMPARE(m_view->m_panY, 0.0);
    QCOMPARE(m_view->m_orbitDistance, 10000.0);
    QCOMPARE(m_view->m_elevation, M_PI * 0.25);
    QCOMPARE(m_view->m_azimuth, M_PI * 0.25);
    QCOMPARE(int(m_view->m_viewType), int(VT_LEFT));
  }

  void fitSceneFitsTheBounds() {
    VMRObject& box = AddBox(*m_doc, 1000, -3000, 0, 9000, 1000, 500, 10);
    // The world extents are set by hand so that ComputeSceneBounds has fixed bounds to take.
    box.m_worldMinX = 1000, box.m_worldMinY = -3000, box.m_worldMinZ = 0;
    box.m_worldMaxX = 9000, box.m_worldMaxY = 1000, box.m_worldMaxZ = 500;
    m_doc->ComputeSceneBounds();
    QVERIFY(m_shown.frame->ExecuteCommand(ID_VIEW_FIT_SCENE));
    // The scale that fits the scene is the larger of the width and height ratios, plus 10%. For
    // example, a scene 10000 wide in a view 1000 pixels wide gives 10 times 1.1, which is 11.
    const double ws = m_doc->GetSceneWidth() / m_view->width() * 1.1;
    const double hs = m_doc->GetSceneHeight() / m_view->height() * 1.1;
    QCOMPARE(m_view->m_scale, std::max(ws, hs));
    // The pan is the negated scene centre, which brings the centre to the middle of the window.
    QCOMPARE(m_view->m_panX, -m_doc->GetSceneCenterX());
    QCOMPARE(m_view->m_panY, -m_doc->GetSceneCenterY());
    QCOMPARE(m_doc->GetSceneWidth(), 10000.0);
    QCOMPARE(m_doc->GetSceneCenterX(), 4800.0);
    QCOMPARE(m_doc->GetSceneCenterY(), -1200.0);
  }

  void backgroundColourTakesTheChoice() {
    // Playback is started so the test can check that the colour command stops it even when the
    // choice is cancelled.
    m_view->OnPlayMovie();
    platform::COLORREF offered = 0;
    bool answer = false;
    // The stub records the colour offered, writes 1, 2, 3 into it, and returns the current value
    // of answer. False acts as a cancel and true as a choice.
    dlg::CommonDialogStub stub(
        [&](platform::COLORREF& color) {
          offered = color;
          color = platform::RGB(1, 2, 3);
          return answer;
        },
        {});
    m_doc->m_bgRed = 10, m_doc->m_bgGreen = 20, m_doc->m_bgBlue = 30;
    QVERIFY(m_shown.frame->ExecuteCommand(ID_EDIT_BACKGROUND_COLOR));
    // The dialog is offered the document's current colour as an RGB value.
    QCOMPARE(offered, platform::RGB(10, 20, 30));
    // After a cancel, the colour is unchanged and the document is unmodified, but playback has
    // stopped.
    QCOMPARE(m_doc->m_bgRed, uint8_t(10));
    QVERIFY(!m_view->IsTimerRunning(1));
    QVERIFY(!m_doc->IsModified());
    answer = true;
    QVERIFY(m_shown.frame->ExecuteCommand(ID_EDIT_BACKGROUND_COLOR));
    // After a choice, each channel takes the chosen value.
    QCOMPARE(m_doc->m_bgRed, uint8_t(1));
    QCOMPARE(m_doc->m_bgGreen, uint8_t(2));
    QCOMPARE(m_doc->m_bgBlue, uint8_t(3));
    // The colour is the document's: closing now asks to save it.
    QVERIFY(m_doc->IsModified());
  }

  void selectCustomCamera() {
    platform::MessageBoxRecorder boxes;
    QVERIFY(m_shown.frame->ExecuteCommand(ID_SELECT_CAMERA));
    // With no cameras, the select command shows only this message.
    QCOMPARE(boxes.Texts(), std::vector<std::string>{"No custom camera was defined."});

    for (const char* name : {"front", "back"}) {
      auto camera = std::make_unique<VMRCamera>();
      camera->m_name = name;
      m_doc->m_cameras.push_back(std::move(camera));
    }
    std::vector<std::string> offered;
    int answer = platform::IDCANCEL;
    // The hook records the names offered and picks index 1. The dialog's result comes from answer,
    // so the same hook serves both the cancel run and the OK run.
    m_view->m_runDialog = [&](QDialog& dialog) {
      auto& select = dynamic_cast<CSelectCameraDlg&>(dialog);
      offered = select.m_names;
      select.m_selection = 1;
      return answer;
    };
    m_view->m_selectedCamera = 0;
    m_view->OnSelectCustomCamera();
    QCOMPARE(offered, (std::vector<std::string>{"front", "back"}));
    // After Cancel, both the camera selection and the view type stay as they were.
    QCOMPARE(m_view->m_selectedCamera, 0);
    QCOMPARE(int(m_view->m_viewType), int(VT_TOP));
    answer = platform::IDOK;
    m_view->OnSelectCustomCamera();
    QCOMPARE(m_view->m_selectedCamera, 1);
    // After OK, the view takes camera 1 and switches to the camera view.
    QCOMPARE(int(m_view->m_viewType), int(VT_CAMERA));
  }

  void sceneParametersResizeKeysAndResetFrame() {
    VMRObject& object = AddTriangle(*m_doc, Rgb{0, 0, 255}, 100, 0, 0, 0, m_doc->m_frameCount);
    m_doc->m_currentFrame = 17;
    int answer = platform::IDCANCEL;
    unsigned offeredFrames = 0;
    m_view->m_runDialog = [&](QDialog& dialog) {
      auto& params = dynamic_cast<CSceneParameterDlg&>(dialog);
      offeredFrames = params.m_frameCount;
      params.m_frameCount = 60;
      params.m_bgRed = 5;
      params.m_density = 33;
      params.m_angle = 1.5;
      return answer;
    };
    QVERIFY(m_shown.frame->ExecuteCommand(ID_EDIT_SCENE_PARAMETER));
    // The dialog is offered the document's frame count, which is 500 in this document.
    QCOMPARE(offeredFrames, 500u);
    QCOMPARE(m_doc->m_frameCount, 500);
    // After Cancel, the frame count, the current frame and the modified flag are all unchanged.
    QCOMPARE(m_doc->m_currentFrame, 17);
    QVERIFY(!m_doc->IsModified());

    answer = platform::IDOK;
    QVERIFY(m_shown.frame->ExecuteCommand(ID_EDIT_SCENE_PARAMETER));
    // After OK, the object's keys are resized to the new count of 60 and the current frame returns
    // to 0. Density and angle are stored in the document's stroke fields.
    QCOMPARE(m_doc->m_frameCount, 60);
    QCOMPARE(m_doc->m_currentFrame, 0);
    QCOMPARE(object.m_keys.size(), size_t(60));
    QCOMPARE(m_doc->m_bgRed, uint8_t(5));
    QCOMPARE(m_doc->m_strokeDensity, 33);
    QCOMPARE(m_doc->m_strokeAngleOffset, 1.5);
    QVERIFY(m_doc->IsModified());
    QCOMPARE(m_shown.frame->m_frameCounter->text(), QString("    0:   60"));
  }

  void popupCommandsWorkOnThePickedObject() {
    VMRObject& object = AddBox(*m_doc, 100, 200, 0, 300, 600, 50, 10);
    object.m_centerX = 200, object.m_centerY = 400, object.m_centerZ = 25;
    // Nothing picked: nothing runs.
    int dialogs = 0;
    m_view->m_runDialog = [&](QDialog&) {
      ++dialogs;
      return platform::IDCANCEL;
    };
    // These handlers are called directly with nothing picked. Each returns without opening a
    // dialog or moving vertices.
    m_view->OnSetObjectMaterial();
    m_view->OnSetObjectKeyframe();
    m_view->OnCenterPivot();
    QCOMPARE(dialogs, 0);
    QCOMPARE(object.m_minX, 100.0);

    m_view->m_pPickedObject = &object;
    QVERIFY(m_shown.frame->ExecuteCommand(ID_CENTER_PIVOT));
    // Centring the pivot moves the vertices about the object's centre. The x extent of 100 to 300
    // about 200 becomes -100 to 100, and the y extent of 200 to 600 about 400 ends at 200.
    QCOMPARE(object.m_minX, -100.0);
    QCOMPARE(object.m_maxY, 200.0);
    // The moved vertices are the document's.
    QVERIFY(m_doc->IsModified());
    // The modified flag is cleared between commands so that each command is shown to set it on its
    // own.
    m_doc->SetModifiedFlag(false);
    QVERIFY(m_shown.frame->ExecuteCommand(ID_SET_OBJECT_MATERIAL));
    QCOMPARE(dialogs, 1);
    // Even though the dialog returns Cancel, the material command leaves the document modified.
    QVERIFY(m_doc->IsModified());
    m_doc->SetModifiedFlag(false);
    QVERIFY(m_shown.frame->ExecuteCommand(ID_SET_OBJECT_KEYFRAME));
    QCOMPARE(dialogs, 2);
    QVERIFY(m_doc->IsModified());
    // The pick is cleared before cleanup because it points into this test's document.
    m_view->m_pPickedObject = nullptr;
  }

private:
  AppTestEnvironment& m_env;
  // The shown frame owns the document and the main frame for one test at a time.
  ShownFrame m_shown;
  CVelmoraView* m_view = nullptr;
  CVelmoraDoc* m_doc = nullptr;
};

LORINDEL_APP_TEST_MAIN(CVelmoraViewCommandsTest)
#include "CVelmoraViewCommandsTest.moc"
