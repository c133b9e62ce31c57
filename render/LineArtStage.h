#pragma once
// What the stages of a render job share: the spread of a step's records over
// the job's threads and the fraction a step reports.

#include <algorithm>
#include <cstddef>
#include <vector>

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

// Meshes first..last-1 of a job.
struct MeshRange {
  size_t first = 0, last = 0;
};

// Items of the meshes of a group taken together by a step: at least this
// many in every group but the last, a fixed number, so that the groups do
// not depend on the number of threads.
constexpr size_t kItemsPerMeshGroup = 16384;

// The meshes below meshCount in order, in groups of at least groupItems
// items (all but the last), items(m) being the items of mesh m: before a
// group runs, report(m) for each of its meshes in order, then run(group).
template <class Items, class Report, class Run>
void ForEachMeshGroup(size_t meshCount, Items items, Report report, Run run,
                      size_t groupItems = kItemsPerMeshGroup) {
  for (size_t first = 0; first < meshCount;) {
    size_t last = first, held = 0;
    while (last < meshCount && (last == first || held < groupItems)) held += items(last++);
    for (size_t m = first; m < last; ++m) report(m);
    run(MeshRange{first, last});
    first = last;
  }
}

// Runs body(m, i) for every i below items(m) of every mesh m of `meshes`, all
// of them spread over the job's threads in one loop, `grain` at a time; each
// call writes only its own records.
template <class Items, class Body>
void ForEachItemOfMeshes(MeshRange meshes, Items items, Body body, size_t grain) {
  // starts[k]: the first of mesh first+k's items in the loop; the last is their count.
  std::vector<size_t> starts(1, 0);
  for (size_t m = meshes.first; m < meshes.last; ++m) starts.push_back(starts.back() + items(m));
  tbb::parallel_for(
      tbb::blocked_range<size_t>(0, starts.back(), grain),
      [&](const tbb::blocked_range<size_t>& r) {
        size_t k =
            size_t(std::upper_bound(starts.begin(), starts.end(), r.begin()) - starts.begin()) - 1;
        for (size_t i = r.begin(); i != r.end(); ++i) {
          while (i >= starts[k + 1]) ++k;
          body(meshes.first + k, i - starts[k]);
        }
      });
}

}  // namespace lineart
