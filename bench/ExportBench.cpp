// Cost of the exports as a user makes them: the SWF movie and JPEG commands
// through the real main frame and view, the progress window shown, on the
// sample room furnished from the model library (two lights, a sphere and a
// chair moving), and the parts of one frame on their own.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" export_bench
//   xvfb-run -a ... export_bench --benchmark_filter=Parts --benchmark_repetitions=3
//
// Export arguments: width, height, strokes (0/1), zigzag outlines (0/1).
// Counters: ms_frame is the export's wall time per frame from the dialog's OK
// to the end of the job; max_hold_ms the longest time the GUI thread did not
// come back to its event loop meanwhile (the window froze that long). Each
// export runs twice in a row, as a user repeats one: first_hold_ms and
// next_hold_ms are the longest holds of the first and the second export
// (the first in a run is also the first in a fresh home, see below), and
// next_ms_frame the second export's time per frame. The movies then time
// their frames' line-art jobs on the calling thread (job_ms, wall, a frame),
// and frame_per_job is next_ms_frame / job_ms: what a frame of the export
// costs beside its job. On a loaded machine a hold also counts the time the
// window's thread waited for a processor: first_hold_cpu_ms and
// next_hold_cpu_ms are the longest holds in the thread's own processor
// time, and first_fresh_pages and next_fresh_pages the pages the thread
// touched for the first time during the export (minor page faults), which
// cost this machine's kernel some microseconds each.
// The parts' counters are milliseconds per frame: job (the line-art job on
// the calling thread), images (the shade, ID and normal passes), collect
// (stroke collection), collect_kept (the same with the pixels' random values
// kept from the frame before, as a movie's export thread collects), paint
// (painting the strokes and outlines into an image), swf (the frame as a
// movie of its own through the export's thread, as the program writes a
// movie: the file opened, the thread started, the frame's shapes and tags
// written, the file put in its place; with strokes, so the thread also sets
// up the movie's pixel random values, which a longer movie does once).
//
// MovieKeepsUp sets the export's thread against the job on one scene (width,
// height, zigzag outlines 0/1; strokes always): the frames of a movie are
// rendered and their images drawn first, each job timed on its own
// (job_ms, wall time on the calling thread, and job_cpu_ms, the process's CPU
// time meanwhile), then all of them are handed to a movie export at once and
// the export is timed from the first frame added to the file put in its
// place (export_ms per frame, wall; export_cpu_ms, the process's CPU time).
// export_per_job is export_ms / job_ms: at most 1 the export's thread keeps
// up with the jobs, which hold no frame back. collect_ms and shapes_ms are
// the export thread's two parts per frame, run one after the other on the
// calling thread before the export: the strokes collected (the random values
// kept from frame to frame) and the frames' shapes and tags made.
//
// Before the exports the window idles for a while after the document is
// shown, as a user's does before the command (idle_hold_ms, see
// IdleBeforeExport).
//
// The first export with strokes in a run draws the first lit images: Mesa's
// software renderer compiles its shading program then (about 0.2 s on the
// window's thread) unless its shader cache holds it from an earlier run, and
// the test environment's fresh home folder starts that cache empty. The
// program compiled follows the lit state: each new number of lights on, and
// a material with or without shininess, compiles another (45 ms for one
// light, 65 to 100 ms for two or three, 240 ms for eight on this machine), so
// a draw ahead of time with another document's lights does not take it. Set
// MESA_SHADER_CACHE_DIR to a folder that stays to measure as a user's
// second run of the program sees it.
//
// JpegCancel presses Cancel while the image is painted and compressed on the
// export's thread (width, height, ms after that began): cancel_ms from the
// click to the end of the job.
//
// With EXPORT_BENCH_HOLDS set to a number of milliseconds every longer hold
// is written to standard error with its times on the monotonic clock, to
// cut a profile (`perf record -k CLOCK_MONOTONIC`) to the holds.
//
// With EXPORT_BENCH_OUT set to a folder the exports are written there
// (swf_<w>x<h>_<strokes>_<zigzag>.swf, jpeg_<w>x<h>.jpg), so that the output
// of two builds can be compared byte for byte.

#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <sys/resource.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QOpenGLFramebufferObject>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppTestEnvironment.h"
#include "ModalAnswerer.h"
#include "ShownFrameBenchMain.h"
#include "ViewTestScene.h"
#include "app/CMainFrame.h"
#include "app/CRenderProgressDlg.h"
#include "app/CVelmoraView.h"
#include "app/dialogs/CExportSwfDlg.h"
#include "app/dialogs/CJpegSettingDlg.h"
#include "app/dialogs/CommonDialogs.h"
#include "model/CVelmoraDoc.h"
#include "platform/FileIo.h"
#include "platform/MessageBox.h"
#include "platform/gfx/CBitmap.h"
#include "platform/gfx/CDC.h"
#include "render/CLineArtRenderer.h"
#include "render/RenderJobSteps.h"
#include "render/StrokePixelRandom.h"
#include "res/Resource.h"
#include "swf/SwfMovieExport.h"
#include "swf/SwfMovieWriter.h"

namespace {

constexpr int kFrames = 30;
constexpr int kDocumentFrames = kFrames + 10;

AppTestEnvironment* g_environment = nullptr;
viewtest::ShownFrame* g_shown = nullptr;

QString OutputFolder() {
  const char* out = std::getenv("EXPORT_BENCH_OUT");
  if (out != nullptr && *out != '\0') return QString::fromLocal8Bit(out);
  return g_environment->Files();
}

// The room with its furniture, each model a scene as the palette adds it;
// the sphere rolls across the room and the chair turns over the frames.
bool LoadRoom(CVelmoraDoc& doc, bool zigzag) {
  const struct {
    const char* file;
    double x, y, z, rotZ;
  } placed[] = {
      {"room.3ds", 0, 0, 0, 0},          {"table.3ds", 0, 0, 0, 0},
      {"chair.3ds", 300, 250, 0, 15},    {"sofa.3ds", -600, 900, -5, 180},
      {"bookshelf.3ds", 1200, -1420, 0, 0}, {"box.3ds", -1500, -900, -40, 30},
      {"sphere.3ds", -1300, -700, 300, 0}, {"chair.3ds", -300, -450, 0, 200},
  };
  doc.m_scenes.clear();
  doc.m_lights.clear();
  doc.m_frameCount = kDocumentFrames;
  doc.m_currentFrame = 0;
  platform::MessageBoxRecorder messages;
  for (const auto& p : placed) {
    auto scene = std::make_unique<VMRScene>();
    if (scene->Load3ds(std::string(LORINDEL_SOURCE_DIR) + "/3dlib/" + p.file) != 1) return false;
    for (auto& object : scene->m_objects) {
      object->ResetKeys(p.x, p.y, p.z, kDocumentFrames);
      for (int f = 0; f < kDocumentFrames; ++f) {
        ptd_ObjectKey& key = *object->m_keys[size_t(f)];
        key.m_rotZ = p.rotZ;
        if (std::string(p.file) == "sphere.3ds") key.m_posX = p.x + 60.0 * f;
        if (std::string(p.file) == "chair.3ds") key.m_rotZ = p.rotZ + 4.0 * f;
      }
      if (zigzag) {
        object->m_segmentLength = 20;
        object->m_lineDensity = 3;
        object->m_segmentChaos = 4;
      }
    }
    doc.m_scenes.push_back(std::move(scene));
  }
  const double lights[2][3] = {{3000, -4000, 5000}, {-2500, 2000, 3500}};
  for (const auto& l : lights) {
    auto light = std::make_unique<VMRLight>();
    light->m_posX = l[0];
    light->m_posY = l[1];
    light->m_posZ = l[2];
    light->m_color.m_red = light->m_color.m_green = light->m_color.m_blue = 230;
    doc.m_lights.push_back(std::move(light));
  }
  doc.ComputeSceneBounds();
  return true;
}

int ObjectCount(const CVelmoraDoc& doc) {
  int n = 0;
  for (const auto& s : doc.m_scenes) n += int(s->m_objects.size());
  return n;
}

// The view as the user left it: the room seen in perspective from outside.
bool PrepareView(bool zigzag) {
  CVelmoraView& view = *g_shown->view;
  if (!LoadRoom(*g_shown->doc, zigzag)) return false;
  view.m_viewType = VT_PERSPECTIVE;
  view.m_orbitDistance = 9000.0;
  view.DrawScene();
  QCoreApplication::processEvents();
  return true;
}

// Measures from the dialog's OK to the end of the job, and the longest gap
// between two visits of the event loop meanwhile.
class ExportClock {
public:
  ExportClock() {
    m_ticker.setInterval(0);
    QObject::connect(&m_ticker, &QTimer::timeout, [this] {
      const qint64 now = m_clock.nsecsElapsed();
      const double cpu = ThreadCpuMs();
      if (m_running) {
        ReportHold(now, cpu);
        m_maxGap = std::max(m_maxGap, now - m_last);
        m_maxCpuGap = std::max(m_maxCpuGap, cpu - m_lastCpu);
      }
      m_last = now;
      m_lastCpu = cpu;
    });
  }
  void Start() {
    m_running = true;
    m_maxGap = 0;
    m_maxCpuGap = 0;
    m_faults = ThreadMinorFaults();
    m_clock.start();
    m_last = 0;
    m_lastCpu = ThreadCpuMs();
    m_ticker.start();
  }
  void Stop() {
    m_elapsed = m_clock.nsecsElapsed();
    ReportHold(m_elapsed, ThreadCpuMs());
    // The hold that ends with the job counts too.
    m_maxGap = std::max(m_maxGap, m_elapsed - m_last);
    m_maxCpuGap = std::max(m_maxCpuGap, ThreadCpuMs() - m_lastCpu);
    m_faults = ThreadMinorFaults() - m_faults;
    m_running = false;
    m_ticker.stop();
  }
  double ElapsedMs() const { return m_elapsed / 1e6; }
  double MaxHoldMs() const { return m_maxGap / 1e6; }
  double MaxHoldCpuMs() const { return m_maxCpuGap; }
  double FreshPages() const { return double(m_faults); }
  bool Running() const { return m_running; }

private:
  // With EXPORT_BENCH_HOLDS set to a number of milliseconds, every hold
  // longer than that is written to standard error: its start and end on the
  // system's monotonic clock (as `perf record -k CLOCK_MONOTONIC` stamps its
  // samples, so that a profile can be cut to the hold) and its CPU time.
  void ReportHold(qint64 now, double cpu) const {
    static const double limit = [] {
      const char* text = std::getenv("EXPORT_BENCH_HOLDS");
      return text != nullptr ? std::atof(text) : -1.0;
    }();
    const double ms = double(now - m_last) / 1e6;
    if (limit < 0 || ms <= limit) return;
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    const double end =
        double(t.tv_sec) + double(t.tv_nsec) / 1e9 - double(m_clock.nsecsElapsed() - now) / 1e9;
    std::fprintf(stderr, "hold %.6f-%.6f wall %.1f ms cpu %.1f ms\n", end - ms / 1e3, end, ms,
                 cpu - m_lastCpu);
  }

  // The calling thread's processor time, and the pages it touched first.
  static double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
  }
  static long ThreadMinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
  }

  QTimer m_ticker;
  QElapsedTimer m_clock;
  qint64 m_last = 0, m_maxGap = 0, m_elapsed = 0;
  double m_lastCpu = 0, m_maxCpuGap = 0;
  long m_faults = 0;
  bool m_running = false;
};

// The window left idle after the document is shown, as a user's is before
// the export command: idle_hold_ms and idle_hold_cpu_ms are its longest
// holds meanwhile (the view makes the images' programs once it is idle).
constexpr int kIdleBeforeExportMs = 2500;

void IdleBeforeExport(benchmark::State& state) {
  ExportClock clock;
  clock.Start();
  QElapsedTimer idle;
  idle.start();
  while (idle.elapsed() < kIdleBeforeExportMs)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  clock.Stop();
  state.counters["idle_hold_ms"] = clock.MaxHoldMs();
  state.counters["idle_hold_cpu_ms"] = clock.MaxHoldCpuMs();
}

void WaitForJobEnd(CVelmoraView& view, ExportClock& clock) {
  // The command returns once the job has started; the job runs in the event loop.
  while (!clock.Running() || view.IsRenderJobRunning())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  clock.Stop();
}

// The line-art jobs of the movie's frames, one after the other on the
// calling thread, as the export built them: milliseconds a frame.
double MovieJobMs(int width, int height) {
  CVelmoraView& view = *g_shown->view;
  CVelmoraDoc& doc = *g_shown->doc;
  double total = 0;
  for (int f = 0; f < kFrames; ++f) {
    doc.m_currentFrame = f;
    if (view.BuildRenderJob(width, height, true, 0) == nullptr) return 0;
    std::unique_ptr<CLineArtRenderer> job = std::move(view.m_pJob);
    std::atomic<int> cancel{0};
    const auto start = std::chrono::steady_clock::now();
    RunRenderJobSteps(job.get(), &doc, cancel);
    total +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    job.reset();
    doc.ClearIntersectLines();
  }
  doc.m_currentFrame = 0;
  return total / kFrames;
}

// The first and the later exports' longest holds and times.
struct RepeatedExports {
  double firstHold = 0, nextHold = 0, total = 0, next = 0;
  double firstCpu = 0, nextCpu = 0, firstPages = 0, nextPages = 0;
  int runs = 0;
  void Add(const ExportClock& clock) {
    double& hold = runs == 0 ? firstHold : nextHold;
    hold = std::max(hold, clock.MaxHoldMs());
    double& cpu = runs == 0 ? firstCpu : nextCpu;
    cpu = std::max(cpu, clock.MaxHoldCpuMs());
    (runs == 0 ? firstPages : nextPages) += clock.FreshPages();
    total += clock.ElapsedMs();
    if (runs > 0) next += clock.ElapsedMs();
    ++runs;
  }
  void Report(benchmark::State& state, double perExport) const {
    state.counters["ms_frame"] = total / double(runs) / perExport;
    state.counters["max_hold_ms"] = std::max(firstHold, nextHold);
    state.counters["first_hold_ms"] = firstHold;
    state.counters["next_hold_ms"] = nextHold;
    state.counters["first_hold_cpu_ms"] = firstCpu;
    state.counters["next_hold_cpu_ms"] = nextCpu;
    state.counters["first_fresh_pages"] = firstPages;
    if (runs > 1) state.counters["next_fresh_pages"] = nextPages / double(runs - 1);
    if (runs > 1) state.counters["next_ms_frame"] = next / double(runs - 1) / perExport;
  }
};

void BM_SwfExport(benchmark::State& state) {
  const int width = int(state.range(0)), height = int(state.range(1));
  const int strokes = int(state.range(2)), zigzag = int(state.range(3));
  if (!PrepareView(zigzag != 0)) {
    state.SkipWithError("the sample models could not be read");
    return;
  }
  IdleBeforeExport(state);
  CVelmoraView& view = *g_shown->view;
  const std::string file = QDir(OutputFolder())
                               .filePath(QString("swf_%1x%2_%3_%4.swf").arg(width).arg(height).arg(strokes).arg(zigzag))
                               .toStdString();
  RepeatedExports exports;
  for (auto _ : state) {
    g_shown->doc->m_currentFrame = 0;
    ExportClock clock;
    ModalAnswerer modals;
    modals.answer = [&](QWidget* modal) {
      auto* dialog = dynamic_cast<CExportSwfDlg*>(modal);
      if (dialog == nullptr) return;
      dialog->m_fileName = file;
      dialog->m_width = width;
      dialog->m_height = height;
      dialog->m_currentFrameOnly = 0;
      dialog->m_renderSegment = 1;
      dialog->m_startFrame = 0;
      dialog->m_endFrame = kFrames;
      dialog->m_renderStrokes = strokes;
      dialog->UpdateData(false);
      clock.Start();
      dialog->accept();
    };
    modals.Start(&view);
    g_shown->frame->ExecuteCommand(ID_RENDER_SWF_MOVIE);
    WaitForJobEnd(view, clock);
    modals.Stop();
    state.SetIterationTime(clock.ElapsedMs() / 1e3);
    exports.Add(clock);
  }
  state.counters["objects"] = ObjectCount(*g_shown->doc);
  exports.Report(state, kFrames);
  const double job = MovieJobMs(width, height);
  state.counters["job_ms"] = job;
  if (job > 0 && exports.runs > 1)
    state.counters["frame_per_job"] = state.counters["next_ms_frame"] / job;
}

// The image dialog answered with the size and strokes; `beforeOk` runs just
// before its OK.
void AnswerJpegDialog(ModalAnswerer& modals, int width, int height,
                      std::function<void()> beforeOk) {
  modals.answer = [=](QWidget* modal) {
    auto* dialog = dynamic_cast<CJpegSettingDlg*>(modal);
    if (dialog == nullptr) return;
    dialog->m_width = width;
    dialog->m_height = height;
    dialog->m_renderStrokes = 1;
    dialog->UpdateData(false);
    beforeOk();
    dialog->accept();
  };
}

void BM_JpegExport(benchmark::State& state) {
  const int width = int(state.range(0)), height = int(state.range(1));
  if (!PrepareView(false)) {
    state.SkipWithError("the sample models could not be read");
    return;
  }
  IdleBeforeExport(state);
  CVelmoraView& view = *g_shown->view;
  const std::string file =
      QDir(OutputFolder()).filePath(QString("jpeg_%1x%2.jpg").arg(width).arg(height)).toStdString();
  dlg::CommonDialogStub files(nullptr, [&](const std::string&, std::string& chosen) {
    chosen = file;
    return true;
  });
  RepeatedExports exports;
  for (auto _ : state) {
    ExportClock clock;
    ModalAnswerer modals;
    AnswerJpegDialog(modals, width, height, [&] { clock.Start(); });
    modals.Start(&view);
    g_shown->frame->ExecuteCommand(ID_RENDER_JPEG);
    WaitForJobEnd(view, clock);
    modals.Stop();
    state.SetIterationTime(clock.ElapsedMs() / 1e3);
    exports.Add(clock);
  }
  exports.Report(state, 1);
}

// A Cancel pressed while the image's strokes are painted and the image
// compressed on the export's thread, `delay` ms after that began (skipped
// with an error when that is over by then): cancel_ms is the time from the
// click to the end of the job, old_kept 1 when the file that was there is as
// it was.
void BM_JpegCancel(benchmark::State& state) {
  const int width = int(state.range(0)), height = int(state.range(1));
  const int delayMs = int(state.range(2));
  if (!PrepareView(false)) {
    state.SkipWithError("the sample models could not be read");
    return;
  }
  CVelmoraView& view = *g_shown->view;
  const QString file = QDir(OutputFolder()).filePath("jpeg_cancelled.jpg");
  const QByteArray old = "the old image";
  dlg::CommonDialogStub files(nullptr, [&](const std::string&, std::string& chosen) {
    chosen = file.toStdString();
    return true;
  });
  double cancelMs = 0, worstMs = 0;
  bool kept = true;
  for (auto _ : state) {
    {
      QFile f(file);
      if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        state.SkipWithError("the old image could not be written");
        return;
      }
      f.write(old);
    }
    ModalAnswerer modals;
    AnswerJpegDialog(modals, width, height, [] {});
    modals.Start(&view);
    g_shown->frame->ExecuteCommand(ID_RENDER_JPEG);
    // The painting has begun on the export's thread.
    while (view.IsRenderJobRunning() &&
           !(view.GetJpegFinishStep() == CVelmoraView::JFS_WRITE && view.m_export != nullptr))
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QElapsedTimer painting;
    painting.start();
    while (view.IsRenderJobRunning() && painting.elapsed() < delayMs)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    // Still painted or compressed on the export's thread.
    if (!view.IsRenderJobRunning() || view.m_pProgressDlg == nullptr || view.m_export == nullptr ||
        view.m_export->GetState() != RenderExportSession::State::finishing) {
      state.SkipWithError("the image was finished before the Cancel");
      modals.Stop();
      return;
    }
    QElapsedTimer clock;
    clock.start();
    view.m_pProgressDlg->GetCancelButton()->click();
    while (view.IsRenderJobRunning())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    modals.Stop();
    state.SetIterationTime(ms / 1e3);
    cancelMs += ms;
    worstMs = std::max(worstMs, ms);
    QFile f(file);
    kept = kept && f.open(QIODevice::ReadOnly) && f.readAll() == old;
  }
  state.counters["cancel_ms"] = cancelMs / double(state.iterations());
  state.counters["worst_cancel_ms"] = worstMs;
  state.counters["old_kept"] = kept ? 1 : 0;
}

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The process's CPU time in milliseconds, all threads.
double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

constexpr int kKeepUpFrames = 12;

void BM_MovieKeepsUp(benchmark::State& state) {
  const int width = int(state.range(0)), height = int(state.range(1));
  const bool zigzag = state.range(2) != 0;
  if (!PrepareView(zigzag)) {
    state.SkipWithError("the sample models could not be read");
    return;
  }
  CVelmoraView& view = *g_shown->view;
  CVelmoraDoc& doc = *g_shown->doc;
  double job = 0, jobCpu = 0, exportMs = 0, exportCpu = 0, collect = 0, shapes = 0;
  size_t frames = 0;
  for (auto _ : state) {
    std::vector<std::unique_ptr<CLineArtRenderer>> jobs;
    for (int f = 0; f < kKeepUpFrames; ++f) {
      doc.m_currentFrame = f;
      std::unique_ptr<CLineArtRenderer> kept =
          view.BuildRenderJob(width, height, true, 0) != nullptr ? std::move(view.m_pJob) : nullptr;
      if (kept == nullptr) {
        state.SkipWithError("no job could be built");
        return;
      }
      std::atomic<int> cancel{0};
      const double cpu = ProcessCpuMs();
      const auto t = std::chrono::steady_clock::now();
      RunRenderJobSteps(kept.get(), &doc, cancel);
      job += MsSince(t);
      jobCpu += ProcessCpuMs() - cpu;
      kept->KeepOnlyMovieData();
      platform::CDC dc;
      kept->CreateBitmaps(dc, width, height);
      view.RenderShadePass(width, height, kept->m_pShadeBitmap);
      view.RenderIdPass(width, height, kept->m_pIdBitmap);
      view.RenderNormalPass(width, height, kept->m_pNormalBitmap);
      jobs.push_back(std::move(kept));
      // The next frame's job makes its own intersection data.
      doc.ClearIntersectLines();
    }
    SwfMovieSettings settings;
    settings.m_fileName = QDir(OutputFolder())
                              .filePath(QString("keepup_%1x%2_%3.swf").arg(width).arg(height).arg(zigzag))
                              .toStdString();
    settings.m_width = width;
    settings.m_height = height;
    settings.m_renderStrokes = 1;
    auto file = std::make_unique<platform::AtomicFileWriter>();
    if (!file->Open(settings.m_fileName)) {
      state.SkipWithError(file->Reason().c_str());
      return;
    }
    {
      // The export thread's two parts one after the other on the calling
      // thread: the strokes (the random values kept from frame to frame) and
      // the frames' shapes and tags.
      StrokePixelRandom random(size_t(width) * size_t(height));
      auto t = std::chrono::steady_clock::now();
      for (auto& kept : jobs) CollectStrokesKeepingRandom(*kept, random);
      collect += MsSince(t);
      t = std::chrono::steady_clock::now();
      SwfMovieStream stream(settings);
      for (auto& kept : jobs) {
        SwfMemoryStream tags;
        stream.AddFrame(*kept, tags);
        kept->m_strokes.clear();
      }
      shapes += MsSince(t);
    }
    const double cpu = ProcessCpuMs();
    const auto t = std::chrono::steady_clock::now();
    std::string problem;
    {
      SwfMovieExport movie(settings, std::move(file));
      for (auto& kept : jobs) movie.AddFrame(std::move(kept), {});
      problem = movie.FinishAndWait();
    }
    exportMs += MsSince(t);
    exportCpu += ProcessCpuMs() - cpu;
    frames += jobs.size();
    if (!problem.empty()) {
      state.SkipWithError(problem.c_str());
      return;
    }
  }
  doc.m_currentFrame = 0;
  const double n = double(frames);
  state.counters["job_ms"] = job / n;
  state.counters["job_cpu_ms"] = jobCpu / n;
  state.counters["export_ms"] = exportMs / n;
  state.counters["export_cpu_ms"] = exportCpu / n;
  state.counters["export_per_job"] = exportMs / job;
  state.counters["collect_ms"] = collect / n;
  state.counters["shapes_ms"] = shapes / n;
}

// One frame's parts on the GUI thread, at the export's size.
void BM_FrameParts(benchmark::State& state) {
  const int width = int(state.range(0)), height = int(state.range(1));
  if (!PrepareView(false)) {
    state.SkipWithError("the sample models could not be read");
    return;
  }
  CVelmoraView& view = *g_shown->view;
  CVelmoraDoc& doc = *g_shown->doc;
  double job = 0, images = 0, collect = 0, collectKept = 0, paint = 0, swf = 0;
  size_t strokes = 0;
  // Filled by the first frame, read by the later ones.
  StrokePixelRandom keptRandom(size_t(width) * size_t(height));
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    std::unique_ptr<CLineArtRenderer> kept =
        view.BuildRenderJob(width, height, true, 0) != nullptr ? std::move(view.m_pJob) : nullptr;
    CLineArtRenderer& frame = *kept;
    std::atomic<int> cancel{0};
    RunRenderJobSteps(&frame, &doc, cancel);
    job += MsSince(t);

    t = std::chrono::steady_clock::now();
    platform::CDC dc;
    frame.CreateBitmaps(dc, width, height);
    view.RenderShadePass(width, height, frame.m_pShadeBitmap);
    view.RenderIdPass(width, height, frame.m_pIdBitmap);
    view.RenderNormalPass(width, height, frame.m_pNormalBitmap);
    images += MsSince(t);

    t = std::chrono::steady_clock::now();
    frame.CollectStrokes();
    collect += MsSince(t);
    strokes = frame.m_strokes.size();
    frame.m_strokes.clear();
    t = std::chrono::steady_clock::now();
    CollectStrokesKeepingRandom(frame, keptRandom);
    collectKept += MsSince(t);

    t = std::chrono::steady_clock::now();
    {
      platform::CDC memoryDc;
      memoryDc.CreateCompatibleDC(nullptr);
      platform::CBitmap image;
      image.CreateCompatibleBitmap(&memoryDc, width, height);
      memoryDc.SelectObject(&image);
      memoryDc.FillSolidRect(0, 0, width, height, platform::RGB(255, 255, 255));
      frame.PaintStrokes(memoryDc, width, height, width, height);
      memoryDc.SelectObject(nullptr);
    }
    paint += MsSince(t);
    frame.DeleteBitmaps();

    t = std::chrono::steady_clock::now();
    frame.KeepOnlyMovieData();
    SwfMovieSettings settings;
    settings.m_fileName = QDir(g_environment->Files()).filePath("parts.swf").toStdString();
    settings.m_width = width;
    settings.m_height = height;
    settings.m_renderStrokes = 1;
    auto file = std::make_unique<platform::AtomicFileWriter>();
    std::string problem;
    if (!file->Open(settings.m_fileName)) {
      problem = file->Reason();
    } else {
      SwfMovieExport movie(settings, std::move(file));
      movie.AddFrame(std::move(kept), {});
      problem = movie.FinishAndWait();
    }
    swf += MsSince(t);
    if (!problem.empty()) {
      state.SkipWithError(problem.c_str());
      break;
    }
    doc.ClearIntersectLines();
  }
  const double n = double(state.iterations());
  state.counters["job"] = job / n;
  state.counters["images"] = images / n;
  state.counters["collect"] = collect / n;
  state.counters["collect_kept"] = collectKept / n;
  state.counters["paint"] = paint / n;
  state.counters["swf"] = swf / n;
  state.counters["strokes"] = double(strokes);
}

// Where a frame's three images spend their time on the GUI thread, image by
// image, through the calls the view draws them with, into a target of the
// image's size (width, height, zigzag outlines 0/1): submit (the calls made,
// up to glFlush), raster (glFinish: the wait for Mesa's rasterizer threads),
// read (glReadPixels of the finished image) and turn (the rows turned top
// down, every alpha byte set), in milliseconds a frame, the three images
// together; each image's own as shade_*, id_*, normal_*.
void BM_ImageParts(benchmark::State& state) {
  const int width = int(state.range(0)), height = int(state.range(1));
  if (!PrepareView(state.range(2) != 0)) {
    state.SkipWithError("the sample models could not be read");
    return;
  }
  CVelmoraView& view = *g_shown->view;
  CVelmoraDoc& doc = *g_shown->doc;
  if (view.BuildRenderJob(width, height, true, 0) == nullptr || !view.MakeContextCurrent()) {
    state.SkipWithError("no job or no context");
    return;
  }
  const std::unique_ptr<CLineArtRenderer> job = std::move(view.m_pJob);
  QOpenGLFramebufferObjectFormat format;
  format.setAttachment(QOpenGLFramebufferObject::Depth);
  format.setSamples(0);
  QOpenGLFramebufferObject target(width, height, format);
  std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
  std::vector<uint8_t> row(size_t(width) * 4);
  const char* const names[3] = {"shade", "id", "normal"};
  double parts[3][4] = {};
  int frames = 0;
  for (auto _ : state) {
    // The first frame makes the programs; it is not counted.
    const bool counted = frames++ > 0;
    for (int pass = 0; pass < 3; ++pass) {
      view.MakeContextCurrent();
      auto t = std::chrono::steady_clock::now();
      target.bind();
      glViewport(job->m_viewport[0], job->m_viewport[1], job->m_viewport[2], job->m_viewport[3]);
      glMatrixMode(GL_PROJECTION);
      glLoadMatrixd(job->m_projection);
      if (pass == 0)
        glClearColor(doc.m_bgRed / 255.0f, doc.m_bgGreen / 255.0f, doc.m_bgBlue / 255.0f, 1.0f);
      else
        glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glMatrixMode(GL_MODELVIEW);
      glPushMatrix();
      glLoadMatrixd(job->m_modelview);
      if (pass == 0) view.DrawShadedObjects();
      if (pass == 1) view.DrawIdObjects();
      if (pass == 2) view.DrawNormalObjects();
      glPopMatrix();
      glFlush();
      double ms[4];
      ms[0] = MsSince(t);
      t = std::chrono::steady_clock::now();
      glFinish();
      ms[1] = MsSince(t);
      t = std::chrono::steady_clock::now();
      glPixelStorei(GL_PACK_ALIGNMENT, 4);
      glReadPixels(0, 0, width, height, pass == 0 ? GL_BGRA : GL_RGBA, GL_UNSIGNED_BYTE,
                   pixels.data());
      ms[2] = MsSince(t);
      t = std::chrono::steady_clock::now();
      const size_t rowBytes = row.size();
      for (int i = 0, j = height - 1; i < j; ++i, --j) {
        uint8_t* top = pixels.data() + size_t(i) * rowBytes;
        uint8_t* bottom = pixels.data() + size_t(j) * rowBytes;
        std::memcpy(row.data(), top, rowBytes);
        std::memcpy(top, bottom, rowBytes);
        std::memcpy(bottom, row.data(), rowBytes);
      }
      for (size_t b = 3; b < pixels.size(); b += 4) pixels[b] = 0xFF;
      ms[3] = MsSince(t);
      target.release();
      if (counted)
        for (int k = 0; k < 4; ++k) parts[pass][k] += ms[k];
    }
  }
  view.MakeContextCurrent();
  const double n = double(std::max(1, frames - 1));
  const char* const partNames[4] = {"submit", "raster", "read", "turn"};
  for (int k = 0; k < 4; ++k) {
    double all = 0;
    for (int pass = 0; pass < 3; ++pass) {
      state.counters[std::string(names[pass]) + "_" + partNames[k]] = parts[pass][k] / n;
      all += parts[pass][k];
    }
    state.counters[partNames[k]] = all / n;
  }
}

BENCHMARK(BM_SwfExport)
    ->Args({600, 500, 0, 0})
    ->Args({600, 500, 1, 0})
    ->Args({1000, 800, 0, 1})
    ->Args({1000, 800, 1, 1})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MovieKeepsUp)
    ->Args({600, 500, 0})
    ->Args({1000, 800, 1})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegExport)
    ->Args({2000, 1500})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegCancel)
    ->Args({2000, 1500, 0})
    ->Args({2000, 1500, 100})
    ->Args({3000, 3000, 0})
    ->Args({3000, 3000, 300})
    ->Args({3000, 3000, 600})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameParts)
    ->Args({600, 500})
    ->Args({1000, 800})
    ->Args({2000, 1500})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageParts)
    ->Args({600, 500, 0})
    ->Args({1000, 800, 1})
    ->Iterations(11)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The heap keeps what a job frees, as the program's own start sets it.
  KeepFreedRenderJobMemory();
  return RunBenchmarksOnShownFrame(argc, argv, g_shown, &g_environment);
}
