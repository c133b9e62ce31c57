#pragma once
// Large arrays in large pages. A render job of a million triangles fills
// some hundred megabytes of arrays; fresh from the system every 4 KB page of
// them costs a page fault on its first write, and the first job after a
// scene is loaded pays that for every page it writes. An array of at least
// one large page (2 MB) therefore gets a mapping of its own that starts on a
// large-page boundary, and its whole large pages are marked for the kernel's
// transparent huge pages: one fault then maps 2 MB. Where the kernel gives
// no huge pages the marks change nothing. The array's tail short of a large
// page keeps small pages, so no array holds more memory than it uses, and
// the mapping goes back to the system when the array is freed (the job
// array pool keeps the arrays that later jobs take over).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace model {

constexpr size_t kLargePageBytes = size_t(2) << 20;

// Marks the whole large pages in [data, data + bytes) for huge pages.
inline void AdviseLargePages(void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const uintptr_t begin =
      (reinterpret_cast<uintptr_t>(data) + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kLargePageBytes - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

#if defined(__linux__)
// A mapping of its own for `bytes`, aligned to a large page and marked;
// throws std::bad_alloc when there is none.
inline void* MapLargePages(size_t bytes) {
  const size_t mapped = bytes + kLargePageBytes;
  void* area = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) throw std::bad_alloc();
  // The part before the boundary and the part after the block are given back.
  const uintptr_t start = reinterpret_cast<uintptr_t>(area);
  const uintptr_t aligned = (start + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
  const uintptr_t end = aligned + ((bytes + 4095) & ~size_t(4095));
  if (aligned > start) munmap(area, aligned - start);
  if (start + mapped > end) munmap(reinterpret_cast<void*>(end), start + mapped - end);
  AdviseLargePages(reinterpret_cast<void*>(aligned), bytes);
  return reinterpret_cast<void*>(aligned);
}
inline void UnmapLargePages(void* data, size_t bytes) {
  munmap(data, (bytes + 4095) & ~size_t(4095));
}
#else
inline void* MapLargePages(size_t bytes) { return ::operator new(bytes); }
inline void UnmapLargePages(void* data, size_t) { ::operator delete(data); }
#endif

// std::allocator's interface; blocks of at least a large page are mapped on
// their own (MapLargePages), smaller ones come from operator new.
template <class T>
struct LargePageAllocator {
  using value_type = T;
  LargePageAllocator() = default;
  template <class U>
  LargePageAllocator(const LargePageAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n > (SIZE_MAX - 2 * kLargePageBytes) / sizeof(T)) throw std::bad_array_new_length();
    const size_t bytes = n * sizeof(T);
    if (bytes < kLargePageBytes) return static_cast<T*>(::operator new(bytes));
    return static_cast<T*>(MapLargePages(bytes));
  }
  void deallocate(T* p, size_t n) noexcept {
    if (n * sizeof(T) < kLargePageBytes)
      ::operator delete(p);
    else
      UnmapLargePages(p, n * sizeof(T));
  }

  template <class U>
  bool operator==(const LargePageAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace model
