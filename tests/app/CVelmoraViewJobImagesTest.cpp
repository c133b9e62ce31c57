// A render job's images against its outlines on a real window: whatever the
// view does while the worker runs (a wheel pan, another view, a new window
// size, a thumbnail drawn before), the object-ID image the done handler
// draws covers the same pixels as the job's outlines; the frames of a movie
// keep the view the movie began with; an export finished
// during a palette drag keeps its pen strokes; and a JPEG with strokes holds
// clearly more line pixels than one without. The images an export keeps
// from frame to frame: a movie whose frames pass their bitmaps on to each
// other writes the same strokes as one whose frames make them anew, also
// when the scene moves between frames and when one movie follows another
// of another size; an image that cannot be drawn into a bitmap an earlier
// frame used is black; an image without strokes makes no images; and the
// images' programs made ahead change no pixel of a JPEG. The images' target
// an export leaves is kept, charged, for the next export of its size, which
// takes it over; any other job, a budget without room for it and a later
// scene leave nothing of it behind. The programs are also made once the
// window is idle. Run at the screen's own scale and at a device pixel ratio
// of 2 (QT_SCALE_FACTOR=2).

#include <GL/gl.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "AppTestEnvironment.h"
#include "ModalAnswerer.h"
#include "ViewTestScene.h"
#include "app/CMainFrame.h"
#include "app/CModelLibraryDlg.h"
#include "app/CVelmoraView.h"
#include "res/Resource.h"
#include "app/dialogs/CExportSwfDlg.h"
#include "app/dialogs/CJpegSettingDlg.h"
#include "app/dialogs/CRender2DVectorDlg.h"
#include "app/dialogs/CVectorStatic.h"
#include "app/dialogs/CommonDialogs.h"
#include "model/CVelmoraDoc.h"
#include "model/RenderBudget.h"
#include "platform/gfx/CBitmap.h"
#include "platform/gfx/CBitmapPool.h"
#include "platform/gfx/CDC.h"
#include "render/CLineArtRenderer.h"

using namespace viewtest;

namespace {

// The records of a mesh, whether its arrays hold them or own them.
template <class T>
const T& Record(const T& record) {
  return record;
}
template <class T>
const T& Record(const std::unique_ptr<T>& record) {
  return *record;
}

// A box of pixels, columns and rows from the top left, both ends included.
struct PixelBounds {
  int left = std::numeric_limits<int>::max();
  int top = std::numeric_limits<int>::max();
  int right = std::numeric_limits<int>::min();
  int bottom = std::numeric_limits<int>::min();
  bool Empty() const { return left > right; }
  void Add(int column, int row) {
    left = std::min(left, column), right = std::max(right, column);
    top = std::min(top, row), bottom = std::max(bottom, row);
  }
};

QString Describe(const PixelBounds& b) {
  return QString("(%1, %2)-(%3, %4)").arg(b.left).arg(b.top).arg(b.right).arg(b.bottom);
}

// Where the ID image shows an object: every pixel that is not the black background.
PixelBounds IdImageBounds(const platform::CBitmap& bitmap) {
  PixelBounds b;
  for (int row = 0; row < bitmap.Height(); ++row)
    for (int column = 0; column < bitmap.Width(); ++column) {
      const uint8_t* p = bitmap.Bits() + (size_t(row) * size_t(bitmap.Width()) + size_t(column)) * 4;
      if (p[0] != 0 || p[1] != 0 || p[2] != 0) b.Add(column, row);
    }
  return b;
}

// The pixels the job's visible polylines run through, as image pixels of a
// picture `height` rows high (window y counts upwards from the bottom edge).
PixelBounds OutlineBounds(const CLineArtRenderer& job, int height) {
  PixelBounds b;
  for (const auto& meshRecord : job.m_meshes) {
    const CRenderMesh& mesh = Record(meshRecord);
    for (const auto& polylineRecord : mesh.m_polylines) {
      for (const uint32_t index : Record(polylineRecord).m_indices) {
        const CRenderVertex& v = Record(mesh.m_vertices[index]);
        b.Add(int(std::floor(v.m_x)), height - 1 - int(std::floor(v.m_y)));
      }
    }
  }
  return b;
}

// Pixels of a decoded JPEG that are clearly not the background colour.
int LinePixels(const QImage& image, QRgb background) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      const int d = std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background)) +
                    std::abs(qBlue(p) - qBlue(background));
      if (d > 96) ++n;
    }
  return n;
}

uint32_t ReadLe(const QByteArray& b, qsizetype at, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= uint32_t(uint8_t(b[at + i])) << (8 * i);
  return value;
}

// The bodies of a movie's shape definitions, each without its shape id.
QList<QByteArray> ShapeBodies(const QByteArray& b) {
  QList<QByteArray> shapes;
  if (b.size() < 9 || !b.startsWith("FWS")) return shapes;
  const int rectBits = uint8_t(b[8]) >> 3;
  qsizetype at = 8 + (5 + 4 * rectBits + 7) / 8 + 4;
  while (at + 2 <= b.size()) {
    const uint32_t codeAndLength = ReadLe(b, at, 2);
    at += 2;
    const int code = int(codeAndLength >> 6);
    uint32_t length = codeAndLength & 0x3f;
    if (length == 0x3f) {
      if (at + 4 > b.size()) break;
      length = ReadLe(b, at, 4);
      at += 4;
    }
    if (at + qsizetype(length) > b.size() || code == 0) break;
    const bool defineShape = code == 2 || code == 22 || code == 32;
    if (defineShape && length > 2) shapes.append(b.mid(at + 2, qsizetype(length) - 2));
    at += length;
  }
  return shapes;
}

// The frames of the movies whose images are held to images made anew.
constexpr int kMovieFrames = 8;

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The first byte of each pixel set to `value`: what an earlier frame left.
void Scribble(platform::CBitmap& bitmap, uint8_t value) {
  for (size_t i = 0; i < bitmap.ByteCount(); i += 4) bitmap.Bits()[i] = value;
}

bool IsBlack(const platform::CBitmap& bitmap) {
  for (size_t i = 0; i < bitmap.ByteCount(); ++i)
    if (bitmap.Bits()[i] != (i % 4 == 3 ? 0xFF : 0)) return false;
  return true;
}

// What comes after a JPEG with strokes.
enum NextJob { SameSizeJpeg, SameSizeMovie, OtherSizeJpeg, JpegWithoutStrokes, Preview };

// What the view does between the start of a preview and its done message.
enum class DuringJob { Nothing, Wheel, ViewKey, Resize, ThumbnailBefore };

}  // namespace

Q_DECLARE_METATYPE(DuringJob)

class CVelmoraViewJobImagesTest : public QObject {
  Q_OBJECT

public:
  explicit CVelmoraViewJobImagesTest(AppTestEnvironment& environment)
      : m_environment(environment) {}

private slots:
  void init() {
    QVERIFY(m_shown.Show());
    m_view = m_shown.view;
    m_doc = m_shown.doc.get();
    // The scaled run draws the window at two device pixels a window pixel.
    const double scaleFactor = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                                   ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                                   : 1.0;
    QCOMPARE(m_view->devicePixelRatioF(), scaleFactor);
    m_doc->m_scenes.clear();
    m_doc->m_lights.clear();
    // A white light above, so that the shaded image has dark and light parts.
    auto light = std::make_unique<VMRLight>();
    light->m_posX = 300.0, light->m_posY = -500.0, light->m_posZ = 1000.0;
    m_doc->m_lights.push_back(std::move(light));
    m_doc->m_bgRed = m_doc->m_bgGreen = m_doc->m_bgBlue = 255;
    m_modals.Start(m_view);
  }

  void cleanup() {
    m_view->m_freshFrameImages = false;
    m_view->m_idAndNormalApart = false;
    m_view->m_swfBeforeFrameHook = nullptr;
    m_modals.Stop();
    m_shown.Reset();
    m_view = nullptr;
    m_doc = nullptr;
  }

  void previewImagesCoverTheJobsOutlines_data() {
    QTest::addColumn<int>("viewType");
    QTest::addColumn<bool>("stretched");
    QTest::addColumn<DuringJob>("during");
    QTest::newRow("no change") << int(VT_TOP) << false << DuringJob::Nothing;
    QTest::newRow("no change, perspective") << int(VT_PERSPECTIVE) << false << DuringJob::Nothing;
    QTest::newRow("wheel during the job") << int(VT_TOP) << false << DuringJob::Wheel;
    QTest::newRow("view key during the job") << int(VT_TOP) << false << DuringJob::ViewKey;
    QTest::newRow("resize during the job") << int(VT_TOP) << false << DuringJob::Resize;
    QTest::newRow("thumbnail before the preview")
        << int(VT_PERSPECTIVE) << false << DuringJob::ThumbnailBefore;
    // Turned and stretched unevenly: the images follow the world mesh.
    QTest::newRow("turned and stretched") << int(VT_TOP) << true << DuringJob::Nothing;
    QTest::newRow("turned and stretched, perspective")
        << int(VT_PERSPECTIVE) << true << DuringJob::Nothing;
  }

  void previewImagesCoverTheJobsOutlines() {
    QFETCH(int, viewType);
    QFETCH(bool, stretched);
    QFETCH(DuringJob, during);
    VMRObject& box = AddBox(*m_doc, -150, -100, -60, 150, 100, 60, 5);
    box.m_keys[0]->m_posX = 80.0;
    if (stretched) {
      box.m_keys[0]->m_rotX = 20.0;
      box.m_keys[0]->m_rotZ = 30.0;
      box.m_keys[0]->m_scaleX = 1.8;
      box.m_keys[0]->m_scaleZ = 0.5;
    }
    m_view->m_viewType = ViewType(viewType);
    m_view->m_scale = 2.0;
    m_view->m_panX = 0.0;
    m_view->m_panY = 0.0;
    m_view->m_orbitDistance = 2500.0;
    // The window shows the view the job starts from.
    m_view->DrawScene();

    if (during == DuringJob::ThumbnailBefore) {
      CVelmoraDoc holder;
      holder.m_scenes.push_back(std::make_unique<VMRScene>());
      AddBox(holder, -50, -50, -50, 50, 50, 50, 1);
      VMRScene& scene = *holder.m_scenes.front();
      scene.m_minX = scene.m_minY = scene.m_minZ = -50.0;
      scene.m_maxX = scene.m_maxY = scene.m_maxZ = 50.0;
      platform::CBitmap thumbnail;
      QVERIFY(thumbnail.CreateBitmap(64, 64));
      m_view->RenderModelThumbnail(64, 64, &thumbnail, &scene);
    }

    bool shown = false;
    PixelBounds image, outline;
    QSize imageSize, resultSize;
    m_modals.answer = [&](QWidget* modal) {
      auto* result = dynamic_cast<CRender2DVectorDlg*>(modal);
      if (result == nullptr) return;
      shown = true;
      const CVectorStatic& control = *result->m_vectorStatic;
      resultSize = QSize(control.m_width, control.m_height);
      if (control.m_pJob != nullptr && control.m_pJob->m_pIdBitmap != nullptr) {
        const CLineArtRenderer& job = *control.m_pJob;
        imageSize = QSize(job.m_pIdBitmap->Width(), job.m_pIdBitmap->Height());
        image = IdImageBounds(*job.m_pIdBitmap);
        outline = OutlineBounds(job, imageSize.height());
      }
      result->reject();
    };

    QVERIFY(m_shown.frame->ExecuteCommand(ID_RENDER_PREVIEW));
    QVERIFY(m_view->IsRenderJobRunning());
    // The done message waits in the queue until the test lets events run.
    switch (during) {
      case DuringJob::Wheel: {
        const QPointF at(m_view->width() / 2.0, m_view->height() / 2.0);
        for (int notch = 0; notch < 3; ++notch) {
          QWheelEvent wheel(at, m_view->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                            Qt::NoModifier, Qt::NoScrollPhase, false);
          QApplication::sendEvent(m_view, &wheel);
        }
        break;
      }
      case DuringJob::ViewKey:
        QTest::keyClick(m_view, Qt::Key_L);
        break;
      case DuringJob::Resize:
        m_view->resize(m_view->width() - 140, m_view->height() - 90);
        break;
      case DuringJob::Nothing:
      case DuringJob::ThumbnailBefore:
        break;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!m_view->IsRenderJobRunning(), 30000);

    QVERIFY(shown);
    // The result window shows the images at the size they were drawn at.
    QCOMPARE(resultSize, imageSize);
    QVERIFY(!image.Empty());
    QVERIFY(!outline.Empty());
    const QString both = "ID image " + Describe(image) + ", outlines " + Describe(outline);
    QVERIFY2(std::abs(image.left - outline.left) <= 2, qPrintable(both));
    QVERIFY2(std::abs(image.right - outline.right) <= 2, qPrintable(both));
    QVERIFY2(std::abs(image.top - outline.top) <= 2, qPrintable(both));
    QVERIFY2(std::abs(image.bottom - outline.bottom) <= 2, qPrintable(both));
  }

  void idAndNormalImagesDrawnAtOnceAreTheOnesDrawnApart_data() {
    QTest::addColumn<int>("scene");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("boxes through each other") << 0 << 320 << 240;
    QTest::newRow("boxes through each other, odd size") << 0 << 333 << 217;
    QTest::newRow("280 and 20 objects in two scenes") << 1 << 400 << 300;
    QTest::newRow("bad faces, damaged normals, an object without its key") << 2 << 320 << 240;
  }

  // The movie's frames draw the ID and normal images in one drawing; they
  // are byte for byte the two drawn one after the other, frame after frame
  // (the objects move), and the shaded image drawn before them is too.
  void idAndNormalImagesDrawnAtOnceAreTheOnesDrawnApart() {
    QFETCH(int, scene);
    QFETCH(int, width);
    QFETCH(int, height);
    constexpr int kFrames = 3;
    if (scene == 0) {
      AddBox(*m_doc, -800, -600, -400, 800, 600, 400, kFrames);
      VMRObject& through = AddBox(*m_doc, -300, -900, -200, 300, 900, 700, kFrames);
      for (int f = 0; f < kFrames; ++f) through.m_keys[size_t(f)]->m_rotZ = 20.0 + 15.0 * f;
      // Faces on the same plane as the first box's: the depth test decides alike.
      AddBox(*m_doc, -800, -600, -400, 0, 0, 400, kFrames);
    } else if (scene == 1) {
      // Object numbers from 255 on use the ID's second byte; the second scene its first.
      for (int i = 0; i < 300; ++i) {
        if (i == 280) m_doc->m_scenes.push_back(std::make_unique<VMRScene>());
        const double x = -1500.0 + 100.0 * (i % 30), y = -1000.0 + 200.0 * (i / 30);
        VMRObject& box = AddBox(*m_doc, x, y, -50, x + 80, y + 150, 50 + i, kFrames);
        for (int f = 0; f < kFrames; ++f) box.m_keys[size_t(f)]->m_rotZ = 3.0 * f;
      }
    } else {
      VMRObject& box = AddBox(*m_doc, -800, -600, -400, 800, 600, 400, kFrames);
      // A face naming a vertex the object lacks is left out of both images.
      box.m_faces[1]->m_c = 99;
      box.m_faces[2]->m_a = -1;
      // Normals a damaged file gives: outside -1..1, NaN.
      box.m_faces[4]->m_nx = 7.5f;
      box.m_faces[5]->m_ny = -3.0f;
      box.m_faces[6]->m_nz = std::numeric_limits<float>::quiet_NaN();
      VMRObject& moving = AddBox(*m_doc, -200, -200, -800, 200, 200, 800, kFrames);
      for (int f = 0; f < kFrames; ++f) moving.m_keys[size_t(f)]->m_posX = 300.0 * f;
      // Without a key at the later frames the rest of its scene is not drawn.
      VMRObject& shortLived = AddBox(*m_doc, 300, 300, 300, 900, 900, 900, kFrames);
      shortLived.m_keys.resize(1);
      AddBox(*m_doc, -900, 500, -100, -500, 900, 600, kFrames);
    }
    m_doc->m_frameCount = kFrames;
    LookFromOutside();
    m_view->DrawScene();
    QVERIFY(m_view->CanDrawIdAndNormalTogether(width, height));
    for (int f = 0; f < kFrames; ++f) {
      m_doc->m_currentFrame = f;
      QList<QByteArray> images[2];
      for (int apart = 0; apart < 2; ++apart) {
        m_view->m_idAndNormalApart = apart != 0;
        QVERIFY(m_view->BuildRenderJob(width, height, true, 0) != nullptr);
        const std::unique_ptr<CLineArtRenderer> job = std::move(m_view->m_pJob);
        platform::CDC dc;
        job->CreateBitmaps(dc, width, height);
        QVERIFY(m_view->DrawJobImagePasses(*job));
        for (const platform::CBitmap* bitmap :
             {job->m_pShadeBitmap, job->m_pIdBitmap, job->m_pNormalBitmap})
          images[apart].append(QByteArray(reinterpret_cast<const char*>(bitmap->Bits()),
                                          qsizetype(bitmap->ByteCount())));
      }
      const char* const names[3] = {"shaded", "ID", "normal"};
      for (int i = 0; i < 3; ++i)
        QVERIFY2(images[0][i] == images[1][i],
                 qPrintable(QString("%1 image, frame %2").arg(names[i]).arg(f)));
      // Not two black images: the scene is in them.
      QVERIFY(images[0][1].count(char(0)) < images[0][1].size() * 9 / 10);
      QVERIFY(images[0][2] != images[0][1]);
    }
  }

  void jpegWithStrokesDuringAPaletteDragKeepsThem() {
    AddBox(*m_doc, -800, -600, -400, 800, 600, 400, 5);
    m_view->m_viewType = VT_PERSPECTIVE;
    m_view->m_orbitDistance = 6000.0;
    const QImage quiet = ExportJpeg("quiet", true, false);
    const QImage dragged = ExportJpeg("dragged", true, true);
    QVERIFY(!quiet.isNull() && !dragged.isNull());
    const QRgb background = qRgb(255, 255, 255);
    const int quietPixels = LinePixels(quiet, background);
    QVERIFY(quietPixels > 0);
    QCOMPARE(LinePixels(dragged, background), quietPixels);
    QVERIFY(!m_shown.frame->IsLibraryDragging());
  }

  void jpegWithStrokesHoldsClearlyMoreLinePixels() {
    AddBox(*m_doc, -800, -600, -400, 800, 600, 400, 5);
    m_view->m_viewType = VT_PERSPECTIVE;
    m_view->m_orbitDistance = 6000.0;
    const QImage outlines = ExportJpeg("outlines", false, false);
    const QImage strokes = ExportJpeg("strokes", true, false);
    QVERIFY(!outlines.isNull() && !strokes.isNull());
    const QRgb background = qRgb(255, 255, 255);
    const int without = LinePixels(outlines, background);
    const int with = LinePixels(strokes, background);
    qInfo("line pixels: %d with strokes, %d without", with, without);
    QVERIFY2(without > 0, "the outlines are drawn without strokes");
    QVERIFY2(with >= 4 * without,
             qPrintable(QString("%1 line pixels with strokes, %2 without").arg(with).arg(without)));
  }

  void movieFramesKeepTheViewTheMovieBeganWith() {
    // A box that holds still: every frame of the movie shows the same shape.
    AddBox(*m_doc, -150, -100, -60, 150, 100, 60, 5);
    m_view->m_viewType = VT_TOP;
    m_view->m_scale = 2.0;
    m_view->DrawScene();
    const QString base = QDir(m_environment.Files()).filePath("held");
    m_doc->m_currentFrame = 0;
    m_modals.answer = [&](QWidget* modal) {
      auto* dialog = dynamic_cast<CExportSwfDlg*>(modal);
      if (dialog == nullptr) return;
      dialog->m_fileName = base.toStdString();
      dialog->m_width = 200;
      dialog->m_height = 150;
      dialog->m_currentFrameOnly = 0;
      dialog->m_renderSegment = 1;
      dialog->m_startFrame = 0;
      dialog->m_endFrame = 3;
      dialog->m_renderStrokes = 0;
      dialog->UpdateData(false);
      dialog->accept();
    };
    QVERIFY(m_shown.frame->ExecuteCommand(ID_RENDER_SWF_MOVIE));
    QVERIFY(m_view->IsRenderJobRunning());
    // The user pans the window while the first frame renders.
    const QPointF at(m_view->width() / 2.0, m_view->height() / 2.0);
    QWheelEvent wheel(at, m_view->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_view, &wheel);
    QTRY_VERIFY_WITH_TIMEOUT(!m_view->IsRenderJobRunning(), 60000);

    QFile file(base + ".swf");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> shapes = ShapeBodies(file.readAll());
    QCOMPARE(shapes.size(), 3);
    QCOMPARE(shapes[1], shapes[0]);
    QCOMPARE(shapes[2], shapes[0]);
  }

  void borrowedImagesGiveTheStrokesOfFreshOnes_data() {
    QTest::addColumn<bool>("moving");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("secondWidth");  // 0: one movie only
    // Still: every frame the same, the first drawn into new bitmaps, the
    // later ones into bitmaps an earlier frame drew.
    QTest::newRow("still") << false << 240 << 180 << 0;
    // The box moves and a second box leaves the picture: what a frame drew
    // must not stay in the next one's images.
    QTest::newRow("moving") << true << 240 << 180 << 0;
    // A movie of another size after the first one: no bitmap or target of
    // the first size serves it.
    QTest::newRow("larger movie after") << true << 160 << 120 << 260;
    QTest::newRow("smaller movie after") << true << 260 << 200 << 150;
  }

  void borrowedImagesGiveTheStrokesOfFreshOnes() {
    LookFromOutside();
    QFETCH(bool, moving);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, secondWidth);
    AddBox(*m_doc, -800, -600, -400, 800, 600, 400, m_doc->m_frameCount);
    VMRObject& leaving = AddBox(*m_doc, -300, -300, -300, 300, 300, 300, m_doc->m_frameCount);
    for (int f = 0; f < m_doc->m_frameCount; ++f) {
      leaving.m_keys[size_t(f)]->m_posX = 1500.0;
      if (!moving) continue;
      m_doc->m_scenes[0]->m_objects[0]->m_keys[size_t(f)]->m_rotZ = 9.0 * f;
      // Out of the picture from the third frame on.
      leaving.m_keys[size_t(f)]->m_posZ = f < 2 ? 0.0 : 90000.0;
    }
    std::vector<std::pair<int, int>> sizes = {{width, height}};
    if (secondWidth > 0) sizes.emplace_back(secondWidth, secondWidth * 3 / 4);
    for (const auto& [w, h] : sizes) {
      const QList<QByteArray> fresh = ExportMovie("fresh", w, h, true);
      const QList<QByteArray> borrowed = ExportMovie("borrowed", w, h, false);
      QCOMPARE(fresh.size(), 2 * kMovieFrames);
      // The strokes are in the frames' first shapes.
      QVERIFY(fresh[0].size() > 2000);
      for (int i = 0; i < fresh.size(); ++i)
        QVERIFY2(borrowed.value(i) == fresh[i], qPrintable(QString("shape %1 of %2 x %3").arg(i).arg(w).arg(h)));
      if (!moving) {
        for (int frame = 1; frame < kMovieFrames; ++frame)
          QVERIFY2(borrowed[2 * frame] == borrowed[0], qPrintable(QString("frame %1").arg(frame)));
      }
      // Bitmaps came back and served later frames: fewer were made than
      // three a frame, and all were given up with the export.
      QVERIFY2(m_mostCharged > 0 && m_mostCharged < size_t(3 * kMovieFrames),
               qPrintable(QString::number(m_mostCharged)));
      QVERIFY(m_view->m_frameBitmaps == nullptr);
      QCOMPARE(model::KeptFrameBytes::Total(), uint64_t(0));
    }
  }

  void imagesTargetIsKeptForTheNextExportOfItsSize_data() {
    QTest::addColumn<int>("next");
    QTest::addColumn<bool>("takenOver");
    QTest::newRow("a JPEG of the same size") << int(SameSizeJpeg) << true;
    QTest::newRow("a movie of the same size") << int(SameSizeMovie) << true;
    QTest::newRow("a JPEG of another size") << int(OtherSizeJpeg) << false;
    QTest::newRow("a JPEG without strokes") << int(JpegWithoutStrokes) << false;
    QTest::newRow("a preview") << int(Preview) << false;
  }

  void imagesTargetIsKeptForTheNextExportOfItsSize() {
    LookFromOutside();
    AddBox(*m_doc, -800, -600, -400, 800, 600, 400, m_doc->m_frameCount);
    QFETCH(int, next);
    QFETCH(bool, takenOver);
    const int w = 200, h = 150;
    QVERIFY(ExportJpegFile("first", w, h, true).startsWith("\xff\xd8"));
    // Kept whole and weighed beside the document, and nothing else is.
    QCOMPARE(m_view->ImagePassTargetSize(), QSize(w, h));
    QCOMPARE(m_view->KeptImagePassTargetBytes(), TargetBytes(w, h));
    QCOMPARE(model::LastingBytes::Total(), TargetBytes(w, h));
    QCOMPARE(model::KeptFrameBytes::Total(), uint64_t(0));

    // Each command returns once its job has started.
    QSize atStart;
    uint64_t chargedAtStart = 0;
    auto started = [&] {
      atStart = m_view->ImagePassTargetSize();
      chargedAtStart = m_view->KeptImagePassTargetBytes();
    };
    switch (next) {
      case SameSizeJpeg:
      case OtherSizeJpeg:
      case JpegWithoutStrokes: {
        const int width = next == OtherSizeJpeg ? w + 40 : w;
        QVERIFY(!ExportJpegFile("next", width, h, next != JpegWithoutStrokes, false, started)
                     .isEmpty());
        break;
      }
      case SameSizeMovie: QVERIFY(ExportMovie("next", w, h, false, started).size() > 0); break;
      case Preview:
        m_modals.answer = [](QWidget* modal) {
          if (auto* result = dynamic_cast<CRender2DVectorDlg*>(modal)) result->reject();
        };
        QVERIFY(m_shown.frame->ExecuteCommand(ID_RENDER_PREVIEW));
        started();
        QVERIFY(
            QTest::qWaitFor([this] { return !m_view->IsRenderJobRunning(); }, HangGuardMs(60000)));
        m_modals.answer = {};
        break;
    }
    if (takenOver) {
      // The export draws into the kept target, which is its own while it runs.
      QCOMPARE(atStart, QSize(w, h));
      QCOMPARE(chargedAtStart, uint64_t(0));
    } else {
      // Any other job has the target's room from its start.
      QVERIFY2(atStart.isEmpty(),
               qPrintable(QString("%1 x %2").arg(atStart.width()).arg(atStart.height())));
    }
    // Whatever target the job left is the one charged, once.
    const QSize left = m_view->ImagePassTargetSize();
    if (next == JpegWithoutStrokes) QVERIFY(left.isEmpty());
    if (next == OtherSizeJpeg) QCOMPARE(left, QSize(w + 40, h));
    if (takenOver) QCOMPARE(left, QSize(w, h));
    // With the second colour buffer where the job drew two images at once.
    const uint64_t leftBytes =
        left.isEmpty() ? 0
                       : TargetBytes(left.width(), left.height(),
                                     m_view->ImagePassTargetHasSecondColour());
    QCOMPARE(m_view->KeptImagePassTargetBytes(), leftBytes);
    QCOMPARE(model::LastingBytes::Total(), leftBytes);
    QCOMPARE(model::KeptFrameBytes::Total(), uint64_t(0));
  }

  void aKeptImagesTargetTheBudgetHasNoRoomForGoes_data() {
    QTest::addColumn<int64_t>("room");
    QTest::addColumn<bool>("kept");
    QTest::newRow("room for it") << int64_t(0) << true;
    QTest::newRow("a byte short") << int64_t(-1) << false;
  }

  void aKeptImagesTargetTheBudgetHasNoRoomForGoes() {
    LookFromOutside();
    AddBox(*m_doc, -800, -600, -400, 800, 600, 400, 5);
    QFETCH(int64_t, room);
    QFETCH(bool, kept);
    const int w = 180, h = 120;
    QVERIFY(ExportJpegFile("first", w, h, true).startsWith("\xff\xd8"));
    QCOMPARE(m_view->KeptImagePassTargetBytes(), TargetBytes(w, h));
    // The next export of its size takes it over; at its end the budget
    // leaves `room` bytes beside the document and the target.
    m_view->TakeKeptImagePassTarget(RJK_JPEG);
    QCOMPARE(model::LastingBytes::Total(), uint64_t(0));
    struct Restore {
      ~Restore() { model::SetMemoryBudget(0); }
    } restore;
    model::SetMemoryBudget(
        uint64_t(int64_t(model::DocumentBytes(*m_doc) + TargetBytes(w, h)) + room));
    m_view->KeepImagePassTarget();
    QCOMPARE(m_view->ImagePassTargetSize(), kept ? QSize(w, h) : QSize());
    QCOMPARE(model::LastingBytes::Total(), kept ? TargetBytes(w, h) : uint64_t(0));
  }

  // An export drawn into the target an earlier one left gives the same
  // image as one drawn into a target made for it, also when the scene, its
  // background and what covers what have changed in between.
  void aKeptImagesTargetLeavesNothingOfTheExportBefore() {
    LookFromOutside();
    AddBox(*m_doc, -800, -600, -400, 800, 600, 400, 5);
    VMRObject& front = AddBox(*m_doc, -300, -900, -200, 300, -700, 500, 5);
    const int w = 260, h = 190;
    const QByteArray first = ExportJpegFile("before", w, h, true);
    QVERIFY(first.startsWith("\xff\xd8"));
    QCOMPARE(m_view->ImagePassTargetSize(), QSize(w, h));
    // The front box goes far behind the other, the view steps back (what
    // was drawn before lies nearer than anything now) and the background
    // darkens.
    front.m_keys[0]->m_posY = 3000.0;
    front.m_keys[0]->m_posX = 1200.0;
    m_view->m_orbitDistance = 9000.0;
    m_doc->m_bgRed = 40, m_doc->m_bgGreen = 90, m_doc->m_bgBlue = 160;
    const QByteArray drawnIntoKept = ExportJpegFile("kept", w, h, true);
    m_view->ReleaseImagePassTarget();
    QVERIFY(m_view->ImagePassTargetSize().isEmpty());
    const QByteArray drawnIntoNew = ExportJpegFile("new", w, h, true);
    QVERIFY(drawnIntoNew.startsWith("\xff\xd8"));
    QVERIFY(drawnIntoNew != first);
    QVERIFY(drawnIntoKept == drawnIntoNew);
  }

  void anImageThatCannotBeDrawnLeavesItsBitmapBlack_data() {
    QTest::addColumn<bool>("borrowed");
    QTest::newRow("new bitmaps") << false;
    QTest::newRow("bitmaps an earlier frame drew into") << true;
  }

  void anImageThatCannotBeDrawnLeavesItsBitmapBlack() {
    LookFromOutside();
    AddBox(*m_doc, -800, -600, -400, 800, 600, 400, 5);
    QFETCH(bool, borrowed);
    auto pool = std::make_shared<platform::CBitmapPool>(64, 48, 3, nullptr);
    pool->Reserve(3);
    if (borrowed) {
      // A frame before drew into them and gave them back.
      CLineArtRenderer before;
      before.m_bitmapPool = pool;
      platform::CDC dc;
      before.CreateBitmaps(dc, 64, 48);
      for (platform::CBitmap* b : {before.m_pShadeBitmap, before.m_pIdBitmap, before.m_pNormalBitmap})
        Scribble(*b, 0x5A);
      before.DeleteBitmaps();
      QCOMPARE(pool->Idle(), size_t(3));
    }
    CLineArtRenderer job;
    job.m_pDoc = m_doc;
    job.m_bitmapPool = pool;
    platform::CDC dc;
    job.CreateBitmaps(dc, 64, 48);
    QCOMPARE(job.m_pooledBitmaps, 7u);
    QCOMPARE(pool->Idle(), size_t(0));
    // A job of no size has no image to draw: each of its bitmaps is black,
    // whatever it held before.
    job.m_width = 0;
    job.m_height = 48;
    QVERIFY(!m_view->DrawJobImagePasses(job));
    for (platform::CBitmap* b : {job.m_pShadeBitmap, job.m_pIdBitmap, job.m_pNormalBitmap})
      QVERIFY(IsBlack(*b));
    job.DeleteBitmaps();
    QCOMPARE(pool->Idle(), size_t(3));
  }

  void bitmapsOfAnotherSizeThanThePoolsAreMadeAnewAndNotGivenBack_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("another width, the same height") << 80 << 48;
    QTest::newRow("the same width, another height") << 64 << 40;
  }

  void bitmapsOfAnotherSizeThanThePoolsAreMadeAnewAndNotGivenBack() {
    QFETCH(int, width);
    QFETCH(int, height);
    auto pool = std::make_shared<platform::CBitmapPool>(64, 48, 3, nullptr);
    pool->Reserve(3);
    CLineArtRenderer job;
    job.m_bitmapPool = pool;
    platform::CDC dc;
    job.CreateBitmaps(dc, width, height);
    QCOMPARE(job.m_pooledBitmaps, 0u);
    QCOMPARE(job.m_pShadeBitmap->Width(), width);
    QCOMPARE(job.m_pShadeBitmap->Height(), height);
    QVERIFY(IsBlack(*job.m_pNormalBitmap));
    job.DeleteBitmaps();
    QCOMPARE(pool->Idle(), size_t(0));
    // One bitmap replaced by a new one of the job's own: only the two
    // borrowed ones go back.
    job.CreateBitmaps(dc, 64, 48);
    delete job.m_pIdBitmap;
    job.m_pIdBitmap = nullptr;
    job.m_pooledBitmaps &= ~2u;
    job.m_bitmapPool = nullptr;
    job.CreateBitmaps(dc, 64, 48);
    job.m_bitmapPool = pool;
    job.DeleteBitmaps();
    QCOMPARE(pool->Idle(), size_t(2));
    QVERIFY(job.m_pIdBitmap == nullptr);
  }

  void jpegWithoutStrokesMakesNoImages() {
    LookFromOutside();
    AddBox(*m_doc, -800, -600, -400, 800, 600, 400, 5);
    bool bitmapsSeen = false;
    uint64_t mostCharged = 0;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
      if (m_view->m_pJob != nullptr &&
          (m_view->m_pJob->m_pShadeBitmap != nullptr || m_view->m_pJob->m_pIdBitmap != nullptr))
        bitmapsSeen = true;
      mostCharged = std::max(mostCharged, model::KeptFrameBytes::Total());
    });
    poll.start(0);
    const QByteArray image = ExportJpegFile("plain", 200, 150, false);
    poll.stop();
    QVERIFY(image.startsWith("\xff\xd8"));
    QVERIFY(!bitmapsSeen);
    // The image itself, four bytes a pixel, and no three images beside it.
    QVERIFY2(mostCharged <= 4 * 200 * 150, qPrintable(QString::number(mostCharged)));
  }

  void imagesProgramsMadeAheadChangeNoPixel() {
    LookFromOutside();
    AddBox(*m_doc, -800, -600, -400, 800, 600, 400, 5);
    m_doc->m_scenes[0]->m_objects[0]->m_material.m_shininess = 20.0;
    AddBox(*m_doc, -200, -200, 400, 200, 200, 700, 5);
    // Lights two and three of the document: the state no drawing before had.
    for (int i = 0; i < 2; ++i) {
      auto light = std::make_unique<VMRLight>();
      light->m_posX = -400.0 * (i + 1), light->m_posZ = 800.0;
      light->m_on = i == 0 ? 1 : 0;
      m_doc->m_lights.push_back(std::move(light));
    }
    const size_t warmedBefore = m_view->m_warmedPassStates.size();
    const QByteArray ahead = ExportJpegFile("ahead", 300, 220, true);
    // Made once for this document's lights and materials.
    QCOMPARE(m_view->m_warmedPassStates.size(), warmedBefore + 1);
    QVERIFY(m_view->m_passWarmUp == nullptr);
    const QByteArray again = ExportJpegFile("again", 300, 220, true);
    QCOMPARE(m_view->m_warmedPassStates.size(), warmedBefore + 1);
    QVERIFY(ahead.startsWith("\xff\xd8"));
    QCOMPARE(again, ahead);
    // The window's state is as the drawing left it.
    QVERIFY(m_view->MakeContextCurrent());
    QVERIFY(!glIsEnabled(GL_LIGHTING));
    QVERIFY(!glIsEnabled(GL_NORMALIZE));
  }

  // Once the window has drawn nothing for a while, the images' programs of
  // the document's lights and materials are made, a state a turn: the
  // export after that makes none of its own, and the window's state is as
  // the drawing left it.
  void imagesProgramsAreMadeOnceTheWindowIsIdle() {
    LookFromOutside();
    AddBox(*m_doc, -800, -600, -400, 800, 600, 400, 5);
    m_doc->m_scenes[0]->m_objects[0]->m_material.m_shininess = 30.0;
    AddBox(*m_doc, -200, -200, 400, 200, 200, 700, 5);
    auto light = std::make_unique<VMRLight>();
    light->m_posX = -400.0, light->m_posZ = 800.0;
    m_doc->m_lights.push_back(std::move(light));
    const size_t warmedBefore = m_view->m_warmedPassStates.size();
    m_view->DrawScene();
    QVERIFY(QTest::qWaitFor(
        [&] {
          return m_view->m_warmedPassStates.size() == warmedBefore + 1 &&
                 !m_view->ImagePassesBeingMade();
        },
        HangGuardMs(30000)));
    QVERIFY(m_view->MakeContextCurrent());
    QVERIFY(!glIsEnabled(GL_LIGHTING));
    QVERIFY(ExportJpegFile("idle", 300, 220, true).startsWith("\xff\xd8"));
    QCOMPARE(m_view->m_warmedPassStates.size(), warmedBefore + 1);
  }

private:
  // What the images' target of this size is charged while it is kept:
  // its colour and its depth, four bytes a pixel each, and its second
  // colour buffer where it has one.
  static uint64_t TargetBytes(int width, int height, bool second = false) {
    return (second ? 12 : 8) * uint64_t(width) * uint64_t(height);
  }

  // The perspective view from outside the boxes, and frames for a movie.
  void LookFromOutside() {
    m_doc->m_frameCount = kMovieFrames + 4;
    m_view->m_viewType = VT_PERSPECTIVE;
    m_view->m_orbitDistance = 6000.0;
  }

  // Exports frames 0 .. kMovieFrames - 1 with strokes and gives the
  // movie's shape bodies; `fresh` makes each frame's images anew.
  // `started` runs once the command has started the job.
  QList<QByteArray> ExportMovie(const QString& name, int width, int height, bool fresh,
                                const std::function<void()>& started = {}) {
    const QString base = QDir(m_environment.Files()).filePath(name);
    m_doc->m_currentFrame = 0;
    m_view->m_freshFrameImages = fresh;
    m_mostCharged = 0;
    std::atomic<size_t> most{0};
    m_view->m_swfBeforeFrameHook = [this, &most] {
      // On the export's thread; the pool lives until the export has ended.
      if (const std::shared_ptr<platform::CBitmapPool> pool = m_view->m_frameBitmaps)
        most.store(std::max(most.load(), pool->Charged()));
    };
    m_modals.answer = [=](QWidget* modal) {
      auto* dialog = dynamic_cast<CExportSwfDlg*>(modal);
      if (dialog == nullptr) return;
      dialog->m_fileName = base.toStdString();
      dialog->m_width = width;
      dialog->m_height = height;
      dialog->m_currentFrameOnly = 0;
      dialog->m_renderSegment = 1;
      dialog->m_startFrame = 0;
      dialog->m_endFrame = kMovieFrames;
      dialog->m_renderStrokes = 1;
      dialog->UpdateData(false);
      dialog->accept();
    };
    if (!m_shown.frame->ExecuteCommand(ID_RENDER_SWF_MOVIE)) return {};
    if (started) started();
    if (!QTest::qWaitFor([this] { return !m_view->IsRenderJobRunning(); }, HangGuardMs(120000)))
      return {};
    m_view->m_swfBeforeFrameHook = nullptr;
    m_mostCharged = most.load();
    return ShapeBodies(ReadFile(base + ".swf"));
  }

  // Exports the current frame as a JPEG of the size through the command and
  // its dialogs and gives the file; with `drag`, the palette is dragging a
  // model when the job's done message arrives.
  QByteArray ExportJpegFile(const QString& name, int width, int height, bool strokes,
                            bool drag = false, const std::function<void()>& started = {}) {
    const QString path = QDir(m_environment.Files()).filePath(name + ".jpg");
    dlg::CommonDialogStub files(nullptr, [&](const std::string&, std::string& chosen) {
      chosen = path.toStdString();
      return true;
    });
    m_modals.answer = [&](QWidget* modal) {
      auto* dialog = dynamic_cast<CJpegSettingDlg*>(modal);
      if (dialog == nullptr) return;
      dialog->m_width = width;
      dialog->m_height = height;
      dialog->m_renderStrokes = strokes ? 1 : 0;
      dialog->UpdateData(false);
      dialog->accept();
    };
    CModelLibraryDlg* palette = m_shown.frame->m_modelLibrary;
    if (!m_shown.frame->ExecuteCommand(ID_RENDER_JPEG) || palette == nullptr) return {};
    if (started) started();
    if (drag) palette->m_dragging = 1;
    const bool ended =
        QTest::qWaitFor([this] { return !m_view->IsRenderJobRunning(); }, HangGuardMs(60000));
    palette->m_dragging = 0;
    m_modals.answer = {};
    return ended ? ReadFile(path) : QByteArray();
  }

  // The same at 320 x 240, decoded.
  QImage ExportJpeg(const QString& name, bool withStrokes, bool drag) {
    const QByteArray file = ExportJpegFile(name, 320, 240, withStrokes, drag);
    return QImage::fromData(file, "jpeg").convertToFormat(QImage::Format_RGB32);
  }

  AppTestEnvironment& m_environment;
  ShownFrame m_shown;
  CVelmoraView* m_view = nullptr;
  CVelmoraDoc* m_doc = nullptr;
  ModalAnswerer m_modals;
  size_t m_mostCharged = 0;
};

LORINDEL_APP_TEST_MAIN(CVelmoraViewJobImagesTest)
#include "CVelmoraViewJobImagesTest.moc"
