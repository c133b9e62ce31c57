// What dropping a model costs: the drop handler's steps (read the file,
// weigh the drop against the memory budget, centre the objects, give every
// object a key per frame) on files of many empty meshes and on a sample
// model, into documents of 500 and 20,000 frames. Each drop runs in a child
// process of its own, limited to 8 GB of address space (so a drop that would
// take the machine ends there, and the budget is half of that), and reports
// its wall time, its peak resident memory and how it ended.
//
//   drop_cost_bench
//
// Counters: peak_rss_MB; outcome 0 added, 1 refused with a message, 2 ended
// by the allocator (std::bad_alloc, an abort).

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "ChildProcessRun.h"
#include "model/CVelmoraDoc.h"
#include "model/MemoryBudget.h"
#include "model/VMRScene.h"
#include "platform/FileIo.h"
#include "platform/MessageBox.h"
#include "tools/ThreeDsWriter.h"

namespace {

constexpr rlim_t kChildAddressSpace = rlim_t(8) << 30;

// A file of one named object holding `meshes` mesh chunks without data:
// 29 bytes and 6 a mesh.
std::string EmptyMeshesFile(int meshes) {
  threeds::ChunkWriter w;
  w.Begin(threeds::kMain).Begin(threeds::kVersion).U32(threeds::kFileVersion).End();
  w.Begin(threeds::kEditor).Begin(threeds::kNamedObject).String("");
  for (int i = 0; i < meshes; ++i) w.Begin(threeds::kTriangleMesh).End();
  w.End().End().End();
  const std::string path = "/tmp/lorindel_drop_bench_" + std::to_string(::getpid()) + "_" +
                           std::to_string(meshes) + ".3ds";
  if (!platform::WriteFileAtomically(path, w.Finish())) std::abort();
  return path;
}

// The drop handler's steps; the exit code says how the drop ended.
[[noreturn]] void DropInChild(const std::string& path, int frames) {
  rlimit limit{kChildAddressSpace, kChildAddressSpace};
  ::setrlimit(RLIMIT_AS, &limit);
  platform::SetMessageBoxHandler([](const platform::MessageBoxRequest& r) { return platform::DefaultAnswer(r.type); });
  CVelmoraDoc doc;
  doc.m_frameCount = frames;
  auto scene = std::make_unique<VMRScene>();
  if (!scene->Load3ds(path)) ::_exit(3);
  if (!model::DropRefusal(doc, *scene, path).empty()) ::_exit(1);
  scene->CenterObjects();
  scene->ResetObjectKeys(0.0, 0.0, 0.0, frames, 0);
  doc.m_scenes.push_back(std::move(scene));
  doc.ComputeSceneBounds();
  ::_exit(0);
}

void RunDrops(benchmark::State& state, const std::string& path, int frames) {
  bench::RunInChildProcess(state, [&path, frames] { DropInChild(path, frames); }, 1);
}

// Arguments: empty meshes, frames.
void BM_DropEmptyMeshes(benchmark::State& state) {
  const std::string path = EmptyMeshesFile(int(state.range(0)));
  RunDrops(state, path, int(state.range(1)));
  ::unlink(path.c_str());
}

void BM_DropSampleModel(benchmark::State& state) {
  RunDrops(state, std::string(LORINDEL_SOURCE_DIR) + "/3dlib/room.3ds", int(state.range(0)));
}

BENCHMARK(BM_DropEmptyMeshes)
    ->Args({100, 20000})
    ->Args({1000, 20000})
    ->Args({10000, 20000})
    ->Args({65529, 500})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DropSampleModel)->Arg(500)->Arg(20000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
