#pragma once
// The one view of the document: an OpenGL window that shows the scene in the
// top, left or front orthographic view, an orbiting perspective view or the
// view through a custom camera. It carries the mouse tool, the 2D zoom and
// pan, the orbit camera, playback, and the running render job with its
// thread and progress window.

#include <QOpenGLWidget>
#include <QPointer>
#include <deque>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/CExportSettings.h"
#include "app/CRenderThread.h"
#include "app/Messages.h"
#include "app/dialogs/CommonDialogs.h"  // ReportOutOfMemory
#include "model/RenderBudget.h"
#include "swf/RenderExportSession.h"

class CCmdUI;
class CLineArtRenderer;
class CMainFrame;
class CRenderProgressDlg;
class CVelmoraDoc;
class QDialog;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;
class VMRCamera;
class VMRLight;
class QOpenGLContext;
class QTimer;
class VMRObject;
class VMRMaterial;
class VMRScene;
namespace platform {
class AtomicFileWriter;
class CBitmap;
class CBitmapPool;
class CDC;
}  // namespace platform

// The current mouse tool.
enum ToolMode : int {
  TM_NONE = 0,
  TM_ZOOM = 1,
  TM_PAN = 2,
  TM_PROPERTY = 4,
  TM_MOVE_OBJECT = 5,
  TM_ROTATE_OBJECT = 6,
  TM_DELETE = 7,
  TM_ZOOM_WINDOW = 8,
  TM_ADD_CAMERA = 9,
  TM_MOVE_CAMERA_KEY = 10,
  TM_ADD_LIGHT = 11,
  TM_DELETE_CAMERA = 12,
  TM_EDIT_CAMERA_KEY = 13,
  TM_SCALE_OBJECT = 15,
  TM_MOVE_LIGHT = 16,
};

// The current projection.
enum ViewType : int {
  VT_TOP = 0,
  VT_LEFT = 1,
  VT_FRONT = 2,
  VT_PERSPECTIVE = 5,
  VT_CAMERA = 6,
};

// One entry of a logical colour palette.
struct PaletteEntry {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t flags = 0;
};

// What a palette is built from: the colour layout of a pixel format.
struct PixelFormatLayout {
  bool needsPalette = false;
  int colorBits = 0;
  int redBits = 0, redShift = 0;
  int greenBits = 0, greenShift = 0;
  int blueBits = 0, blueShift = 0;
};

// Why a command that would change the document waits while a render job runs.
inline constexpr const char* kRenderJobRunningText =
    "A render job is running. Wait until it has finished or cancel it, then try again.";

class CVelmoraView : public QOpenGLWidget {
  Q_OBJECT

public:
  CVelmoraView(CMainFrame* frame, CVelmoraDoc* doc, QWidget* parent = nullptr);
  ~CVelmoraView() override;

  // --- The view's constants ----------------------------------------------------
  // The timer that drives playback.
  static constexpr unsigned kPlayTimer = 1;
  // The 2D zoom in millimetres a pixel: the keyboard and the zoom drag keep
  // it within these.
  static constexpr double kMinScale = 0.5;
  static constexpr double kMaxScale = 80.0;
  // The orbiting eye comes no nearer to its centre than this.
  static constexpr double kMinOrbitDistance = 1.0;
  // The view a new window starts with; "Reset" returns to its zoom, pan and orbit.
  static constexpr double kStartScale = 10.0;
  static constexpr double kStartOrbitDistance = 10000.0;
  static constexpr double kStartAngle = 3.141592653589793 * 0.25;  // elevation and azimuth
  static constexpr double kStartFovy = 39.0;

  CVelmoraDoc* GetDocument() const { return m_pDoc; }
  CMainFrame* GetParentFrame() const { return m_pFrame; }

  // --- Document updates and drawing ------------------------------------------
  // After a new or opened document: the camera choice, a redraw and the counter.
  void OnInitialUpdate();
  void OnUpdate(CVelmoraView* sender = nullptr, LPARAM hint = 0, void* hintObject = nullptr);
  // Lets go of everything the view holds of the document's items (the picked
  // object, a drag under way); called whenever the items are replaced.
  void ForgetDocumentItems();
  void OnDraw();
  // Draws the whole scene now and shows it.
  void DrawScene();

  // --- View commands ----------------------------------------------------------
  void OnTopView();
  void OnLeftView();
  void OnFrontView();
  void OnPerspectiveView();
  void OnCameraView();

  // --- Playback -----------------------------------------------------------------
  void OnPlayMovie();
  void OnFirstFrame();
  void OnNextFrame();
  void OnPreviousFrame();
  void OnTimer(unsigned timerId);
  // Timer 1 drives playback every 60 ms.
  void SetTimer(unsigned timerId, int milliseconds);
  void KillTimer(unsigned timerId);
  bool IsTimerRunning(unsigned timerId) const;
  // "%5d:%5d", the current frame and the frame count, in the main frame's counter.
  void UpdateFrameCounter();
  // The same for the next frame of a movie being made. Every repaint of the
  // main window composes the whole window with the view's OpenGL picture, a
  // frame's worth of time: so while a movie is made the counter follows its
  // frames at most every m_exportCounterIntervalMs, and shows the last one
  // when the movie ends.
  void UpdateFrameCounterDuringExport();
  static constexpr int kExportCounterIntervalMs = 250;
  // For tests: how long a frame's number waits to be shown during a movie.
  int m_exportCounterIntervalMs = kExportCounterIntervalMs;

  // --- Set-up and projections ---------------------------------------------------
  void SetupOpenGL();
  bool SetupPixelFormat();
  void CreateRgbPalette();
  static uint8_t PaletteComponent(int index, int bits, int shift);
  // The logical palette a pixel format needs; empty when it needs none.
  static std::vector<PaletteEntry> BuildRgbPalette(const PixelFormatLayout& format);
  void SetOrthoProjection();
  void SetOrthoProjectionForSize(int width, int height);
  void SetPerspectiveProjection();
  void SetPerspectiveProjectionForSize(int width, int height);
  void SetCameraProjection();
  void ApplyViewRotation();
  void UndoViewRotation();
  // A client pixel to view coordinates (u, v) of the current 2D view.
  void ScreenToWorld(int x, int y, double* u, double* v, bool snap) const;
  // The eye of the current view at the document's current frame.
  void GetEyePosition(double* x, double* y, double* z) const;
  // The eye of the orbiting perspective view and its up direction.
  void GetOrbitEye(double* x, double* y, double* z, double* upZ) const;
  // The window's outer size in pixels, as the 2D projections use it.
  int GetWindowWidth() const;
  int GetWindowHeight() const;
  // Makes the view's context current; false when it has none.
  bool MakeContextCurrent();

  // --- Render jobs ----------------------------------------------------------------
  // Opens a fresh progress window; showStatus also shows its (empty) status text.
  void OpenProgressWindow(bool showStatus);
  // Builds m_pJob (nullptr while another job runs) for the current view at
  // the given output size: eye, document, matrices and viewport. The
  // projection is the view type's, for the output size with
  // outputSizeProjection, otherwise for the window's size (in window pixels);
  // the view's pose is kept in m_jobPose.
  CLineArtRenderer* BuildRenderJob(int width, int height, bool outputSizeProjection,
                                   int keepOffImageEdges);
  // Sets the projection of the view type for width x height and copies the
  // matrices (with the view's rotation) and the viewport into the job.
  void CaptureJobView(CLineArtRenderer& job, int width, int height);
  // Runs m_pJob on a new worker thread of the given kind. False while another
  // job runs, without a job, or when no thread could be made (then the user
  // has been told, and the job and its progress window have been removed).
  bool StartRenderThread(RenderJobKind kind);
  // The common end of every job: wait for the worker, delete the thread, close
  // the progress window, delete the job unless kept, clear the intersection lines.
  void EndRenderJob();
  // True from the start of a job until its end.
  bool IsRenderJobRunning() const;
  // Cancels a running job and waits until its worker has ended; then ends
  // the job at once, whatever of its steps waits. `keptFramesAnswer`
  // answers the question of a movie range about the frames it has kept
  // (IDYES writes them now, IDNO drops the movie in whatever state it is);
  // with 0 the user is asked.
  void CancelRenderJobAndWait(int keptFramesAnswer = 0);
  // While a hold lives, the running job's steps that come from its threads
  // (done messages, a frame taken by the export's thread, a file complete
  // or written, the image job's next step) wait, in order, and run after
  // the last hold has gone: a question may be up meanwhile, and nothing it
  // belongs to (the progress window, the job, the export) goes away under
  // it. The job's worker and the export's threads go on.
  class JobStepHold {
  public:
    explicit JobStepHold(CVelmoraView* view);
    ~JobStepHold();
    JobStepHold(const JobStepHold&) = delete;
    JobStepHold& operator=(const JobStepHold&) = delete;

  private:
    CVelmoraView* m_view;
  };
  bool AreJobStepsHeld() const { return m_jobStepHolds > 0; }
  // The steps waiting for the holds to go.
  size_t HeldJobStepCount() const { return m_heldJobSteps.size(); }
  // A message box while a job may run, its steps held until the answer.
  int AskDuringJob(const std::string& text, unsigned type);
  // Runs a step of the running job now, or once no hold is left; guarded
  // as RunGuardedJobStep.
  void RunJobStep(std::function<void()> step);
  // Asked before the main window closes: whether the finished frames of a
  // running movie range are written. IDYES or IDNO (also when there is no
  // such frame); IDCANCEL when the user keeps the window. Changes nothing.
  int AskAboutRenderedFrames() const;
  // The question after a movie was cancelled, when it has frames kept.
  static constexpr const char* kWriteRenderedFramesText =
      "Write current rendered data to SWF files?";
  // Asks it, the job's steps held; IDNO without a frame kept.
  int AskToWriteKeptFrames();
  // After the job's held steps were dropped under a close's questions:
  // tells what the export's threads reported meanwhile (its file in its
  // place, or its failure with the writer's reason). True when the export
  // has ended so.
  bool TellExportEndedUnderQuestion();
  // Ends the running job, if any, and an export's kept frames, and tells the
  // user `message`: what a job that ran out of memory does. The document
  // stays as it was.
  void EndRenderJobForWantOfMemory(const std::string& message);
  // Runs a GUI-side step of a job; a std::bad_alloc in it ends the job with
  // the render's out-of-memory message instead of the program.
  void RunGuardedJobStep(const std::function<void()>& step);

  // The window system asked the main window to close while a modal window
  // blocked it (the close itself was dropped): when the modal window is the
  // result window of a render, which may have come up just after the close
  // was sent, the result window ends and the main window closes after it.
  void OnCloseBlockedByModal();

  // The messages the view handles, by number; others give 0.
  LRESULT WindowProc(unsigned message, WPARAM wParam, LPARAM lParam);
  LRESULT OnRenderProgress(WPARAM wParam, LPARAM lParam);
  LRESULT OnRenderCancel(WPARAM wParam, LPARAM lParam);
  LRESULT OnPreviewRenderDone(WPARAM wParam, LPARAM lParam);
  LRESULT OnLinesRenderDone(WPARAM wParam, LPARAM lParam);
  LRESULT OnSwfFrameRenderDone(WPARAM wParam, LPARAM lParam);
  LRESULT OnSwfSegmentRenderDone(WPARAM wParam, LPARAM lParam);
  LRESULT OnJpegRenderDone(WPARAM wParam, LPARAM lParam);
  // What every done handler does: a worker that ran out of memory says so
  // first; then `handler`, which ends the job like a cancelled one, guarded
  // as RunGuardedJobStep guards. Returns 0.
  LRESULT HandleRenderJobDone(const std::function<void()>& handler);

  // --- View commands, model drop and keyboard ----------------------------------------
  void OnKeyDown(int key);
  void OnKeyUp(int key);
  // wParam: POINT* drop point in screen coordinates (made client coordinates
  // here); lParam: std::string* path of the .3ds file. Returns 0.
  LRESULT OnAddModel(WPARAM wParam, LPARAM lParam);
  void OnShowGrid();
  void OnShowPathTag();
  void OnSetBackgroundColor();
  void OnReset();
  void OnFitScene();
  void OnSelectCustomCamera();
  void OnSetSceneParameter();
  void OnSetObjectMaterial();
  void OnSetObjectKeyframe();
  void OnCenterPivot();
  // Answers the view's modal dialogs in place of the modal loop when set:
  // it gets each dialog as RunDocumentDialog would run it and gives IDOK or
  // IDCANCEL, so that commands and tools can run without one.
  std::function<int(QDialog&)> m_runDialog;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void BindViewStateCommands();
  // The one door of every modal dialog the view opens: runs it modally (or
  // through m_runDialog) and gives IDOK or IDCANCEL.
  int RunDocumentDialog(QDialog& dialog);
  // Stops the playback timer and clears the playing flag.
  void StopPlayback();

public:

  // --- Tools and mouse editing ---------------------------------------------------------
  // Mouse messages as the tools read them: key-state flags (MK_...) and the
  // client point; the wheel delta in the window system's units (120 a notch).
  void OnLButtonDown(unsigned flags, POINT point);
  void OnMouseMove(unsigned flags, POINT point);
  void OnLButtonUp(unsigned flags, POINT point);
  void OnLButtonDblClk(unsigned flags, POINT point);
  void OnRButtonDown(unsigned flags, POINT point);
  void OnRButtonUp(unsigned flags, POINT point);
  bool OnMouseWheel(unsigned flags, short delta, POINT point);
  // Shows the current tool's cursor; true in every case.
  bool OnSetCursor();
  // Chooses a tool, as its toolbar button does.
  void SelectTool(ToolMode mode);
  // 1 and the indices when an object's edge lies under the client pixel, else 0.
  int PickObject(int x, int y, int* sceneIndex, int* objectIndex);
  void DrawPickingImage();
  // False when the memory budget refused the camera's paths or the memory
  // ran out on the way: reported, and the document left as it was.
  bool CreateCameraFromPath();
  void ClearPathPoints();
  void ApplyZoomWindow();

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

public:
  // Which world axes (0 x, 1 y, 2 z) a 2D view shows: u to the right and v
  // up the window, each with its sign, and the depth axis the view looks
  // along; the status line shows a position's axes first and second.
  struct ViewAxes {
    int u;
    double uSign;
    int v;
    double vSign;
    int depth;
    const char* positionFormat;
    int firstShown;
    int secondShown;
  };
  static constexpr int kAxisX = 0, kAxisY = 1, kAxisZ = 2;

private:
  void BindToolCommands();
  // The axes of the current view; null in the perspective and camera views.
  const ViewAxes* CurrentViewAxes() const;
  bool Is2DView() const;
  // World to view coordinates of the current 2D view, and back with the
  // depth given.
  void ToViewCoords(double x, double y, double z, double* u, double* v) const;
  void ToWorldCoords(double u, double v, double depth, double* x, double* y, double* z) const;
  bool IsLightAt(const VMRLight& light, double u, double v) const;
  int FindLightHit(double u, double v) const;
  // Selects the handles of one camera key under (u, v); true when any is.
  bool TestKeyHandles(VMRCamera& camera, int key, double u, double v);
  // The first camera key with a handle under (u, v), cameras and keys in
  // document order, its handles there selected; with wholeCamera the later
  // keys of that camera are tested too.
  struct KeyHandleHit {
    VMRCamera* camera = nullptr;
    size_t cameraIndex = 0;
    size_t key = 0;
  };
  KeyHandleHit FindKeyHandleHit(double u, double v, bool wholeCamera = false);
  VMRObject* PickAt(POINT point);
  void ForgetPicture();
  // One handler a tool for the press, the drag and the release. The drag
  // handlers that give false had no object to work on: the move then leaves
  // the picture as it is. The release handlers that give true have finished
  // with the picture; the others leave the redraw to OnLButtonUp.
  void PressAddCamera(double u, double v);
  void PressProperty(POINT point, double u, double v);
  void PressCameraKeyTool(double u, double v);
  void PressMoveLight(double u, double v);
  void PressObjectTool(POINT point, double u, double v);
  void DragOrbit(unsigned flags, int dx, int dy);
  void DragCameraKey(double du, double dv);
  bool DragObject(double du, double dv);
  void DragLight(double du, double dv);
  bool DragScale(int dx);
  bool DragRotation(int dx);
  // What a rotation drag found at its press: the picked object's key at the
  // frame and the modified flag, put back when the frames cannot follow.
  struct RotationStart;
  std::shared_ptr<RotationStart> m_rotationStart;
  bool ReleaseZoomWindow(POINT point);
  bool ReleaseRotation();
  void ReleaseAddLight(double u, double v);
  bool ReleaseCameraKeyTool(double u, double v);
  void ReleaseProperty(double u, double v);
  bool ReleaseDelete(POINT point, double u, double v);
  // The camera key dialog on one key; the paths follow the edit.
  void EditCameraKey(VMRCamera& camera, size_t key);

public:

  // --- Render commands, off-screen images and model thumbnail -------------------------
  void OnRenderPreview();
  void StartPreviewRender();
  void OnRenderLines();
  void OnRenderSwfMovie();
  void OnRenderJpeg();
  // Paints the strokes of the current view at once, without a worker.
  void OnPreviewStroke();
  // The finished image job's images, strokes and file, one step at a time
  // with the event loop between the steps, so that the window keeps
  // answering; the job ends after the last step. A cancel before any step
  // ends the job there, without a file.
  void FinishJpegInSteps();
  // The steps, in order; without strokes the first is JFS_BLANK.
  enum JpegFinishStep : int {
    JFS_TARGET,  // the images' off-screen target
    JFS_SHADE,   // the three images, one a step
    JFS_ID,
    JFS_NORMAL,
    JFS_BLANK,  // the image in the background colour
    JFS_PAINT,  // the strokes and polylines painted into it
    JFS_WRITE,  // the file written, and the end of the job
  };
  // The step an image job being finished runs next; -1 when there is none.
  int GetJpegFinishStep() const;
  // Writes the movie of every frame kept so far: after its last frame the
  // export's thread writes its end (OnSwfMovieReady), then puts the file in
  // its place; the job ends when that is done (OnSwfMovieWritten).
  void WriteSwfMovie();
  // The movie's file is complete: it is put in its place (or the problem told).
  void OnSwfMovieReady(const std::string& problem);
  // The end of a movie export once its file is written or has failed: the
  // user told, the job ended.
  void OnSwfMovieWritten(const std::string& problem);
  // The first failed write of the movie: the export ends at once, the old
  // file kept, and the user is told the writer's reason.
  void OnSwfWriteFailed(const std::string& message);
  // Tells the user what became of the movie: its message box, or the status
  // bar; then the warning for images that could not be drawn.
  void TellSwfMovieWritten(const std::string& problem);
  // The same for the image: its message box, or the status bar.
  void TellJpegWritten(const std::string& problem);
  // Every export failure told goes through here (the job's steps held).
  void TellExportProblem(const std::string& problem, unsigned type);
  bool m_exportProblemTold = false;
  // The user has answered the frames question of a cancelled movie already.
  bool m_swfCancelAnswered = false;
  // Puts the complete file in its place (RenderExportSession::Commit); the
  // progress window's Cancel can take nothing back from then on.
  bool CommitExport(RenderExportSession::Told written);
  // The frames of the running movie export finished so far: handed to its
  // thread, and the one held back.
  size_t SwfFramesKept() const;
  // A movie's frames that wait for the export's thread with their images
  // are at most this many: with as many waiting, a finished frame is held
  // back, and the next frame's job waits, until the thread takes one.
  static constexpr size_t kMaxWaitingSwfFrames = RenderExportSession::kMaxWaitingFrames;
  // The frames waiting for the export's thread now, and whether a finished
  // frame is held back.
  size_t SwfFramesWaiting() const;
  bool IsSwfFrameHeldBack() const { return m_export != nullptr && m_export->HasHeldFrame(); }
  // The output file name: the path with the extension appended unless it
  // already ends in one of the accepted forms.
  static std::string SwfOutputFileName(const std::string& path);
  static std::string JpegOutputFileName(const std::string& path);
  // Starts the export of the settings' file (a movie or the image) before
  // the first job, so that nothing is rendered in vain; false after a
  // message that says why not.
  bool StartExportSession(bool movie);
  // The three images of the current frame, width x height, into the bitmap
  // (4 bytes a pixel, rows from the top).
  void RenderShadePass(int width, int height, platform::CBitmap* bitmap);
  void RenderIdPass(int width, int height, platform::CBitmap* bitmap);
  void RenderNormalPass(int width, int height, platform::CBitmap* bitmap);
  // The scene's objects lit and untransformed, for the model-library palette.
  void RenderModelThumbnail(int width, int height, platform::CBitmap* bitmap, VMRScene* scene);
  void DrawShadedObjects();
  void DrawIdObjects();
  void DrawNormalObjects();
  void ApplyMaterial(const VMRMaterial& material);
  void SetSceneLights();
  void DisableSceneLights();
  void SetThumbnailProjection(int width, int height, VMRScene* scene);
  void SetThumbnailLights(VMRScene* scene);
  void DrawThumbnailModel(VMRScene* scene);
  void DisableThumbnailLights();

private:
  enum ImagePass : int { IP_SHADE = 0, IP_ID = 1, IP_NORMAL = 2 };
  void BindRenderCommands();
  // The matrices and viewport an image is drawn through.
  struct PassView {
    double modelview[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    double projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int viewport[4] = {0, 0, 0, 0};
  };
  // The projection of the view type for width x height, then the matrices
  // (the model-view one with the view's rotation) and the viewport.
  void CaptureViewMatrices(int width, int height, PassView& view);
  // One image, width x height, drawn through the given matrices and viewport
  // into an off-screen target. False when nothing could be drawn.
  // With `normalBitmap` the ID image's pass draws the normal image with it,
  // where CanDrawIdAndNormalTogether said it can.
  bool RenderImagePass(ImagePass pass, int width, int height, platform::CBitmap* bitmap,
                       const PassView& view, platform::CBitmap* normalBitmap = nullptr);
  // One image as the current view sees it, at the size given.
  void RenderViewPass(ImagePass pass, int width, int height, platform::CBitmap* bitmap);
  // The job's three images at its size, drawn as the job saw the scene; the
  // user is told when they could not be drawn (the strokes are then missing).
  void RenderJobImages(CLineArtRenderer& job);
  // The matrices and viewport the job was built with.
  static PassView JobPassView(const CLineArtRenderer& job);
  // Tells the user that the images for the strokes are missing.
  void WarnImagesNotDrawn();
  // The image job being finished in steps; gone once the job has ended.
  struct JpegFinish;
  std::shared_ptr<JpegFinish> m_jpegFinish;
  void RunJpegStep(const std::shared_ptr<JpegFinish>& finish);
  // The next step after a turn of the event loop.
  void PostJpegStep(const std::shared_ptr<JpegFinish>& finish);
  // The steps: one of the three images; the image in the background
  // colour; the painting and compression handed to the export's thread;
  // the file put in its place, or the problem told, and the job's end.
  void DrawJpegImageStep(JpegFinish& finish);
  void MakeBlankJpegStep(JpegFinish& finish);
  void PaintJpegStep(const std::shared_ptr<JpegFinish>& finish);
  void WriteJpegStep(JpegFinish& finish);
  // On the export's thread: the strokes painted and the image compressed
  // into the file; the message, empty when the file is complete.
  std::string PaintAndCompressJpeg(JpegFinish& finish, platform::AtomicFileWriter& file,
                                   const std::atomic<bool>& cancelled);
  // Forgets the image job's steps still to come, and the job waiting in the kept list.
  void DropJpegFinish();
  // The image of the settings' size in the background colour, selected
  // into `memoryDc` (false when there is no memory for it; any thread); the
  // image job painted into it; the image compressed into the export's file (any
  // thread; false with `error` set when it was not written).
  // A cancel stops the clearing on the way.
  bool CreateRenderedJpegImage(platform::CDC& memoryDc, platform::CBitmap& image,
                               const std::atomic<bool>* cancelled = nullptr);
  void PaintRenderedJpeg(CLineArtRenderer& job, platform::CDC& memoryDc,
                         const std::atomic<bool>* cancelled);
  bool CompressJpegImage(platform::CBitmap& image, platform::AtomicFileWriter& file,
                         const std::atomic<bool>* cancelled, std::string& error);
  // The image's file is in its place or has failed: the user told, the job ended.
  void OnJpegWritten(const std::string& problem);
  // Makes a piece of the image passes' target of this size ahead of the
  // passes; true once the target is complete (or cannot be made). With
  // `pair` it gets the second colour buffer a movie's frames draw into.
  bool PrepareImagePassTarget(int width, int height, bool pair = false);
  // The same a piece a turn of the event loop, while the export's job runs.
  void PrepareImagePassTargetAhead(int width, int height, bool pair);
  // Builds m_pJob for an export at the settings' size and starts it.
  void StartExportJob(RenderJobKind kind);
  // The finished job of a movie frame, trimmed and charged (`charge`, from
  // RenderExportSession::ChargeFrame), joins the export: its images drawn
  // when strokes are wanted (the objects at `frame`), from which the
  // export's thread collects the strokes.
  void KeepFinishedSwfFrame(std::unique_ptr<CLineArtRenderer> job, int frame,
                            model::KeptFrameBytes charge);
  // After a finished frame of a movie range: the next frame's job started
  // and the frame kept, or, the range's `last` frame, the movie finished.
  // With the export's thread behind, the frame is held back instead.
  void GoOnAfterSwfFrame(std::unique_ptr<CLineArtRenderer> finished, int frame, bool last);
  // The frame held back goes on once the export's thread has room for it;
  // a cancel meanwhile ends the range.
  void ResumeHeldSwfFrame();
  // A movie range cancelled, or ended for want of memory: the frames
  // kept so far are written when the user (or `answer`, unless 0) says
  // so, and the job ends.
  void EndCancelledSwfRange(int answer = 0);
  // The frame held back joins the movie as its last, when it can be held.
  void KeepHeldSwfFrame();
  // The held steps run, unless a new hold has come meanwhile.
  void RunHeldJobSteps();
  void ReleaseJobSteps();
  // Runs the held steps after this turn of the event loop, unless that is asked already.
  void PostHeldJobSteps();
  int m_jobStepHolds = 0;
  std::deque<std::function<void()>> m_heldJobSteps;
  bool m_heldJobStepsPosted = false;
  // How the export's threads report: on this thread, through its event loop.
  RenderExportSession::Post ExportPost();
  // The frame the image passes draw the objects at: the document's current
  // frame unless a finished frame's images are drawn while the next frame's
  // job runs.
  int ImagePassFrame() const;
  int m_imagePassFrame = -1;
  // An export's first file name: the document's name with the extension, in
  // the document's folder; "Untitled" in the home folder for a new document.
  std::string DefaultExportFileName(const char* extension) const;
  // The job's size and bitmaps, and the three images drawn into them.
  void DrawJobImages(CLineArtRenderer& job, int width, int height, bool drawPasses);
  // The result window on the job, run modally.
  void ShowRenderResult(CLineArtRenderer& job, int width, int height, int mode);
  // The result window while it is up; a close of the main window that met
  // it ends it, and the main window is closed once the step is over.
  QPointer<QDialog> m_resultDialog;
  bool m_closeMetResult = false;
  // The running job has finished its steps and was not cancelled.
  bool IsJobFinishedAndNotCancelled() const;
  // Before a modal window of a job's step: takes a close of the main window
  // that came meanwhile. True when the job has ended with it.
  bool CloseAskedDuringJobStep();
  // The frame's images share one off-screen target and read-back block,
  // kept while their size stays; made anew for another size. True when the
  // target is bound, false when the window's framebuffer takes the drawing.
  struct ImagePassTarget;
  bool BindImagePassTarget(int width, int height);
  // The next piece of the target of this size with the context current: its
  // colour, then its depth, then (with `pair`) the second colour buffer the
  // normal image is drawn into beside the ID image; true when there is
  // nothing left to make.
  bool MakeImagePassTargetPiece(int width, int height, bool pair);
  struct IdNormalPair;
  std::shared_ptr<IdNormalPair> m_idNormalPair;
  bool m_idNormalPairTried = false;
  // With the context current: the pair's program, made the first time.
  bool IdNormalPairReady();
  // Lets go of the pair's program (the context goes away).
  void ReleaseIdNormalPair();
  std::shared_ptr<ImagePassTarget> m_passTarget;
  bool m_imagePassRunning[3] = {false, false, false};
  bool m_thumbnailRunning = false;
  bool m_thumbnailOffscreen = false;  // the thumbnail being drawn has its own target

public:

  // --- What an export's images keep from frame to frame ------------------------------
  // The movie's images, three a frame: each frame borrows them (the
  // export's thread gives them back once it has collected the strokes),
  // weighed from their making to the end of the export. Null without strokes.
  std::shared_ptr<platform::CBitmapPool> m_frameBitmaps;
  // A pool of images of the size; null for an empty size.
  std::shared_ptr<platform::CBitmapPool> MakeFrameBitmaps(int width, int height);
  // The images of the movie's first frame made ahead, off this thread.
  void MakeFirstFrameImagesAhead();
  // The frames whose images a movie makes ahead and keeps for the next
  // ones: the most that hold images at once (a frame is drawn only while
  // fewer than kMaxWaitingSwfFrames wait for the export's thread).
  static constexpr int kFramesWithImagesAhead = int(kMaxWaitingSwfFrames) + 1;
  // A finished movie frame trimmed and weighed (RenderExportSession::ChargeFrame),
  // its images weighed with it or, borrowed, by the pool; throws when it does not fit.
  model::KeptFrameBytes ChargeSwfFrame(CLineArtRenderer& job);
  // The job's three images at its size, as the job saw the scene, without
  // telling: false when they could not all be drawn; the one that could
  // not and those after it are black then.
  bool DrawJobImagePasses(CLineArtRenderer& job);
  // For tests: every frame of a movie makes its images anew, the reference
  // the borrowed ones are held to.
  bool m_freshFrameImages = false;
  // The ID and normal images can be drawn at once at this size: the pair's
  // program and the target's second colour buffer are made (now, if not yet).
  bool CanDrawIdAndNormalTogether(int width, int height);
  // For tests: a job's ID and normal images drawn one after the other, the
  // reference the images drawn at once are held to.
  bool m_idAndNormalApart = false;
  // The programs of the images' passes for the document's lights and
  // materials, made ahead while a job runs (CVelmoraViewImages.cpp) unless
  // made already; gives what the job's worker calls to wait for them (it
  // returns early once the job is cancelled), or nothing.
  using JobWait = std::function<void(const std::atomic<int>& cancel)>;
  JobWait WarmImagePassesAhead(bool threadAside = true);
  // Once the window has drawn nothing for this long, the images' programs
  // of the document's lights and materials are made, a state a turn of the
  // event loop, so that the first export finds them made.
  static constexpr int kIdleWarmDelayMs = 1000;
  QTimer* m_idleWarmTimer = nullptr;
  void WarmImagePassesWhileIdle();
  // Programs are being made ahead now (for a job or while the window is idle).
  bool ImagePassesBeingMade() const;
  struct ImagePassWarmUp;
  std::shared_ptr<ImagePassWarmUp> m_passWarmUp;
  // One image's state drawn in the view's context, the next one after a
  // turn of the event loop.
  void WarmPassInView(const std::weak_ptr<ImagePassWarmUp>& warm);
  // Ends what is still being made ahead (at the end of a job).
  void EndImagePassWarmUp();
  // The keys of the states made ahead so far.
  std::vector<std::string> m_warmedPassStates;
  // What the next job's worker waits for before it says it is done.
  JobWait m_jobWaitsFor;

  // --- Fields ---------------------------------------------------------------------
  QOpenGLContext* m_hRC = nullptr;  // the widget's context once it exists; not owned
  std::vector<PaletteEntry> m_palette;
  const std::vector<PaletteEntry>* m_pOldPalette = nullptr;
  RECT m_clientRect;
  float m_aspect = 1.0f;
  std::unique_ptr<CRenderProgressDlg> m_pProgressDlg;
  std::unique_ptr<CLineArtRenderer> m_pJob;
  CExportSettings m_exportSettings;
  int m_sizeCount = 0;  // size notifications of start-up handled so far
  POINT m_lastPoint;
  POINT m_zoomStart;
  POINT m_zoomEnd;
  int m_leftDown = 0;
  ToolMode m_toolMode = TM_NONE;
  ViewType m_viewType = VT_TOP;
  double m_fovy = kStartFovy;
  std::unique_ptr<CRenderThread> m_pRenderThread;
  // The running export: its file, opened at its start, the movie's waiting
  // and held frames, and the threads that write them and put the file in its
  // place. Dropped (the old file kept) when the export ends unwritten.
  std::unique_ptr<RenderExportSession> m_export;
  // For tests: runs on the export's thread before each frame is written.
  std::function<void()> m_swfBeforeFrameHook;
  // For tests: runs on the export's thread before the image is painted.
  std::function<void()> m_jpegBeforePaintHook;
  // The image's parts on the export's thread: its memory made and cleared,
  // the strokes painted, the pixels converted and compressed.
  enum JpegThreadPhase : int { JTP_CANVAS, JTP_PAINT, JTP_COMPRESS };
  // For tests: runs on the export's thread before each of them, with the
  // image's cancel flag.
  std::function<void(JpegThreadPhase, const std::atomic<bool>&)> m_jpegPhaseHook;
  // An image pass of the movie failed: the user is told once at its end.
  bool m_swfImagesMissing = false;
  double m_anchorX = 0.0;
  double m_anchorY = 0.0;
  double m_rubberX = 0.0;
  double m_rubberY = 0.0;
  double m_cursorX = 0.0;
  double m_cursorY = 0.0;
  double m_scale = kStartScale;
  double m_panX = 0.0;
  double m_panY = 0.0;
  double m_orbitDistance = kStartOrbitDistance;
  double m_elevation = kStartAngle;
  double m_azimuth = kStartAngle;
  int m_playing = 0;
  int m_showGrid = 1;
  int m_showPathTag = 0;
  VMRObject* m_pPickedObject = nullptr;
  std::vector<double> m_pathX;
  std::vector<double> m_pathY;
  int m_selectedCamera = -1;

  // What shapes a job's view: the view type, zoom and pan, orbit, field of
  // view and camera.
  struct ViewPose {
    ViewType viewType = VT_TOP;
    double scale = kStartScale;
    double panX = 0.0;
    double panY = 0.0;
    double orbitDistance = kStartOrbitDistance;
    double elevation = kStartAngle;
    double azimuth = kStartAngle;
    double fovy = kStartFovy;
    int selectedCamera = -1;
  };
  // The pose the last job was built from: the later frames of a movie are
  // built from it too.
  ViewPose m_jobPose;
  ViewPose CurrentViewPose() const;
  void ApplyViewPose(const ViewPose& pose);

  // The window's size changed (also called by the framework on every resize).
  void OnSize(unsigned type, int cx, int cy);
  // The context goes away: the view lets go of it.
  void OnDestroy();
  // Lets go of the image passes' target.
  void ReleaseImagePassTarget();
  // At the end of a job: a whole target is kept for the next export of its
  // size, weighed beside the document (model::LastingBytes), so that a
  // repeated export does not make it again; one that the budget leaves no
  // room for goes.
  void KeepImagePassTarget();
  // Before a job of `kind` charges anything: an export that draws images of
  // the kept target's size takes it over (it is the export's from then on,
  // no longer charged); any other job has its room, and the target goes.
  void TakeKeptImagePassTarget(RenderJobKind kind);
  // The target's size (empty without one), and what it is charged while kept;
  // whether it has the second colour buffer of a movie's frames.
  QSize ImagePassTargetSize() const;
  uint64_t KeptImagePassTargetBytes() const;
  bool ImagePassTargetHasSecondColour() const;

  QSize sizeHint() const override;

protected:
  void initializeGL() override;
  void resizeGL(int w, int h) override;
  void paintGL() override;
  bool event(QEvent* event) override;

private:
  void BindCommands();
  void BindViewCommand(int id, ViewType type, void (CVelmoraView::*handler)());
  void DrawSceneNow();
  // Element drawers, in the order DrawScene calls them.
  void DrawGrid();
  void DrawSelectedCamera();
  void DrawCameraPaths();
  void DrawObjects();
  void DrawPathTags();
  void DrawMotionPaths();
  void DrawLights();
  void DrawSelection();
  void DrawIntersectLines();
  void DrawRubberLine();
  void DrawCursorCross();
  void DrawZoomRectangle();
  void DrawEnteredPath();
  void DrawWireCube(double halfSize);
  void DrawLightDiamond();
  bool IsValidCamera() const;
  bool IsLibraryDragging() const;
  void CameraProjection(int width, int height);

  CMainFrame* m_pFrame = nullptr;
  CVelmoraDoc* m_pDoc = nullptr;
  QTimer* m_playTimer = nullptr;
  QTimer* m_exportCounterTimer = nullptr;  // a movie's frame number waits to be shown
  bool m_drawing = false;         // a DrawScene is running
  bool m_pictureDrawn = false;    // the framebuffer holds a picture of the scene
  bool m_pixelFormatReported = false;
};
