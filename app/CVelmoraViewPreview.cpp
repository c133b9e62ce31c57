// The view's preview commands: the render preview and line preview, run as
// jobs on a worker at a fixed size, and the stroke preview, painted at once
// on the GUI thread at the window's size.

#include <new>

#include "app/CVelmoraView.h"
#include "app/WaitCursor.h"
#include "model/CVelmoraDoc.h"
#include "render/CLineArtRenderer.h"

namespace {

// The preview and line preview render at this size, whatever the window's.
constexpr int kPreviewWidth = 856;
constexpr int kPreviewHeight = 441;

}  // namespace

void CVelmoraView::OnRenderPreview() { StartPreviewRender(); }

void CVelmoraView::StartPreviewRender() {
  if (IsRenderJobRunning()) return;
  OpenProgressWindow(true);
  if (BuildRenderJob(kPreviewWidth, kPreviewHeight, false, 1) == nullptr) return;
  // The result shows strokes: the images' programs are made while the job runs.
  m_jobWaitsFor = WarmImagePassesAhead();
  StartRenderThread(RJK_PREVIEW);
}

void CVelmoraView::OnRenderLines() {
  if (IsRenderJobRunning()) return;
  OpenProgressWindow(true);
  if (BuildRenderJob(kPreviewWidth, kPreviewHeight, false, 1) == nullptr) return;
  StartRenderThread(RJK_LINES);
}

void CVelmoraView::OnPreviewStroke() {
  // A job of its own: a running job and its done handling are not touched.
  CLineArtRenderer job;
  const int width = GetWindowWidth();
  const int height = GetWindowHeight();
  {
    WaitCursor wait;
    double eyeX = 0.0, eyeY = 0.0, eyeZ = 0.0;
    GetEyePosition(&eyeX, &eyeY, &eyeZ);
    job.m_eyeX = eyeX;
    job.m_eyeY = eyeY;
    job.m_eyeZ = eyeZ;
    job.m_pDoc = m_pDoc;
    job.m_width = width;
    job.m_height = height;

    // The window's view at the window's size, the view's rotation included.
    CaptureJobView(job, width, height);
    try {
      DrawJobImages(job, width, height, true);
    } catch (const std::bad_alloc&) {
      job.DeleteBitmaps();
      ReportOutOfMemory("the stroke preview was not shown.");
      return;
    }
  }
  ShowRenderResult(job, width, height, 0);
  job.DeleteBitmaps();
}
