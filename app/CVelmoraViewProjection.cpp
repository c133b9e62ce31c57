// The view's OpenGL set-up and the projections every drawing pass uses.

#include <GL/gl.h>
#include <GL/glu.h>

#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <cmath>

#include "app/CVelmoraView.h"
#include "model/CVelmoraDoc.h"
#include "platform/MessageBox.h"

namespace {

// The depth range of the 2D views: depth grows with eye-space z.
constexpr double kOrthoNear = 1.0e9;
constexpr double kOrthoFar = -1.0e9;
// The depth range of the perspective and camera views.
constexpr double kPerspectiveNear = 1.0;
constexpr double kPerspectiveFar = 1.0e6;
// The eye of the 2D views lies this far out along their viewing axis.
constexpr double kFarEye = 1.0e8;

// Guards a zero height, as from a window minimised to no client area: the aspect is then 1 instead
// of a division by zero, so gluPerspective never receives an infinite or NaN ratio.
float AspectOf(int width, int height) {
  return height == 0 ? 1.0f : static_cast<float>(width) / static_cast<float>(height);
}

}  // namespace

// --- Set-up ---------------------------------------------------------------------------

void CVelmoraView::SetupOpenGL() {
  // The view values the window starts with.
  m_fovy = kStartFovy;
  m_orbitDistance = kStartOrbitDistance;
  m_elevation = kStartAngle;
  m_azimuth = kStartAngle;
  m_showGrid = 1;
  m_showPathTag = 0;
  m_playing = 0;
  m_leftDown = 0;
  m_toolMode = TM_NONE;
  m_viewType = VT_TOP;
  m_selectedCamera = -1;
  m_pPickedObject = nullptr;
  m_lastPoint = POINT{};
  m_zoomStart = POINT{};
  m_zoomEnd = POINT{};
  m_pOldPalette = nullptr;

  // The context itself is made when the window first shows; the rest of the
  // set-up runs then (initializeGL).
  SetupPixelFormat();
  // The rectangle and aspect come from the widget's current size in window pixels; the projection
  // calls refresh both before they use them.
  m_clientRect = RECT{0, 0, width(), height()};
  m_aspect = AspectOf(width(), height());
}

// Only asks for the format; Qt applies it when the context is made, so this returns true whatever
// the driver finally grants.
bool CVelmoraView::SetupPixelFormat() {
  // Double-buffered RGBA with a deep depth buffer and no alpha, accumulation
  // or stencil planes; the legacy drawing calls need a compatibility context.
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  format.setRedBufferSize(8);
  format.setGreenBufferSize(8);
  format.setBlueBufferSize(8);
  format.setAlphaBufferSize(0);
  format.setDepthBufferSize(24);
  format.setStencilBufferSize(0);
  format.setSamples(0);
  setFormat(format);
  return true;
}

// Picks one colour channel out of a palette index: the index is shifted right by the channel's
// position and masked to its bit count. For example index 173 with 3 bits at shift 0 gives 173 & 7
// = 5, so kThreeBits[5]. A bit count other than 1, 2 or 3 yields 0.
uint8_t CVelmoraView::PaletteComponent(int index, int bits, int shift) {
  static const uint8_t kOneBit[] = {0, 255};
  static const uint8_t kTwoBits[] = {0, 85, 170, 255};
  static const uint8_t kThreeBits[] = {0, 36, 73, 109, 146, 182, 219, 255};
  const unsigned v = static_cast<unsigned>(index) >> shift;
  switch (bits) {
    case 1: return kOneBit[v & 1];
    case 2: return kTwoBits[v & 3];
    case 3: return kThreeBits[v & 7];
    default: return 0;
  }
}

// The result is empty unless a palette is needed. Otherwise it holds 2^colorBits entries: 8 bits
// gives 256, and each entry is filled channel by channel from its own index.
std::vector<PaletteEntry> CVelmoraView::BuildRgbPalette(const PixelFormatLayout& format) {
  std::vector<PaletteEntry> palette;
  // Only palette-based formats of at most 8 colour bits have a palette.
  if (!format.needsPalette || format.colorBits <= 0 || format.colorBits > 8) return palette;
  const int count = 1 << format.colorBits;
  palette.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    PaletteEntry& entry = palette[static_cast<size_t>(i)];
    entry.red = PaletteComponent(i, format.redBits, format.redShift);
    entry.green = PaletteComponent(i, format.greenBits, format.greenShift);
    entry.blue = PaletteComponent(i, format.blueBits, format.blueShift);
    entry.flags = 0;
  }
  // The 3-3-2 layout keeps the fixed system colours at their usual places.
  const bool threeThreeTwo = format.colorBits == 8 && format.redBits == 3 && format.redShift == 0 &&
                             format.greenBits == 3 && format.greenShift == 3 &&
                             format.blueBits == 2 && format.blueShift == 6;
  // Every index in kSystemColors is below 256, which this branch's 8-bit check guarantees the
  // palette has. These entries overwrite the computed ones.
  if (threeThreeTwo) {
    struct SystemColor {
      int index;
      uint8_t red, green, blue;
    };
    static const SystemColor kSystemColors[] = {
        {3, 128, 0, 0},      {24, 0, 128, 0},     {27, 128, 128, 0},   {64, 0, 0, 128},
        {67, 128, 0, 128},   {88, 0, 128, 128},   {173, 192, 192, 192}, {181, 192, 220, 192},
        {236, 166, 202, 240}, {247, 255, 251, 240}, {164, 160, 160, 164}, {91, 128, 128, 128},
    };
    for (const SystemColor& color : kSystemColors) {
      PaletteEntry& entry = palette[static_cast<size_t>(color.index)];
      entry.red = color.red;
      entry.green = color.green;
      entry.blue = color.blue;
      entry.flags = 0;
    }
  }
  return palette;
}

void CVelmoraView::CreateRgbPalette() {
  // Qt's contexts are true-colour; a palette is made only for a format that asks for one.
  PixelFormatLayout layout;
  // With no context the layout keeps its default values. With one, needsPalette is cleared, so
  // BuildRgbPalette returns an empty palette on this path.
  if (m_hRC != nullptr) {
    const QSurfaceFormat format = m_hRC->format();
    layout.colorBits = format.redBufferSize() + format.greenBufferSize() + format.blueBufferSize();
    layout.needsPalette = false;
  }
  m_palette = BuildRgbPalette(layout);
  if (!m_palette.empty()) m_pOldPalette = nullptr;
}

// --- Projections -------------------------------------------------------------------------

int CVelmoraView::GetWindowWidth() const { return width(); }
int CVelmoraView::GetWindowHeight() const { return height(); }

// Used for the top, left and front views at the window's size. The visible width is the window
// width times m_scale, centred on minus the pan. For example, w=800 and m_scale=2 give hw=800, so
// x runs from -panX-800 to 800-panX.
void CVelmoraView::SetOrthoProjection() {
  const int w = GetWindowWidth();
  const int h = GetWindowHeight();
  if (!MakeContextCurrent()) return;
  const double ratio = devicePixelRatioF();
  // The projection is in window pixels; the viewport covers the device pixels.
  glViewport(0, 0, static_cast<GLsizei>(std::lround(w * ratio)),
             static_cast<GLsizei>(std::lround(h * ratio)));
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const double hw = w * m_scale * 0.5;
  const double hh = h * m_scale * 0.5;
  glOrtho(-m_panX - hw, hw - m_panX, -m_panY - hh, hh - m_panY, kOrthoNear, kOrthoFar);
  glMatrixMode(GL_MODELVIEW);
}

// The size-driven form for jobs and off-screen images: the viewport is exactly width×height with
// no device-pixel ratio, matching the pixel size a job is built with.
void CVelmoraView::SetOrthoProjectionForSize(int width, int height) {
  if (!MakeContextCurrent()) return;
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const double hw = width * m_scale * 0.5;
  const double hh = height * m_scale * 0.5;
  glOrtho(-m_panX - hw, hw - m_panX, -m_panY - hh, hh - m_panY, kOrthoNear, kOrthoFar);
  glMatrixMode(GL_MODELVIEW);
}

// Places the eye on a sphere of radius m_orbitDistance around the origin. Azimuth turns about z
// and elevation lifts toward z, both in radians as std::cos and std::sin take them.
void CVelmoraView::GetOrbitEye(double* x, double* y, double* z, double* upZ) const {
  const double d = m_orbitDistance;
  const double ce = std::cos(m_elevation);
  *x = d * ce * std::cos(m_azimuth);
  *y = d * ce * std::sin(m_azimuth);
  *z = d * std::sin(m_elevation);
  // Past the pole the picture would flip over; the up vector follows.
  *upZ = ce >= 0.0 ? 1.0 : -1.0;
}

// Any view type other than perspective is handed to the camera projection. If no valid camera is
// selected, the matrices set earlier stay unchanged.
void CVelmoraView::SetPerspectiveProjection() {
  if (m_viewType != VT_PERSPECTIVE) {
    SetCameraProjection();
    return;
  }
  double ex, ey, ez, upZ;
  GetOrbitEye(&ex, &ey, &ez, &upZ);
  m_clientRect = RECT{0, 0, width(), height()};
  const int w = m_clientRect.right - m_clientRect.left;
  const int h = m_clientRect.bottom - m_clientRect.top;
  m_aspect = AspectOf(w, h);
  if (!MakeContextCurrent()) return;
  const double ratio = devicePixelRatioF();
  glViewport(0, 0, static_cast<GLsizei>(std::lround(w * ratio)),
             static_cast<GLsizei>(std::lround(h * ratio)));
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(m_fovy, m_aspect, kPerspectiveNear, kPerspectiveFar);
  gluLookAt(ex, ey, ez, 0.0, 0.0, 0.0, 0.0, 0.0, upZ);
  glMatrixMode(GL_MODELVIEW);
}

// Same as SetPerspectiveProjection but at a given pixel size. It leaves m_clientRect as it is, so
// the window's own projection is not affected by a job's size.
void CVelmoraView::SetPerspectiveProjectionForSize(int width, int height) {
  if (m_viewType != VT_PERSPECTIVE) {
    CameraProjection(width, height);
    return;
  }
  double ex, ey, ez, upZ;
  GetOrbitEye(&ex, &ey, &ez, &upZ);
  m_aspect = AspectOf(width, height);
  if (!MakeContextCurrent()) return;
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(m_fovy, m_aspect, kPerspectiveNear, kPerspectiveFar);
  gluLookAt(ex, ey, ez, 0.0, 0.0, 0.0, 0.0, 0.0, upZ);
  glMatrixMode(GL_MODELVIEW);
}

// Needs m_pDoc to be set. True only when the selected index lies in 0..count-1; for example, with
// 3 cameras, indices 0, 1 and 2 pass and -1 or 3 fail.
bool CVelmoraView::IsValidCamera() const {
  const int count = static_cast<int>(m_pDoc->m_cameras.size());
  return count > 0 && m_selectedCamera >= 0 && m_selectedCamera <= count - 1;
}

void CVelmoraView::SetCameraProjection() {
  // A camera that no longer exists leaves the previous projection in force.
  if (!IsValidCamera()) return;
  // CameraProjection(-1, -1) reads the window size from m_clientRect, so the rectangle is
  // refreshed first.
  m_clientRect = RECT{0, 0, width(), height()};
  CameraProjection(-1, -1);
}

// The camera branch: for the window when width is negative, else for the size.
void CVelmoraView::CameraProjection(int width, int height) {
  if (!IsValidCamera()) return;
  // The eye, target and field of view all follow the camera's path at the document's current
  // frame, so a frame change needs a new projection call.
  const VMRCamera& camera = *m_pDoc->m_cameras[static_cast<size_t>(m_selectedCamera)];
  const int f = m_pDoc->m_currentFrame;
  const double ex = camera.GetPathPositionX(f);
  const double ey = camera.GetPathPositionY(f);
  const double ez = camera.GetPathPositionZ(f);
  const double tx = camera.GetPathTargetX(f);
  const double ty = camera.GetPathTargetY(f);
  const double tz = camera.GetPathTargetZ(f);
  const double fov = camera.GetFovAt(f);

  const bool forWindow = width < 0;
  const int w = forWindow ? m_clientRect.right - m_clientRect.left : width;
  const int h = forWindow ? m_clientRect.bottom - m_clientRect.top : height;
  m_aspect = AspectOf(w, h);
  if (!MakeContextCurrent()) return;
  // Only the window case scales by the device-pixel ratio; a given size is already in device
  // pixels. For example, an 800-pixel window at ratio 2 gets a 1600-pixel viewport.
  const double ratio = forWindow ? devicePixelRatioF() : 1.0;
  glViewport(0, 0, static_cast<GLsizei>(std::lround(w * ratio)),
             static_cast<GLsizei>(std::lround(h * ratio)));
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(fov, m_aspect, kPerspectiveNear, kPerspectiveFar);
  gluLookAt(ex, ey, ez, tx, ty, tz, 0.0, 0.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
}

// Multiplies onto whatever matrix is current, so callers select the modelview and push it first,
// as CaptureViewMatrices does. The top, perspective and camera views are left unrotated.
void CVelmoraView::ApplyViewRotation() {
  if (!MakeContextCurrent()) return;
  if (m_viewType == VT_LEFT) {
    glRotated(90.0, 0.0, 1.0, 0.0);
    glRotated(-90.0, 1.0, 0.0, 0.0);
  } else if (m_viewType == VT_FRONT) {
    glRotated(-90.0, 1.0, 0.0, 0.0);
    glRotatef(-180.0f, 0.0f, 0.0f, 1.0f);
  }
}

// Applies the inverse rotations in reverse order, so an apply followed by an undo multiplies back
// to the same matrix.
void CVelmoraView::UndoViewRotation() {
  if (!MakeContextCurrent()) return;
  if (m_viewType == VT_LEFT) {
    glRotated(90.0, 1.0, 0.0, 0.0);
    glRotated(-90.0, 0.0, 1.0, 0.0);
  } else if (m_viewType == VT_FRONT) {
    glRotatef(180.0f, 0.0f, 0.0f, 1.0f);
    glRotated(90.0, 1.0, 0.0, 0.0);
  }
}

// Inverts the orthographic mapping for a window point, with y flipped because window rows grow
// downward. For example, an 800×600 window at scale 2 with no pan maps (500,100) to
// u=(500-400)*2=200 and v=-(100-300)*2=400.
void CVelmoraView::ScreenToWorld(int x, int y, double* u, double* v, bool snap) const {
  const int halfW = GetWindowWidth() / 2;
  const int halfH = GetWindowHeight() / 2;
  double pu = (x - halfW) * m_scale - m_panX;
  double pv = -m_panY - (y - halfH) * m_scale;
  if (snap) {
    // To the 10 mm grid, toward zero.
    pu = std::trunc(pu / 10.0) * 10.0;
    pv = std::trunc(pv / 10.0) * 10.0;
  }
  *u = pu;
  *v = pv;
}

// The top, left and front views put the eye kFarEye out along +z, +x and +y respectively.
// Perspective uses the orbit eye, and so does the camera view when its camera index is out of
// range.
void CVelmoraView::GetEyePosition(double* x, double* y, double* z) const {
  switch (m_viewType) {
    case VT_TOP:
      *x = 0.0, *y = 0.0, *z = kFarEye;
      return;
    case VT_LEFT:
      *x = kFarEye, *y = 0.0, *z = 0.0;
      return;
    case VT_FRONT:
      *x = 0.0, *y = kFarEye, *z = 0.0;
      return;
    case VT_CAMERA:
      if (IsValidCamera()) {
        const VMRCamera& camera = *m_pDoc->m_cameras[static_cast<size_t>(m_selectedCamera)];
        const int f = m_pDoc->m_currentFrame;
        *x = camera.GetPathPositionX(f);
        *y = camera.GetPathPositionY(f);
        *z = camera.GetPathPositionZ(f);
        return;
      }
      [[fallthrough]];
    case VT_PERSPECTIVE: {
      double upZ;
      GetOrbitEye(x, y, z, &upZ);
      return;
    }
  }
}
