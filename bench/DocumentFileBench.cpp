// What saving and opening a document costs: a document of tetrahedra with a
// key per frame, saved to a file and opened again; and a document of many
// faces opened over another under a budget that holds one of them but not
// two. Each step runs in a child process of its own, limited to 8 GB of
// address space (the budget is half of that unless the step sets one), and
// reports the step's wall time, the process's peak resident memory, what
// the step took beyond the memory held before it, and how it ended.
//
//   document_file_bench
//
// Counters: peak_rss_MB; step_MB, the peak less the resident memory before
// the step; outcome 0 done, 1 refused with a message, 2 ended otherwise.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "DocFixture.h"
#include "model/CVelmoraDoc.h"
#include "model/MemoryBudget.h"
#include "platform/MessageBox.h"

namespace {

constexpr rlim_t kChildAddressSpace = rlim_t(8) << 30;

struct Report {
  double seconds = 0.0;
  long beforeKb = 0;
  long peakKb = 0;
  int outcome = 2;
};

long ResidentKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

void Fill(CVelmoraDoc& doc, int objects, int frames) {
  doc.m_frameCount = frames;
  auto scene = std::make_unique<VMRScene>();
  const float corners[4][3] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}};
  const int faces[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
  for (int i = 0; i < objects; ++i) {
    auto o = std::make_unique<VMRObject>();
    o->m_name = "t" + std::to_string(i);
    for (const auto& c : corners) {
      auto v = std::make_unique<VMRVertex>();
      v->m_x = c[0] + float(i);
      v->m_y = c[1];
      v->m_z = c[2];
      o->m_vertices.push_back(std::move(v));
    }
    for (const auto& f : faces) {
      auto face = std::make_unique<VMRFace>();
      face->m_a = f[0];
      face->m_b = f[1];
      face->m_c = f[2];
      o->m_faces.push_back(std::move(face));
    }
    o->ResetKeys(0, 0, 0, frames);
    o->TransformToFrame(0);
    scene->m_objects.push_back(std::move(o));
  }
  doc.m_scenes.push_back(std::move(scene));
}

// Runs `step` in a child process and says what it took.
template <typename Step>
Report InChild(Step step) {
  int fds[2];
  if (::pipe(fds) != 0) std::abort();
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    rlimit limit{kChildAddressSpace, kChildAddressSpace};
    ::setrlimit(RLIMIT_AS, &limit);
    bool refused = false;
    platform::SetMessageBoxHandler([&refused](const platform::MessageBoxRequest& r) {
      refused = true;
      return platform::DefaultAnswer(r.type);
    });
    Report report;
    step(report);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    report.peakKb = usage.ru_maxrss;
    if (report.outcome != 0) report.outcome = refused ? 1 : 2;
    (void)!::write(fds[1], &report, sizeof report);
    ::_exit(0);
  }
  ::close(fds[1]);
  Report report;
  if (::read(fds[0], &report, sizeof report) != ssize_t(sizeof report)) report = Report{};
  ::close(fds[0]);
  ::waitpid(child, nullptr, 0);
  return report;
}

std::string FilePath(int objects, int frames) {
  return "/tmp/lorindel_document_bench_" + std::to_string(::getpid()) + "_" +
         std::to_string(objects) + "_" + std::to_string(frames) + ".lrdl";
}

// Runs the step, noting the resident memory before it and its wall time.
template <typename Step>
void Timed(Report& report, Step step) {
  report.beforeKb = ResidentKb();
  const auto start = std::chrono::steady_clock::now();
  report.outcome = step() ? 0 : 1;
  report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Record(benchmark::State& state, const Report& r) {
  state.SetIterationTime(r.seconds);
  state.counters["peak_rss_MB"] = double(r.peakKb) / 1024.0;
  state.counters["step_MB"] = double(r.peakKb - r.beforeKb) / 1024.0;
  state.counters["outcome"] = r.outcome;
}

// Arguments: objects, frames.
void BM_SaveDocument(benchmark::State& state) {
  const int objects = int(state.range(0)), frames = int(state.range(1));
  const std::string path = FilePath(objects, frames);
  for (auto _ : state) {
    Record(state, InChild([&](Report& report) {
             CVelmoraDoc doc;
             Fill(doc, objects, frames);
             Timed(report, [&] { return doc.OnSaveDocument(path); });
           }));
  }
  ::unlink(path.c_str());
}

void BM_OpenDocument(benchmark::State& state) {
  const int objects = int(state.range(0)), frames = int(state.range(1));
  const std::string path = FilePath(objects, frames);
  InChild([&](Report& report) {
    CVelmoraDoc doc;
    Fill(doc, objects, frames);
    report.outcome = doc.OnSaveDocument(path) ? 0 : 1;
  });
  for (auto _ : state) {
    Record(state, InChild([&](Report& report) {
             CVelmoraDoc doc;
             Timed(report, [&] { return doc.OnOpenDocument(path); });
           }));
  }
  ::unlink(path.c_str());
}

std::string FacesPath(const char* which, int faces) {
  return "/tmp/lorindel_document_bench_" + std::to_string(::getpid()) + "_" + which + "_" +
         std::to_string(faces) + ".lrdl";
}

// Arguments: thousands of faces of the open document and of the one opened
// over it, the budget in megabytes, and how it is opened: 1 over the open
// document, as File > Open does; 0 into a document of its own beside it, as
// the open read it before (the open one held until the new one is read,
// and the new one weighed against the whole budget).
void BM_OpenOverOpen(benchmark::State& state) {
  const int first = int(state.range(0)) * 1000, second = int(state.range(1)) * 1000;
  const uint64_t budget = uint64_t(state.range(2)) << 20;
  const bool over = state.range(3) != 0;
  const std::string firstPath = FacesPath("open", first), secondPath = FacesPath("next", second);
  const auto save = [](const std::string& path, int faces) {
    InChild([&](Report& report) {
      CVelmoraDoc doc;
      model_test::FillFaces(doc, size_t(faces));
      report.outcome = doc.OnSaveDocument(path) ? 0 : 1;
    });
  };
  save(firstPath, first);
  save(secondPath, second);
  for (auto _ : state) {
    Record(state, InChild([&](Report& report) {
             model::SetMemoryBudget(budget);
             CVelmoraDoc doc;
             if (!doc.OnOpenDocument(firstPath)) return;
             Timed(report, [&] {
               if (over) return doc.OnOpenDocument(secondPath);
               CVelmoraDoc beside;
               return beside.OnOpenDocument(secondPath);
             });
           }));
  }
  ::unlink(firstPath.c_str());
  ::unlink(secondPath.c_str());
}

BENCHMARK(BM_SaveDocument)
    ->Args({300, 20000})
    ->Args({1200, 20000})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenDocument)
    ->Args({300, 20000})
    ->Args({1200, 20000})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
// 7.5 million faces are 1.56 GB counted, which 1.5 GiB holds once; 5
// million are 1.05 GB: two fit 3 GB, not 1.5 GB; 2 million faces are 420 MB,
// and two fit 1.5 GB. As measured (peak resident MiB, beside / over):
// 7,500 over 7,500 thousand at 1,536 MiB 2,979 / 1,492; 5,000 over 5,000 at
// 1,536 MiB 1,987 / 1,492, at 3,072 MiB 1,988 both ways (they fit); 2,000
// over 2,000 at 1,536 MiB 797 / 797. Before, the open read beside the open
// document under the whole budget: over it as beside it now.
BENCHMARK(BM_OpenOverOpen)
    ->Args({7500, 7500, 1536, 0})
    ->Args({7500, 7500, 1536, 1})
    ->Args({5000, 5000, 1536, 0})
    ->Args({5000, 5000, 1536, 1})
    ->Args({2000, 2000, 1536, 0})
    ->Args({2000, 2000, 1536, 1})
    ->Args({5000, 5000, 3072, 1})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
