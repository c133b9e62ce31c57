#include "render/EdgesByEnds.h"

#include <algorithm>
#include <bit>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "render/CRenderEdge.h"

namespace {

// The list is cut into chunks of this many pairs, whatever the thread count:
// a chunk counts and moves its own pairs, in its own slots.
constexpr size_t kChunk = size_t(1) << 15;
// Widest digit of one pass: 4096 counters per chunk.
constexpr int kMaxDigitBits = 11;

template <class Body>
void ForEachChunk(size_t chunks, Body body) {
  tbb::parallel_for(tbb::blocked_range<size_t>(0, chunks, 1), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t c = r.begin(); c != r.end(); ++c) body(c);
  });
}

}  // namespace

std::vector<KeyedEdge> EdgesByEnds(const std::vector<CRenderEdge>& edges) {
  const size_t n = edges.size();
  const size_t chunks = (n + kChunk - 1) / kChunk;
  auto chunkBegin = [](size_t c) { return c * kChunk; };
  auto chunkEnd = [n](size_t c) { return std::min(n, (c + 1) * kChunk); };

  std::vector<KeyedEdge> keyed(n);
  std::vector<uint32_t> chunkLargest(chunks, 0);
  ForEachChunk(chunks, [&](size_t c) {
    uint32_t largest = 0;
    for (size_t i = chunkBegin(c); i < chunkEnd(c); ++i) {
      const uint64_t key = EndsKey(edges[i].m_a, edges[i].m_b);
      keyed[i] = {key, static_cast<uint32_t>(i)};
      largest = std::max(largest, static_cast<uint32_t>(key >> 32));
    }
    chunkLargest[c] = largest;
  });
  const uint32_t largest = chunkLargest.empty() ? 0 : *std::max_element(chunkLargest.begin(), chunkLargest.end());

  // Sorted on (larger end << endBits | smaller end), which orders as the key
  // does and uses only the bits that the ends need.
  const int endBits = std::bit_width(largest);
  const int keyBits = 2 * endBits;
  if (keyBits == 0) return keyed;  // every key is 0: list order
  const int passes = (keyBits + kMaxDigitBits - 1) / kMaxDigitBits;
  const int digitBits = (keyBits + passes - 1) / passes;
  const size_t buckets = size_t(1) << digitBits;
  const uint64_t lowMask = (endBits == 32) ? ~uint32_t(0) : (uint64_t(1) << endBits) - 1;
  auto compact = [endBits](uint64_t key) { return ((key >> 32) << endBits) | (key & 0xFFFFFFFFu); };
  auto expand = [endBits, lowMask](uint64_t c) { return ((c >> endBits) << 32) | (c & lowMask); };

  std::vector<KeyedEdge> other(n);
  std::vector<uint32_t> counts(chunks * buckets);
  bool compacted = false;
  for (int pass = 0; pass < passes; ++pass) {
    const int shift = pass * digitBits;
    const uint64_t digitMask = buckets - 1;
    const bool first = !compacted;
    ForEachChunk(chunks, [&](size_t c) {
      uint32_t* count = &counts[c * buckets];
      std::fill(count, count + buckets, 0u);
      for (size_t i = chunkBegin(c); i < chunkEnd(c); ++i) {
        if (first) keyed[i].key = compact(keyed[i].key);
        ++count[(keyed[i].key >> shift) & digitMask];
      }
    });
    compacted = true;
    const bool last = pass + 1 == passes;
    // Offsets bucket by bucket, chunk by chunk within a bucket: a stable order.
    // A pass whose digit is the same for every pair leaves the order as it is.
    uint32_t offset = 0;
    bool moves = true;
    for (size_t d = 0; d < buckets; ++d) {
      const uint32_t bucketStart = offset;
      for (size_t c = 0; c < chunks; ++c) {
        const uint32_t here = counts[c * buckets + d];
        counts[c * buckets + d] = offset;
        offset += here;
      }
      if (offset - bucketStart == n) moves = false;
    }
    if (!moves) {
      if (last) {
        ForEachChunk(chunks, [&](size_t c) {
          for (size_t i = chunkBegin(c); i < chunkEnd(c); ++i) keyed[i].key = expand(keyed[i].key);
        });
      }
      continue;
    }
    ForEachChunk(chunks, [&](size_t c) {
      uint32_t* next = &counts[c * buckets];
      for (size_t i = chunkBegin(c); i < chunkEnd(c); ++i) {
        const KeyedEdge& e = keyed[i];
        KeyedEdge& to = other[next[(e.key >> shift) & digitMask]++];
        to.key = last ? expand(e.key) : e.key;
        to.index = e.index;
      }
    });
    keyed.swap(other);
  }
  return keyed;
}
