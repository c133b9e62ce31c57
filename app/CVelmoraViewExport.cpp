// The view's export commands: the SWF movie and JPEG exports with their
// dialogs, the done handling the render commands share, and the writing of
// the finished movie and image.

#include <GL/gl.h>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/CMainFrame.h"
#include "app/CVelmoraView.h"
#include "app/WaitCursor.h"
#include "res/Resource.h"
#include "app/dialogs/CExportSwfDlg.h"
#include "app/dialogs/CJpegSettingDlg.h"
#include "app/dialogs/CRender2DVectorDlg.h"
#include "app/dialogs/CVectorStatic.h"
#include "app/dialogs/CommonDialogs.h"
#include "model/CVelmoraDoc.h"
#include "platform/MessageBox.h"
#include "platform/gfx/CBitmap.h"
#include "platform/gfx/CDC.h"
#include "render/CBitmapSaver.h"
#include "render/CLineArtRenderer.h"
#include "swf/SwfMovieWriter.h"

namespace {

// A new movie covers this many frames from the current one.
constexpr int kDefaultSwfFrames = 20;
// The JPEG dialog's first values.
constexpr int kDefaultJpegWidth = 800;
constexpr int kDefaultJpegHeight = 550;
constexpr int kDefaultJpegQuality = 100;
constexpr const char* kJpegFilter = "jpg files (*.jpg)|*.jpg|";

bool EndsWith(const std::string& text, const std::string& ending) {
  return text.size() >= ending.size() &&
         text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

bool EndsWithAny(const std::string& text, std::initializer_list<const char*> endings) {
  for (const char* ending : endings)
    if (EndsWith(text, ending)) return true;
  return false;
}

// The frames a movie of the settings renders: the current frame alone, or
// the range from the first frame, which stops before the document's last
// two frames as the done handlers do.
int FramesToRender(const CExportSettings& settings, int documentFrames) {
  if (settings.m_currentFrameOnly) return 1;
  const int last = std::min(settings.m_firstFrame + settings.m_frameCount - 1, documentFrames - 2);
  return 1 + std::max(0, last - settings.m_firstFrame);
}

// True when the export file can be created; otherwise the user is told why.
bool CheckExportTarget(const std::string& path) {
  const std::string problem = CVelmoraView::ExportTargetProblem(path);
  if (problem.empty()) return true;
  platform::AfxMessageBox("Cannot create " + path + ": " + problem + ". Nothing was rendered.",
                          platform::MB_OK | platform::MB_ICONERROR);
  return false;
}

}  // namespace

// --- Commands ------------------------------------------------------------------------

void CVelmoraView::BindRenderCommands() {
  // One job at a time: the threaded commands wait until the running job has ended.
  auto whenIdle = [this](CCmdUI* ui) { ui->Enable(!IsRenderJobRunning()); };
  m_pFrame->BindCommand(ID_RENDER_PREVIEW, [this] { OnRenderPreview(); }, whenIdle);
  m_pFrame->BindCommand(ID_RENDER_LINE_PREVIEW, [this] { OnRenderLines(); }, whenIdle);
  m_pFrame->BindCommand(ID_RENDER_SWF_MOVIE, [this] { OnRenderSwfMovie(); }, whenIdle);
  m_pFrame->BindCommand(ID_RENDER_JPEG, [this] { OnRenderJpeg(); }, whenIdle);
  m_pFrame->BindCommand(ID_RENDER_PREVIEW_STROKE, [this] { OnPreviewStroke(); },
                        [](CCmdUI* ui) { ui->Enable(true); });
}

std::string CVelmoraView::SwfOutputFileName(const std::string& path) {
  if (EndsWithAny(path, {".swf", ".Swf", ".SWF"})) return path;
  return path + ".swf";
}

std::string CVelmoraView::JpegOutputFileName(const std::string& path) {
  if (EndsWithAny(path, {".jpg", ".Jpg", ".JPG", ".jpeg", ".Jpeg", ".JPEG"})) return path;
  return path + ".jpg";
}

std::string CVelmoraView::ExportTargetProblem(const std::string& path) {
  namespace fs = std::filesystem;
  if (path.empty()) return "no file name was given";
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (fs::exists(status)) {
    if (fs::is_directory(status)) return "it is a folder";
    // Opened for writing without truncating: what is there stays.
    const bool regular = fs::is_regular_file(status);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | (regular ? 0 : O_NONBLOCK));
    if (fd < 0) return std::strerror(errno);
    ::close(fd);
    if (!regular) return {};  // a device is written in place
  }
  // The movie is written beside its place and moved there, the image
  // created in place: either way the folder must take a new file.
  std::string probe = path + ".XXXXXX";
  std::vector<char> name(probe.begin(), probe.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  ::unlink(name.data());
  return {};
}

std::string CVelmoraView::DefaultExportFileName(const char* extension) const {
  const std::string& document = m_pDoc != nullptr ? m_pDoc->GetPathName() : std::string();
  QString folder = QDir::homePath();
  QString name = QStringLiteral("Untitled");
  if (!document.empty()) {
    const QFileInfo info(QString::fromStdString(document));
    folder = info.absolutePath();
    name = info.completeBaseName();
  }
  return QDir(folder).filePath(name + QString::fromLatin1(extension)).toStdString();
}

void CVelmoraView::StartExportJob(RenderJobKind kind) {
  OpenProgressWindow(false);
  if (BuildRenderJob(m_exportSettings.m_width, m_exportSettings.m_height, true, 0) == nullptr)
    return;
  StartRenderThread(kind);
}

void CVelmoraView::OnRenderSwfMovie() {
  if (IsRenderJobRunning()) return;
  m_exportSettings.Reset();
  const int current = m_pDoc->m_currentFrame;

  CExportSwfDlg dialog(window());
  dialog.m_width = m_exportSettings.m_width;
  dialog.m_height = m_exportSettings.m_height;
  // The settings' "Untitled.swf", in the document's folder.
  m_exportSettings.m_fileName = DefaultExportFileName(".swf");
  dialog.m_fileName = m_exportSettings.m_fileName;
  dialog.m_currentFrameOnly = m_exportSettings.m_currentFrameOnly;
  dialog.m_renderSegment = m_exportSettings.m_currentFrameOnly ? 0 : 1;
  dialog.m_startFrame = static_cast<unsigned>(current);
  dialog.m_endFrame = static_cast<unsigned>(current + kDefaultSwfFrames);
  dialog.m_renderStrokes = m_exportSettings.m_renderStrokes;
  dialog.m_docFrameCount = m_pDoc->m_frameCount;
  m_exportSettings.m_firstFrame = current;
  m_exportSettings.m_frameCount = kDefaultSwfFrames;

  if (m_viewType == VT_CAMERA) SetCameraProjection();
  if (RunDocumentDialog(dialog) != platform::IDOK) return;

  m_exportSettings.m_width = dialog.m_width;
  m_exportSettings.m_height = dialog.m_height;
  m_exportSettings.m_currentFrameOnly = dialog.m_currentFrameOnly;
  m_exportSettings.m_fileName = SwfOutputFileName(dialog.m_fileName);
  m_exportSettings.m_firstFrame = static_cast<int>(dialog.m_startFrame);
  m_exportSettings.m_frameCount =
      static_cast<int>(dialog.m_endFrame) - static_cast<int>(dialog.m_startFrame);
  m_exportSettings.m_renderStrokes = dialog.m_renderStrokes;

  // A movie that could not be written is refused before anything is rendered.
  const int frames = FramesToRender(m_exportSettings, m_pDoc->m_frameCount);
  const size_t shapes = size_t(frames) * size_t(std::max(0, m_pDoc->GetObjectCount()));
  if (shapes > kSwfMaxShapesPerMovie) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "The movie needs %zu shapes (%d frames of %d objects); an SWF movie holds at most 65535. "
                  "Nothing was rendered.",
                  shapes, frames, m_pDoc->GetObjectCount());
    platform::AfxMessageBox(text, platform::MB_OK | platform::MB_ICONERROR);
    return;
  }
  if (!CheckExportTarget(m_exportSettings.m_fileName)) return;

  m_pDoc->m_currentFrame = m_exportSettings.m_firstFrame;
  UpdateFrameCounter();
  StartExportJob(m_exportSettings.m_currentFrameOnly ? RJK_SWF_FRAME : RJK_SWF_SEGMENT);
}

void CVelmoraView::OnRenderJpeg() {
  if (IsRenderJobRunning()) return;
  // Playback holds still while the image is made; it goes on when asked.
  KillTimer(kPlayTimer);
  m_exportSettings.Reset();

  CJpegSettingDlg dialog(window());
  dialog.m_width = kDefaultJpegWidth;
  dialog.m_height = kDefaultJpegHeight;
  dialog.m_jpegQuality = kDefaultJpegQuality;
  dialog.m_renderStrokes = 1;
  if (RunDocumentDialog(dialog) != platform::IDOK) return;

  std::string path = DefaultExportFileName(".jpg");
  if (!dlg::ChooseSaveFile(window(), kJpegFilter, path)) return;

  m_exportSettings.m_fileName = JpegOutputFileName(path);
  m_exportSettings.m_width = dialog.m_width;
  m_exportSettings.m_height = dialog.m_height;
  m_exportSettings.m_jpegQuality = dialog.m_jpegQuality;
  m_exportSettings.m_renderStrokes = dialog.m_renderStrokes;

  if (!CheckExportTarget(m_exportSettings.m_fileName)) return;

  if (m_viewType == VT_CAMERA) SetCameraProjection();
  StartExportJob(RJK_JPEG);
}

// --- Done handling shared by the handlers ---------------------------------------------

bool CVelmoraView::IsJobFinishedAndNotCancelled() const {
  return m_pJob != nullptr && m_pJob->m_finished == 1 && m_pRenderThread != nullptr &&
         m_pRenderThread->m_cancel.load() == 0;
}

void CVelmoraView::DrawJobImages(CLineArtRenderer& job, int width, int height, bool drawPasses) {
  // Bitmaps suit every context: a memory context stands in for the window's.
  platform::CDC dc;
  job.m_width = width;
  job.m_height = height;
  job.CreateBitmaps(dc, width, height);
  if (drawPasses) RenderJobImages(job);
}

void CVelmoraView::ShowRenderResult(CLineArtRenderer& job, int width, int height, int mode) {
  CRender2DVectorDlg dialog(window());
  CVectorStatic& result = *dialog.m_vectorStatic;
  result.m_pJob = &job;
  result.m_width = width;
  result.m_height = height;
  result.m_bgRed = m_pDoc->m_bgRed;
  result.m_bgGreen = m_pDoc->m_bgGreen;
  result.m_bgBlue = m_pDoc->m_bgBlue;
  result.m_mode = mode;
  RunDocumentDialog(dialog);
}

void CVelmoraView::KeepFinishedSwfFrame(std::unique_ptr<CLineArtRenderer> job, int frame) {
  if (job == nullptr) return;
  if (m_exportSettings.m_renderStrokes) {
    m_imagePassFrame = frame;
    DrawJobImages(*job, m_exportSettings.m_width, m_exportSettings.m_height, true);
    m_imagePassFrame = -1;
    job->CollectStrokes();
    job->DeleteBitmaps();
  }
  // The frame waits for the rest of the range with its lines and strokes alone.
  job->KeepOnlyMovieData();
  m_keptFrames.push_back(std::move(job));
}

// --- Writing the exports ----------------------------------------------------------------

void CVelmoraView::WriteSwfMovie() {
  SwfMovieSettings settings;
  settings.m_fileName = m_exportSettings.m_fileName;
  settings.m_width = m_exportSettings.m_width;
  settings.m_height = m_exportSettings.m_height;
  settings.m_renderStrokes = m_exportSettings.m_renderStrokes;
  settings.m_bgRed = m_pDoc->m_bgRed;
  settings.m_bgGreen = m_pDoc->m_bgGreen;
  settings.m_bgBlue = m_pDoc->m_bgBlue;
  // Writes the file (or says why not) and deletes every kept frame.
  std::string problem;
  {
    WaitCursor wait;
    problem = WriteSwfMovieFile(m_keptFrames, settings);
  }
  UpdateFrameCounter();
  // The user is told after the wait cursor has gone.
  if (!problem.empty())
    platform::AfxMessageBox(problem, platform::MB_OK | platform::MB_ICONERROR);
  else if (m_pFrame != nullptr)
    m_pFrame->SetStatusText("Movie written to " + settings.m_fileName);
}

void CVelmoraView::SaveRenderedJpeg() {
  if (m_keptFrames.empty()) return;
  WaitCursor wait;
  platform::CDC memoryDc;
  platform::CBitmap image;
  const bool painted = CreateRenderedJpegImage(memoryDc, image);
  if (painted) PaintRenderedJpeg(memoryDc);
  WriteRenderedJpeg(memoryDc, image, painted);
}

bool CVelmoraView::CreateRenderedJpegImage(platform::CDC& memoryDc, platform::CBitmap& image) {
  const int width = m_exportSettings.m_width;
  const int height = m_exportSettings.m_height;
  memoryDc.CreateCompatibleDC(nullptr);
  if (!image.CreateCompatibleBitmap(&memoryDc, width, height)) return false;
  memoryDc.SelectObject(&image);
  memoryDc.FillSolidRect(0, 0, width, height,
                         platform::RGB(m_pDoc->m_bgRed, m_pDoc->m_bgGreen, m_pDoc->m_bgBlue));
  return true;
}

void CVelmoraView::PaintRenderedJpeg(platform::CDC& memoryDc) {
  // The image's job is the one kept job.
  CLineArtRenderer& job = *m_keptFrames.front();
  const int width = m_exportSettings.m_width;
  const int height = m_exportSettings.m_height;
  job.PaintStrokes(memoryDc, width, height, width, height);
  // The painting is complete before the pixels are read.
  memoryDc.SelectObject(nullptr);
}

void CVelmoraView::WriteRenderedJpeg(platform::CDC& memoryDc, platform::CBitmap& image, bool painted) {
  const int width = m_exportSettings.m_width;
  const int height = m_exportSettings.m_height;
  if (painted) {
    CBitmapSaver saver(&image, width, height);
    if (saver.SaveJpeg(m_exportSettings.m_fileName, m_exportSettings.m_jpegQuality) != 0 && m_pFrame != nullptr)
      m_pFrame->SetStatusText("Image written to " + m_exportSettings.m_fileName);
  } else {
    platform::AfxMessageBox("There is not enough memory for an image of this size.",
                            platform::MB_OK | platform::MB_ICONERROR);
  }
  memoryDc.DeleteDC();
  image.DeleteObject();

  // The list lets go of the job without deleting it: it goes back to the
  // running job's slot, which the end of the job clears.
  for (auto& kept : m_keptFrames) {
    if (m_pJob == nullptr) m_pJob = std::move(kept);
  }
  m_keptFrames.clear();
}

// --- The image job's steps after its worker ---------------------------------------------

// Where the steps of a finished image job stand: each step is short enough
// to keep the window answering, and the event loop runs between them.
struct CVelmoraView::JpegFinish {
  CLineArtRenderer* job = nullptr;
  int step = JFS_TARGET;
  // The image outlives the context that paints into it.
  platform::CBitmap image;
  platform::CDC memoryDc;
  bool painted = false;
  std::unique_ptr<WaitCursor> wait;
};

int CVelmoraView::GetJpegFinishStep() const { return m_jpegFinish ? m_jpegFinish->step : -1; }

void CVelmoraView::FinishJpegInSteps() {
  // Without strokes the images stay undrawn (black): the painter finds no
  // object in them and the image holds the polylines alone.
  DrawJobImages(*m_pJob, m_exportSettings.m_width, m_exportSettings.m_height, false);
  auto finish = std::make_shared<JpegFinish>();
  finish->job = m_pJob.get();
  if (m_exportSettings.m_renderStrokes == 0) finish->step = JFS_BLANK;
  m_jpegFinish = finish;
  // The first step, like every other, comes after a turn of the event loop.
  QTimer::singleShot(0, this, [this, finish] { RunJpegStep(finish); });
}

void CVelmoraView::DropJpegFinish() {
  if (!m_jpegFinish) return;
  m_jpegFinish->wait.reset();
  m_jpegFinish.reset();
  // The image job waits in the kept list while it is painted.
  m_keptFrames.clear();
}

void CVelmoraView::RunJpegStep(const std::shared_ptr<JpegFinish>& finish) {
  // The job has ended meanwhile (the main window closed): nothing is left to do.
  if (m_jpegFinish != finish) return;
  // Cancelled between two steps: no file is written and the one there stays.
  if (m_pRenderThread != nullptr && m_pRenderThread->m_cancel.load() != 0) {
    EndRenderJob();
    return;
  }
  CLineArtRenderer& job = *finish->job;
  switch (finish->step) {
    case JFS_TARGET:
      // The images' target alone: a large one takes a while to make.
      PrepareImagePassTarget(job.m_width, job.m_height);
      finish->step = JFS_SHADE;
      break;
    case JFS_SHADE:
    case JFS_ID:
    case JFS_NORMAL: {
      // One image a step, as RenderJobImages draws them: an image that
      // cannot be drawn leaves the ones after it undrawn.
      const ImagePass pass = finish->step == JFS_SHADE ? IP_SHADE
                             : finish->step == JFS_ID  ? IP_ID
                                                       : IP_NORMAL;
      platform::CBitmap* bitmap = pass == IP_SHADE ? job.m_pShadeBitmap
                                  : pass == IP_ID  ? job.m_pIdBitmap
                                                   : job.m_pNormalBitmap;
      if (RenderImagePass(pass, job.m_width, job.m_height, bitmap, JobPassView(job))) {
        ++finish->step;
      } else {
        WarnImagesNotDrawn();
        finish->step = JFS_BLANK;
      }
      break;
    }
    case JFS_BLANK:
      finish->wait = std::make_unique<WaitCursor>();
      m_keptFrames.push_back(std::move(m_pJob));
      finish->painted = CreateRenderedJpegImage(finish->memoryDc, finish->image);
      finish->step = finish->painted ? JFS_PAINT : JFS_WRITE;
      break;
    case JFS_PAINT:
      PaintRenderedJpeg(finish->memoryDc);
      finish->step = JFS_WRITE;
      break;
    case JFS_WRITE:
      // The last step: once the file is written the job ends with it, so
      // that no cancel can come after the image has replaced the old one.
      WriteRenderedJpeg(finish->memoryDc, finish->image, finish->painted);
      job.DeleteBitmaps();
      finish->wait.reset();
      EndRenderJob();
      return;
  }
  QTimer::singleShot(
      0, this, [this, finish] { RunGuardedJobStep([this, finish] { RunJpegStep(finish); }); });
}
