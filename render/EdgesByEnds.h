#pragma once
// Edge indices grouped by the unordered pair of their ends: (key, index)
// pairs ordered by key and, within a key, by index, so that the edges that
// join the same two ends are neighbours in list order.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class CRenderEdge;

struct KeyedEdge {
  uint64_t key;  // larger end in the high word, smaller end in the low word
  uint32_t index;
  bool operator<(const KeyedEdge& other) const {
    return key < other.key || (key == other.key && index < other.index);
  }
  bool operator==(const KeyedEdge& other) const { return key == other.key && index == other.index; }
};

// One key per unordered pair of ends.
inline uint64_t EndsKey(int a, int b) {
  const uint32_t lo = static_cast<uint32_t>(std::min(a, b));
  const uint32_t hi = static_cast<uint32_t>(std::max(a, b));
  return (uint64_t(hi) << 32) | lo;
}

// The pairs of `edges` in that order, by a stable radix sort over the bits
// the ends use, spread over the threads of the caller's arena.
std::vector<KeyedEdge> EdgesByEnds(const std::vector<CRenderEdge>& edges);
// The same from the pairs in list order (pair i of edge i), for a caller
// that makes them along with the edges.
std::vector<KeyedEdge> SortByEnds(std::vector<KeyedEdge> keyed);
// The same on the caller's arrays: sorts the n pairs, using `scratch` (room
// for n pairs) as it needs, and returns where the sorted pairs are: `pairs`
// or `scratch`.
const KeyedEdge* SortByEnds(KeyedEdge* pairs, KeyedEdge* scratch, size_t n);

// Calls visit(first, count) once for every group of sorted pairs with one
// key, spread over the threads of the caller's arena; groups share no pair.
void ForEachGroupOfEnds(const KeyedEdge* pairs, size_t n,
                        const std::function<void(const KeyedEdge*, size_t)>& visit);
