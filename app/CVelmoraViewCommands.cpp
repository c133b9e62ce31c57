// The view's keyboard, the model dropped from the model-library palette, and
// the commands that change the view state or open the document-wide dialogs.

#include "app/CVelmoraView.h"

#include <QKeyEvent>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <string>

#include "app/CCmdUI.h"
#include "app/CMainFrame.h"
#include "res/Resource.h"
#include "model/CVelmoraDoc.h"
#include "model/MemoryBudget.h"
#include "model/VMRScene.h"
#include "platform/MessageBox.h"
#include "platform/gfx/ColorRef.h"

#include "app/dialogs/CDialog.h"
#include "app/dialogs/CMaterialDlg.h"
#include "app/dialogs/CObjectKeyframeDlg.h"
#include "app/dialogs/CSceneParameterDlg.h"
#include "app/dialogs/CSelectCameraDlg.h"
#include "app/dialogs/CommonDialogs.h"

namespace {

// Limits of a model drop: every object's picking colour must stay apart from
// the white background of the picking image.
constexpr size_t kMaxScenes = 255;
constexpr size_t kMaxSceneObjects = VMRScene::kMaxObjects;

// Arrow-key zoom steps.
constexpr double kOrbitZoomOut = 1.02;
constexpr double kOrbitZoomIn = 0.98;
constexpr double kScaleStep = 0.5;

// "Fit scene" leaves a tenth of the window free around the scene.
constexpr double kFitMargin = 1.1;

}  // namespace

// --- Binding -------------------------------------------------------------------------

void CVelmoraView::BindViewStateCommands() {
  // The view takes the keyboard when clicked or tabbed to.
  setFocusPolicy(Qt::StrongFocus);
  setFocus();

  const auto gridCheck = [this](CCmdUI* ui) { ui->SetCheck(m_showGrid != 0); };
  m_pFrame->BindCommand(ID_SHOW_GRID_BUTTON, [this] { OnShowGrid(); }, gridCheck);
  m_pFrame->BindCommand(ID_VIEW_SHOW_GRID, [this] { OnShowGrid(); }, gridCheck);
  m_pFrame->BindCommand(ID_VIEW_SHOW_PATH_TAG, [this] { OnShowPathTag(); },
                        [this](CCmdUI* ui) { ui->SetCheck(m_showPathTag != 0); });
  m_pFrame->BindCommand(ID_EDIT_BACKGROUND_COLOR, [this] { OnSetBackgroundColor(); });
  m_pFrame->BindCommand(ID_VIEW_RESET, [this] { OnReset(); });
  m_pFrame->BindCommand(ID_VIEW_FIT_SCENE, [this] { OnFitScene(); });
  m_pFrame->BindCommand(ID_SELECT_CAMERA, [this] { OnSelectCustomCamera(); });

  // A running job reads the objects' keys and vertices: commands that change
  // them wait until it has ended.
  const auto idleOnly = [this](CCmdUI* ui) { ui->Enable(!IsRenderJobRunning()); };
  m_pFrame->BindCommand(ID_EDIT_SCENE_PARAMETER, [this] { OnSetSceneParameter(); }, idleOnly);
  m_pFrame->BindCommand(ID_SET_OBJECT_MATERIAL, [this] { OnSetObjectMaterial(); }, idleOnly);
  m_pFrame->BindCommand(ID_SET_OBJECT_KEYFRAME, [this] { OnSetObjectKeyframe(); }, idleOnly);
  m_pFrame->BindCommand(ID_CENTER_PIVOT, [this] { OnCenterPivot(); }, idleOnly);
}

int CVelmoraView::RunDocumentDialog(QDialog& dialog) {
  if (m_runDialog) return m_runDialog(dialog);
  if (auto* modal = dynamic_cast<dlg::CDialog*>(&dialog)) return modal->DoModal();
  return dialog.exec() == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL;
}

void CVelmoraView::StopPlayback() {
  KillTimer(kPlayTimer);
  // The play button and the frame keys follow the flag: playback is over.
  m_playing = 0;
}

// --- Keyboard ------------------------------------------------------------------------

void CVelmoraView::keyPressEvent(QKeyEvent* event) {
  OnKeyDown(event->key());
  QOpenGLWidget::keyPressEvent(event);
}

void CVelmoraView::keyReleaseEvent(QKeyEvent* event) {
  OnKeyUp(event->key());
  QOpenGLWidget::keyReleaseEvent(event);
}

void CVelmoraView::OnKeyDown(int key) {
  // Letter keys arrive as the upper-case key whatever Shift and Caps Lock say.
  switch (key) {
    case Qt::Key_P: OnPerspectiveView(); break;
    case Qt::Key_C: OnCameraView(); break;
    case Qt::Key_F: OnFrontView(); break;
    case Qt::Key_T: OnTopView(); break;
    case Qt::Key_L: OnLeftView(); break;
    // The render commands run as their menu items would, so they keep their
    // enabled state while a job runs.
    case Qt::Key_V: m_pFrame->ExecuteCommand(ID_RENDER_PREVIEW); break;
    case Qt::Key_Space:
    case Qt::Key_CapsLock: m_pFrame->ExecuteCommand(ID_RENDER_PREVIEW_STROKE); break;
    case Qt::Key_R: m_pFrame->ExecuteCommand(ID_RENDER_SWF_MOVIE); break;
    case Qt::Key_Right: OnNextFrame(); break;
    case Qt::Key_Left: OnPreviousFrame(); break;
    case Qt::Key_Up:
    case Qt::Key_Down: {
      const bool up = key == Qt::Key_Up;
      if (m_viewType == VT_PERSPECTIVE) {
        m_orbitDistance *= up ? kOrbitZoomOut : kOrbitZoomIn;
        m_orbitDistance = std::max(m_orbitDistance, kMinOrbitDistance);
        SetPerspectiveProjection();
      } else {
        m_scale += up ? kScaleStep : -kScaleStep;
        if (m_scale > kMaxScale) m_scale = kMaxScale;
        if (m_scale < kMinScale) m_scale = kMinScale;
        SetOrthoProjection();
      }
      DrawScene();
      break;
    }
    default: break;
  }
}

void CVelmoraView::OnKeyUp(int) {}

// --- Model drop ----------------------------------------------------------------------

LRESULT CVelmoraView::OnAddModel(WPARAM wParam, LPARAM lParam) {
  auto* point = reinterpret_cast<POINT*>(wParam);
  const auto* path = reinterpret_cast<const std::string*>(lParam);
  if (point == nullptr || path == nullptr) return 0;

  if (m_viewType != VT_TOP) {
    platform::AfxMessageBox("Please switch to top view to add furniture.", platform::MB_OK);
    return 0;
  }
  // A running job reads the scene list: nothing is added meanwhile.
  if (IsRenderJobRunning()) {
    platform::AfxMessageBox(kRenderJobRunningText, platform::MB_OK | platform::MB_ICONWARNING);
    return 0;
  }
  StopPlayback();
  m_pDoc->ClearSelection();
  if (m_pDoc->m_scenes.size() >= kMaxScenes) {
    platform::AfxMessageBox("Can not add more than 255 scenes.", platform::MB_OK);
    return 0;
  }

  // The drop point, in the view's own pixels, on the 10 mm grid.
  const QPoint client = mapFromGlobal(QPoint(point->x, point->y));
  point->x = client.x();
  point->y = client.y();
  double u = 0.0, v = 0.0;
  ScreenToWorld(point->x, point->y, &u, &v, true);

  if (path->empty()) return 0;
  // The new scene is the document's only once it is complete: a drop that
  // runs out of memory on the way leaves the document as it was.
  try {
    auto scene = std::make_unique<VMRScene>();
    // The reader has told the user why a file could not be read; a scene
    // without its model is not added.
    if (!scene->Load3ds(*path)) return 0;
    if (scene->m_objects.size() >= kMaxSceneObjects) {
      platform::AfxMessageBox("Can not add scene which includes more than 65530 objectss.",
                              platform::MB_OK);
      return 0;
    }
    // Every object gets a key per frame: a small file of many objects can
    // ask for more memory than there is.
    const std::string refusal = model::DropRefusal(*m_pDoc, *scene, *path);
    if (!refusal.empty()) {
      platform::AfxMessageBox(refusal, platform::MB_OK | platform::MB_ICONWARNING);
      return 0;
    }
    if (platform::AfxMessageBox("Place all objects at center?", platform::MB_YESNO) ==
        platform::IDYES)
      scene->CenterObjects();
    scene->ResetObjectKeys(u, v, 0.0, m_pDoc->m_frameCount, m_pDoc->m_currentFrame);
    m_pDoc->m_scenes.reserve(m_pDoc->m_scenes.size() + 1);
    m_pDoc->m_scenes.push_back(std::move(scene));
  } catch (const std::bad_alloc&) {
    ReportOutOfMemory(*path + " was not added.");
    return 0;
  }
  m_pDoc->ComputeSceneBounds();
  m_pDoc->SetModifiedFlag();
  setFocus();
  DrawScene();
  return 0;
}

// --- View state ----------------------------------------------------------------------

void CVelmoraView::OnShowGrid() {
  m_showGrid = !m_showGrid;
  DrawScene();
}

void CVelmoraView::OnShowPathTag() {
  m_showPathTag = !m_showPathTag;
  DrawScene();
}

void CVelmoraView::OnSetBackgroundColor() {
  StopPlayback();
  platform::COLORREF color = platform::RGB(m_pDoc->m_bgRed, m_pDoc->m_bgGreen, m_pDoc->m_bgBlue);
  if (dlg::ChooseColor(this, color)) {
    m_pDoc->m_bgRed = platform::GetRValue(color);
    m_pDoc->m_bgGreen = platform::GetGValue(color);
    m_pDoc->m_bgBlue = platform::GetBValue(color);
    // The colour is stored with the document.
    m_pDoc->SetModifiedFlag();
  }
  DrawScene();
}

void CVelmoraView::OnReset() {
  m_scale = kStartScale;
  m_panX = 0.0;
  m_panY = 0.0;
  m_orbitDistance = kStartOrbitDistance;
  m_elevation = kStartAngle;
  m_azimuth = kStartAngle;
  SetOrthoProjection();
  DrawScene();
}

void CVelmoraView::OnFitScene() {
  const int w = width();
  const int h = height();
  if (w <= 0 || h <= 0) return;
  const double hs = m_pDoc->GetSceneHeight() / h * kFitMargin;
  const double ws = m_pDoc->GetSceneWidth() / w * kFitMargin;
  m_scale = std::max(ws, hs);
  m_panX = -m_pDoc->GetSceneCenterX();
  m_panY = -m_pDoc->GetSceneCenterY();
  SetOrthoProjection();
  DrawScene();
}

// --- Document dialogs ----------------------------------------------------------------

void CVelmoraView::OnSelectCustomCamera() {
  if (m_pDoc->m_cameras.empty()) {
    platform::AfxMessageBox("No custom camera was defined.", platform::MB_OK);
    return;
  }
  CSelectCameraDlg dialog(this);
  // A name a camera: a list the memory cannot hold leaves the view as it was.
  try {
    for (const auto& camera : m_pDoc->m_cameras) dialog.m_names.push_back(camera->m_name);
  } catch (const std::bad_alloc&) {
    ReportOutOfMemory("the cameras were not listed.");
    return;
  }
  if (RunDocumentDialog(dialog) != platform::IDOK) return;
  if (dialog.m_selection < 0 || size_t(dialog.m_selection) >= m_pDoc->m_cameras.size()) return;
  m_selectedCamera = dialog.m_selection;
  m_viewType = VT_CAMERA;
  SetCameraProjection();
  DrawScene();
}

void CVelmoraView::OnSetSceneParameter() {
  if (IsRenderJobRunning()) return;
  CVelmoraDoc& doc = *m_pDoc;
  CSceneParameterDlg dialog(this);
  dialog.m_frameCount = static_cast<unsigned>(doc.m_frameCount);
  dialog.m_bgRed = doc.m_bgRed;
  dialog.m_bgGreen = doc.m_bgGreen;
  dialog.m_bgBlue = doc.m_bgBlue;
  dialog.m_redChaos = doc.m_strokeRedChaos;
  dialog.m_greenChaos = doc.m_strokeGreenChaos;
  dialog.m_blueChaos = doc.m_strokeBlueChaos;
  dialog.m_length = doc.m_strokeLength;
  dialog.m_width = doc.m_strokeWidth;
  dialog.m_angle = doc.m_strokeAngleOffset;
  dialog.m_density = doc.m_strokeDensity;
  dialog.m_lightness = doc.m_strokeLightness;
  if (RunDocumentDialog(dialog) != platform::IDOK) return;

  // More frames give every object more keys: a count the memory cannot
  // hold is refused with the document unchanged.
  const int frameCount = static_cast<int>(dialog.m_frameCount);
  const std::string refusal = model::FrameCountRefusal(doc, frameCount);
  if (!refusal.empty()) {
    platform::AfxMessageBox(refusal, platform::MB_OK | platform::MB_ICONWARNING);
    return;
  }
  const int oldFrameCount = doc.m_frameCount;
  try {
    doc.m_frameCount = frameCount;
    doc.ApplyFrameCount();
  } catch (const std::bad_alloc&) {
    // The keys that were added go again; the frames that were there keep
    // their values, which the interpolation recomputed from the same keys.
    doc.m_frameCount = oldFrameCount;
    doc.ApplyFrameCount();
    ReportOutOfMemory("the scene settings were not changed.");
    return;
  }
  doc.m_currentFrame = 0;
  doc.m_bgRed = dialog.m_bgRed;
  doc.m_bgGreen = dialog.m_bgGreen;
  doc.m_bgBlue = dialog.m_bgBlue;
  doc.m_strokeRedChaos = dialog.m_redChaos;
  doc.m_strokeGreenChaos = dialog.m_greenChaos;
  doc.m_strokeBlueChaos = dialog.m_blueChaos;
  doc.m_strokeLength = dialog.m_length;
  doc.m_strokeWidth = dialog.m_width;
  doc.m_strokeAngleOffset = dialog.m_angle;
  doc.m_strokeDensity = dialog.m_density;
  doc.m_strokeLightness = dialog.m_lightness;
  doc.SetModifiedFlag();
  UpdateFrameCounter();
  // The background and the frame shown have changed.
  DrawScene();
}

void CVelmoraView::OnSetObjectMaterial() {
  if (m_pPickedObject == nullptr || IsRenderJobRunning()) return;
  CMaterialDlg dialog(this);
  dialog.m_pObject = m_pPickedObject;
  RunDocumentDialog(dialog);
  // The colour buttons apply at once, so the document may have changed even
  // after Cancel.
  m_pDoc->SetModifiedFlag();
  DrawScene();
}

void CVelmoraView::OnSetObjectKeyframe() {
  if (m_pPickedObject == nullptr || IsRenderJobRunning()) return;
  CObjectKeyframeDlg dialog(this);
  dialog.m_pObject = m_pPickedObject;
  RunDocumentDialog(dialog);
  // Key edits apply at once, so the document may have changed even after Cancel.
  m_pDoc->SetModifiedFlag();
  DrawScene();
}

void CVelmoraView::OnCenterPivot() {
  if (m_pPickedObject == nullptr || IsRenderJobRunning()) return;
  m_pPickedObject->MoveToCenter();
  // The vertices have moved: the document holds them.
  m_pDoc->SetModifiedFlag();
  DrawScene();
}
