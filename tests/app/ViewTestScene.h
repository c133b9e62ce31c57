#pragma once
// Small scenes built in code for the view's tests, and pixel helpers for
// pictures read back from the view.

#include <QImage>
#include <QtTest>

#include <cmath>
#include <initializer_list>
#include <memory>

#include "AppTestEnvironment.h"
#include "app/CMainFrame.h"
#include "app/CVelmoraView.h"
#include "model/CVelmoraDoc.h"

namespace viewtest {

struct Rgb {
  int red, green, blue;
  bool operator==(const Rgb& o) const { return red == o.red && green == o.green && blue == o.blue; }
};

inline char* toString(const Rgb& c) {
  return QTest::toString(QString("(%1, %2, %3)").arg(c.red).arg(c.green).arg(c.blue));
}

// A triangle with its corners at model (0, 0, 0), (edge, 0, 0), (0, edge, 0),
// one key per frame at `pos`, drawn in the given diffuse colour.
inline VMRObject& AddTriangle(CVelmoraDoc& doc, Rgb color, double edge, double x, double y,
                              double z, int frames) {
  if (doc.m_scenes.empty()) doc.m_scenes.push_back(std::make_unique<VMRScene>());
  auto object = std::make_unique<VMRObject>();
  const float corners[3][3] = {{0, 0, 0}, {float(edge), 0, 0}, {0, float(edge), 0}};
  for (const auto& c : corners) {
    auto v = std::make_unique<VMRVertex>();
    v->m_x = c[0], v->m_y = c[1], v->m_z = c[2];
    object->m_vertices.push_back(std::move(v));
  }
  auto face = std::make_unique<VMRFace>();
  face->m_a = 0, face->m_b = 1, face->m_c = 2;
  object->m_faces.push_back(std::move(face));
  object->m_material.m_diffuse.m_red = uint8_t(color.red);
  object->m_material.m_diffuse.m_green = uint8_t(color.green);
  object->m_material.m_diffuse.m_blue = uint8_t(color.blue);
  object->m_maxX = edge, object->m_maxY = edge;
  object->ResetKeys(x, y, z, frames);
  VMRObject& result = *object;
  doc.m_scenes.back()->m_objects.push_back(std::move(object));
  return result;
}

// A closed box from (x0, y0, z0) to (x1, y1, z1), twelve triangles, at the origin.
inline VMRObject& AddBox(CVelmoraDoc& doc, double x0, double y0, double z0, double x1, double y1,
                         double z1, int frames) {
  if (doc.m_scenes.empty()) doc.m_scenes.push_back(std::make_unique<VMRScene>());
  auto object = std::make_unique<VMRObject>();
  for (int i = 0; i < 8; ++i) {
    auto v = std::make_unique<VMRVertex>();
    v->m_x = float(i & 1 ? x1 : x0);
    v->m_y = float(i & 2 ? y1 : y0);
    v->m_z = float(i & 4 ? z1 : z0);
    object->m_vertices.push_back(std::move(v));
  }
  const int faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                            {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
  for (const auto& f : faces) {
    auto face = std::make_unique<VMRFace>();
    face->m_a = f[0], face->m_b = f[1], face->m_c = f[2];
    object->m_faces.push_back(std::move(face));
  }
  object->m_minX = x0, object->m_minY = y0, object->m_minZ = z0;
  object->m_maxX = x1, object->m_maxY = y1, object->m_maxZ = z1;
  object->ComputeFaceNormals();
  object->ComputeVertexNormals();
  object->ResetKeys(0, 0, 0, frames);
  VMRObject& result = *object;
  doc.m_scenes.back()->m_objects.push_back(std::move(object));
  return result;
}

// The view's picture as it stands, without drawing it again.
inline QImage Picture(CVelmoraView& view) {
  return view.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
}

inline Rgb PixelAt(const QImage& image, QPoint at) {
  const QRgb p = image.pixel(at);
  return Rgb{qRed(p), qGreen(p), qBlue(p)};
}

// The image pixel that shows world point (x, y) in the top view: the window
// x from the left, the row counted from the top.
inline QPoint TopViewPixel(const CVelmoraView& view, double x, double y) {
  const double wx = (x + view.m_panX) / view.m_scale + view.width() / 2.0;
  const double wy = (y + view.m_panY) / view.m_scale + view.height() / 2.0;
  return QPoint(int(std::floor(wx)), view.height() - 1 - int(std::floor(wy)));
}

// A main frame with its view on the screen, the picture of the scene drawn.
struct ShownFrame {
  std::unique_ptr<CVelmoraDoc> doc;
  std::unique_ptr<CMainFrame> frame;
  CVelmoraView* view = nullptr;

  bool Show() {
    doc = std::make_unique<CVelmoraDoc>();
    doc->OnNewDocument();
    frame = std::make_unique<CMainFrame>(doc.get());
    frame->resize(1000, 760);
    frame->show();
    if (!QTest::qWaitForWindowExposed(frame.get(), HangGuardMs(5000))) return false;
    view = frame->GetActiveView();
    return view != nullptr &&
           QTest::qWaitFor([this] { return view->isValid(); }, HangGuardMs(5000));
  }

  void Reset() {
    frame.reset();
    doc.reset();
    view = nullptr;
  }

  // The frame of a test function: a new one, or for a function that only
  // reads the frame, the one the reader before it was given.
  bool ShowFor(bool onlyReads) {
    if (onlyReads && frame != nullptr) return true;
    Reset();
    return Show();
  }

  // After a test function: a frame that was only read serves the next reader.
  void DoneWith(bool onlyReads) {
    if (!onlyReads || QTest::currentTestFailed()) Reset();
  }
};

// Whether the running test function is one of those named.
inline bool RunningOneOf(std::initializer_list<const char*> functions) {
  for (const char* f : functions)
    if (qstrcmp(QTest::currentTestFunction(), f) == 0) return true;
  return false;
}

}  // namespace viewtest
