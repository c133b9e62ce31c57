#pragma once
// Counts the bytes held through operator new in the program that links
// HeapCounter.cpp, which replaces the global operator new and delete.

#include <cstdint>

namespace heapcount {

// Bytes allocated with operator new and not yet deleted.
int64_t LiveBytes();

}  // namespace heapcount
