// The view's off-screen images: the shaded, object-ID and face-normal images
// of the current frame that the stroke painter reads, and the lit thumbnail
// of a model file for the model-library palette. Each image is drawn into a
// framebuffer object of its own size, so an image larger than the window is
// still whole, and the window keeps showing its picture meanwhile. The
// frame's images share one target, kept while the passes keep their size:
// an export draws them frame after frame, and the next export of that size
// draws into the target the one before left.

#include <GL/gl.h>
#include <GL/glu.h>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "app/CVelmoraView.h"
#include "app/ObjectDrawing.h"
#include "model/CVelmoraDoc.h"
#include "model/RenderBudget.h"
#include "platform/MessageBox.h"
#include "platform/gfx/CBitmap.h"
#include "render/CLineArtRenderer.h"

namespace {

// OpenGL has eight lights; document lights beyond them do not light the scene.
constexpr int kGlLightCount = 8;

// A face limit that draws every face.
constexpr size_t kAllFaces = SIZE_MAX;

// The thumbnail's camera: distance factors of the model's extent and the
// field of view, in the precision the eye position is taken in.
constexpr double kThumbnailSide = static_cast<double>(0.65f);
constexpr double kThumbnailHeight = static_cast<double>(0.38f);
constexpr double kThumbnailFov = 35.0;

// Sets a flag for the life of the object: keeps a drawing function from
// running inside itself.
class ReentryGuard {
public:
  explicit ReentryGuard(bool& flag) : m_flag(flag) { m_flag = true; }
  ~ReentryGuard() { m_flag = false; }
  ReentryGuard(const ReentryGuard&) = delete;
  ReentryGuard& operator=(const ReentryGuard&) = delete;

private:
  bool& m_flag;
};

// An off-screen colour and depth target of the image size, bound while the
// object lives. Making the view's context current binds the window's
// framebuffer again, so the target is bound anew after every view operation
// that does. When none can be made the drawing goes to the window's own
// framebuffer, which holds the image where it fits inside the window.
class OffscreenTarget {
public:
  OffscreenTarget(int width, int height) {
    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::Depth);
    format.setSamples(0);
    m_fbo = std::make_unique<QOpenGLFramebufferObject>(width, height, format);
    if (!m_fbo->isValid() || !m_fbo->bind()) m_fbo.reset();
  }
  void Bind() {
    if (m_fbo) m_fbo->bind();
  }
  ~OffscreenTarget() {
    if (m_fbo) m_fbo->release();
  }
  OffscreenTarget(const OffscreenTarget&) = delete;
  OffscreenTarget& operator=(const OffscreenTarget&) = delete;

  bool IsOffscreen() const { return m_fbo != nullptr; }

private:
  std::unique_ptr<QOpenGLFramebufferObject> m_fbo;
};

size_t ImageBytes(int width, int height) { return size_t(width) * size_t(height) * 4; }

void SwapRedAndBlue(std::vector<uint8_t>& pixels) {
  for (size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
}

// The read-back rows (bottom up) into the bitmap's rows (top down) in one
// pass, every byte 3 set as the bitmap keeps it; a bitmap of another size
// takes the block's bytes as far as it goes, as SetBitmapBits does.
void StoreRowsTopDown(const std::vector<uint8_t>& pixels, int width, int height, platform::CBitmap& bitmap) {
  uint8_t* out = bitmap.Bits();
  if (out == nullptr) return;
  const size_t rowBytes = size_t(width) * 4;
  const size_t count = std::min(pixels.size(), bitmap.ByteCount());
  for (int i = 0; i < height; ++i) {
    const size_t at = size_t(i) * rowBytes;
    if (at >= count) break;
    const size_t n = std::min(rowBytes, count - at);
    const uint8_t* from = pixels.data() + size_t(height - 1 - i) * rowBytes;
    uint8_t* to = out + at;
    std::memcpy(to, from, n);
    for (size_t b = 3; b < n; b += 4) to[b] = 0xFF;
  }
}

// The read-back rows (bottom up) of a bitmap of the image's size turned
// top down in place, every byte 3 set: what StoreRowsTopDown makes of them
// through a block of their own.
void TurnRowsTopDown(uint8_t* bits, int width, int height) {
  const size_t rowBytes = size_t(width) * 4;
  std::vector<uint8_t> row(rowBytes);
  auto opaque = [rowBytes](uint8_t* r) {
    for (size_t b = 3; b < rowBytes; b += 4) r[b] = 0xFF;
  };
  for (int i = 0, j = height - 1; i <= j; ++i, --j) {
    uint8_t* top = bits + size_t(i) * rowBytes;
    uint8_t* bottom = bits + size_t(j) * rowBytes;
    opaque(top);
    if (i == j) break;
    opaque(bottom);
    std::memcpy(row.data(), top, rowBytes);
    std::memcpy(top, bottom, rowBytes);
    std::memcpy(bottom, row.data(), rowBytes);
  }
}

// One normal component as a colour byte: (n + 1) x 127, truncated toward
// zero. A component outside -1..1 (a damaged file) stays within the byte.
GLubyte NormalByte(float n) {
  const double value = (double(n) + 1.0) * 127.0;
  if (!(value > 0.0)) return 0;
  if (value >= 255.0) return 255;
  return static_cast<GLubyte>(value);
}

// The key of the frame, or null when the object has none: such an object
// ends the drawing of its scene.
const ptd_ObjectKey* KeyAt(const VMRObject& object, int frame) {
  if (frame < 0 || static_cast<size_t>(frame) >= object.m_keys.size()) return nullptr;
  return object.m_keys[static_cast<size_t>(frame)].get();
}

void DrawVertex(const VMRVertex& v) { glVertex3f(v.m_x, v.m_y, v.m_z); }

// Every face of the object as one triangle of its model-space vertices; with
// `normals`, smooth objects give each vertex its own normal and flat ones
// give the face normal once.
void DrawFaces(const VMRObject& object, bool normals, size_t faceLimit = kAllFaces) {
  const size_t vertexCount = object.m_vertices.size();
  size_t drawn = 0;
  for (const auto& face : object.m_faces) {
    if (!face->HasValidIndices(vertexCount)) continue;
    if (drawn++ == faceLimit) break;
    const VMRVertex* corners[3] = {object.m_vertices[static_cast<size_t>(face->m_a)].get(),
                                   object.m_vertices[static_cast<size_t>(face->m_b)].get(),
                                   object.m_vertices[static_cast<size_t>(face->m_c)].get()};
    glBegin(GL_TRIANGLES);
    if (normals && !object.m_smooth) glNormal3f(face->m_nx, face->m_ny, face->m_nz);
    for (const VMRVertex* v : corners) {
      if (normals && object.m_smooth) glNormal3f(v->m_nx, v->m_ny, v->m_nz);
      DrawVertex(*v);
    }
    glEnd();
  }
}

void SetLight(int index, float red, float green, float blue, float x, float y, float z) {
  const GLenum light = GLenum(GL_LIGHT0 + index);
  const GLfloat ambient[4] = {0.1f, 0.1f, 0.1f, 1.0f};
  const GLfloat diffuse[4] = {red, green, blue, 1.0f};
  const GLfloat specular[4] = {0.1f, 0.1f, 0.1f, 0.1f};
  // w = 0: a directional light shining from the direction of (x, y, z).
  const GLfloat position[4] = {x, y, z, 0.0f};
  glLightfv(light, GL_AMBIENT, ambient);
  glLightfv(light, GL_DIFFUSE, diffuse);
  glLightfv(light, GL_SPECULAR, specular);
  glLightfv(light, GL_POSITION, position);
  glEnable(light);
}

void LightBothSides() {
  const GLfloat twoSide[1] = {1.0f};
  glLightModelfv(GL_LIGHT_MODEL_TWO_SIDE, twoSide);
}

// A document light as the shaded image has it: its OpenGL light and
// colour and direction in the precision OpenGL takes them.
struct SceneLight {
  int index;
  float red, green, blue, x, y, z;
};

// The document's lights on; document light i is always OpenGL light i, a
// light that is off leaves its slot dark, and lights beyond eight do not
// light the scene.
std::vector<SceneLight> SceneLightsOf(const CVelmoraDoc& doc) {
  std::vector<SceneLight> lights;
  const size_t count = std::min<size_t>(doc.m_lights.size(), kGlLightCount);
  const float toUnit = 1.0f / 255.0f;
  for (size_t i = 0; i < count; ++i) {
    const VMRLight& light = *doc.m_lights[i];
    // Only exactly 1 means on.
    if (light.m_on != 1) continue;
    lights.push_back(SceneLight{static_cast<int>(i), light.m_color.m_red * toUnit,
                                light.m_color.m_green * toUnit, light.m_color.m_blue * toUnit,
                                static_cast<float>(light.m_posX), static_cast<float>(light.m_posY),
                                static_cast<float>(light.m_posZ)});
  }
  return lights;
}

void DisableLights() {
  for (int i = 0; i < kGlLightCount; ++i) glDisable(GLenum(GL_LIGHT0 + i));
  glDisable(GL_LIGHTING);
}

void LightScene(const std::vector<SceneLight>& lights) {
  glEnable(GL_LIGHTING);
  for (int i = 0; i < kGlLightCount; ++i) glDisable(GLenum(GL_LIGHT0 + i));
  for (const SceneLight& l : lights) SetLight(l.index, l.red, l.green, l.blue, l.x, l.y, l.z);
  LightBothSides();
}

void SetMaterial(const VMRMaterial& material) {
  const float toUnit = 1.0f / 255.0f;
  const float opacity = static_cast<float>(material.m_opacity);
  auto colour = [&](const VMRMaterialColor& c, GLfloat out[4]) {
    out[0] = c.m_red * toUnit;
    out[1] = c.m_green * toUnit;
    out[2] = c.m_blue * toUnit;
    out[3] = opacity;
  };
  GLfloat ambient[4], diffuse[4], specular[4];
  colour(material.m_ambient, ambient);
  colour(material.m_diffuse, diffuse);
  colour(material.m_specular, specular);
  const GLfloat shininess[1] = {static_cast<GLfloat>(material.m_shininess)};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
}

// The three images' scenes at `frame`, at most `faceLimit` faces an object
// (valid ones, in order), each object with the state its image gives it.

// Shining and matt materials make programs of their own: `shines` 0 or 1
// draws only the objects of the one kind, -1 all.
bool Shines(const VMRMaterial& material) { return static_cast<GLfloat>(material.m_shininess) != 0.0f; }

void DrawShadedScene(const CVelmoraDoc& doc, int frame, size_t faceLimit, int shines = -1) {
  LightScene(SceneLightsOf(doc));
  // The object transform scales after it rotates, which bends and stretches
  // the normals: lighting takes them at unit length again.
  glEnable(GL_NORMALIZE);
  for (const auto& scene : doc.m_scenes) {
    for (const auto& objectPtr : scene->m_objects) {
      const VMRObject& object = *objectPtr;
      const ptd_ObjectKey* key = KeyAt(object, frame);
      if (key == nullptr) break;
      if (shines >= 0 && int(Shines(object.m_material)) != shines) continue;
      SetMaterial(object.m_material);
      glPushMatrix();
      ApplyObjectTransform(*key);
      DrawFaces(object, true, faceLimit);
      glPopMatrix();
    }
  }
  glDisable(GL_NORMALIZE);
  DisableLights();
}

void DrawIdScene(const CVelmoraDoc& doc, int frame, size_t faceLimit) {
  size_t sceneIndex = 0;
  for (const auto& scene : doc.m_scenes) {
    size_t objectNumber = 0;
    for (const auto& objectPtr : scene->m_objects) {
      const VMRObject& object = *objectPtr;
      ++objectNumber;
      const ptd_ObjectKey* key = KeyAt(object, frame);
      if (key == nullptr) break;
      // Scene index, then the object number in base 255; each byte keeps
      // the low 8 bits of its value.
      glColor3ub(static_cast<GLubyte>(sceneIndex & 0xff),
                 static_cast<GLubyte>((objectNumber / 255) & 0xff),
                 static_cast<GLubyte>(objectNumber % 255));
      glPushMatrix();
      ApplyObjectTransform(*key);
      DrawFaces(object, false, faceLimit);
      glPopMatrix();
    }
    ++sceneIndex;
  }
}

// The object's faces with valid corners, up to `faceLimit` of them, each
// with its normal's bytes handed to `colour` (a call taking three bytes)
// before its corners.
template <class Colour>
void DrawFacesByNormal(const VMRObject& object, size_t faceLimit, Colour colour) {
  const size_t vertexCount = object.m_vertices.size();
  size_t drawn = 0;
  for (const auto& face : object.m_faces) {
    if (!face->HasValidIndices(vertexCount)) continue;
    if (drawn++ == faceLimit) break;
    colour(NormalByte(face->m_nx), NormalByte(face->m_ny), NormalByte(face->m_nz));
    glBegin(GL_TRIANGLES);
    DrawVertex(*object.m_vertices[static_cast<size_t>(face->m_a)]);
    DrawVertex(*object.m_vertices[static_cast<size_t>(face->m_b)]);
    DrawVertex(*object.m_vertices[static_cast<size_t>(face->m_c)]);
    glEnd();
  }
}

void DrawNormalScene(const CVelmoraDoc& doc, int frame, size_t faceLimit) {
  for (const auto& scene : doc.m_scenes) {
    for (const auto& objectPtr : scene->m_objects) {
      const VMRObject& object = *objectPtr;
      const ptd_ObjectKey* key = KeyAt(object, frame);
      if (key == nullptr) break;
      glPushMatrix();
      ApplyObjectTransform(*key);
      // The model-space normal: the colour does not turn with the object.
      DrawFacesByNormal(object, faceLimit, glColor3ub);
      glPopMatrix();
    }
  }
}

// The ID and normal images in one drawing, each face once: its object's ID
// as the primary colour and its normal as the secondary colour, which the
// pair program writes into the target's first and second colour buffers.
// The faces, their order and their colours are the two scenes' above.
using SecondaryColorCall = void(APIENTRY*)(GLubyte, GLubyte, GLubyte);

void DrawIdAndNormalScene(const CVelmoraDoc& doc, int frame, size_t faceLimit,
                          SecondaryColorCall secondaryColor) {
  size_t sceneIndex = 0;
  for (const auto& scene : doc.m_scenes) {
    size_t objectNumber = 0;
    for (const auto& objectPtr : scene->m_objects) {
      const VMRObject& object = *objectPtr;
      ++objectNumber;
      const ptd_ObjectKey* key = KeyAt(object, frame);
      if (key == nullptr) break;
      glColor3ub(static_cast<GLubyte>(sceneIndex & 0xff),
                 static_cast<GLubyte>((objectNumber / 255) & 0xff),
                 static_cast<GLubyte>(objectNumber % 255));
      glPushMatrix();
      ApplyObjectTransform(*key);
      DrawFacesByNormal(object, faceLimit, secondaryColor);
      glPopMatrix();
    }
    ++sceneIndex;
  }
}

// The pair's fragments: the positions, depths and colours come from the
// fixed vertex stage, as in the two drawings of their own; every fragment
// is opaque, as the ID and normal colours are.
constexpr const char* kIdAndNormalFragment = R"(#version 120
void main() {
  gl_FragData[0] = gl_Color;
  gl_FragData[1] = vec4(gl_SecondaryColor.rgb, gl_Color.a);
}
)";

// The buffers the pair draws into, and back to the first alone.
void DrawIntoBuffers(int count) {
  static const GLenum buffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT0 + 1};
  QOpenGLContext::currentContext()->extraFunctions()->glDrawBuffers(count, buffers);
}

struct SceneCentre {
  double x, y, z, extent;
};

SceneCentre CentreOf(const VMRScene& scene) {
  return SceneCentre{(scene.m_maxX + scene.m_minX) * 0.5, (scene.m_maxY + scene.m_minY) * 0.5,
                     (scene.m_maxZ + scene.m_minZ) * 0.5,
                     (scene.m_maxX - scene.m_minX) + (scene.m_maxY - scene.m_minY) +
                         (scene.m_maxZ - scene.m_minZ)};
}

}  // namespace

// --- The three images of a frame ----------------------------------------------------------

void CVelmoraView::RenderShadePass(int width, int height, platform::CBitmap* bitmap) {
  RenderViewPass(IP_SHADE, width, height, bitmap);
}

void CVelmoraView::RenderIdPass(int width, int height, platform::CBitmap* bitmap) {
  RenderViewPass(IP_ID, width, height, bitmap);
}

void CVelmoraView::RenderNormalPass(int width, int height, platform::CBitmap* bitmap) {
  RenderViewPass(IP_NORMAL, width, height, bitmap);
}

void CVelmoraView::RenderViewPass(ImagePass pass, int width, int height,
                                  platform::CBitmap* bitmap) {
  PassView view;
  if (MakeContextCurrent()) CaptureViewMatrices(width, height, view);
  RenderImagePass(pass, width, height, bitmap, view);
}

CVelmoraView::PassView CVelmoraView::JobPassView(const CLineArtRenderer& job) {
  PassView view;
  std::copy(std::begin(job.m_modelview), std::end(job.m_modelview), view.modelview);
  std::copy(std::begin(job.m_projection), std::end(job.m_projection), view.projection);
  std::copy(std::begin(job.m_viewport), std::end(job.m_viewport), view.viewport);
  return view;
}

void CVelmoraView::WarnImagesNotDrawn() {
  AskDuringJob("The images for the pen strokes could not be drawn: the result has no pen strokes.",
               platform::MB_OK | platform::MB_ICONWARNING);
}

bool CVelmoraView::DrawJobImagePasses(CLineArtRenderer& job) {
  const PassView view = JobPassView(job);
  const ImagePass passes[3] = {IP_SHADE, IP_ID, IP_NORMAL};
  platform::CBitmap* const bitmaps[3] = {job.m_pShadeBitmap, job.m_pIdBitmap, job.m_pNormalBitmap};
  for (int i = 0; i < 3; ++i) {
    // The ID image brings the normal image with it where both can be drawn at once.
    const bool pair = passes[i] == IP_ID && bitmaps[2] != nullptr && !m_idAndNormalApart &&
                      CanDrawIdAndNormalTogether(job.m_width, job.m_height);
    if (RenderImagePass(passes[i], job.m_width, job.m_height, bitmaps[i], view,
                        pair ? bitmaps[2] : nullptr)) {
      if (pair) ++i;
      continue;
    }
    // The image that could not be drawn and the ones after it are black,
    // also in bitmaps an earlier frame has drawn into.
    for (int j = i; j < 3; ++j)
      if (bitmaps[j] != nullptr) bitmaps[j]->FillBlack();
    return false;
  }
  return true;
}

void CVelmoraView::RenderJobImages(CLineArtRenderer& job) {
  if (!DrawJobImagePasses(job)) WarnImagesNotDrawn();
}

// The off-screen target of the frame's images, of one size. The images
// are read straight into their bitmaps.
struct CVelmoraView::ImagePassTarget {
  int width = 0;
  int height = 0;
  std::unique_ptr<QOpenGLFramebufferObject> fbo;  // null: none could be made
  // The depth buffer is made after the colour, a turn of the event loop
  // later where the target is made ahead; the second colour buffer (the
  // normal image drawn with the ID image) after that, for a movie's frames.
  bool depth = false;
  bool second = false;
  // What the target holds, charged while it is kept between jobs.
  model::LastingBytes kept;
};

// The program that draws the ID and normal images at once, made the first
// time in the view's context; null when the context cannot (the two are then
// drawn one after the other).
struct CVelmoraView::IdNormalPair {
  QOpenGLShaderProgram program;
  SecondaryColorCall secondaryColor = nullptr;
};

namespace {

// A target's colour and its depth, four bytes a pixel each, and its second
// colour buffer where it has one.
uint64_t ImagePassTargetBytes(int width, int height, bool second) {
  return (second ? 12 : 8) * uint64_t(std::max(0, width)) * uint64_t(std::max(0, height));
}

}  // namespace

void CVelmoraView::ReleaseImagePassTarget() {
  if (!m_passTarget) return;
  // The target belongs to the view's context.
  MakeContextCurrent();
  m_passTarget.reset();
}

void CVelmoraView::ReleaseIdNormalPair() {
  // The program belongs to the view's context.
  if (m_idNormalPair) MakeContextCurrent();
  m_idNormalPair.reset();
  m_idNormalPairTried = false;
}

bool CVelmoraView::IdNormalPairReady() {
  if (m_idNormalPairTried) return m_idNormalPair != nullptr;
  m_idNormalPairTried = true;
  QOpenGLContext* context = QOpenGLContext::currentContext();
  if (context == nullptr || context->isOpenGLES()) return false;
  GLint buffers = 0;
  glGetIntegerv(GL_MAX_DRAW_BUFFERS, &buffers);
  const auto secondary =
      reinterpret_cast<SecondaryColorCall>(context->getProcAddress("glSecondaryColor3ub"));
  if (buffers < 2 || secondary == nullptr) return false;
  auto pair = std::make_shared<IdNormalPair>();
  pair->secondaryColor = secondary;
  if (!pair->program.addShaderFromSourceCode(QOpenGLShader::Fragment, kIdAndNormalFragment) ||
      !pair->program.link())
    return false;
  m_idNormalPair = std::move(pair);
  return true;
}

void CVelmoraView::KeepImagePassTarget() {
  if (!m_passTarget) return;
  ImagePassTarget& target = *m_passTarget;
  // A target still being made, or none at all, is of no use to the next export.
  if (target.fbo == nullptr || !target.depth || m_pDoc == nullptr) {
    ReleaseImagePassTarget();
    return;
  }
  if (target.kept.Bytes() != 0) return;
  try {
    target.kept = model::LastingBytes(*m_pDoc, ImagePassTargetBytes(target.width, target.height, target.second));
  } catch (const std::bad_alloc&) {
    ReleaseImagePassTarget();
  }
}

void CVelmoraView::TakeKeptImagePassTarget(RenderJobKind kind) {
  if (!m_passTarget) return;
  const bool drawsImages =
      kind != RJK_PREVIEW && kind != RJK_LINES && m_exportSettings.m_renderStrokes != 0;
  if (drawsImages && m_passTarget->width == m_exportSettings.m_width &&
      m_passTarget->height == m_exportSettings.m_height) {
    m_passTarget->kept = model::LastingBytes();
    return;
  }
  ReleaseImagePassTarget();
}

QSize CVelmoraView::ImagePassTargetSize() const {
  return m_passTarget ? QSize(m_passTarget->width, m_passTarget->height) : QSize();
}

uint64_t CVelmoraView::KeptImagePassTargetBytes() const {
  return m_passTarget ? m_passTarget->kept.Bytes() : 0;
}

bool CVelmoraView::ImagePassTargetHasSecondColour() const {
  return m_passTarget && m_passTarget->fbo != nullptr && m_passTarget->second;
}

bool CVelmoraView::MakeImagePassTargetPiece(int width, int height, bool pair) {
  if (m_passTarget && m_passTarget->width == width && m_passTarget->height == height) {
    if (m_passTarget->fbo == nullptr) return true;
    // Each buffer's memory is cleared as it is made, which takes a while
    // for a large target: the depth buffer comes as a piece of its own.
    if (!m_passTarget->depth) {
      m_passTarget->depth = true;
      m_passTarget->fbo->setAttachment(QOpenGLFramebufferObject::Depth);
      if (!m_passTarget->fbo->isValid()) m_passTarget->fbo.reset();
      return !pair;
    }
    if (!pair || m_passTarget->second) return true;
    // Attached to the framebuffer bound: the target's.
    m_passTarget->second = m_passTarget->fbo->bind();
    if (m_passTarget->second) m_passTarget->fbo->addColorAttachment(width, height);
    // Without it the images are drawn one after the other.
    if (!m_passTarget->fbo->isValid()) m_passTarget->fbo.reset();
    else if (m_passTarget->fbo->sizes().size() < 2)
      m_passTarget->second = false;
    return true;
  }
  m_passTarget.reset();
  auto target = std::make_shared<ImagePassTarget>();
  target->width = width;
  target->height = height;
  QOpenGLFramebufferObjectFormat format;
  format.setAttachment(QOpenGLFramebufferObject::NoAttachment);
  format.setSamples(0);
  target->fbo = std::make_unique<QOpenGLFramebufferObject>(width, height, format);
  if (!target->fbo->isValid()) target->fbo.reset();
  m_passTarget = std::move(target);
  return m_passTarget->fbo == nullptr;
}

bool CVelmoraView::BindImagePassTarget(int width, int height) {
  while (!MakeImagePassTargetPiece(width, height, false)) {
  }
  if (m_passTarget->fbo && !m_passTarget->fbo->bind()) m_passTarget->fbo.reset();
  return m_passTarget->fbo != nullptr;
}

bool CVelmoraView::CanDrawIdAndNormalTogether(int width, int height) {
  if (width <= 0 || height <= 0 || m_imagePassRunning[IP_ID] || m_imagePassRunning[IP_NORMAL] ||
      !MakeContextCurrent())
    return false;
  bool ready = IdNormalPairReady();
  if (ready) {
    while (!MakeImagePassTargetPiece(width, height, true)) {
    }
    ready = m_passTarget->fbo != nullptr && m_passTarget->second;
  }
  // Back to the window's own framebuffer.
  MakeContextCurrent();
  return ready;
}

bool CVelmoraView::PrepareImagePassTarget(int width, int height, bool pair) {
  if (width <= 0 || height <= 0 || !MakeContextCurrent()) return true;
  const bool made = MakeImagePassTargetPiece(width, height, pair);
  // Back to the window's own framebuffer.
  MakeContextCurrent();
  return made;
}

void CVelmoraView::PrepareImagePassTargetAhead(int width, int height, bool pair) {
  // One piece a turn while the export's job runs; an image being drawn,
  // another size or the job's end stops it.
  QTimer::singleShot(0, this, [this, width, height, pair] {
    if (!IsRenderJobRunning() || m_exportSettings.m_width != width ||
        m_exportSettings.m_height != height || m_imagePassRunning[0] || m_imagePassRunning[1] ||
        m_imagePassRunning[2])
      return;
    if (!PrepareImagePassTarget(width, height, pair))
      PrepareImagePassTargetAhead(width, height, pair);
  });
}

namespace {

// The bound target's read buffer into the bitmap, as its image: a bitmap
// of the image's size takes the rows as they are read; another takes them
// through a block of the image's size, as far as it goes. The read waits
// for the drawing.
void ReadImageInto(int width, int height, GLenum format, platform::CBitmap& bitmap) {
  const bool direct =
      bitmap.Bits() != nullptr && bitmap.Width() == width && bitmap.Height() == height;
  std::vector<uint8_t> block;
  if (!direct) block.resize(ImageBytes(width, height));
  uint8_t* pixels = direct ? bitmap.Bits() : block.data();
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, width, height, format, GL_UNSIGNED_BYTE, pixels);
  if (direct)
    TurnRowsTopDown(pixels, width, height);
  else
    StoreRowsTopDown(block, width, height, bitmap);
}

}  // namespace

bool CVelmoraView::RenderImagePass(ImagePass pass, int width, int height, platform::CBitmap* bitmap,
                                   const PassView& view, platform::CBitmap* normalBitmap) {
  bool& running = m_imagePassRunning[pass];
  // Inside itself the pass leaves the bitmap as it is. A model dragged from
  // the palette does not stop it: it draws off screen, away from the window.
  if (running) return false;
  if (width <= 0 || height <= 0 || m_pDoc == nullptr || bitmap == nullptr) return false;
  ReentryGuard guard(running);
  // With the normal image's bitmap the ID image brings the normal image
  // with it (CanDrawIdAndNormalTogether said it can).
  const bool pair = pass == IP_ID && normalBitmap != nullptr && m_idNormalPair != nullptr;
  std::optional<ReentryGuard> normalGuard;
  if (pair) normalGuard.emplace(m_imagePassRunning[IP_NORMAL]);

  const bool drawn = MakeContextCurrent();
  if (!drawn) {
    // Without a context the image stays as reserved: black.
    const std::vector<uint8_t> black(ImageBytes(width, height), 0);
    bitmap->SetBitmapBits(black.size(), black.data());
    return false;
  }
  // Drawn in the window's framebuffer, the window's picture is gone.
  if (!BindImagePassTarget(width, height)) m_pictureDrawn = false;
  const bool together = pair && m_passTarget->fbo != nullptr && m_passTarget->second;
  if (together) DrawIntoBuffers(2);

  glViewport(view.viewport[0], view.viewport[1], view.viewport[2], view.viewport[3]);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixd(view.projection);

  if (pass == IP_SHADE) {
    const float toUnit = 1.0f / 255.0f;
    glClearColor(m_pDoc->m_bgRed * toUnit, m_pDoc->m_bgGreen * toUnit, m_pDoc->m_bgBlue * toUnit,
                 1.0f);
  } else {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  }
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  // The model-view matrix holds the view's rotation already; the scene
  // lights are placed under it, so they turn with the scene.
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadMatrixd(view.modelview);
  if (together) {
    m_idNormalPair->program.bind();
    DrawIdAndNormalScene(*m_pDoc, ImagePassFrame(), kAllFaces, m_idNormalPair->secondaryColor);
    m_idNormalPair->program.release();
  } else {
    switch (pass) {
      case IP_SHADE: DrawShadedObjects(); break;
      case IP_ID: DrawIdObjects(); break;
      case IP_NORMAL: DrawNormalObjects(); break;
    }
  }
  glPopMatrix();

  // The shaded image is stored blue first, which the read gives at once;
  // the ID and normal images keep the channel order their encodings give.
  ReadImageInto(width, height, pass == IP_SHADE ? GL_BGRA : GL_RGBA, *bitmap);
  if (together) {
    glReadBuffer(GL_COLOR_ATTACHMENT0 + 1);
    ReadImageInto(width, height, GL_RGBA, *normalBitmap);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    DrawIntoBuffers(1);
  }
  if (m_passTarget->fbo) m_passTarget->fbo->release();
  // Back to the window's own framebuffer for the drawing that follows.
  MakeContextCurrent();
  // Asked for both, drawn one: the normal image follows on its own.
  if (pair && !together) {
    normalGuard.reset();
    return RenderImagePass(IP_NORMAL, width, height, normalBitmap, view);
  }
  return true;
}

int CVelmoraView::ImagePassFrame() const {
  return m_imagePassFrame >= 0 ? m_imagePassFrame : m_pDoc->m_currentFrame;
}

void CVelmoraView::DrawShadedObjects() { DrawShadedScene(*m_pDoc, ImagePassFrame(), kAllFaces); }

void CVelmoraView::DrawIdObjects() { DrawIdScene(*m_pDoc, ImagePassFrame(), kAllFaces); }

void CVelmoraView::DrawNormalObjects() { DrawNormalScene(*m_pDoc, ImagePassFrame(), kAllFaces); }

void CVelmoraView::ApplyMaterial(const VMRMaterial& material) { SetMaterial(material); }

void CVelmoraView::SetSceneLights() { LightScene(SceneLightsOf(*m_pDoc)); }

void CVelmoraView::DisableSceneLights() { DisableLights(); }

// --- The passes' programs, made ahead ------------------------------------------------------
//
// Mesa's software renderer turns the state of each pass (the lights on and
// whether a material shines, for the shaded image; plain colour for the ID
// and normal images) into programs the first time it draws with it: a
// compilation of 0.05 to 0.3 s on the thread that draws. So while an
// export's (or preview's) job runs, the programs are made ahead: first on
// a thread of its own, in a context of its own, whose compilations Mesa's
// shader cache keeps for every context of the process; then in the view's
// context, one image's state a turn of the event loop, which with the
// cache filled costs little. Each draws the first face of every object
// into a small target of the images' format, through the same calls as the
// images. The job's worker waits for this before it says it is done, so the
// images find their programs made. Without the cache (or threaded
// contexts) only the turns in the view's context run. Mesa's software
// renderer compiles them again for each context, so the turns in the view's
// context are also what the window waits for: they run once the window has
// been idle for a while too (no thread aside then, as the document may
// change), and the first export finds them made.

namespace {

// The side of the small target the programs are made with.
constexpr int kWarmTargetSide = 8;
// The longest a job's worker waits for them before it goes on.
constexpr std::chrono::seconds kWarmWaitLimit{10};
// How often the window's thread looks whether the thread aside has drawn.
constexpr int kWarmPollMs = 10;

bool ShaderCacheDisabled() {
  for (const char* name : {"MESA_SHADER_CACHE_DISABLE", "MESA_GLSL_CACHE_DISABLE"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && (std::strcmp(value, "true") == 0 || std::strcmp(value, "1") == 0))
      return true;
  }
  return false;
}

// What the passes' programs follow: the lights on, and whether each
// object's material shines. Equal keys make the same programs.
std::string PassStateKey(const CVelmoraDoc& doc) {
  std::string key;
  for (const SceneLight& l : SceneLightsOf(doc)) key += char('0' + l.index);
  key += '/';
  bool seen[2] = {false, false};
  for (const auto& scene : doc.m_scenes)
    for (const auto& object : scene->m_objects)
      seen[Shines(object->m_material)] = true;
  key += seen[0] ? "m" : "";
  key += seen[1] ? "s" : "";
  return key;
}

// The passes made ahead, one a turn: the shaded image's matt and shining
// objects, the ID image, the normal image.
constexpr int kWarmPasses = 4;

// One of them, an object's first face, into the bound target, read back as
// the image is. With `pair` the ID image's turn draws the ID and normal
// images at once, as a movie's frames do, and the normal image's turn
// draws nothing.
void DrawPassState(int pass, const CVelmoraDoc& doc, int frame,
                   QOpenGLShaderProgram* pair = nullptr,
                   SecondaryColorCall secondaryColor = nullptr) {
  if (pair != nullptr && pass == 3) return;
  glViewport(0, 0, kWarmTargetSide, kWarmTargetSide);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (pass <= 1) DrawShadedScene(doc, frame, 1, pass);
  if (pass == 2 && pair != nullptr) {
    DrawIntoBuffers(2);
    pair->bind();
    DrawIdAndNormalScene(doc, frame, 1, secondaryColor);
    pair->release();
  } else if (pass == 2) {
    DrawIdScene(doc, frame, 1);
  }
  if (pass == 3) DrawNormalScene(doc, frame, 1);
  uint8_t pixels[kWarmTargetSide * kWarmTargetSide * 4];
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, kWarmTargetSide, kWarmTargetSide, pass <= 1 ? GL_BGRA : GL_RGBA,
               GL_UNSIGNED_BYTE, pixels);
  if (pass == 2 && pair != nullptr) {
    glReadBuffer(GL_COLOR_ATTACHMENT0 + 1);
    glReadPixels(0, 0, kWarmTargetSide, kWarmTargetSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    DrawIntoBuffers(1);
  }
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}

std::unique_ptr<QOpenGLFramebufferObject> MakeWarmTarget() {
  QOpenGLFramebufferObjectFormat format;
  format.setAttachment(QOpenGLFramebufferObject::Depth);
  format.setSamples(0);
  auto target = std::make_unique<QOpenGLFramebufferObject>(kWarmTargetSide, kWarmTargetSide, format);
  if (!target->isValid() || !target->bind()) return nullptr;
  // A second colour buffer for the ID and normal images drawn at once,
  // attached to the framebuffer bound.
  target->addColorAttachment(kWarmTargetSide, kWarmTargetSide);
  if (!target->isValid()) return nullptr;
  return target;
}

// The three images' states in a context of its own on the calling thread,
// with the view's fixed state (initializeGL).
void DrawPassStatesAside(QOffscreenSurface& surface, const CVelmoraDoc& doc, int frame) {
  QOpenGLContext context;
  context.setFormat(surface.format());
  if (!context.create() || !context.makeCurrent(&surface)) return;
  if (std::unique_ptr<QOpenGLFramebufferObject> target = MakeWarmTarget()) {
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LINE_STIPPLE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (int pass = 0; pass < kWarmPasses; ++pass) DrawPassState(pass, doc, frame);
    glFinish();
    target->release();
  }
  context.doneCurrent();
}

}  // namespace

// Open once the programs are made (or given up, or the job cancelled).
struct CVelmoraView::ImagePassWarmUp {
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;
  // The pass the view's context draws next, and its target.
  int nextPass = 0;
  std::unique_ptr<QOpenGLFramebufferObject> target;
  int frame = 0;
  std::unique_ptr<QOffscreenSurface> surface;
  std::thread aside;
  // Set by the thread aside when it has drawn.
  std::atomic<bool> asideDone{true};

  ImagePassWarmUp() = default;
  ImagePassWarmUp(const ImagePassWarmUp&) = delete;
  ImagePassWarmUp& operator=(const ImagePassWarmUp&) = delete;
  // The surface goes after the thread that draws on it.
  ~ImagePassWarmUp() { JoinAside(); }

  void JoinAside() {
    if (aside.joinable()) aside.join();
  }
  void Open() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      open = true;
    }
    opened.notify_all();
  }
  void Wait(const std::atomic<int>& cancel) {
    const auto until = std::chrono::steady_clock::now() + kWarmWaitLimit;
    std::unique_lock<std::mutex> lock(mutex);
    // A cancel is seen within a few milliseconds.
    while (!open && cancel.load() == 0 && std::chrono::steady_clock::now() < until)
      opened.wait_for(lock, std::chrono::milliseconds(5));
  }
};

CVelmoraView::JobWait CVelmoraView::WarmImagePassesAhead(bool threadAside) {
  if (m_pDoc == nullptr || m_hRC == nullptr) return {};
  const std::string key = PassStateKey(*m_pDoc);
  if (std::find(m_warmedPassStates.begin(), m_warmedPassStates.end(), key) !=
      m_warmedPassStates.end()) {
    // Still being made (while the window was idle): the job waits for them.
    const std::shared_ptr<ImagePassWarmUp> making = m_passWarmUp;
    if (making == nullptr || making->open) return {};
    return [making](const std::atomic<int>& cancel) { making->Wait(cancel); };
  }
  m_passWarmUp.reset();
  auto warm = std::make_shared<ImagePassWarmUp>();
  warm->frame = m_pDoc->m_currentFrame;
  m_warmedPassStates.push_back(key);
  m_passWarmUp = warm;
  const std::weak_ptr<ImagePassWarmUp> weak = warm;
  if (threadAside && !ShaderCacheDisabled() && QOpenGLContext::supportsThreadedOpenGL()) {
    // The surface is made here, on the window's thread.
    warm->surface = std::make_unique<QOffscreenSurface>();
    warm->surface->setFormat(m_hRC->format());
    warm->surface->create();
    if (warm->surface->isValid()) {
      QOffscreenSurface* surface = warm->surface.get();
      const CVelmoraDoc* doc = m_pDoc;
      const int frame = warm->frame;
      ImagePassWarmUp* state = warm.get();
      state->asideDone.store(false);
      try {
        // The document is only read while the job runs; the thread is
        // waited for before the job ends.
        warm->aside = std::thread([surface, doc, frame, state] {
          try {
            DrawPassStatesAside(*surface, *doc, frame);
          } catch (const std::bad_alloc&) {
            // Nothing made aside: the view's context makes the programs.
          }
          state->asideDone.store(true);
        });
      } catch (const std::system_error&) {
        state->asideDone.store(true);
      }
    }
  }
  // The view's context follows once the thread aside has drawn.
  QTimer::singleShot(0, this, [this, weak] { WarmPassInView(weak); });
  return [warm](const std::atomic<int>& cancel) { warm->Wait(cancel); };
}

void CVelmoraView::WarmPassInView(const std::weak_ptr<ImagePassWarmUp>& weak) {
  const std::shared_ptr<ImagePassWarmUp> warm = weak.lock();
  if (warm == nullptr || warm->open) return;
  if (!warm->asideDone.load()) {
    QTimer::singleShot(kWarmPollMs, this, [this, weak] { WarmPassInView(weak); });
    return;
  }
  // Not inside an image being drawn, nor without a context.
  const bool drawing = m_imagePassRunning[0] || m_imagePassRunning[1] || m_imagePassRunning[2];
  if (drawing || !MakeContextCurrent()) {
    warm->Open();
    return;
  }
  if (warm->target == nullptr) {
    // The target alone, the first time: the view's first off-screen
    // target of a run takes a while to make.
    warm->target = MakeWarmTarget();
    MakeContextCurrent();
    if (warm->target == nullptr) {
      warm->Open();
      return;
    }
    QTimer::singleShot(0, this, [this, weak] { WarmPassInView(weak); });
    return;
  }
  if (!warm->target->bind()) {
    warm->target.reset();
    MakeContextCurrent();
    warm->Open();
    return;
  }
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  const bool pair = IdNormalPairReady() && warm->target->sizes().size() >= 2;
  DrawPassState(warm->nextPass, *m_pDoc, warm->frame, pair ? &m_idNormalPair->program : nullptr,
                pair ? m_idNormalPair->secondaryColor : nullptr);
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  warm->target->release();
  if (++warm->nextPass == kWarmPasses) warm->target.reset();
  // Back to the window's own framebuffer.
  MakeContextCurrent();
  if (warm->nextPass == kWarmPasses) {
    warm->Open();
    return;
  }
  // The next state after a turn of the event loop.
  QTimer::singleShot(0, this, [this, weak] { WarmPassInView(weak); });
}

void CVelmoraView::WarmImagePassesWhileIdle() {
  // A job makes them ahead itself. Without a job the document may change
  // between two turns, so no thread aside reads it: the view's context
  // makes them alone.
  if (IsRenderJobRunning()) return;
  WarmImagePassesAhead(false);
}

bool CVelmoraView::ImagePassesBeingMade() const {
  return m_passWarmUp != nullptr && !m_passWarmUp->open;
}

void CVelmoraView::EndImagePassWarmUp() {
  if (m_passWarmUp == nullptr) return;
  // The thread aside reads the document: it has ended before the job does.
  m_passWarmUp->JoinAside();
  m_passWarmUp->Open();
  if (m_passWarmUp->target != nullptr && MakeContextCurrent()) m_passWarmUp->target.reset();
  m_passWarmUp.reset();
}

// --- The model thumbnail ------------------------------------------------------------------

void CVelmoraView::RenderModelThumbnail(int width, int height, platform::CBitmap* bitmap,
                                        VMRScene* scene) {
  if (m_thumbnailRunning) return;
  if (width <= 0 || height <= 0 || scene == nullptr) return;
  ReentryGuard guard(m_thumbnailRunning);

  // Without a context the bitmap keeps what it holds.
  std::vector<uint8_t> pixels(ImageBytes(width, height), 0);
  if (bitmap != nullptr) bitmap->GetBitmapBits(pixels.size(), pixels.data());

  if (MakeContextCurrent()) {
    {
      OffscreenTarget target(width, height);
      if (!target.IsOffscreen()) m_pictureDrawn = false;
      m_thumbnailOffscreen = target.IsOffscreen();

      glClearColor(0.0f, 0.8f, 1.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      SetThumbnailProjection(width, height, scene);
      SetThumbnailLights(scene);

      glMatrixMode(GL_MODELVIEW);
      glPushMatrix();
      DrawThumbnailModel(scene);
      glPopMatrix();
      glFinish();

      GLint viewport[4] = {};
      glGetIntegerv(GL_VIEWPORT, viewport);
      glPixelStorei(GL_PACK_ALIGNMENT, 4);
      glReadPixels(viewport[0], viewport[1], width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                   pixels.data());
    }
    MakeContextCurrent();
  }

  // Stored blue first; the rows stay bottom-up, which with the camera's
  // up direction shows +Z upwards.
  SwapRedAndBlue(pixels);
  if (bitmap != nullptr) bitmap->SetBitmapBits(pixels.size(), pixels.data());

  SetOrthoProjection();
  if (MakeContextCurrent()) DisableThumbnailLights();
}

void CVelmoraView::SetThumbnailProjection(int width, int height, VMRScene* scene) {
  const SceneCentre c = CentreOf(*scene);
  const double length = c.extent;
  const double eyeX = c.x + kThumbnailSide * length;
  const double eyeY = c.y - kThumbnailSide * length;
  const double eyeZ = c.z + kThumbnailHeight * length;
  m_aspect = height == 0 ? 1.0f : static_cast<float>(width) / static_cast<float>(height);

  m_clientRect = RECT{0, 0, this->width(), this->height()};
  // Off screen the image fills its own target; in the window it is the
  // block in the middle.
  int x0 = 0, y0 = 0;
  if (!m_thumbnailOffscreen) {
    x0 = (m_clientRect.left + m_clientRect.right) / 2 - width / 2;
    y0 = (m_clientRect.top + m_clientRect.bottom) / 2 - height / 2;
  }
  glViewport(x0, y0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(kThumbnailFov, m_aspect, 1.0, 2.0 * length);
  gluLookAt(eyeX, eyeY, eyeZ, c.x, c.y, c.z, 0.0, 0.0, -1.0);
  glMatrixMode(GL_MODELVIEW);
}

void CVelmoraView::SetThumbnailLights(VMRScene* scene) {
  const SceneCentre c = CentreOf(*scene);
  const double dx = scene->m_maxX - scene->m_minX;
  const double dy = scene->m_maxY - scene->m_minY;
  const double dz = scene->m_maxZ - scene->m_minZ;
  glEnable(GL_LIGHTING);
  const double signs[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
  for (int i = 0; i < 4; ++i) {
    SetLight(i, 0.8f, 0.8f, 0.8f, static_cast<float>(c.x + signs[i][0] * dx),
             static_cast<float>(c.y + signs[i][1] * dy), static_cast<float>(c.z + dz));
  }
  for (int i = 4; i < kGlLightCount; ++i) glDisable(GLenum(GL_LIGHT0 + i));
  LightBothSides();
}

void CVelmoraView::DrawThumbnailModel(VMRScene* scene) {
  // The model as loaded: no key transform.
  for (const auto& object : scene->m_objects) {
    ApplyMaterial(object->m_material);
    DrawFaces(*object, true);
  }
}

void CVelmoraView::DisableThumbnailLights() {
  glDisable(GL_LIGHTING);
  for (int i = 0; i < kGlLightCount; ++i) glDisable(GLenum(GL_LIGHT0 + i));
}
