#pragma once
// What the stages of a render job share: the spread of a step's records over
// the job's threads and the fraction a step reports.

#include <cstddef>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace lineart {

inline double Fraction(int index, int count) {
  return static_cast<double>(index) / static_cast<double>(count);
}

// Runs body(i) for i in 0..count, spread over the job's threads; each call
// writes only its own records.
template <class Body>
void ForEachIndex(size_t count, Body body, size_t grain = 256) {
  tbb::parallel_for(tbb::blocked_range<size_t>(0, count, grain), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t i = r.begin(); i != r.end(); ++i) body(i);
  });
}

}  // namespace lineart
