#pragma once
// Counts the bytes held through operator new in the program that links
// HeapCounter.cpp, which replaces the global operator new and delete.

#include <cstdint>

namespace heapcount {

// Bytes allocated with operator new and not yet deleted.
int64_t LiveBytes();
// The most bytes live at once since the last ResetPeak (or the start).
int64_t PeakBytes();
// Starts the peak again from the bytes live now.
void ResetPeak();

}  // namespace heapcount
