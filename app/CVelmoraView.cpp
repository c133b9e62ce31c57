// The view's life, its commands and playback.

#include "app/CVelmoraView.h"

#include <GL/gl.h>

#include <QEvent>
#include <QLabel>
#include <QOpenGLContext>
#include <QTimer>

#include <cstdio>

#include "app/CMainFrame.h"
#include "app/CRenderProgressDlg.h"
#include "res/Resource.h"
#include "model/CVelmoraDoc.h"
#include "platform/FileIo.h"
#include "platform/MessageBox.h"
#include "render/CLineArtRenderer.h"
#include "swf/RenderExportSession.h"

namespace {

// Playback: timer 1 steps one frame every 60 ms.
constexpr int kPlayIntervalMs = 60;
// The size notifications of start-up: the window gets one as it first shows.
// Later ones are the user's resizes, which keep the zoom and pan.
constexpr int kStartupSizeEvents = 1;

}  // namespace

CVelmoraView::CVelmoraView(CMainFrame* frame, CVelmoraDoc* doc, QWidget* parent)
    : QOpenGLWidget(parent), m_pFrame(frame), m_pDoc(doc) {
  setObjectName("CVelmoraView");
  // The picture stays in the framebuffer between paints: the view draws when
  // the scene changes, not on every paint.
  setUpdateBehavior(QOpenGLWidget::PartialUpdate);
  setMinimumSize(1, 1);

  m_playTimer = new QTimer(this);
  m_playTimer->setTimerType(Qt::PreciseTimer);
  connect(m_playTimer, &QTimer::timeout, this, [this] { OnTimer(kPlayTimer); });
  m_idleWarmTimer = new QTimer(this);
  m_idleWarmTimer->setSingleShot(true);
  m_idleWarmTimer->setInterval(kIdleWarmDelayMs);
  connect(m_idleWarmTimer, &QTimer::timeout, this, [this] { WarmImagePassesWhileIdle(); });
  m_exportCounterTimer = new QTimer(this);
  m_exportCounterTimer->setSingleShot(true);
  connect(m_exportCounterTimer, &QTimer::timeout, this, [this] { UpdateFrameCounter(); });

  SetupOpenGL();
  if (m_pDoc != nullptr) {
    m_pDoc->SetViewUpdateHandler([this](void* sender, long hint, void* hintObject) {
      OnUpdate(static_cast<CVelmoraView*>(sender), static_cast<LPARAM>(hint), hintObject);
    });
  }
  if (m_pFrame != nullptr) BindCommands();
}

CVelmoraView::~CVelmoraView() {
  // The worker must not outlive the job it runs. The frame may be going away
  // too, so its queued messages are not handled any more.
  if (m_pRenderThread) {
    m_pRenderThread->Abandon();
    m_pRenderThread->WaitForThread();
    m_pRenderThread.reset();
  }
  m_pProgressDlg.reset();
  // The export's threads end first: the image's painting reads the job, its
  // bitmaps and the image being finished, and a movie's frames the document.
  m_export.reset();
  m_jpegFinish.reset();
  m_pJob.reset();
  if (m_pDoc != nullptr) m_pDoc->SetViewUpdateHandler({});
  // The context outlives this part of the object: no more notices from it.
  if (m_hRC != nullptr) disconnect(m_hRC, nullptr, this, nullptr);
  OnDestroy();
}

// --- Commands ------------------------------------------------------------------------

void CVelmoraView::BindViewCommand(int id, ViewType type, void (CVelmoraView::*handler)()) {
  m_pFrame->BindCommand(
      id, [this, handler] { (this->*handler)(); },
      [this, type](CCmdUI* ui) { ui->SetCheck(m_viewType == type); });
}

void CVelmoraView::BindCommands() {
  BindViewCommand(ID_VIEW_TOP, VT_TOP, &CVelmoraView::OnTopView);
  BindViewCommand(ID_VIEW_LEFT, VT_LEFT, &CVelmoraView::OnLeftView);
  BindViewCommand(ID_VIEW_FRONT, VT_FRONT, &CVelmoraView::OnFrontView);
  BindViewCommand(ID_VIEW_PERSPECTIVE, VT_PERSPECTIVE, &CVelmoraView::OnPerspectiveView);
  BindViewCommand(ID_VIEW_CAMERA, VT_CAMERA, &CVelmoraView::OnCameraView);

  // The current frame belongs to the document, which a running job reads:
  // it holds still until the job has ended.
  m_pFrame->BindCommand(ID_PLAY_MOVIE, [this] { OnPlayMovie(); },
                        [this](CCmdUI* ui) { ui->SetCheck(m_playing != 0); });
  m_pFrame->BindCommand(ID_FIRST_FRAME, [this] { OnFirstFrame(); },
                        [this](CCmdUI* ui) { ui->Enable(!IsRenderJobRunning()); });
  m_pFrame->BindCommand(ID_NEXT_FRAME, [this] { OnNextFrame(); },
                        [this](CCmdUI* ui) { ui->Enable(!IsRenderJobRunning()); });
  m_pFrame->BindCommand(ID_PREVIOUS_FRAME, [this] { OnPreviousFrame(); },
                        [this](CCmdUI* ui) { ui->Enable(!IsRenderJobRunning()); });
  BindViewStateCommands();

  BindToolCommands();

  BindRenderCommands();
}

void CVelmoraView::OnTopView() {
  m_pDoc->ClearSelection();
  m_viewType = VT_TOP;
  SetOrthoProjection();
  DrawScene();
}

void CVelmoraView::OnLeftView() {
  m_pDoc->ClearSelection();
  m_viewType = VT_LEFT;
  SetOrthoProjection();
  DrawScene();
}

void CVelmoraView::OnFrontView() {
  m_pDoc->ClearSelection();
  m_viewType = VT_FRONT;
  SetOrthoProjection();
  DrawScene();
}

void CVelmoraView::OnPerspectiveView() {
  m_pDoc->ClearSelection();
  m_viewType = VT_PERSPECTIVE;
  // The redraw sets the perspective projection itself.
  SetOrthoProjection();
  DrawScene();
}

void CVelmoraView::OnCameraView() {
  m_pDoc->ClearSelection();
  if (m_pDoc->m_cameras.empty()) {
    platform::AfxMessageBox("Please set up a custom camera to switch to camera mode.",
                            platform::MB_OK);
    return;
  }
  m_viewType = VT_CAMERA;
  SetCameraProjection();
  DrawScene();
}

// --- Document updates -----------------------------------------------------------------

void CVelmoraView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

void CVelmoraView::OnUpdate(CVelmoraView*, LPARAM, void*) {
  // The document's items may have been replaced (new, opened or emptied
  // document): nothing the view held of the old ones may be used again.
  ForgetDocumentItems();
  // The newest camera is the one the camera view looks through.
  m_selectedCamera = static_cast<int>(m_pDoc->m_cameras.size()) - 1;
  DrawScene();
  UpdateFrameCounter();
}

void CVelmoraView::ForgetDocumentItems() {
  // The picked object is the one pointer into the document the view keeps;
  // a drag that was under way ends with it, so no later move, release or
  // popup command reaches an item that is gone.
  m_pPickedObject = nullptr;
  m_leftDown = 0;
}

void CVelmoraView::UpdateFrameCounter() {
  if (m_pFrame == nullptr || m_pFrame->m_frameCounter == nullptr) return;
  char text[32];
  std::snprintf(text, sizeof text, "%5d:%5d", m_pDoc->m_currentFrame, m_pDoc->m_frameCount);
  m_pFrame->m_frameCounter->setText(QString::fromLatin1(text));
}

void CVelmoraView::UpdateFrameCounterDuringExport() {
  // Frames that come while one waits are shown with it: the counter reads
  // the current frame when the wait is over.
  if (!m_exportCounterTimer->isActive()) m_exportCounterTimer->start(m_exportCounterIntervalMs);
}

// --- Playback ----------------------------------------------------------------------------

void CVelmoraView::SetTimer(unsigned timerId, int milliseconds) {
  if (timerId != kPlayTimer) return;
  m_playTimer->start(milliseconds);
}

void CVelmoraView::KillTimer(unsigned timerId) {
  if (timerId == kPlayTimer) m_playTimer->stop();
}

bool CVelmoraView::IsTimerRunning(unsigned timerId) const {
  return timerId == kPlayTimer && m_playTimer->isActive();
}

void CVelmoraView::OnPlayMovie() {
  const int wasPlaying = m_playing;
  m_playing = !m_playing;
  if (wasPlaying)
    KillTimer(kPlayTimer);
  else
    SetTimer(kPlayTimer, kPlayIntervalMs);
}

namespace {

// The frame after `current`, wrapping to 0 after the last; compared as
// unsigned numbers, so a count of 0 wraps at once.
int NextFrame(int current, int count) {
  return static_cast<unsigned>(current) < static_cast<unsigned>(count) - 1u ? current + 1 : 0;
}

}  // namespace

void CVelmoraView::OnTimer(unsigned) {
  if (m_viewType == VT_CAMERA) SetCameraProjection();
  DrawScene();
  // A running job reads the current frame: playback stands still meanwhile.
  if (IsRenderJobRunning()) return;
  m_pDoc->m_currentFrame = NextFrame(m_pDoc->m_currentFrame, m_pDoc->m_frameCount);
  UpdateFrameCounter();
}

void CVelmoraView::OnFirstFrame() {
  if (IsRenderJobRunning()) return;
  m_pDoc->m_currentFrame = 0;
  if (m_viewType == VT_CAMERA) SetCameraProjection();
  DrawScene();
  UpdateFrameCounter();
}

void CVelmoraView::OnNextFrame() {
  if (m_playing || IsRenderJobRunning()) return;
  m_pDoc->m_currentFrame = NextFrame(m_pDoc->m_currentFrame, m_pDoc->m_frameCount);
  if (m_viewType == VT_CAMERA) SetCameraProjection();
  UpdateFrameCounter();
  DrawScene();
}

void CVelmoraView::OnPreviousFrame() {
  if (m_playing || IsRenderJobRunning()) return;
  int& current = m_pDoc->m_currentFrame;
  current = current == 0 ? m_pDoc->m_frameCount - 1 : current - 1;
  if (m_viewType == VT_CAMERA) SetCameraProjection();
  UpdateFrameCounter();
  DrawScene();
}

// --- Window and context --------------------------------------------------------------

bool CVelmoraView::MakeContextCurrent() {
  if (m_hRC == nullptr || !isValid()) return false;
  // Also when current already: binds the window's framebuffer as the target.
  makeCurrent();
  return true;
}

void CVelmoraView::initializeGL() {
  m_hRC = context();
  connect(m_hRC, &QOpenGLContext::aboutToBeDestroyed, this, &CVelmoraView::OnDestroy,
          Qt::UniqueConnection);
  m_clientRect = RECT{0, 0, width(), height()};
  m_aspect = m_clientRect.bottom == 0
                 ? 1.0f
                 : static_cast<float>(m_clientRect.right) / static_cast<float>(m_clientRect.bottom);
  CreateRgbPalette();

  // The fixed state of every drawing pass.
  glClearDepth(1.0);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LINE_STIPPLE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  m_pictureDrawn = false;
}

void CVelmoraView::OnDestroy() {
  // The widget owns the context; the view lets go of it and of what it made in it.
  EndImagePassWarmUp();
  ReleaseImagePassTarget();
  ReleaseIdNormalPair();
  m_hRC = nullptr;
  m_pictureDrawn = false;
  if (m_pOldPalette != nullptr) m_pOldPalette = nullptr;
}

void CVelmoraView::resizeGL(int w, int h) {
  // The resized framebuffer is new: it holds no picture until one is drawn.
  m_pictureDrawn = false;
  OnSize(0, w, h);
}

// Room for a useful picture when the frame takes its size from its contents.
QSize CVelmoraView::sizeHint() const { return QSize(800, 560); }

void CVelmoraView::OnSize(unsigned, int cx, int cy) {
  if (m_sizeCount < kStartupSizeEvents) {
    // The window's first size centres the world origin at 10 mm a pixel.
    ++m_sizeCount;
    m_scale = kStartScale;
    m_panX = 0.0;
    m_panY = 0.0;
  } else {
    if (cy <= 0) return;
    m_clientRect.right = cx;
    m_clientRect.bottom = cy;
  }
  SetOrthoProjection();
  DrawScene();
}

void CVelmoraView::paintGL() {
  // A new framebuffer (first show, resize) holds no picture yet.
  if (!m_pictureDrawn) DrawSceneNow();
}

bool CVelmoraView::event(QEvent* e) {
  const bool result = QOpenGLWidget::event(e);
  if (e->type() == QEvent::Show && !m_pixelFormatReported && !size().isEmpty() && !isValid()) {
    // No OpenGL context could be made for the window: the view stays empty.
    m_pixelFormatReported = true;
    platform::MessageBox("ChoosePixelFormat failed", "", platform::MB_OK);
  }
  return result;
}
