#pragma once
// Counts the bytes held through operator new in the program that links
// HeapCounter.cpp, which replaces the global operator new and delete.

#include <cstddef>
#include <cstdint>

namespace heapcount {

// Bytes allocated with operator new and not yet deleted.
int64_t LiveBytes();
// The most bytes live at once since the last ResetPeak (or the start).
int64_t PeakBytes();
// Starts the peak again from the bytes live now.
void ResetPeak();
// From now on a block of more than `bytes` is not given (operator new
// throws std::bad_alloc, as when memory runs out); 0 gives every block again.
void RefuseBlocksOver(size_t bytes);

}  // namespace heapcount
