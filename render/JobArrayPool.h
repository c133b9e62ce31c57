#pragma once
// The large arrays of a render job, handed from one job of the process to
// the next. A job of a million faces takes some hundred megabytes in arrays
// of tens of megabytes; fresh from the system each page of them costs a page
// fault, which costs more than the work the job does on it. The arrays a job
// uses only while it runs (the edge pairs and their kinds, the face grids)
// come back here when the job is done with them, and so do the faces,
// vertices and edges that a movie frame drops when it is trimmed
// (KeepOnlyMovieData); the next job takes them over with their pages in
// place. A job that is deleted frees what it holds.
//
// What the pool keeps is not part of any job: no meter counts it and a
// frame holds none of it. So that it cannot crowd out what the memory budget
// lets documents and jobs take, it keeps no more than an eighth of the budget
// in all, and never more than kPooledBytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "model/LargePages.h"
#include "model/MemoryBudget.h"

namespace lineart {

// The arrays of a job in large pages where they are large enough
// (model/LargePages.h).
template <class T>
using JobVector = std::vector<T, model::LargePageAllocator<T>>;

// Elements made by resize are left unwritten (default-initialised), for
// arrays that are filled in full right after: the fill is their first write.
template <class T>
struct UninitializedAllocator : model::LargePageAllocator<T> {
  template <class U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <class U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// A job array whose resize leaves new elements unwritten, in large pages
// where it is large enough.
template <class T>
using FillArray = std::vector<T, UninitializedAllocator<T>>;

// The most the pool keeps for later jobs, all arrays together.
constexpr size_t kPooledBytes = size_t(256) << 20;
// What the pool keeps at the most under the memory budget now.
inline size_t PoolLimit() {
  return static_cast<size_t>(std::min<uint64_t>(kPooledBytes, model::MemoryBudget() / 8));
}
// Arrays smaller than this are left to the heap, which keeps them anyway.
constexpr size_t kSmallestPooledBytes = size_t(64) << 10;

namespace detail {
// Never destroyed, so that a job that ends as the program ends finds them.
inline std::mutex& PoolMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
inline size_t& PooledBytes() {
  static size_t bytes = 0;
  return bytes;
}
// The Drop of every pool that has been used, for DropPooledJobArrays.
inline std::mutex& DropsMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
inline std::vector<void (*)()>& Drops() {
  static auto* drops = new std::vector<void (*)()>;
  return *drops;
}
inline void AddDrop(void (*drop)()) {
  std::lock_guard<std::mutex> lock(DropsMutex());
  Drops().push_back(drop);
}
}  // namespace detail

// The pool of one array type. Take and GiveBack may be called from any thread.
template <class Array>
class JobArrayPool {
public:
  using Element = typename Array::value_type;

  // An empty array with room for at least `count` elements: the pooled one
  // with the least room that suffices, unless that is more than twice what
  // is asked for (a small job does not hold on to a large job's array);
  // else a new one.
  static Array Take(size_t count) {
    Array taken;
    {
      std::lock_guard<std::mutex> lock(detail::PoolMutex());
      auto& arrays = Arrays();
      size_t best = arrays.size();
      for (size_t i = 0; i < arrays.size(); ++i) {
        const size_t room = arrays[i].capacity();
        if (room >= count && room <= 2 * count && (best == arrays.size() || room < arrays[best].capacity()))
          best = i;
      }
      if (best != arrays.size()) {
        taken.swap(arrays[best]);
        arrays.erase(arrays.begin() + static_cast<std::ptrdiff_t>(best));
        detail::PooledBytes() -= taken.capacity() * sizeof(Element);
      }
    }
    taken.reserve(count);
    return taken;
  }

  // Keeps the array's storage for a later Take when it is large, making
  // room by freeing the arrays kept longest; frees it when it alone would
  // pass what the pool keeps. The array is left empty.
  static void GiveBack(Array& array) {
    array.clear();
    const size_t bytes = array.capacity() * sizeof(Element);
    Array freed;
    std::vector<Array> dropped;
    const size_t limit = PoolLimit();
    if (bytes >= kSmallestPooledBytes && bytes <= limit) {
      std::lock_guard<std::mutex> lock(detail::PoolMutex());
      auto& arrays = Arrays();
      size_t drop = 0;
      while (detail::PooledBytes() + bytes > limit && drop < arrays.size())
        detail::PooledBytes() -= arrays[drop++].capacity() * sizeof(Element);
      if (detail::PooledBytes() + bytes <= limit) {
        for (size_t i = 0; i < drop; ++i) dropped.emplace_back().swap(arrays[i]);
        arrays.erase(arrays.begin(), arrays.begin() + static_cast<std::ptrdiff_t>(drop));
        detail::PooledBytes() += bytes;
        arrays.emplace_back().swap(array);
        return;  // the dropped arrays are freed outside the lock
      }
      // Other types' arrays take the room: this one is freed.
      for (size_t i = 0; i < drop; ++i) detail::PooledBytes() += arrays[i].capacity() * sizeof(Element);
    }
    freed.swap(array);
  }

  // Frees what the pool keeps of this type.
  static void Drop() {
    std::vector<Array> dropped;
    {
      std::lock_guard<std::mutex> lock(detail::PoolMutex());
      dropped.swap(Arrays());
      for (const Array& array : dropped) detail::PooledBytes() -= array.capacity() * sizeof(Element);
    }
  }

private:
  static std::vector<Array>& Arrays() {
    static auto* arrays = [] {
      detail::AddDrop(&JobArrayPool::Drop);
      return new std::vector<Array>;
    }();
    return *arrays;
  }
};

// Frees what all pools keep.
inline void DropPooledJobArrays() {
  std::vector<void (*)()> drops;
  {
    std::lock_guard<std::mutex> lock(detail::DropsMutex());
    drops = detail::Drops();
  }
  for (void (*drop)() : drops) drop();
}

// What all pools keep now.
inline size_t PooledJobBytes() {
  std::lock_guard<std::mutex> lock(detail::PoolMutex());
  return detail::PooledBytes();
}

}  // namespace lineart
