// The view's export commands: the SWF movie and JPEG exports with their
// dialogs, the done handling the render commands share, and the writing of
// the finished movie and image.

#include <GL/gl.h>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/CMainFrame.h"
#include "app/CRenderProgressDlg.h"
#include "app/CVelmoraView.h"
#include "app/WaitCursor.h"
#include "app/dialogs/CExportSwfDlg.h"
#include "app/dialogs/CJpegSettingDlg.h"
#include "app/dialogs/CRender2DVectorDlg.h"
#include "app/dialogs/CVectorStatic.h"
#include "app/dialogs/CommonDialogs.h"
#include "model/CVelmoraDoc.h"
#include "model/RenderBudget.h"
#include "platform/FileIo.h"
#include "platform/MessageBox.h"
#include "platform/gfx/CBitmap.h"
#include "platform/gfx/CBitmapPool.h"
#include "platform/gfx/CDC.h"
#include "render/CBitmapSaver.h"
#include "render/CLineArtRenderer.h"
#include "render/JpegFileWriter.h"
#include "render/RenderJobBudget.h"
#include "res/Resource.h"
#include "swf/RenderExportSession.h"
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

// The export's thread could not be started.
constexpr const char* kNoExportThreadText =
    "The export could not be finished: no thread is available for it. The old file was kept.";
// There was no memory for the image's pixels.
constexpr const char* kNoImageMemoryText = "There is not enough memory for an image of this size.";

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

bool CVelmoraView::StartExportSession(bool movie) {
  m_export.reset();
  TakeKeptImagePassTarget(movie ? RJK_SWF_SEGMENT : RJK_JPEG);
  std::string message;
  if (movie) {
    SwfMovieSettings settings;
    settings.m_fileName = m_exportSettings.m_fileName;
    settings.m_width = m_exportSettings.m_width;
    settings.m_height = m_exportSettings.m_height;
    settings.m_renderStrokes = m_exportSettings.m_renderStrokes;
    settings.m_bgRed = m_pDoc->m_bgRed;
    settings.m_bgGreen = m_pDoc->m_bgGreen;
    settings.m_bgBlue = m_pDoc->m_bgBlue;
    m_export = RenderExportSession::StartMovie(settings, *m_pDoc, ExportPost(), message);
  } else {
    m_export = RenderExportSession::StartImage(
        m_exportSettings.m_fileName, *m_pDoc, ExportPost(),
        [](const platform::AtomicFileWriter& file) {
          // A write error says so; a file that could not be put in its place says why.
          std::string text = JpegFileFailureText(file);
          if (file.Failure() != platform::WriteFailure::writeFailed) text += "\n" + file.Reason();
          return text;
        },
        message);
  }
  if (m_export == nullptr) {
    platform::AfxMessageBox(message, platform::MB_OK | platform::MB_ICONERROR);
    return false;
  }
  m_exportProblemTold = false;
  m_swfCancelAnswered = false;
  if (movie) {
    // Each frame the thread takes makes room for one held back.
    m_export->OnRoom([this] { RunJobStep([this] { ResumeHeldSwfFrame(); }); });
    m_export->OnWriteFailed(
        [this](const std::string& text) { RunJobStep([this, text] { OnSwfWriteFailed(text); }); });
    if (m_swfBeforeFrameHook) m_export->SetBeforeFrame(m_swfBeforeFrameHook);
  }
  return true;
}

size_t CVelmoraView::SwfFramesKept() const { return m_export ? m_export->FramesKept() : 0; }

size_t CVelmoraView::SwfFramesWaiting() const { return m_export ? m_export->FramesWaiting() : 0; }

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
  // The images' programs are made while the job runs, and so are the
  // movie's first images: each frame's worker waits for its images' memory,
  // so that the window's thread does not.
  if (m_exportSettings.m_renderStrokes != 0) {
    // The images' target is made on this thread too, while it waits.
    PrepareImagePassTargetAhead(m_exportSettings.m_width, m_exportSettings.m_height,
                                kind != RJK_JPEG);
    JobWait programs = WarmImagePassesAhead();
    std::shared_ptr<platform::CBitmapPool> images = m_frameBitmaps;
    m_jobWaitsFor = [programs, images](const std::atomic<int>& cancel) {
      if (programs) programs(cancel);
      if (images == nullptr) return;
      // The first frame's, made since the start; a later frame's, where the
      // export's thread has not given enough back, made here. Without the
      // memory the frame makes them when it is drawn, and is refused there.
      images->WaitForMadeAhead(3, [&cancel] { return cancel.load() != 0; });
      try {
        images->MakeReady(3);
      } catch (const std::bad_alloc&) {
      }
    };
  }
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
  // The movie's file goes to the export's thread, which writes the frames
  // into it as they are finished.
  if (!StartExportSession(true)) return;
  m_swfImagesMissing = false;
  // With strokes every frame draws three images of the movie's size: the
  // frames pass them on to each other.
  m_frameBitmaps.reset();
  if (m_exportSettings.m_renderStrokes != 0 && !m_freshFrameImages) {
    m_frameBitmaps = MakeFrameBitmaps(m_exportSettings.m_width, m_exportSettings.m_height);
    MakeFirstFrameImagesAhead();
  }

  m_pDoc->m_currentFrame = m_exportSettings.m_firstFrame;
  UpdateFrameCounter();
  StartExportJob(m_exportSettings.m_currentFrameOnly ? RJK_SWF_FRAME : RJK_SWF_SEGMENT);
  // Nothing runs: the old file stays.
  if (!IsRenderJobRunning()) m_export.reset();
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

  if (!StartExportSession(false)) return;

  if (m_viewType == VT_CAMERA) SetCameraProjection();
  StartExportJob(RJK_JPEG);
  if (!IsRenderJobRunning()) m_export.reset();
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
  m_resultDialog = &dialog;
  RunDocumentDialog(dialog);
  m_resultDialog = nullptr;
  if (!m_closeMetResult) return;
  // The close runs once this step is over: the job and its images go first.
  m_closeMetResult = false;
  if (m_pFrame != nullptr) QTimer::singleShot(0, m_pFrame, [frame = m_pFrame] { frame->close(); });
}

void CVelmoraView::OnCloseBlockedByModal() {
  if (m_resultDialog.isNull() || !m_resultDialog->isVisible()) return;
  m_closeMetResult = true;
  // Once the window system's close has been dropped: ended at once, the
  // result window would let that very close through to the main window,
  // inside the result window's loop and with the job still in use.
  QPointer<QDialog> result = m_resultDialog;
  QTimer::singleShot(0, result, [result] {
    if (result) result->reject();
  });
}

std::shared_ptr<platform::CBitmapPool> CVelmoraView::MakeFrameBitmaps(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  CVelmoraDoc* doc = m_pDoc;
  // As many images are kept while no frame uses them as the frames take
  // at once (the frame being drawn, the one waiting for the export's
  // thread and the one that thread collects the strokes from), so that no
  // frame makes fresh ones while the thread has not given the last ones
  // back. Each bitmap is weighed as the frames' images
  // are, from its making until it is freed, at the latest when the export ends.
  return std::make_shared<platform::CBitmapPool>(
      width, height, 3 * kFramesWithImagesAhead, [doc](size_t bytes) -> std::shared_ptr<void> {
        return std::make_shared<model::KeptFrameBytes>(*doc, uint64_t(bytes));
      });
}

void CVelmoraView::MakeFirstFrameImagesAhead() {
  if (m_frameBitmaps == nullptr) return;
  // The first frame's images are made while its job runs, weighed from
  // then on. Where the memory does not allow it they are made as the
  // frame needs them. Later frames mostly borrow the images that earlier
  // ones gave back: making theirs ahead would weigh them while the jobs
  // before them still need the room.
  try {
    m_frameBitmaps->MakeAhead(3);
  } catch (const std::bad_alloc&) {
  }
}

model::KeptFrameBytes CVelmoraView::ChargeSwfFrame(CLineArtRenderer& job) {
  const bool images = m_exportSettings.m_renderStrokes != 0;
  model::KeptFrameBytes charge = m_export->ChargeFrame(job, images && m_frameBitmaps == nullptr);
  // Images borrowed from the movie's bitmaps are weighed there, once.
  if (images && m_frameBitmaps != nullptr) m_frameBitmaps->Reserve(3);
  return charge;
}

void CVelmoraView::KeepFinishedSwfFrame(std::unique_ptr<CLineArtRenderer> job, int frame,
                                        model::KeptFrameBytes charge) {
  if (job == nullptr || m_export == nullptr) return;
  if (m_exportSettings.m_renderStrokes) {
    // Only the images need this thread; the export's thread collects the
    // strokes from them. A failed image is told at the end of the movie: a
    // message box now would let the next frame be kept before this one.
    m_imagePassFrame = frame;
    job->m_bitmapPool = m_frameBitmaps;
    DrawJobImages(*job, m_exportSettings.m_width, m_exportSettings.m_height, false);
    if (!DrawJobImagePasses(*job)) m_swfImagesMissing = true;
    m_imagePassFrame = -1;
  }
  m_export->AddFrame(std::move(job), std::move(charge));
}

// --- Writing the exports ----------------------------------------------------------------

void CVelmoraView::WriteSwfMovie() {
  if (m_export == nullptr) {
    EndRenderJob();
    return;
  }
  // The job stays running, its window up, until the file is in its place.
  m_export->Finish(
      [this](const std::string& problem) { RunJobStep([this, problem] { OnSwfMovieReady(problem); }); });
}

void CVelmoraView::OnSwfMovieReady(const std::string& problem) {
  // An export that has ended meanwhile has nothing to tell.
  if (m_export == nullptr) return;
  // Cancelled while the movie's end was written: the frames are written
  // only when the user says so, as after a cancel during the rendering.
  if (problem.empty() && !m_swfCancelAnswered && m_pRenderThread != nullptr &&
      m_pRenderThread->m_cancel.load() != 0) {
    const int answer = AskToWriteKeptFrames();
    // The job has ended meanwhile (the main window closed).
    if (!IsRenderJobRunning() || m_export == nullptr) return;
    if (answer != platform::IDYES) {
      EndRenderJob();
      return;
    }
  }
  if (problem.empty() && CommitExport([this](const std::string& written) {
        RunJobStep([this, written] { OnSwfMovieWritten(written); });
      }))
    return;
  OnSwfMovieWritten(problem.empty() ? std::string(kNoExportThreadText) : problem);
}

bool CVelmoraView::CommitExport(RenderExportSession::Told written) {
  if (!m_export->Commit(std::move(written))) return false;
  // From here on the file goes in its place whatever comes: a Cancel can
  // no longer take it back, and the window says so.
  if (m_pProgressDlg) {
    m_pProgressDlg->GetCancelButton()->setEnabled(false);
    m_pProgressDlg->m_status = "Putting " + m_exportSettings.m_fileName + " in its place";
    m_pProgressDlg->UpdateData(false);
  }
  return true;
}

void CVelmoraView::OnSwfMovieWritten(const std::string& problem) {
  if (m_export == nullptr) return;
  TellSwfMovieWritten(problem);
  if (IsRenderJobRunning()) EndRenderJob();
}

void CVelmoraView::OnSwfWriteFailed(const std::string& message) {
  if (m_export == nullptr) return;
  // The frames still to come are of no use: the worker stops now.
  if (m_pRenderThread) m_pRenderThread->Abandon();
  EndRenderJob();
  platform::AfxMessageBox(message, platform::MB_OK | platform::MB_ICONERROR);
}

void CVelmoraView::TellSwfMovieWritten(const std::string& problem) {
  UpdateFrameCounter();
  if (!problem.empty())
    TellExportProblem(problem, platform::MB_OK | platform::MB_ICONERROR);
  else if (m_pFrame != nullptr)
    m_pFrame->SetStatusText("Movie written to " + m_exportSettings.m_fileName);
  if (m_swfImagesMissing) {
    m_swfImagesMissing = false;
    WarnImagesNotDrawn();
  }
}

bool CVelmoraView::CreateRenderedJpegImage(platform::CDC& memoryDc, platform::CBitmap& image,
                                           const std::atomic<bool>* cancelled) {
  const int width = m_exportSettings.m_width;
  const int height = m_exportSettings.m_height;
  memoryDc.CreateCompatibleDC(nullptr);
  if (!image.CreateCompatibleBitmap(&memoryDc, width, height)) return false;
  memoryDc.SelectObject(&image);
  // A few rows at a time, so that a cancel is seen soon: the memory of a
  // large image is touched for the first time here.
  constexpr int kRowsPerCancelCheck = 64;
  const platform::COLORREF background =
      platform::RGB(m_pDoc->m_bgRed, m_pDoc->m_bgGreen, m_pDoc->m_bgBlue);
  for (int y = 0; y < height; y += kRowsPerCancelCheck) {
    if (cancelled != nullptr && cancelled->load()) break;
    memoryDc.FillSolidRect(0, y, width, std::min(kRowsPerCancelCheck, height - y), background);
  }
  return true;
}

void CVelmoraView::PaintRenderedJpeg(CLineArtRenderer& job, platform::CDC& memoryDc,
                                     const std::atomic<bool>* cancelled) {
  const int width = m_exportSettings.m_width;
  const int height = m_exportSettings.m_height;
  job.PaintStrokes(memoryDc, width, height, width, height, cancelled);
  // The painting is complete before the pixels are read.
  memoryDc.SelectObject(nullptr);
}

bool CVelmoraView::CompressJpegImage(platform::CBitmap& image, platform::AtomicFileWriter& file,
                                     const std::atomic<bool>* cancelled, std::string& error) {
  // The file opened at the export's start takes the image.
  CBitmapSaver saver(&image, m_exportSettings.m_width, m_exportSettings.m_height);
  return saver.WriteJpegUncommitted(file, m_exportSettings.m_jpegQuality, error, cancelled) != 0;
}

void CVelmoraView::OnJpegWritten(const std::string& problem) {
  if (m_export == nullptr) return;
  TellJpegWritten(problem);
  if (m_pJob) m_pJob->DeleteBitmaps();
  if (IsRenderJobRunning()) EndRenderJob();
}

void CVelmoraView::TellJpegWritten(const std::string& problem) {
  if (!problem.empty())
    TellExportProblem(problem, platform::MB_OK);
  else if (m_pFrame != nullptr)
    m_pFrame->SetStatusText("Image written to " + m_exportSettings.m_fileName);
}

void CVelmoraView::TellExportProblem(const std::string& problem, unsigned type) {
  m_exportProblemTold = true;
  AskDuringJob(problem, type);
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
  model::KeptFrameBytes imageCharge;
  bool painted = false;
  std::unique_ptr<WaitCursor> wait;
  // What the export's thread made of the painting and compression.
  bool compressed = false;
  std::string error;
};

int CVelmoraView::GetJpegFinishStep() const { return m_jpegFinish ? m_jpegFinish->step : -1; }

void CVelmoraView::FinishJpegInSteps() {
  auto finish = std::make_shared<JpegFinish>();
  finish->job = m_pJob.get();
  // Without strokes the job has no images: the painter, which would find
  // no object in black ones, draws the polylines alone.
  if (m_exportSettings.m_renderStrokes == 0)
    finish->step = JFS_BLANK;
  else
    DrawJobImages(*m_pJob, m_exportSettings.m_width, m_exportSettings.m_height, false);
  m_jpegFinish = finish;
  PostJpegStep(finish);
}

void CVelmoraView::PostJpegStep(const std::shared_ptr<JpegFinish>& finish) {
  // Every step comes after a turn of the event loop.
  QTimer::singleShot(0, this, [this, finish] { RunJobStep([this, finish] { RunJpegStep(finish); }); });
}

void CVelmoraView::DropJpegFinish() {
  if (!m_jpegFinish) return;
  // The painting off this thread reads the job: the export waits for it.
  if (m_export) m_export->WaitForImage();
  m_jpegFinish->wait.reset();
  m_jpegFinish.reset();
}

void CVelmoraView::RunJpegStep(const std::shared_ptr<JpegFinish>& finish) {
  // The job has ended meanwhile (the main window closed): nothing is left to do.
  if (m_jpegFinish != finish) return;
  // Without its export there is no file to finish. Cancelled between two
  // steps, or during the painting: no file is written and the one there stays.
  if (m_export == nullptr ||
      (m_pRenderThread != nullptr && m_pRenderThread->m_cancel.load() != 0)) {
    EndRenderJob();
    return;
  }
  switch (finish->step) {
    case JFS_TARGET: {
      // The images' target alone: a large one takes a while to make.
      const CLineArtRenderer& job = *finish->job;
      if (PrepareImagePassTarget(job.m_width, job.m_height)) finish->step = JFS_SHADE;
      break;
    }
    case JFS_SHADE:
    case JFS_ID:
    case JFS_NORMAL: DrawJpegImageStep(*finish); break;
    case JFS_BLANK: MakeBlankJpegStep(*finish); break;
    case JFS_PAINT: PaintJpegStep(finish); return;
    case JFS_WRITE: WriteJpegStep(*finish); return;
  }
  PostJpegStep(finish);
}

void CVelmoraView::DrawJpegImageStep(JpegFinish& finish) {
  // One image a step, as RenderJobImages draws them: an image that cannot
  // be drawn leaves the ones after it undrawn.
  CLineArtRenderer& job = *finish.job;
  const ImagePass pass = finish.step == JFS_SHADE ? IP_SHADE
                         : finish.step == JFS_ID  ? IP_ID
                                                  : IP_NORMAL;
  platform::CBitmap* bitmap = pass == IP_SHADE ? job.m_pShadeBitmap
                              : pass == IP_ID  ? job.m_pIdBitmap
                                               : job.m_pNormalBitmap;
  if (RenderImagePass(pass, job.m_width, job.m_height, bitmap, JobPassView(job))) {
    ++finish.step;
  } else {
    WarnImagesNotDrawn();
    finish.step = JFS_BLANK;
  }
}

void CVelmoraView::MakeBlankJpegStep(JpegFinish& finish) {
  finish.wait = std::make_unique<WaitCursor>();
  // The image is weighed as the job's images are; a refusal ends the job
  // with the render's message. It is made on the export's thread.
  const uint64_t bytes = 4 * uint64_t(std::max(0, m_exportSettings.m_width)) *
                         uint64_t(std::max(0, m_exportSettings.m_height));
  finish.imageCharge = model::KeptFrameBytes(*m_pDoc, bytes);
  finish.step = JFS_PAINT;
}

std::string CVelmoraView::PaintAndCompressJpeg(JpegFinish& finish, platform::AtomicFileWriter& file,
                                               const std::atomic<bool>& cancelled) {
  if (m_jpegBeforePaintHook) m_jpegBeforePaintHook();
  // A part begins only when no cancel has come.
  auto phase = [&](JpegThreadPhase next) {
    if (cancelled.load()) return false;
    if (m_jpegPhaseHook) m_jpegPhaseHook(next, cancelled);
    return !cancelled.load();
  };
  // The image's memory is touched for the first time as it is cleared,
  // which takes a while for a large one: here, off the window's thread.
  if (phase(JTP_CANVAS)) {
    finish.painted = CreateRenderedJpegImage(finish.memoryDc, finish.image, &cancelled);
    if (!finish.painted) return kNoImageMemoryText;
  }
  if (phase(JTP_PAINT)) PaintRenderedJpeg(*finish.job, finish.memoryDc, &cancelled);
  std::string error;
  if (phase(JTP_COMPRESS) && !CompressJpegImage(finish.image, file, &cancelled, error) &&
      error.empty())
    error = "Cannot write " + m_exportSettings.m_fileName + ".";
  // Stopped on the way: the file is not complete.
  if (cancelled.load()) return RenderExportSession::kCancelledText;
  return error;
}

void CVelmoraView::PaintJpegStep(const std::shared_ptr<JpegFinish>& finish) {
  // Only the images needed this thread: the strokes are painted and the
  // image compressed into the export's file on the export's thread, and
  // the last step comes when that is done. The job and the document are
  // not changed while the job runs; a cancel stops the painting.
  finish->step = JFS_WRITE;
  JpegFinish* f = finish.get();
  const std::weak_ptr<JpegFinish> weak = finish;
  const bool started = m_export->WriteImage(
      [this, f](platform::AtomicFileWriter& file, const std::atomic<bool>& cancelled) {
        return PaintAndCompressJpeg(*f, file, cancelled);
      },
      [this, weak](const std::string& problem) {
        RunJobStep([this, weak, problem] {
          if (const std::shared_ptr<JpegFinish> next = weak.lock()) {
            next->compressed = problem.empty();
            next->error = problem;
            RunJpegStep(next);
          }
        });
      });
  if (!started) {
    TellExportProblem(kNoExportThreadText, platform::MB_OK | platform::MB_ICONERROR);
    if (IsRenderJobRunning()) EndRenderJob();
  }
}

void CVelmoraView::WriteJpegStep(JpegFinish& finish) {
  // The last step: the file is put in its place off this thread (a pipe
  // may take its time), and the job ends once that is done, so that no
  // cancel can come after the image has replaced the old one.
  finish.memoryDc.DeleteDC();
  finish.image.DeleteObject();
  finish.imageCharge = model::KeptFrameBytes();
  finish.job->DeleteBitmaps();
  if (finish.painted && finish.compressed && CommitExport([this](const std::string& problem) {
        RunJobStep([this, problem] { OnJpegWritten(problem); });
      }))
    return;
  finish.wait.reset();
  if (!finish.painted)
    TellExportProblem(kNoImageMemoryText, platform::MB_OK | platform::MB_ICONERROR);
  else
    TellExportProblem(finish.compressed ? std::string(kNoExportThreadText) : finish.error,
                      platform::MB_OK);
  if (IsRenderJobRunning()) EndRenderJob();
}
