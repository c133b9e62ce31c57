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
// The same for the blocks the C library's allocator would take for them in
// a program without the counter (the size with the allocator's word, to a
// multiple of 16, at least 32; whole pages for blocks it maps on their
// own): what the program takes of the system's memory.
int64_t LiveBlockBytes();
int64_t PeakBlockBytes();
// From now on a block of more than `bytes` is not given (operator new
// throws std::bad_alloc, as when memory runs out); 0 gives every block again.
void RefuseBlocksOver(size_t bytes);

}  // namespace heapcount
