#include "render/EdgesByEnds.h"

#include <algorithm>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include "render/CRenderEdge.h"

namespace {

// The list is cut into at most this many pieces of at least kPiece pairs;
// how it is cut depends only on its size and its largest end, never on the
// thread count. Each piece counts and moves its own pairs.
constexpr size_t kMaxPieces = 16;
constexpr size_t kPiece = size_t(1) << 16;
// Most counters of all pieces together.
constexpr size_t kMaxCounters = size_t(1) << 22;
// Buckets of at most this many pairs are sorted by insertion.
constexpr size_t kInsertionLimit = 32;

template <class Body>
void ForEachIndex(size_t count, size_t grain, Body body) {
  tbb::parallel_for(tbb::blocked_range<size_t>(0, count, grain),
                    [&](const tbb::blocked_range<size_t>& r) {
                      for (size_t i = r.begin(); i != r.end(); ++i) body(i);
                    });
}

// Sorts [first, last) by key, equal keys keeping their order.
void SortBucket(KeyedEdge* first, KeyedEdge* last) {
  if (size_t(last - first) > kInsertionLimit) {
    // The indices differ, so this order is the stable one.
    std::sort(first, last);
    return;
  }
  for (KeyedEdge* i = first + 1; i < last; ++i) {
    const KeyedEdge moving = *i;
    KeyedEdge* j = i;
    for (; j > first && (j - 1)->key > moving.key; --j) *j = *(j - 1);
    *j = moving;
  }
}

}  // namespace

std::vector<KeyedEdge> EdgesByEnds(const std::vector<CRenderEdge>& edges) {
  const size_t n = edges.size();
  std::vector<KeyedEdge> keyed(n);
  ForEachIndex(n, 4096, [&](size_t i) {
    keyed[i] = {EndsKey(edges[i].m_a, edges[i].m_b), static_cast<uint32_t>(i)};
  });
  return SortByEnds(std::move(keyed));
}

void ForEachGroupOfEnds(const KeyedEdge* pairs, size_t n,
                        const std::function<void(const KeyedEdge*, size_t)>& visit) {
  tbb::parallel_for(tbb::blocked_range<size_t>(0, n, 4096), [&](const tbb::blocked_range<size_t>& r) {
    // A range visits the groups that start in it, to their ends.
    size_t g = r.begin();
    while (g < r.end() && g > 0 && pairs[g].key == pairs[g - 1].key) ++g;
    while (g < r.end()) {
      size_t end = g + 1;
      while (end < n && pairs[end].key == pairs[g].key) ++end;
      visit(pairs + g, end - g);
      g = end;
    }
  });
}

std::vector<KeyedEdge> SortByEnds(std::vector<KeyedEdge> keyed) {
  std::vector<KeyedEdge> scratch(keyed.size());
  if (SortByEnds(keyed.data(), scratch.data(), keyed.size()) != keyed.data()) keyed.swap(scratch);
  return keyed;
}

const KeyedEdge* SortByEnds(KeyedEdge* keyed, KeyedEdge* sorted, size_t n) {
  if (n == 0) return keyed;

  // The largest end that any edge has.
  const size_t blocks = (n + kPiece - 1) / kPiece;
  std::vector<uint32_t> blockLargest(blocks, 0);
  ForEachIndex(blocks, 1, [&](size_t b) {
    uint32_t largest = 0;
    for (size_t i = b * kPiece; i < std::min(n, (b + 1) * kPiece); ++i)
      largest = std::max(largest, static_cast<uint32_t>(keyed[i].key >> 32));
    blockLargest[b] = largest;
  });
  const size_t buckets = size_t(*std::max_element(blockLargest.begin(), blockLargest.end())) + 1;
  if (buckets > kMaxCounters) {
    // Too many ends for a counter each.
    tbb::parallel_sort(keyed, keyed + n);
    return keyed;
  }

  // Counting sort by the larger end, piece by piece, which keeps list order
  // within a bucket; then each bucket by the smaller end.
  const size_t pieces =
      std::clamp(std::min(n / kPiece, kMaxCounters / buckets), size_t(1), kMaxPieces);
  std::vector<size_t> pieceStart(pieces + 1);
  for (size_t p = 0; p < pieces; ++p) pieceStart[p] = n / pieces * p;
  pieceStart[pieces] = n;
  std::vector<uint32_t> next(pieces * buckets, 0);  // bucket-major
  ForEachIndex(pieces, 1, [&](size_t p) {
    for (size_t i = pieceStart[p], end = pieceStart[p + 1]; i < end; ++i)
      ++next[(keyed[i].key >> 32) * pieces + p];
  });
  std::vector<uint32_t> bucketStart(buckets + 1);
  uint32_t offset = 0;
  for (size_t b = 0; b < buckets; ++b) {
    bucketStart[b] = offset;
    for (size_t p = 0; p < pieces; ++p) {
      const uint32_t here = next[b * pieces + p];
      next[b * pieces + p] = offset;
      offset += here;
    }
  }
  bucketStart[buckets] = offset;

  ForEachIndex(pieces, 1, [&](size_t p) {
    for (size_t i = pieceStart[p], end = pieceStart[p + 1]; i < end; ++i)
      sorted[next[(keyed[i].key >> 32) * pieces + p]++] = keyed[i];
  });
  ForEachIndex(buckets, 4096, [&](size_t b) {
    SortBucket(sorted + bucketStart[b], sorted + bucketStart[b + 1]);
  });
  return sorted;
}
