// The heap settings a render job's process starts with: the room the heap
// keeps for the next job is marked for large pages, so that the first job's
// arrays below 2 MB fault in 2 MB at a time. In a binary of its own, since
// the settings hold for the whole process.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <tbb/global_control.h>
#include <tbb/task_group.h>
#include <unistd.h>

#include "RenderFixtures.h"
#include "render/RenderJobSteps.h"

namespace {

// The flags (VmFlags) of the mapping that holds `address`, from
// /proc/self/smaps; "" when no mapping holds it.
std::string MappingFlags(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  const uintptr_t at = reinterpret_cast<uintptr_t>(address);
  bool inside = false;
  std::string line;
  while (std::getline(smaps, line)) {
    unsigned long begin = 0, end = 0;
    char dash = 0;
    // A mapping's first line starts with its range; its other lines with a
    // name and a colon.
    std::istringstream fields(line);
    if (fields >> std::hex >> begin >> dash >> end && dash == '-' &&
        line.find(':') > line.find(' ')) {
      inside = at >= begin && at < end;
      continue;
    }
    if (inside && line.rfind("VmFlags:", 0) == 0) return line.substr(8);
  }
  return "";
}

bool HasFlag(const std::string& flags, const std::string& flag) {
  std::istringstream words(flags);
  std::string word;
  while (words >> word)
    if (word == flag) return true;
  return false;
}

// The blocks that a job's arrays below 2 MB take from the calling thread's
// heap, the smallest the job array pool leaves to the heap to the largest
// below a large page, held together (so that the heap grows for them): each
// lies in a mapping marked for large pages, first to last byte.
void ExpectBlocksInMarkedHeap(const char* thread) {
  std::vector<void*> blocks;
  for (int round = 0; round < 8; ++round) {
    for (size_t bytes : {size_t(64) << 10, size_t(1) << 20, (size_t(2) << 20) - 4096}) {
      void* block = std::malloc(bytes);
      ASSERT_NE(block, nullptr);
      blocks.push_back(block);
      void* last = static_cast<char*>(block) + bytes - 1;
      EXPECT_TRUE(HasFlag(MappingFlags(block), "hg"))
          << thread << " " << bytes << ": " << MappingFlags(block);
      EXPECT_TRUE(HasFlag(MappingFlags(last), "hg"))
          << thread << " " << bytes << ": " << MappingFlags(last);
    }
  }
  for (void* block : blocks) std::free(block);
}

// The workers of the first thread's arena outside any job, as a document's
// loading runs them: their heaps are marked from the program's start, and
// the blocks of a worker's own heap lie past its first 2 MB, which the
// heap's records had written before it could be marked (a heap starts at a
// multiple of 64 MB). First in this binary, before any job marks a worker.
TEST(HeapPages, TheWorkersOfTheFirstThreadTakeBlocksFromMarkedLargePages) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' heap is their own";
#endif
  if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled"))
    GTEST_SKIP() << "the kernel has no large pages for ordinary memory";
  KeepFreedRenderJobMemory();
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism, 4);
  const uintptr_t brk = reinterpret_cast<uintptr_t>(sbrk(0));
  // Run on a worker: the first thread waits outside the arena's work.
  auto onWorker = [&brk] {
    ExpectBlocksInMarkedHeap("worker");
    void* block = std::malloc(size_t(64) << 10);
    const uintptr_t at = reinterpret_cast<uintptr_t>(block);
    const uintptr_t heap = at & ~((uintptr_t(64) << 20) - 1);
    EXPECT_TRUE(at <= brk || at - heap >= (uintptr_t(2) << 20))
        << std::hex << at << " lies in the first 2 MB of its heap";
    std::free(block);
  };
  tbb::task_group group;
  std::promise<void> ran;
  auto done = ran.get_future();
  group.run([&] {
    onWorker();
    ran.set_value();
  });
  // A guard against a hang only; a worker takes the task at once.
  ASSERT_EQ(done.wait_for(std::chrono::seconds(120)), std::future_status::ready);
  group.wait();
}

// The heap of the program's first thread, and of a thread of its own that
// runs a render job (as the window's render thread does), once the heap
// settings are made.
TEST(HeapPages, TheHeapsOfTheThreadsOfAJobAreMarkedForLargePages) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' heap is their own";
#endif
  if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled"))
    GTEST_SKIP() << "the kernel has no large pages for ordinary memory";
  KeepFreedRenderJobMemory();
  KeepFreedRenderJobMemory();  // a second call changes nothing
  ExpectBlocksInMarkedHeap("first thread");

  std::thread render([] {
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, 4);
    auto doc = fixtures::MakeDocument(fixtures::MakeSphereField(4, true));
    auto job = fixtures::MakeJob(doc.get(), {-550, -850, 800}, {255, 255, 0}, 200, 200);
    std::atomic<int> cancel{0};
    EXPECT_EQ(RunRenderJobSteps(job.get(), doc.get(), cancel), "");
    ExpectBlocksInMarkedHeap("render thread");
  });
  render.join();
}

}  // namespace
