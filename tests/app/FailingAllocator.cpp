// Replaces the global operator new and delete with malloc and free, failing
// the large allocations while a failalloc::FailLarge is in scope.
#include "FailingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

// The threshold starts at the largest size_t, so no request fails until a FailLarge lowers it.
std::atomic<size_t> g_limit{std::numeric_limits<size_t>::max()};
std::atomic<size_t> g_failed{0};

void* Allocate(size_t size) noexcept {
  // A request exactly at the limit fails too: with FailLarge(1024), 1024 bytes fails and 1023
  // succeeds.
  if (size >= g_limit.load(std::memory_order_relaxed)) {
    g_failed.fetch_add(1);
    return nullptr;
  }
  // malloc(0) may return null, which AllocateOrThrow would take for a failure, so a zero-byte
  // request asks for one byte.
  return std::malloc(size == 0 ? 1 : size);
}

void* AllocateOrThrow(size_t size) {
  void* p = Allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

failalloc::FailLarge::FailLarge(size_t bytes) { g_limit.store(bytes); }
// Restores the unlimited threshold rather than any earlier value, so nested switches do not stack.
failalloc::FailLarge::~FailLarge() { g_limit.store(std::numeric_limits<size_t>::max()); }
size_t failalloc::FailedCount() { return g_failed.load(); }

void* operator new(size_t size) { return AllocateOrThrow(size); }
void* operator new[](size_t size) { return AllocateOrThrow(size); }
// The nothrow forms return null instead of throwing, but still count the failure.
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
