// The mouse tools: choosing a tool, zooming, panning and orbiting, picking
// objects by colour, moving, rotating and scaling objects at the current
// frame, adding and moving lights, entering camera paths, editing and
// deleting camera keys, lights, objects and cameras.

#include <GL/gl.h>

#include <QComboBox>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "app/AppCursors.h"
#include "app/CMainFrame.h"
#include "app/CVelmoraView.h"
#include "app/ObjectDrawing.h"
#include "app/dialogs/CCameraKeyframeDlg.h"
#include "app/dialogs/CCameraPropertyDlg.h"
#include "app/dialogs/CLightPropertyDlg.h"
#include "app/dialogs/CMaterialDlg.h"
#include "model/CVelmoraDoc.h"
#include "platform/MessageBox.h"
#include "res/Resource.h"

namespace {

// Key-state flags of a mouse message.
constexpr unsigned MK_LBUTTON = 0x0001;
constexpr unsigned MK_RBUTTON = 0x0002;
constexpr unsigned MK_SHIFT = 0x0004;
constexpr unsigned MK_CONTROL = 0x0008;
constexpr unsigned MK_MBUTTON = 0x0010;

// Hit tolerances in pixels: lights and camera-key handles.
constexpr double kLightTolerance = 6.0;
constexpr double kHandleTolerance = 5.0;

// The pan drag keeps the pan within this.
constexpr double kPanLimit = 10000.0;
// The smallest scale component a scale drag leaves.
constexpr double kMinScaleComponent = 0.001;

// A light added in the top view hangs this high above the ground.
constexpr double kNewLightHeight = 2000.0;

// Drag gains, per pixel of mouse travel: the orbit's angles (radians), its
// distance (mm) and field of view (degrees), the 2D zoom (mm a pixel), an
// object's rotation (degrees) and scale.
constexpr double kOrbitAngleGain = 0.01;
constexpr double kOrbitDistanceGain = 50.0;
constexpr double kFovyGain = 0.1;
constexpr double kZoomGain = 0.05;
constexpr double kRotateGain = 0.2;
constexpr double kScaleGain = 0.02;

unsigned KeyStateFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  unsigned flags = 0;
  if (buttons & Qt::LeftButton) flags |= MK_LBUTTON;
  if (buttons & Qt::RightButton) flags |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) flags |= MK_MBUTTON;
  if (modifiers & Qt::ShiftModifier) flags |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) flags |= MK_CONTROL;
  return flags;
}

POINT ClientPoint(const QPointF& position) {
  const QPoint p = position.toPoint();
  return POINT{p.x(), p.y()};
}

std::string Format(const char* format, double a, double b) {
  char text[96];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

std::string Format(const char* format, double a) {
  char text[64];
  std::snprintf(text, sizeof text, format, a);
  return text;
}

std::string Numbered(const char* format, size_t number) {
  char text[32];
  std::snprintf(text, sizeof text, format, static_cast<int>(number));
  return text;
}

// The key of an object at a frame; null when the object has none there.
ptd_ObjectKey* KeyAt(VMRObject& object, int frame) {
  if (frame < 0 || static_cast<size_t>(frame) >= object.m_keys.size()) return nullptr;
  return object.m_keys[static_cast<size_t>(frame)].get();
}

bool Accepted(int result) { return result == platform::IDOK; }

// Fills the frames between the keys after `key` changed. The filling takes
// memory in proportion to the frames and writes the keys only once it has
// it: when the memory runs out, the key goes back to `before`, the user is
// told that `what` (a sentence's end) and false comes back.
template <typename Interpolate>
bool InterpolateOrPutBack(ptd_ObjectKey& key, const ptd_ObjectKey& before, Interpolate interpolate,
                          const char* what) {
  try {
    interpolate();
    return true;
  } catch (const std::bad_alloc&) {
    key = before;
    ReportOutOfMemory(what);
    return false;
  }
}

}  // namespace

// --- Tool commands ------------------------------------------------------------------------

void CVelmoraView::BindToolCommands() {
  struct ToolCommand {
    int id;
    ToolMode mode;
  };
  static const ToolCommand kTools[] = {
      {ID_TOOL_ZOOM, TM_ZOOM},
      {ID_TOOL_PAN, TM_PAN},
      {ID_TOOL_ZOOM_WINDOW, TM_ZOOM_WINDOW},
      {ID_TOOL_PROPERTY, TM_PROPERTY},
      {ID_TOOL_MOVE_OBJECT, TM_MOVE_OBJECT},
      {ID_TOOL_ROTATE_OBJECT, TM_ROTATE_OBJECT},
      {ID_TOOL_SCALE_OBJECT, TM_SCALE_OBJECT},
      {ID_TOOL_DELETE, TM_DELETE},
      {ID_TOOL_ADD_LIGHT, TM_ADD_LIGHT},
      {ID_TOOL_MOVE_LIGHT, TM_MOVE_LIGHT},
      {ID_TOOL_ADD_CAMERA, TM_ADD_CAMERA},
      {ID_TOOL_MOVE_CAMERA_KEY, TM_MOVE_CAMERA_KEY},
      {ID_TOOL_DELETE_CAMERA, TM_DELETE_CAMERA},
      {ID_TOOL_EDIT_CAMERA_KEY, TM_EDIT_CAMERA_KEY},
  };
  for (const ToolCommand& tool : kTools) {
    const ToolMode mode = tool.mode;
    m_pFrame->BindCommand(
        tool.id, [this, mode] { SelectTool(mode); },
        [this, mode](CCmdUI* ui) { ui->SetCheck(m_toolMode == mode); });
  }
  // Plain moves reach the tools too: the cursor position and the feedback follow them.
  setMouseTracking(true);
  OnSetCursor();
}

void CVelmoraView::SelectTool(ToolMode mode) {
  m_pDoc->ClearSelection();
  m_toolMode = mode;
  KillTimer(kPlayTimer);
  // The property tool keeps the cursor last shown.
  if (mode != TM_PROPERTY) OnSetCursor();
  // The selection is gone and the tool's feedback is another.
  DrawScene();
}

bool CVelmoraView::OnSetCursor() {
  int cursor = 0;
  switch (m_toolMode) {
    case TM_NONE: cursor = IDC_CURSOR_NO_TOOL; break;
    case TM_ZOOM: cursor = IDC_CURSOR_ZOOM; break;
    case TM_PAN: cursor = IDC_CURSOR_PAN; break;
    case TM_ZOOM_WINDOW: cursor = IDC_CURSOR_ZOOM_WINDOW; break;
    case TM_MOVE_OBJECT: cursor = IDC_CURSOR_MOVE; break;
    case TM_ROTATE_OBJECT: cursor = IDC_CURSOR_ROTATE; break;
    case TM_SCALE_OBJECT: cursor = IDC_CURSOR_SCALE; break;
    case TM_DELETE: cursor = IDC_CURSOR_DELETE; break;
    case TM_ADD_LIGHT: cursor = IDC_CURSOR_ADD_LIGHT; break;
    case TM_MOVE_LIGHT: cursor = IDC_CURSOR_MOVE_LIGHT; break;
    case TM_MOVE_CAMERA_KEY: cursor = IDC_CURSOR_MOVE; break;
    case TM_DELETE_CAMERA: cursor = IDC_CURSOR_DELETE; break;
    case TM_EDIT_CAMERA_KEY: cursor = IDC_CURSOR_EDIT_CAMERA_KEY; break;
    case TM_PROPERTY:
    case TM_ADD_CAMERA:
      break;
  }
  if (cursor != 0) setCursor(LoadAppCursor(cursor));
  return true;
}

// --- Helpers ---------------------------------------------------------------------------------

// Which world axes each 2D view shows. u runs right and v up the window, each
// a world axis with its sign; the view looks along the depth axis. The
// status line names the two axes it shows in the order given.
const CVelmoraView::ViewAxes* CVelmoraView::CurrentViewAxes() const {
  // clang-format off
  static const ViewAxes kTop{  kAxisX,  1.0, kAxisY, 1.0, kAxisZ, "X:%.1fmm Y:%.1fmm", kAxisX, kAxisY};
  static const ViewAxes kLeft{ kAxisY, -1.0, kAxisZ, 1.0, kAxisX, "Z:%.1fmm Y:%.1fmm", kAxisZ, kAxisY};
  static const ViewAxes kFront{kAxisX, -1.0, kAxisZ, 1.0, kAxisY, "X:%.1fmm Z:%.1fmm", kAxisX, kAxisZ};
  // clang-format on
  switch (m_viewType) {
    case VT_TOP: return &kTop;
    case VT_LEFT: return &kLeft;
    case VT_FRONT: return &kFront;
    default: return nullptr;
  }
}

bool CVelmoraView::Is2DView() const { return CurrentViewAxes() != nullptr; }

void CVelmoraView::ToViewCoords(double x, double y, double z, double* u, double* v) const {
  const ViewAxes* axes = CurrentViewAxes();
  if (axes == nullptr) {
    *u = x, *v = y;
    return;
  }
  const double world[3] = {x, y, z};
  *u = axes->uSign * world[axes->u];
  *v = axes->vSign * world[axes->v];
}

void CVelmoraView::ToWorldCoords(double u, double v, double depth, double* x, double* y,
                                 double* z) const {
  const ViewAxes* axes = CurrentViewAxes();
  if (axes == nullptr) return;
  double* world[3] = {x, y, z};
  *world[axes->u] = axes->uSign * u;
  *world[axes->v] = axes->vSign * v;
  *world[axes->depth] = depth;
}

namespace {

// Moves a point by a step (du, dv) in view coordinates of a 2D view.
template <class T>
void MoveInView(const CVelmoraView::ViewAxes* axes, double du, double dv, T& x, T& y, T& z) {
  if (axes == nullptr) return;
  T* world[3] = {&x, &y, &z};
  *world[axes->u] = static_cast<T>(*world[axes->u] + axes->uSign * du);
  *world[axes->v] = static_cast<T>(*world[axes->v] + axes->vSign * dv);
}

// The status line's position of a point in a 2D view; empty in the others.
std::string PositionText(const CVelmoraView::ViewAxes* axes, double x, double y, double z) {
  if (axes == nullptr) return std::string();
  const double world[3] = {x, y, z};
  return Format(axes->positionFormat, world[axes->firstShown], world[axes->secondShown]);
}

// Whether a point (u, v) lies within `tolerance` of (hu, hv) along both axes.
bool Near(double hu, double hv, double u, double v, double tolerance) {
  return hu - tolerance < u && u < hu + tolerance && hv - tolerance < v && v < hv + tolerance;
}

}  // namespace

bool CVelmoraView::IsLightAt(const VMRLight& light, double u, double v) const {
  double lu, lv;
  ToViewCoords(light.m_posX, light.m_posY, light.m_posZ, &lu, &lv);
  return Near(lu, lv, u, v, kLightTolerance * m_scale);
}

int CVelmoraView::FindLightHit(double u, double v) const {
  if (!Is2DView()) return -1;
  for (size_t i = 0; i < m_pDoc->m_lights.size(); ++i)
    if (IsLightAt(*m_pDoc->m_lights[i], u, v)) return static_cast<int>(i);
  return -1;
}

bool CVelmoraView::TestKeyHandles(VMRCamera& camera, int key, double u, double v) {
  if (!Is2DView() || key < 0 || static_cast<size_t>(key) >= camera.m_keys.size()) return false;
  const double tolerance = kHandleTolerance * m_scale;
  VMRCameraKey& k = *camera.m_keys[static_cast<size_t>(key)];
  double pu, pv, tu, tv;
  ToViewCoords(camera.GetKeyPositionX(key), camera.GetKeyPositionY(key),
               camera.GetKeyPositionZ(key), &pu, &pv);
  ToViewCoords(camera.GetKeyTargetX(key), camera.GetKeyTargetY(key), camera.GetKeyTargetZ(key),
               &tu, &tv);
  bool hit = false;
  if (Near(pu, pv, u, v, tolerance)) k.m_positionSelected = 1, hit = true;
  if (Near(tu, tv, u, v, tolerance)) k.m_targetSelected = 1, hit = true;
  return hit;
}

CVelmoraView::KeyHandleHit CVelmoraView::FindKeyHandleHit(double u, double v, bool wholeCamera) {
  auto& cameras = m_pDoc->m_cameras;
  for (size_t c = 0; c < cameras.size(); ++c) {
    VMRCamera& camera = *cameras[c];
    for (size_t k = 0; k < camera.m_keys.size(); ++k) {
      if (!TestKeyHandles(camera, static_cast<int>(k), u, v)) continue;
      if (wholeCamera)
        for (size_t rest = k + 1; rest < camera.m_keys.size(); ++rest)
          TestKeyHandles(camera, static_cast<int>(rest), u, v);
      return KeyHandleHit{&camera, c, k};
    }
  }
  return KeyHandleHit{};
}

VMRObject* CVelmoraView::PickAt(POINT point) {
  int sceneIndex = 0, objectIndex = 0;
  if (!PickObject(point.x, point.y, &sceneIndex, &objectIndex)) return nullptr;
  if (sceneIndex < 0 || static_cast<size_t>(sceneIndex) >= m_pDoc->m_scenes.size()) return nullptr;
  auto& objects = m_pDoc->m_scenes[static_cast<size_t>(sceneIndex)]->m_objects;
  if (objectIndex < 0 || static_cast<size_t>(objectIndex) >= objects.size()) return nullptr;
  return objects[static_cast<size_t>(objectIndex)].get();
}

void CVelmoraView::ForgetPicture() {
  // The window's next paint draws the scene afresh.
  m_pictureDrawn = false;
  update();
}

// --- Picking -----------------------------------------------------------------------------------

int CVelmoraView::PickObject(int x, int y, int* sceneIndex, int* objectIndex) {
  if (IsLibraryDragging()) return 0;
  if (m_drawing || !MakeContextCurrent()) return 0;

  if (m_viewType == VT_PERSPECTIVE || m_viewType == VT_CAMERA)
    SetPerspectiveProjection();
  else
    SetOrthoProjection();

  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glPushMatrix();
  ApplyViewRotation();
  DrawPickingImage();
  UndoViewRotation();
  glPopMatrix();
  glFinish();

  // The pixel under the cursor; rows of the framebuffer count from the bottom.
  const int w = width();
  const int h = height();
  unsigned char pixel[4] = {255, 255, 255, 255};
  if (x >= 0 && y >= 0 && x < w && y < h) {
    const double ratio = devicePixelRatioF();
    const int px = static_cast<int>(x * ratio);
    const int py = static_cast<int>((h - 1 - y) * ratio);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(px, py, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  }
  // The picking image is never shown: the window draws the scene again.
  ForgetPicture();

  if (pixel[0] == 255 && pixel[1] == 255 && pixel[2] == 255) return 0;
  *sceneIndex = pixel[0];
  *objectIndex = pixel[1] * 256 + pixel[2];
  return 1;
}

void CVelmoraView::DrawPickingImage() {
  const int frame = m_pDoc->m_currentFrame;
  glLineWidth(3.0f);
  for (size_t i = 0; i < m_pDoc->m_scenes.size(); ++i) {
    const auto& objects = m_pDoc->m_scenes[i]->m_objects;
    for (size_t j = 0; j < objects.size(); ++j) {
      VMRObject& object = *objects[j];
      const ptd_ObjectKey* key = KeyAt(object, frame);
      if (key == nullptr) continue;
      glColor3ub(static_cast<GLubyte>(i), static_cast<GLubyte>(j / 256),
                 static_cast<GLubyte>(j % 256));
      glPushMatrix();
      ApplyObjectTransform(*key);
      DrawObjectWireframe(object);
      // The pushed matrix restores the transform exactly.
      glPopMatrix();
    }
  }
  glLineWidth(1.0f);
}

// --- Press ----------------------------------------------------------------------------------------

void CVelmoraView::OnLButtonDown(unsigned, POINT point) {
  m_leftDown = 1;
  m_pDoc->ClearSelection();
  m_lastPoint = point;
  if (m_toolMode == TM_ZOOM_WINDOW) m_zoomStart = point;

  double u, v;
  ScreenToWorld(point.x, point.y, &u, &v, false);

  switch (m_toolMode) {
    case TM_ADD_CAMERA: PressAddCamera(u, v); return;
    case TM_PROPERTY: PressProperty(point, u, v); return;
    case TM_MOVE_CAMERA_KEY:
    case TM_DELETE_CAMERA:
    case TM_EDIT_CAMERA_KEY: PressCameraKeyTool(u, v); return;
    case TM_MOVE_LIGHT: PressMoveLight(u, v); return;
    case TM_MOVE_OBJECT:
    case TM_ROTATE_OBJECT:
    case TM_DELETE:
    case TM_SCALE_OBJECT: PressObjectTool(point, u, v); return;
    default: return;
  }
}

void CVelmoraView::PressAddCamera(double u, double v) {
  // Paths are entered in the top view only.
  if (m_viewType != VT_TOP) return;
  m_pathX.push_back(u);
  m_pathY.push_back(v);
  m_anchorX = u;
  m_anchorY = v;
}

void CVelmoraView::PressProperty(POINT point, double u, double v) {
  // A light before an object before a camera key: the first found is selected.
  const int light = FindLightHit(u, v);
  if (light >= 0) {
    m_pDoc->m_lights[static_cast<size_t>(light)]->m_selected = 1;
    DrawScene();
    return;
  }
  if (VMRObject* object = PickAt(point)) {
    object->m_selected = 1;
    m_pPickedObject = object;
    DrawScene();
    return;
  }
  if (FindKeyHandleHit(u, v).camera != nullptr) DrawScene();
}

void CVelmoraView::PressCameraKeyTool(double u, double v) {
  m_anchorX = m_rubberX = u;
  m_anchorY = m_rubberY = v;
  // The key handle hit stays selected for the drag and the release.
  FindKeyHandleHit(u, v);
  DrawScene();
}

void CVelmoraView::PressMoveLight(double u, double v) {
  const int light = FindLightHit(u, v);
  if (light >= 0) m_pDoc->m_lights[static_cast<size_t>(light)]->m_selected = 1;
  DrawScene();
}

struct CVelmoraView::RotationStart {
  VMRObject* object;
  int frame;
  ptd_ObjectKey key;
  bool modified;
};

void CVelmoraView::PressObjectTool(POINT point, double u, double v) {
  m_anchorX = m_rubberX = u;
  m_anchorY = m_rubberY = v;
  m_pDoc->ClearSelection();
  m_rotationStart.reset();
  if (VMRObject* object = PickAt(point)) {
    object->m_selected = 1;
    m_pPickedObject = object;
    const int frame = m_pDoc->m_currentFrame;
    const ptd_ObjectKey* key = KeyAt(*object, frame);
    if (m_toolMode == TM_ROTATE_OBJECT && key != nullptr)
      m_rotationStart =
          std::make_shared<RotationStart>(RotationStart{object, frame, *key, m_pDoc->IsModified()});
  } else if (KeyHandleHit hit = FindKeyHandleHit(u, v); hit.camera != nullptr) {
    hit.camera->m_selected = 1;
  }
  DrawScene();
}

// --- Move --------------------------------------------------------------------------------------------

void CVelmoraView::OnMouseMove(unsigned flags, POINT point) {
  ScreenToWorld(point.x, point.y, &m_cursorX, &m_cursorY, false);
  if (m_pFrame != nullptr) m_pFrame->ShowCursorPos(m_cursorX, m_cursorY);
  if (point.x < 0 || point.y < 0) return;

  if (m_toolMode == TM_ADD_CAMERA) {
    m_rubberX = m_cursorX;
    m_rubberY = m_cursorY;
  }

  const int dx = point.x - m_lastPoint.x;
  const int dy = point.y - m_lastPoint.y;

  if (m_viewType == VT_PERSPECTIVE) {
    DragOrbit(flags, dx, dy);
    m_lastPoint = point;
    DrawScene();
    return;
  }

  if (!m_leftDown) {
    DrawScene();
    return;
  }

  // The drag step in view coordinates; client y grows downwards.
  const double du = dx * m_scale;
  const double dv = -dy * m_scale;

  switch (m_toolMode) {
    case TM_MOVE_CAMERA_KEY: DragCameraKey(du, dv); break;
    case TM_ZOOM_WINDOW: m_zoomEnd = point; break;
    case TM_ZOOM:
      m_scale = std::clamp(m_scale + dy * kZoomGain, kMinScale, kMaxScale);
      m_lastPoint = point;
      break;
    case TM_PAN:
      m_panX = std::clamp(m_panX + dx * m_scale, -kPanLimit, kPanLimit);
      m_panY = std::clamp(m_panY - dy * m_scale, -kPanLimit, kPanLimit);
      m_lastPoint = point;
      break;
    case TM_MOVE_OBJECT:
      // Without a picked object the drag leaves the picture alone.
      if (!DragObject(du, dv)) return;
      break;
    case TM_MOVE_LIGHT: DragLight(du, dv); break;
    case TM_SCALE_OBJECT:
      if (!DragScale(dx)) return;
      m_lastPoint = point;
      break;
    case TM_ROTATE_OBJECT:
      if (!DragRotation(dx)) return;
      break;
    default: break;
  }

  DrawScene();
  m_lastPoint = point;
}

void CVelmoraView::DragOrbit(unsigned flags, int dx, int dy) {
  // Orbit with the left button; distance and field of view with the right.
  if (m_leftDown) {
    m_azimuth += -dx * kOrbitAngleGain;
    m_elevation += dy * kOrbitAngleGain;
    SetPerspectiveProjection();
  }
  if (flags == MK_RBUTTON) {
    m_orbitDistance += -dx * kOrbitDistanceGain;
    m_fovy += dy * kFovyGain;
    if (m_orbitDistance < kMinOrbitDistance) m_orbitDistance = kMinOrbitDistance;
    SetPerspectiveProjection();
  }
}

void CVelmoraView::DragCameraKey(double du, double dv) {
  if (!Is2DView()) return;
  const ViewAxes* axes = CurrentViewAxes();
  // The first selected key of each camera follows the drag. Its path is
  // rebuilt at every step: a path refused by the budget, or memory that
  // runs out on the way, puts the key back and ends the drag.
  for (auto& camera : m_pDoc->m_cameras) {
    for (auto& key : camera->m_keys) {
      const bool position = key->m_positionSelected != 0;
      if (!position && !key->m_targetSelected) continue;
      float& x = position ? key->m_posX : key->m_targetX;
      float& y = position ? key->m_posY : key->m_targetY;
      float& z = position ? key->m_posZ : key->m_targetZ;
      const float oldX = x, oldY = y, oldZ = z;
      MoveInView(axes, du, dv, x, y, z);
      bool built = false;
      try {
        built = position ? camera->BuildPositionPath() : camera->BuildTargetPath();
      } catch (const std::bad_alloc&) {
        ReportOutOfMemory("the camera key was not moved.");
      }
      if (!built) {
        x = oldX;
        y = oldY;
        z = oldZ;
        m_leftDown = 0;
        return;
      }
      m_pDoc->SetModifiedFlag(true);
      break;
    }
  }
}

bool CVelmoraView::DragObject(double du, double dv) {
  if (m_pPickedObject == nullptr) return false;
  const ViewAxes* axes = CurrentViewAxes();
  const int frame = m_pDoc->m_currentFrame;
  // The first selected object moves at the current frame.
  for (auto& scene : m_pDoc->m_scenes) {
    for (auto& object : scene->m_objects) {
      if (!object->m_selected) continue;
      if (ptd_ObjectKey* key = KeyAt(*object, frame)) {
        const ptd_ObjectKey before = *key;
        MoveInView(axes, du, dv, key->m_posX, key->m_posY, key->m_posZ);
        key->m_positionKeyed = 1;
        if (!InterpolateOrPutBack(
                *key, before, [&] { object->InterpolatePositionKeys(); },
                "the object was not moved.")) {
          m_leftDown = 0;
          return false;
        }
        if (m_pFrame != nullptr)
          m_pFrame->SetStatusText(PositionText(axes, key->m_posX, key->m_posY, key->m_posZ));
        m_pDoc->SetModifiedFlag(true);
      }
      break;
    }
  }
  return true;
}

void CVelmoraView::DragLight(double du, double dv) {
  const ViewAxes* axes = CurrentViewAxes();
  for (auto& light : m_pDoc->m_lights) {
    if (!light->m_selected) continue;
    MoveInView(axes, du, dv, light->m_posX, light->m_posY, light->m_posZ);
    if (m_pFrame != nullptr)
      m_pFrame->SetStatusText(PositionText(axes, light->m_posX, light->m_posY, light->m_posZ));
    m_pDoc->SetModifiedFlag(true);
    DrawScene();
    break;
  }
}

bool CVelmoraView::DragScale(int dx) {
  if (m_pPickedObject == nullptr) return false;
  if (!m_pPickedObject->m_selected) return true;
  ptd_ObjectKey* key = KeyAt(*m_pPickedObject, m_pDoc->m_currentFrame);
  if (key == nullptr) return true;
  const ptd_ObjectKey before = *key;
  const double d = -dx * kScaleGain;
  const int axes = m_pFrame != nullptr && m_pFrame->m_axisCombo != nullptr
                       ? m_pFrame->m_axisCombo->currentIndex()
                       : -1;
  // Which components the axis filter lets change: XYZ, XY, YZ, XZ, X, Y, Z.
  static const bool kAxes[7][3] = {{true, true, true},  {true, true, false},  {false, true, true},
                                   {true, false, true}, {true, false, false}, {false, true, false},
                                   {false, false, true}};
  if (axes >= 0 && axes < 7) {
    if (kAxes[axes][0]) key->m_scaleX += d;
    if (kAxes[axes][1]) key->m_scaleY += d;
    if (kAxes[axes][2]) key->m_scaleZ += d;
  }
  key->m_scaleX = std::max(key->m_scaleX, kMinScaleComponent);
  key->m_scaleY = std::max(key->m_scaleY, kMinScaleComponent);
  key->m_scaleZ = std::max(key->m_scaleZ, kMinScaleComponent);
  key->m_scaleKeyed = 1;
  if (!InterpolateOrPutBack(
          *key, before, [this] { m_pPickedObject->InterpolateScaleKeys(); },
          "the object was not scaled.")) {
    m_leftDown = 0;
    return false;
  }
  m_pDoc->SetModifiedFlag(true);
  return true;
}

bool CVelmoraView::DragRotation(int dx) {
  if (m_pPickedObject == nullptr) return false;
  if (!m_pPickedObject->m_selected) return true;
  ptd_ObjectKey* key = KeyAt(*m_pPickedObject, m_pDoc->m_currentFrame);
  if (key == nullptr) return true;
  // A 2D view turns the object about the axis it looks along.
  std::string text;
  if (const ViewAxes* axes = CurrentViewAxes()) {
    static const char* const kRotationText[3] = {"X Order:%.1f", "Y Order:%.1f", "Z Order:%.1f"};
    double* rotation[3] = {&key->m_rotX, &key->m_rotY, &key->m_rotZ};
    *rotation[axes->depth] += dx * kRotateGain;
    text = Format(kRotationText[axes->depth], *rotation[axes->depth]);
  }
  key->m_rotationKeyed = 1;
  m_pDoc->SetModifiedFlag(true);
  if (m_pFrame != nullptr) m_pFrame->SetStatusText(text);
  return true;
}

// --- Release -------------------------------------------------------------------------------------------

void CVelmoraView::OnLButtonUp(unsigned, POINT point) {
  m_leftDown = 0;
  ScreenToWorld(point.x, point.y, &m_rubberX, &m_rubberY, true);
  double u, v;
  ScreenToWorld(point.x, point.y, &u, &v, false);

  // Each release handler says whether it has finished with the picture.
  bool done = false;
  switch (m_toolMode) {
    case TM_ZOOM_WINDOW: done = ReleaseZoomWindow(point); break;
    case TM_ROTATE_OBJECT: done = ReleaseRotation(); break;
    case TM_ADD_LIGHT: ReleaseAddLight(u, v); break;
    case TM_MOVE_CAMERA_KEY:
    case TM_DELETE_CAMERA:
    case TM_EDIT_CAMERA_KEY: done = ReleaseCameraKeyTool(u, v); break;
    case TM_PROPERTY:
      ReleaseProperty(u, v);
      done = true;
      break;
    case TM_DELETE: done = ReleaseDelete(point, u, v); break;
    default: break;
  }
  if (!done) DrawScene();
}

bool CVelmoraView::ReleaseZoomWindow(POINT point) {
  if (m_viewType == VT_PERSPECTIVE) return false;
  m_zoomEnd = point;
  ApplyZoomWindow();
  SetOrthoProjection();
  DrawScene();
  return true;
}

bool CVelmoraView::ReleaseRotation() {
  const std::shared_ptr<RotationStart> start = std::move(m_rotationStart);
  if (m_pPickedObject == nullptr) return true;
  try {
    m_pPickedObject->InterpolateRotationKeys();
    m_pDoc->SetModifiedFlag(true);
  } catch (const std::bad_alloc&) {
    // The frames between the keys keep what they had; the turned key and
    // the modified flag go back to what the press found.
    if (start != nullptr && start->object == m_pPickedObject) {
      if (ptd_ObjectKey* key = KeyAt(*m_pPickedObject, start->frame)) *key = start->key;
      m_pDoc->SetModifiedFlag(start->modified);
    }
    ReportOutOfMemory("the object was not turned.");
  }
  m_pPickedObject->m_selected = 0;
  m_pPickedObject = nullptr;
  DrawScene();
  return true;
}

void CVelmoraView::ReleaseAddLight(double u, double v) {
  if (!Is2DView()) return;
  auto light = std::make_unique<VMRLight>();
  // A light added in the top view hangs above the ground; in the others it
  // stands in the plane through the origin.
  const double depth = m_viewType == VT_TOP ? kNewLightHeight : 0.0;
  ToWorldCoords(u, v, depth, &light->m_posX, &light->m_posY, &light->m_posZ);
  light->m_name = Numbered("Light%.2d", m_pDoc->m_lights.size() + 1);
  CLightPropertyDlg dialog(this);
  dialog.m_pLight = light.get();
  if (!Accepted(RunDocumentDialog(dialog))) return;
  // The list of lights grows with the document: a light it has no room for
  // is not added.
  try {
    m_pDoc->m_lights.push_back(std::move(light));
  } catch (const std::bad_alloc&) {
    ReportOutOfMemory("the light was not added.");
    return;
  }
  m_pDoc->SetModifiedFlag(true);
}

bool CVelmoraView::ReleaseCameraKeyTool(double u, double v) {
  m_anchorX = m_rubberX = u;
  m_anchorY = m_rubberY = v;
  // Not a hit test alone: a key selected at the press counts as well as one
  // under the release, and a refused deletion goes on to the next key.
  auto& cameras = m_pDoc->m_cameras;
  for (size_t c = 0; c < cameras.size(); ++c) {
    VMRCamera& camera = *cameras[c];
    for (size_t k = 0; k < camera.m_keys.size(); ++k) {
      TestKeyHandles(camera, static_cast<int>(k), u, v);
      const VMRCameraKey& key = *camera.m_keys[k];
      if (!key.m_positionSelected && !key.m_targetSelected) continue;
      if (m_toolMode == TM_DELETE_CAMERA) {
        if (k == 0) {
          const std::string text = "Really want to delete this camera: " + camera.m_name + " ?";
          if (platform::AfxMessageBox(text, platform::MB_YESNO) == platform::IDYES) {
            cameras.erase(cameras.begin() + static_cast<std::ptrdiff_t>(c));
            m_pDoc->ClearCameraKeySelection();
            m_pDoc->SetModifiedFlag(true);
            ForgetPicture();
            return true;
          }
        } else if (platform::AfxMessageBox("Really want to delete this camera path key?",
                                           platform::MB_YESNO) == platform::IDYES) {
          // A refused path has been reported; the key stays, as it does when
          // the memory runs out on the way.
          bool deleted = false;
          try {
            deleted = camera.DeleteKey(static_cast<int>(k));
          } catch (const std::bad_alloc&) {
            ReportOutOfMemory("the camera key was not deleted.");
          }
          m_pDoc->ClearCameraKeySelection();
          if (deleted) m_pDoc->SetModifiedFlag(true);
          ForgetPicture();
          return true;
        }
      } else if (m_toolMode == TM_EDIT_CAMERA_KEY) {
        EditCameraKey(camera, k);
        ForgetPicture();
        return true;
      }
    }
  }
  m_pDoc->ClearCameraKeySelection();
  return false;
}

void CVelmoraView::EditCameraKey(VMRCamera& camera, size_t key) {
  try {
    VMRCameraKey before = *camera.m_keys[key];
    CCameraKeyframeDlg dialog(this);
    dialog.m_pKey = camera.m_keys[key].get();
    RunDocumentDialog(dialog);
    m_pDoc->ClearCameraKeySelection();
    // A path the memory budget refuses has been reported and kept, as both
    // are when the memory runs out on the way; the key goes back to what it
    // was, so that keys and paths still agree.
    bool built = false;
    try {
      built = camera.BuildPaths();
    } catch (const std::bad_alloc&) {
      ReportOutOfMemory("the camera key was not changed.");
    }
    if (!built) {
      *camera.m_keys[key] = std::move(before);
      camera.m_keys[key]->m_positionSelected = 0;
      camera.m_keys[key]->m_targetSelected = 0;
      return;
    }
    m_pDoc->SetModifiedFlag(true);
  } catch (const std::bad_alloc&) {
    // Before the dialog: nothing has changed.
    ReportOutOfMemory("the camera key was not changed.");
  }
}

void CVelmoraView::ReleaseProperty(double u, double v) {
  const int light = FindLightHit(u, v);
  if (light >= 0) {
    CLightPropertyDlg dialog(this);
    dialog.m_pLight = m_pDoc->m_lights[static_cast<size_t>(light)].get();
    RunDocumentDialog(dialog);
    m_pDoc->SetModifiedFlag(true);
    ForgetPicture();
    return;
  }
  m_pPickedObject = nullptr;
  if (KeyHandleHit hit = FindKeyHandleHit(u, v); hit.camera != nullptr)
    EditCameraKey(*hit.camera, hit.key);
  DrawScene();
}

bool CVelmoraView::ReleaseDelete(POINT point, double u, double v) {
  m_anchorX = m_rubberX = u;
  m_anchorY = m_rubberY = v;
  m_pDoc->ClearSelection();
  // A light before an object before a camera: the first found is offered for deletion.
  auto& lights = m_pDoc->m_lights;
  const int light = FindLightHit(u, v);
  if (light >= 0) {
    VMRLight& hit = *lights[static_cast<size_t>(light)];
    hit.m_selected = 1;
    const std::string text = "Really want to delete this light: " + hit.m_name + " ?";
    if (platform::AfxMessageBox(text, platform::MB_YESNO) == platform::IDYES) {
      lights.erase(lights.begin() + light);
      m_leftDown = 0;
      m_pDoc->SetModifiedFlag(true);
    }
    ForgetPicture();
    return true;
  }
  if (VMRObject* object = PickAt(point)) {
    object->m_selected = 1;
    DrawScene();
    for (auto& scene : m_pDoc->m_scenes) {
      auto& objects = scene->m_objects;
      const auto it = std::find_if(objects.begin(), objects.end(),
                                   [object](const auto& o) { return o.get() == object; });
      if (it == objects.end()) continue;
      if (platform::AfxMessageBox("Really want to delete this object?", platform::MB_YESNO) ==
          platform::IDYES) {
        // The picked object goes in the same step as the object itself.
        if (m_pPickedObject == object) m_pPickedObject = nullptr;
        objects.erase(it);
        m_leftDown = 0;
        m_pDoc->SetModifiedFlag(true);
      }
      break;
    }
    ForgetPicture();
    return true;
  }
  // Every handle of the camera hit shows selected while the question is asked.
  const KeyHandleHit hit = FindKeyHandleHit(u, v, true);
  if (hit.camera == nullptr) return false;
  hit.camera->m_selected = 1;
  DrawScene();
  const std::string text = "Really want to delete this camera: " + hit.camera->m_name + " ?";
  if (platform::AfxMessageBox(text, platform::MB_YESNO) == platform::IDYES) {
    auto& cameras = m_pDoc->m_cameras;
    cameras.erase(cameras.begin() + static_cast<std::ptrdiff_t>(hit.cameraIndex));
    m_leftDown = 0;
    m_pDoc->SetModifiedFlag(true);
  }
  ForgetPicture();
  return true;
}

// --- Double click -------------------------------------------------------------------------------------

void CVelmoraView::OnLButtonDblClk(unsigned, POINT point) {
  const bool editTool = m_toolMode == TM_PROPERTY || m_toolMode == TM_MOVE_OBJECT;
  if (VMRObject* object = PickAt(point)) {
    object->m_selected = 1;
    DrawScene();
    if (editTool) {
      CMaterialDlg dialog(this);
      dialog.m_pObject = object;
      RunDocumentDialog(dialog);
      // The dialog's colour buttons apply at once, so the object may have
      // changed whatever the dialog returned.
      m_pDoc->SetModifiedFlag(true);
      m_pDoc->ClearSelection();
      ForgetPicture();
    }
    return;
  }
  if (!editTool) return;
  double u, v;
  ScreenToWorld(point.x, point.y, &u, &v, false);
  m_anchorX = m_rubberX = u;
  m_anchorY = m_rubberY = v;
  m_pDoc->ClearSelection();
  if (Is2DView()) {
    // Every light under the cursor opens its dialog in turn.
    for (auto& light : m_pDoc->m_lights) {
      if (!IsLightAt(*light, u, v)) continue;
      light->m_selected = 1;
      CLightPropertyDlg dialog(this);
      dialog.m_pLight = light.get();
      RunDocumentDialog(dialog);
      // A light colour chosen applies at once, even when the dialog is cancelled.
      m_pDoc->SetModifiedFlag(true);
    }
  }
  DrawScene();
}

// --- Right button ---------------------------------------------------------------------------------------

void CVelmoraView::OnRButtonDown(unsigned, POINT point) {
  m_lastPoint = point;
  if (m_toolMode == TM_ADD_CAMERA && m_viewType == VT_TOP && !m_pathX.empty()) {
    if (CreateCameraFromPath()) m_pDoc->SetModifiedFlag(true);
    ClearPathPoints();
    DrawScene();
    return;
  }
  VMRObject* object = PickAt(point);
  if (object == nullptr) return;
  object->m_selected = 1;
  m_pPickedObject = object;
  DrawScene();
  if (m_pFrame == nullptr) return;
  std::unique_ptr<QMenu> menu(m_pFrame->CreatePopupMenu(IDR_POP_MENU, m_pFrame));
  if (menu) menu->exec(mapToGlobal(QPoint(point.x, point.y)));
}

void CVelmoraView::OnRButtonUp(unsigned, POINT) {
  m_pDoc->ClearSelection();
  m_pPickedObject = nullptr;
}

// --- Camera from a path ---------------------------------------------------------------------------------

bool CVelmoraView::CreateCameraFromPath() {
  const size_t count = std::min(m_pathX.size(), m_pathY.size());
  if (count < 2) return true;
  // The camera is the document's once it is complete: paths the memory
  // budget refuses (reported) and memory that runs out on the way leave the
  // document as it was.
  const size_t cameras = m_pDoc->m_cameras.size();
  const int selected = m_selectedCamera;
  const auto dropCamera = [&] {
    m_pDoc->m_cameras.resize(std::min(m_pDoc->m_cameras.size(), cameras));
    m_selectedCamera = selected;
    return false;
  };
  try {
    auto camera = std::make_unique<VMRCamera>();
    for (size_t i = 0; i < count; ++i)
      camera->AddKey(m_pathX[i], m_pathY[i], 0.0, i + 1 < count ? 50 : 1);
    if (!camera->BuildPaths()) return false;
    camera->m_name = Numbered("Camera%.2d", m_pDoc->m_cameras.size() + 1);

    CCameraPropertyDlg dialog(this);
    dialog.m_pCamera = camera.get();
    if (!Accepted(RunDocumentDialog(dialog))) return true;
    VMRCamera& kept = *camera;
    m_pDoc->m_cameras.push_back(std::move(camera));
    m_selectedCamera = static_cast<int>(m_pDoc->m_cameras.size()) - 1;
    if (dialog.m_placeTargets && !kept.PlaceTargetsAtOnePoint()) return dropCamera();
  } catch (const std::bad_alloc&) {
    ReportOutOfMemory("the camera was not made.");
    return dropCamera();
  }
  return true;
}

void CVelmoraView::ClearPathPoints() {
  m_pathX.clear();
  m_pathY.clear();
}

// --- Wheel and zoom window ----------------------------------------------------------------------------------

bool CVelmoraView::OnMouseWheel(unsigned flags, short delta, POINT) {
  if (Is2DView()) {
    if (flags == MK_SHIFT)
      m_panX += delta;
    else
      m_panY += delta;
  }
  DrawScene();
  return true;
}

void CVelmoraView::ApplyZoomWindow() {
  const int x1 = m_zoomStart.x, y1 = m_zoomStart.y;
  const int x2 = m_zoomEnd.x, y2 = m_zoomEnd.y;
  if ((x1 == x2 && y1 == y2) || m_viewType == VT_PERSPECTIVE || m_viewType == VT_CAMERA) return;
  const int w = width();
  const int h = height();
  if (w <= 0 || h <= 0) return;
  double cu, cv;
  ScreenToWorld((x1 + x2) / 2, (y1 + y2) / 2, &cu, &cv, false);
  // The rectangle's size against the window's, whichever way it was dragged.
  const double rx = std::abs(static_cast<double>(x2 - x1) / w);
  const double ry = std::abs(static_cast<double>(y2 - y1) / h);
  m_scale *= std::max(rx, ry);
  m_panX = -cu;
  m_panY = -cv;
}

// --- Qt mouse events ------------------------------------------------------------------------------------------

void CVelmoraView::mousePressEvent(QMouseEvent* event) {
  const unsigned flags = KeyStateFlags(event->buttons(), event->modifiers());
  const POINT point = ClientPoint(event->position());
  // A running job reads the document: the tools leave it alone meanwhile.
  if (IsRenderJobRunning()) return;
  if (event->button() == Qt::LeftButton)
    OnLButtonDown(flags, point);
  else if (event->button() == Qt::RightButton)
    OnRButtonDown(flags, point);
}

void CVelmoraView::mouseMoveEvent(QMouseEvent* event) {
  const unsigned flags = KeyStateFlags(event->buttons(), event->modifiers());
  const POINT point = ClientPoint(event->position());
  if (IsRenderJobRunning()) {
    ScreenToWorld(point.x, point.y, &m_cursorX, &m_cursorY, false);
    if (m_pFrame != nullptr) m_pFrame->ShowCursorPos(m_cursorX, m_cursorY);
    return;
  }
  OnMouseMove(flags, point);
}

void CVelmoraView::mouseReleaseEvent(QMouseEvent* event) {
  const unsigned flags = KeyStateFlags(event->buttons(), event->modifiers());
  const POINT point = ClientPoint(event->position());
  if (IsRenderJobRunning()) {
    m_leftDown = 0;
    return;
  }
  if (event->button() == Qt::LeftButton)
    OnLButtonUp(flags, point);
  else if (event->button() == Qt::RightButton)
    OnRButtonUp(flags, point);
}

void CVelmoraView::mouseDoubleClickEvent(QMouseEvent* event) {
  const unsigned flags = KeyStateFlags(event->buttons(), event->modifiers());
  const POINT point = ClientPoint(event->position());
  if (IsRenderJobRunning()) return;
  if (event->button() == Qt::LeftButton)
    OnLButtonDblClk(flags, point);
  else if (event->button() == Qt::RightButton)
    OnRButtonDown(flags, point);
}

void CVelmoraView::wheelEvent(QWheelEvent* event) {
  const unsigned flags = KeyStateFlags(event->buttons(), event->modifiers());
  const POINT point = ClientPoint(event->position());
  // Some systems turn a wheel held with Shift into a sideways one.
  const QPoint angle = event->angleDelta();
  const int delta = std::clamp(angle.y() != 0 ? angle.y() : angle.x(), -32768, 32767);
  OnMouseWheel(flags, static_cast<short>(delta), point);
  event->accept();
}
