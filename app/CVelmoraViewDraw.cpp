// Drawing the scene: grid, cameras and their paths, objects at the current
// frame, motion paths or path tags, lights, selection boxes, intersection
// lines and the feedback of the mouse tools.

#include <GL/gl.h>

#include <QTimer>

#include <algorithm>

#include "app/CMainFrame.h"
#include "app/ObjectDrawing.h"
#include "app/CVelmoraView.h"
#include "model/CVelmoraDoc.h"

namespace {

// Stipple patterns of the dashed tool feedback and of solid lines.
constexpr GLushort kDashed = 0x0F0F;
constexpr GLushort kSolid = 0xFFFF;

// The grid: a line every 100 mm out to 5900 mm, 6000 mm long each way.
constexpr int kGridSteps = 60;
constexpr double kGridExtent = 6000.0;
// Puts the grid of the 2D views behind everything drawn near z = 0.
constexpr double kGridDepth2D = 1.0e8;

void Vertex(double x, double y, double z) { glVertex3d(x, y, z); }

}  // namespace

// The paint route enters here, so painting goes through the same guards as every other redraw.
void CVelmoraView::OnDraw() { DrawScene(); }

// Without a frame there is no palette drag, so the view draws normally.
bool CVelmoraView::IsLibraryDragging() const {
  return m_pFrame != nullptr && m_pFrame->IsLibraryDragging();
}

void CVelmoraView::DrawScene() {
  // While a model is dragged from the palette the window keeps its picture.
  if (IsLibraryDragging()) return;
  // Skips a redraw that is asked for while one is already running; DrawSceneNow clears the flag
  // only when it has finished.
  if (m_drawing) return;
  // Without a current GL context the GL calls below would have nowhere to draw.
  if (!MakeContextCurrent()) return;
  DrawSceneNow();
  // Show the new picture without drawing it again.
  update();
}

void CVelmoraView::DrawSceneNow() {
  // Each early return comes before m_drawing is set, so a skipped call never leaves the flag stuck
  // on.
  if (IsLibraryDragging() || m_drawing || m_pDoc == nullptr) return;
  m_drawing = true;

  if (m_viewType == VT_PERSPECTIVE || m_viewType == VT_CAMERA)
    SetPerspectiveProjection();
  else
    SetOrthoProjection();

  // The document keeps background channels as 0 to 255 and GL wants 0 to 1: 255 gives 1.0 and 128
  // gives about 0.502.
  const float toUnit = 1.0f / 255.0f;
  glClearColor(m_pDoc->m_bgRed * toUnit, m_pDoc->m_bgGreen * toUnit, m_pDoc->m_bgBlue * toUnit,
               1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  // Pairs with the glPopMatrix at the end, so the rotation and translations below never carry over
  // to the next redraw.
  glPushMatrix();
  // The grid lies in the drawing surface of the 2D views.
  if (m_showGrid) DrawGrid();
  // The grid was drawn before this rotation; everything from here to UndoViewRotation is drawn in
  // the rotated world.
  ApplyViewRotation();
  // In the camera view the picture is seen through the selected camera, so its own cube and the
  // camera paths are left out.
  if (m_viewType != VT_CAMERA) {
    DrawSelectedCamera();
    DrawCameraPaths();
  }
  DrawObjects();
  // Path tags and motion paths are alternatives: only one of them is drawn.
  if (m_showPathTag)
    DrawPathTags();
  else
    DrawMotionPaths();
  DrawLights();
  DrawSelection();
  DrawIntersectLines();
  // Undone before the tool feedback, which is placed in view coordinates rather than rotated with
  // the scene.
  UndoViewRotation();

  // Tool feedback is drawn in view coordinates of the 2D views.
  if (Is2DView()) {
    if (m_toolMode == TM_ADD_CAMERA && !m_pathX.empty()) DrawRubberLine();
    switch (m_toolMode) {
      case TM_PROPERTY:
      case TM_MOVE_OBJECT:
      case TM_DELETE:
      case TM_ADD_CAMERA:
      case TM_MOVE_CAMERA_KEY:
      case TM_ADD_LIGHT:
      case TM_DELETE_CAMERA:
      case TM_EDIT_CAMERA_KEY:
        DrawCursorCross();
        break;
      default:
        break;
    }
    if (m_toolMode == TM_ZOOM_WINDOW) DrawZoomRectangle();
  }
  // The path being entered is only drawn in the top view; there its points lie in view
  // coordinates.
  if (m_toolMode == TM_ADD_CAMERA && m_viewType == VT_TOP) DrawEnteredPath();

  glPopMatrix();
  // Waits until GL has finished the picture before m_pictureDrawn says it exists.
  glFinish();
  m_pictureDrawn = true;
  m_drawing = false;
  // Drawn again: the window is not idle yet.
  if (m_idleWarmTimer != nullptr) m_idleWarmTimer->start();
}

void CVelmoraView::DrawWireCube(double halfSize) {
  // Multiplied by m_scale, which OnFitScene sets as world units per pixel, so in the 2D views the
  // cube keeps its size in pixels: halfSize 8 at scale 2 gives a = 16 world units, 8 pixels.
  const double a = halfSize * m_scale;
  // Two squares at z = -a and z = +a, then the four edges that join them.
  glBegin(GL_LINE_LOOP);
  Vertex(-a, -a, -a);
  Vertex(-a, a, -a);
  Vertex(a, a, -a);
  Vertex(a, -a, -a);
  glEnd();
  glBegin(GL_LINE_LOOP);
  Vertex(-a, -a, a);
  Vertex(-a, a, a);
  Vertex(a, a, a);
  Vertex(a, -a, a);
  glEnd();
  glBegin(GL_LINES);
  Vertex(-a, -a, a);
  Vertex(-a, -a, -a);
  Vertex(-a, a, a);
  Vertex(-a, a, -a);
  Vertex(a, a, a);
  Vertex(a, a, -a);
  Vertex(a, -a, a);
  Vertex(a, -a, -a);
  glEnd();
}

void CVelmoraView::DrawLightDiamond() {
  // One square loop in each of the XY, YZ and XZ planes makes the diamond; like the cubes, r
  // follows m_scale.
  const double r = 8.0 * m_scale;
  glBegin(GL_LINE_LOOP);
  Vertex(r, 0, 0);
  Vertex(0, r, 0);
  Vertex(-r, 0, 0);
  Vertex(0, -r, 0);
  glEnd();
  glBegin(GL_LINE_LOOP);
  Vertex(0, r, 0);
  Vertex(0, 0, r);
  Vertex(0, -r, 0);
  Vertex(0, 0, -r);
  glEnd();
  glBegin(GL_LINE_LOOP);
  Vertex(r, 0, 0);
  Vertex(0, 0, r);
  Vertex(-r, 0, 0);
  Vertex(0, 0, -r);
  glEnd();
}

namespace {

// Draws a shape with its centre at (x, y, z).
template <typename Shape>
void DrawAt(double x, double y, double z, Shape shape) {
  // The shape is drawn about the origin; the reverse translation restores the matrix without a
  // push, so a shape must leave the matrix as it found it.
  glTranslated(x, y, z);
  shape();
  glTranslated(-x, -y, -z);
}

}  // namespace

void CVelmoraView::DrawGrid() {
  // In the 3D views the grid lies at z = 0 with the scene; in the 2D views it goes to the far
  // depth.
  const double z = (m_viewType == VT_PERSPECTIVE || m_viewType == VT_CAMERA) ? 0.0 : kGridDepth2D;
  for (int step = 0; step < kGridSteps; ++step) {
    // i runs 0, 10 … 590 and d = 10 × i, so lines stand every 100 mm: step 59 gives d = 5900.
    const int i = step * 10;
    // Every 300 mm, the centre lines included, is drawn wider.
    glLineWidth(i % 30 == 0 ? 2.0f : 1.0f);
    // The centre lines (i = 0) are tinted red; at d = 0 each pair of lines lands on the same spot.
    if (i == 0)
      glColor3ub(255, 225, 225);
    else
      glColor3ub(225, 225, 225);
    const double d = 10.0 * i;
    glBegin(GL_LINE_STRIP);
    Vertex(d, kGridExtent, z);
    Vertex(d, -kGridExtent, z);
    glEnd();
    glBegin(GL_LINE_STRIP);
    Vertex(-d, kGridExtent, z);
    Vertex(-d, -kGridExtent, z);
    glEnd();
    glBegin(GL_LINE_STRIP);
    Vertex(kGridExtent, -d, z);
    Vertex(-kGridExtent, -d, z);
    glEnd();
    glBegin(GL_LINE_STRIP);
    Vertex(kGridExtent, d, z);
    Vertex(-kGridExtent, d, z);
    glEnd();
  }
  glLineWidth(1.0f);
}

void CVelmoraView::DrawSelectedCamera() {
  // Checked before m_selectedCamera is used as an index into the camera list.
  if (!IsValidCamera()) return;
  const VMRCamera& camera = *m_pDoc->m_cameras[static_cast<size_t>(m_selectedCamera)];
  const int f = m_pDoc->m_currentFrame;
  const double px = camera.GetPathPositionX(f), py = camera.GetPathPositionY(f),
               pz = camera.GetPathPositionZ(f);
  const double tx = camera.GetPathTargetX(f), ty = camera.GetPathTargetY(f),
               tz = camera.GetPathTargetZ(f);

  glColor3ub(255, 127, 255);
  glLineWidth(2.0f);
  // The target gets one cube; the eye position gets a larger blue cube around a magenta one, and
  // the green line joins them.
  DrawAt(tx, ty, tz, [this] { DrawWireCube(8.0); });
  DrawAt(px, py, pz, [this] {
    glColor3ub(0, 0, 255);
    DrawWireCube(12.0);
    // Restores the magenta after the blue cube, so both positions are drawn in the same colour.
    glColor3ub(255, 127, 255);
    DrawWireCube(8.0);
  });
  glColor3ub(0, 255, 0);
  glBegin(GL_LINES);
  Vertex(px, py, pz);
  Vertex(tx, ty, tz);
  glEnd();
  glLineWidth(1.0f);
}

void CVelmoraView::DrawCameraPaths() {
  // A key handle is brighter and wider while selected.
  auto keyHandle = [this](int selected, double x, double y, double z) {
    if (selected) {
      glColor3ub(255, 127, 127);
      glLineWidth(2.0f);
    } else {
      glColor3ub(192, 32, 32);
      glLineWidth(1.0f);
    }
    DrawAt(x, y, z, [this] { DrawWireCube(5.0); });
  };

  for (const auto& cameraPtr : m_pDoc->m_cameras) {
    const VMRCamera& camera = *cameraPtr;
    // Only as many points as the shortest of the three coordinate arrays are drawn, so no array is
    // read past its end.
    const size_t positions = std::min({camera.m_positionPathX.size(),
                                       camera.m_positionPathY.size(),
                                       camera.m_positionPathZ.size()});
    const size_t targets = std::min({camera.m_targetPathX.size(), camera.m_targetPathY.size(),
                                     camera.m_targetPathZ.size()});
    glColor3ub(127, 127, 255);
    // Each interpolated position on the path gets a small cube.
    for (size_t i = 0; i < positions; ++i)
      DrawAt(camera.m_positionPathX[i], camera.m_positionPathY[i], camera.m_positionPathZ[i],
             [this] { DrawWireCube(3.0); });

    for (const auto& key : camera.m_keys)
      keyHandle(key->m_positionSelected, key->m_posX, key->m_posY, key->m_posZ);

    // A red line joins the target keys in key order, and then a blue line follows the interpolated
    // target path.
    glColor3ub(255, 64, 64);
    glBegin(GL_LINE_STRIP);
    for (const auto& key : camera.m_keys) Vertex(key->m_targetX, key->m_targetY, key->m_targetZ);
    glEnd();

    glColor3ub(64, 64, 255);
    glBegin(GL_LINE_STRIP);
    for (size_t i = 0; i < targets; ++i)
      Vertex(camera.m_targetPathX[i], camera.m_targetPathY[i], camera.m_targetPathZ[i]);
    glEnd();

    glColor3ub(127, 192, 127);
    for (size_t i = 0; i < targets; ++i)
      DrawAt(camera.m_targetPathX[i], camera.m_targetPathY[i], camera.m_targetPathZ[i],
             [this] { DrawWireCube(3.0); });

    // Target key handles come last, so they are drawn over the target path.
    for (const auto& key : camera.m_keys)
      keyHandle(key->m_targetSelected, key->m_targetX, key->m_targetY, key->m_targetZ);
  }
  // A selected handle's width must not carry over to the objects drawn next.
  glLineWidth(1.0f);
}

void CVelmoraView::DrawObjects() {
  const int frame = m_pDoc->m_currentFrame;
  for (const auto& scene : m_pDoc->m_scenes) {
    for (const auto& objectPtr : scene->m_objects) {
      const VMRObject& object = *objectPtr;
      // An object without a key for this frame ends its scene's drawing.
      if (frame < 0 || static_cast<size_t>(frame) >= object.m_keys.size()) break;
      const VMRMaterialColor& diffuse = object.m_material.m_diffuse;
      glColor3ub(diffuse.m_red, diffuse.m_green, diffuse.m_blue);
      // Each object's key transform is pushed and popped, so it does not add onto the next
      // object's transform.
      glPushMatrix();
      ApplyObjectTransform(*object.m_keys[static_cast<size_t>(frame)]);
      DrawObjectWireframe(object);
      glPopMatrix();
    }
  }
}

void CVelmoraView::DrawPathTags() {
  const int frame = m_pDoc->m_currentFrame;
  for (const auto& scene : m_pDoc->m_scenes) {
    for (const auto& object : scene->m_objects) {
      // An object with fewer than two position keys has no path, so it gets no tags.
      if (object->GetPositionKeyCount() < 2) continue;
      for (size_t k = 0; k < object->m_keys.size(); ++k) {
        const ptd_ObjectKey& key = *object->m_keys[k];
        double halfSize;
        // The current frame wins over a keyed frame: a keyed current frame is shown green, not
        // red.
        if (static_cast<int>(k) == frame) {
          glColor3ub(127, 255, 127);
          halfSize = 5.0;
        } else if (key.m_positionKeyed || key.m_rotationKeyed || key.m_scaleKeyed) {
          glColor3ub(255, 127, 127);
          halfSize = 5.0;
        } else {
          glColor3ub(127, 127, 255);
          halfSize = 3.0;
        }
        DrawAt(key.m_posX, key.m_posY, key.m_posZ, [this, halfSize] { DrawWireCube(halfSize); });
      }
    }
  }
}

void CVelmoraView::DrawMotionPaths() {
  glColor3ub(0, 0, 255);
  for (const auto& scene : m_pDoc->m_scenes) {
    for (const auto& object : scene->m_objects) {
      if (object->GetPositionKeyCount() < 2) continue;
      const auto& keys = object->m_keys;
      glBegin(GL_LINES);
      // GL_LINES joins keys k and k+1 in pairs, so n keys give n − 1 segments: 4 keys draw 3.
      for (size_t k = 0; k + 1 < keys.size(); ++k) {
        Vertex(keys[k]->m_posX, keys[k]->m_posY, keys[k]->m_posZ);
        Vertex(keys[k + 1]->m_posX, keys[k + 1]->m_posY, keys[k + 1]->m_posZ);
      }
      glEnd();
    }
  }
}

void CVelmoraView::DrawLights() {
  for (const auto& light : m_pDoc->m_lights) {
    // A selected light is drawn brighter and wider, in the same way as a selected camera key.
    if (light->m_selected) {
      glColor3ub(255, 127, 127);
      glLineWidth(2.0f);
    } else {
      glLineWidth(1.0f);
      glColor3ub(192, 192, 127);
    }
    DrawAt(light->m_posX, light->m_posY, light->m_posZ, [this] { DrawLightDiamond(); });
  }
}

void CVelmoraView::DrawSelection() {
  const int frame = m_pDoc->m_currentFrame;
  glLineWidth(2.0f);
  for (const auto& scene : m_pDoc->m_scenes) {
    for (const auto& objectPtr : scene->m_objects) {
      const VMRObject& o = *objectPtr;
      if (!o.m_selected) continue;
      // A frame with no key has no transform to place the box, so that object's box is skipped.
      if (frame < 0 || static_cast<size_t>(frame) >= o.m_keys.size()) continue;
      glColor3ub(255, 127, 0);
      glPushMatrix();
      // The bounds are model coordinates, so the key transform puts the box where the object
      // stands at this frame.
      ApplyObjectTransform(*o.m_keys[static_cast<size_t>(frame)]);
      // The twelve edges of the model bounds: four along each axis.
      const double xs[2] = {o.m_minX, o.m_maxX};
      const double ys[2] = {o.m_minY, o.m_maxY};
      const double zs[2] = {o.m_minZ, o.m_maxZ};
      glBegin(GL_LINES);
      // Each (i, j) pair gives one edge along each axis: (0, 1) gives the X edge at y = minY, z =
      // maxZ.
      for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
          Vertex(xs[0], ys[i], zs[j]);
          Vertex(xs[1], ys[i], zs[j]);
          Vertex(xs[i], ys[0], zs[j]);
          Vertex(xs[i], ys[1], zs[j]);
          Vertex(xs[i], ys[j], zs[0]);
          Vertex(xs[i], ys[j], zs[1]);
        }
      }
      glEnd();
      glPopMatrix();
    }
  }
  glLineWidth(1.0f);
}

void CVelmoraView::DrawIntersectLines() {
  // A running job clears and rebuilds the intersection data; it is drawn
  // only once the job has finished writing it.
  if (m_pRenderThread != nullptr && !m_pRenderThread->IntersectionDataReady()) return;
  glColor3ub(255, 0, 0);
  for (const auto& scene : m_pDoc->m_scenes) {
    for (const auto& object : scene->m_objects) {
      const size_t pointCount = object->m_intersectPoints.size();
      for (const auto& line : object->m_intersectLines) {
        // A line whose end index is negative or past the object's points is skipped rather than
        // read.
        if (line->m_a < 0 || line->m_b < 0 || static_cast<size_t>(line->m_a) >= pointCount ||
            static_cast<size_t>(line->m_b) >= pointCount)
          continue;
        const CIntersectPoint& a = *object->m_intersectPoints[static_cast<size_t>(line->m_a)];
        const CIntersectPoint& b = *object->m_intersectPoints[static_cast<size_t>(line->m_b)];
        glBegin(GL_LINE_STRIP);
        glVertex3f(a.m_x, a.m_y, a.m_z);
        glVertex3f(b.m_x, b.m_y, b.m_z);
        glEnd();
      }
    }
  }
}

void CVelmoraView::DrawRubberLine() {
  glColor3ub(127, 64, 64);
  // Set back to solid after the strip, so the lines drawn later are not dashed.
  glLineStipple(1, kDashed);
  glBegin(GL_LINE_STRIP);
  Vertex(m_anchorX, m_anchorY, 0.0);
  Vertex(m_rubberX, m_rubberY, 0.0);
  glEnd();
  glLineStipple(1, kSolid);
}

void CVelmoraView::DrawCursorCross() {
  // Each arm is 20 × m_scale world units long, so the cross keeps its size in pixels; z = -6
  // places it away from the scene's z = 0 plane.
  const double s = m_scale;
  glColor3ub(192, 64, 64);
  glLineWidth(1.0f);
  glBegin(GL_LINE_STRIP);
  Vertex(m_cursorX - 20 * s, m_cursorY, -6.0);
  Vertex(m_cursorX + 20 * s, m_cursorY, -6.0);
  glEnd();
  glBegin(GL_LINE_STRIP);
  Vertex(m_cursorX, m_cursorY + 20 * s, -6.0);
  Vertex(m_cursorX, m_cursorY - 20 * s, -6.0);
  glEnd();
}

void CVelmoraView::DrawZoomRectangle() {
  // The rectangle exists only while the left button is held down.
  if (!m_leftDown) return;
  double au, av, bu, bv;
  // The last argument is false, unlike the grid-snapped drop point in OnAddModel, so the corners
  // follow the mouse exactly.
  ScreenToWorld(m_zoomStart.x, m_zoomStart.y, &au, &av, false);
  ScreenToWorld(m_zoomEnd.x, m_zoomEnd.y, &bu, &bv, false);
  glColor3ub(127, 64, 64);
  glLineStipple(1, kDashed);
  glBegin(GL_LINE_STRIP);
  Vertex(au, av, -2.0);
  Vertex(au, bv, -2.0);
  Vertex(bu, bv, -2.0);
  Vertex(bu, av, -2.0);
  Vertex(au, av, -2.0);
  glEnd();
  glLineStipple(1, kSolid);
}

void CVelmoraView::DrawEnteredPath() {
  glColor3d(0.1, 0.75, 0.1);
  glLineStipple(1, kDashed);
  glBegin(GL_LINE_STRIP);
  // The shorter of the two coordinate lists sets the count, so neither is read past its end.
  const size_t count = std::min(m_pathX.size(), m_pathY.size());
  for (size_t i = 0; i < count; ++i) Vertex(m_pathX[i], m_pathY[i], 3.0);
  double u, v;
  // After the entered points, the strip ends at the last mouse point, which shows the next segment
  // before it is clicked.
  ScreenToWorld(m_lastPoint.x, m_lastPoint.y, &u, &v, false);
  Vertex(u, v, 3.0);
  glEnd();
  glLineStipple(1, kSolid);
}
