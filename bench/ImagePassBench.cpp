// What a movie frame's three images cost on the window's thread, as the
// view draws them for the stroke collector: bitmaps made for the frame and
// the shade, ID and normal passes, with each frame's bitmaps made anew
// (fresh) or borrowed from the frame before through the export's bitmap
// pool (borrowed). The scene is the sample room of the export benchmark,
// seen in perspective from outside; the passes' programs are made by a
// first frame outside the timing.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" image_pass_bench
//
// Arguments: width, height, borrowed (0/1), apart (0/1: the ID and normal
// images drawn one after the other, as before they were drawn at once).
// Time is a frame's wall time (bitmaps, the passes, bitmaps given up), CPU
// the window's thread's share of it; Mesa rasterizes on threads of its own.
// On a loaded machine compare apart 0 and 1 in one run, with repetitions
// and --benchmark_enable_random_interleaving=true.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>
#include <string>

#include "AppTestEnvironment.h"
#include "ShownFrameBenchMain.h"
#include "ViewTestScene.h"
#include "app/CVelmoraView.h"
#include "model/CVelmoraDoc.h"
#include "platform/MessageBox.h"
#include "platform/gfx/CBitmapPool.h"
#include "platform/gfx/CDC.h"
#include "render/CLineArtRenderer.h"

namespace {

constexpr int kDocumentFrames = 40;

viewtest::ShownFrame* g_shown = nullptr;

// The sample library's furniture in a row inside the room, each model a
// scene as the palette adds it, lit by two lights.
bool LoadFurnishedRoom(CVelmoraDoc& doc) {
  const char* const files[] = {"room.3ds", "table.3ds", "chair.3ds", "sofa.3ds",
                               "bookshelf.3ds", "box.3ds", "sphere.3ds"};
  doc.m_scenes.clear();
  doc.m_lights.clear();
  doc.m_frameCount = kDocumentFrames;
  doc.m_currentFrame = 0;
  platform::MessageBoxRecorder messages;
  double x = -1500.0;
  for (const char* file : files) {
    auto scene = std::make_unique<VMRScene>();
    if (scene->Load3ds(std::string(LORINDEL_SOURCE_DIR) + "/3dlib/" + file) != 1) return false;
    const bool room = std::string(file) == "room.3ds";
    for (auto& object : scene->m_objects) object->ResetKeys(room ? 0.0 : x, 0.0, 0.0, kDocumentFrames);
    if (!room) x += 500.0;
    doc.m_scenes.push_back(std::move(scene));
  }
  for (const double lightX : {3000.0, -2500.0}) {
    auto light = std::make_unique<VMRLight>();
    light->m_posX = lightX, light->m_posY = -lightX, light->m_posZ = 4000.0;
    doc.m_lights.push_back(std::move(light));
  }
  doc.ComputeSceneBounds();
  return true;
}

// One frame's images into a job of the size, from `pool` when given.
bool DrawFrame(CVelmoraView& view, int width, int height,
               const std::shared_ptr<platform::CBitmapPool>& pool) {
  if (view.BuildRenderJob(width, height, true, 0) == nullptr) return false;
  std::unique_ptr<CLineArtRenderer> job = std::move(view.m_pJob);
  if (pool != nullptr) {
    pool->Reserve(3);
    job->m_bitmapPool = pool;
  }
  platform::CDC dc;
  job->CreateBitmaps(dc, width, height);
  const bool drawn = view.DrawJobImagePasses(*job);
  job->DeleteBitmaps();
  return drawn;
}

void BM_FrameImages(benchmark::State& state) {
  const int width = int(state.range(0)), height = int(state.range(1));
  const bool borrowed = state.range(2) != 0;
  CVelmoraView& view = *g_shown->view;
  view.m_idAndNormalApart = state.range(3) != 0;
  if (!LoadFurnishedRoom(*g_shown->doc)) {
    state.SkipWithError("the sample models could not be read");
    return;
  }
  view.m_viewType = VT_PERSPECTIVE;
  view.m_orbitDistance = 9000.0;
  const std::shared_ptr<platform::CBitmapPool> pool =
      borrowed ? std::make_shared<platform::CBitmapPool>(width, height, 3, nullptr) : nullptr;
  if (!DrawFrame(view, width, height, pool)) {
    state.SkipWithError("the images could not be drawn");
    return;
  }
  for (auto _ : state) {
    if (!DrawFrame(view, width, height, pool)) {
      state.SkipWithError("the images could not be drawn");
      break;
    }
  }
  view.m_idAndNormalApart = false;
}

BENCHMARK(BM_FrameImages)
    ->Args({600, 500, 0, 0})
    ->Args({600, 500, 0, 1})
    ->Args({600, 500, 1, 0})
    ->Args({600, 500, 1, 1})
    ->Args({1000, 800, 0, 0})
    ->Args({1000, 800, 0, 1})
    ->Args({1000, 800, 1, 0})
    ->Args({1000, 800, 1, 1})
    ->Args({2000, 1500, 0, 0})
    ->Args({2000, 1500, 0, 1})
    ->Args({2000, 1500, 1, 0})
    ->Args({2000, 1500, 1, 1})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksOnShownFrame(argc, argv, g_shown);
}
