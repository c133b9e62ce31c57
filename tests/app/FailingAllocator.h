#pragma once
// A switch for the test program that links FailingAllocator.cpp, which
// replaces the global operator new: while it is on, every allocation of at
// least a given size throws std::bad_alloc, as a computer out of memory
// would for a document's large blocks.

#include <cstddef>

namespace failalloc {

// Allocations of `bytes` or more fail while the switch is in scope.
class FailLarge {
public:
  explicit FailLarge(size_t bytes);
  ~FailLarge();
  FailLarge(const FailLarge&) = delete;
  FailLarge& operator=(const FailLarge&) = delete;
};

// Allocations that have failed since the program started.
size_t FailedCount();

}  // namespace failalloc
