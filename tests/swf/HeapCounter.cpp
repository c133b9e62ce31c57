// Replaces the global operator new and delete with versions that keep the
// size of each block in front of it and count the live bytes and their peak.
#include "HeapCounter.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

std::atomic<int64_t> g_live{0};
std::atomic<int64_t> g_peak{0};
std::atomic<size_t> g_refusedOver{0};
std::atomic<int64_t> g_liveBlocks{0};
std::atomic<int64_t> g_peakBlocks{0};
// Room for the size, keeping the block aligned as malloc's are.
constexpr size_t kHeader = alignof(std::max_align_t);

// What glibc's malloc takes for `size` bytes: a chunk of the size and its
// word rounded to 16, at least 32; from 32 MB (the most the render job lets
// the heap keep, RenderJobSteps.cpp) a mapping of whole pages of its own.
int64_t BlockBytes(size_t size) {
  constexpr size_t kMapped = size_t(32) << 20, kPage = 4096;
  if (size >= kMapped) return int64_t((size + 16 + kPage - 1) / kPage * kPage);
  return int64_t(std::max<size_t>(32, (size + 8 + 15) / 16 * 16));
}

void Count(std::atomic<int64_t>& live, std::atomic<int64_t>& peak, int64_t bytes) {
  const int64_t now = live.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  int64_t high = peak.load(std::memory_order_relaxed);
  while (now > high && !peak.compare_exchange_weak(high, now, std::memory_order_relaxed)) {
  }
}

void* Allocate(size_t size) noexcept {
  const size_t refusedOver = g_refusedOver.load(std::memory_order_relaxed);
  if (refusedOver != 0 && size > refusedOver) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (block == nullptr) return nullptr;
  *reinterpret_cast<size_t*>(block) = size;
  Count(g_live, g_peak, int64_t(size));
  Count(g_liveBlocks, g_peakBlocks, BlockBytes(size));
  return block + kHeader;
}

void Free(void* p) noexcept {
  if (p == nullptr) return;
  auto* block = static_cast<unsigned char*>(p) - kHeader;
  const size_t size = *reinterpret_cast<size_t*>(block);
  g_live.fetch_sub(static_cast<int64_t>(size), std::memory_order_relaxed);
  g_liveBlocks.fetch_sub(BlockBytes(size), std::memory_order_relaxed);
  std::free(block);
}

void* AllocateOrThrow(size_t size) {
  void* p = Allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

int64_t heapcount::LiveBytes() { return g_live.load(); }
int64_t heapcount::PeakBytes() { return g_peak.load(); }
void heapcount::ResetPeak() {
  g_peak.store(g_live.load());
  g_peakBlocks.store(g_liveBlocks.load());
}
int64_t heapcount::LiveBlockBytes() { return g_liveBlocks.load(); }
int64_t heapcount::PeakBlockBytes() { return g_peakBlocks.load(); }
void heapcount::RefuseBlocksOver(size_t bytes) { g_refusedOver.store(bytes); }

void* operator new(size_t size) { return AllocateOrThrow(size); }
void* operator new[](size_t size) { return AllocateOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, size_t) noexcept { Free(p); }
void operator delete[](void* p, size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }
