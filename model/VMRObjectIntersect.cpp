// The intersection data of a render job kept in an object: bounds test,
// clearing, linking points into lines and merging copies of one crossing.

#include <algorithm>
#include <compare>
#include <cstdint>
#include <utility>
#include <vector>

#include "model/RenderBudget.h"
#include "model/VMRObject.h"

namespace {

// A face named by scene, object and face index.
struct FaceKey {
  int scene, object, face;
  auto operator<=>(const FaceKey&) const = default;
};

// The two faces of a point, crossing and crossed, in a fixed order.
struct FacePairKey {
  FaceKey first, second;
  auto operator<=>(const FacePairKey&) const = default;
};

FacePairKey FacePairKeyOf(const CIntersectPoint& p) {
  const FaceKey edge{p.m_edgeScene, p.m_edgeObject, p.m_edgeFace};
  const FaceKey face{p.m_faceScene, p.m_faceObject, p.m_face};
  return edge < face ? FacePairKey{edge, face} : FacePairKey{face, edge};
}

// The crossed face, the crossing object and the crossing edge's two vertices
// in a fixed order: equal for the copies that two faces sharing the edge make.
struct CrossingKey {
  FaceKey face;
  int edgeScene, edgeObject;
  int vertexLo, vertexHi;
  auto operator<=>(const CrossingKey&) const = default;
};

CrossingKey CrossingKeyOf(const CIntersectPoint& p) {
  return {{p.m_faceScene, p.m_faceObject, p.m_face},
          p.m_edgeScene,
          p.m_edgeObject,
          std::min(p.m_edgeVertex0, p.m_edgeVertex1),
          std::max(p.m_edgeVertex0, p.m_edgeVertex1)};
}

// Each point's key (keyOf(point)) with its index, sorted by key, equal keys
// in index order.
template <class KeyOf>
auto SortedByKey(const std::vector<std::unique_ptr<CIntersectPoint>>& points, KeyOf keyOf) {
  using Key = decltype(keyOf(*points[0]));
  std::vector<std::pair<Key, uint32_t>> keyed(points.size());
  for (size_t i = 0; i < points.size(); ++i)
    keyed[i] = {keyOf(*points[i]), static_cast<uint32_t>(i)};
  std::sort(keyed.begin(), keyed.end());
  return keyed;
}

}  // namespace

int VMRObject::BoundsOverlap(const VMRObject& other) const {
  return other.m_worldMaxX >= m_worldMinX && other.m_worldMinX <= m_worldMaxX &&
                 other.m_worldMaxY >= m_worldMinY && other.m_worldMinY <= m_worldMaxY &&
                 other.m_worldMaxZ >= m_worldMinZ && other.m_worldMinZ <= m_worldMaxZ
             ? 1
             : 0;
}

void VMRObject::ClearIntersectPoints() { m_intersectPoints.clear(); }

void VMRObject::ClearIntersectLines() { m_intersectLines.clear(); }

// The keys sorted with their indices, the ranks and the bucket ends while
// linking.
uint64_t VMRObject::LinkScratchBytes() const {
  return m_intersectPoints.size() *
         (sizeof(std::pair<FacePairKey, uint32_t>) + 2 * sizeof(uint32_t));
}

// The keys sorted with their indices and the last copies of the points, and
// the ends and repeat marks of the lines, while merging.
uint64_t VMRObject::MergeScratchBytes() const {
  return m_intersectPoints.size() * (sizeof(std::pair<CrossingKey, uint32_t>) + sizeof(int)) +
         m_intersectLines.size() * (sizeof(std::pair<uint64_t, uint32_t>) + 1);
}

void VMRObject::LinkIntersectPoints() {
  model::RenderMeter* meter = model::RenderMeter::InForce();
  model::MeteredBytes scratch(meter);
  scratch.Add(LinkScratchBytes());
  LinkIntersectPoints(meter);
}

void VMRObject::MergeIntersectPoints() {
  model::MeteredBytes scratch(model::RenderMeter::InForce());
  scratch.Add(MergeScratchBytes());
  MergeIntersectPointsUncharged();
}

void VMRObject::LinkIntersectPoints(model::RenderMeter* meter) {
  ClearIntersectLines();
  // Two points are linked when their crossing and crossed faces are the same
  // two faces, in the same or in the swapped roles: points with one key.
  const size_t count = m_intersectPoints.size();
  const auto sorted = SortedByKey(m_intersectPoints, FacePairKeyOf);

  // Where each point stands in the sorted order, and where its bucket ends.
  std::vector<uint32_t> rank(count), bucketEnd(count);
  for (size_t r = 0; r < count;) {
    size_t end = r + 1;
    while (end < count && sorted[end].first == sorted[r].first) ++end;
    for (size_t s = r; s < end; ++s) {
      rank[sorted[s].second] = static_cast<uint32_t>(s);
      bucketEnd[s] = static_cast<uint32_t>(end);
    }
    r = end;
  }

  // The lines are weighed before they are made: they stay until the job ends.
  if (meter != nullptr) {
    uint64_t lines = 0;
    for (size_t r = 0; r < count; r = bucketEnd[r]) {
      const uint64_t n = bucketEnd[r] - r;
      lines += n * (n - 1) / 2;
    }
    meter->Charge(lines * meter->LineBytes());
  }

  // Each point with every later point of its bucket, in order of i and then j.
  for (size_t i = 0; i < count; ++i) {
    for (size_t s = rank[i] + 1; s < bucketEnd[rank[i]]; ++s) {
      auto line = std::make_unique<CIntersectLine>();
      line->m_a = static_cast<int>(i);
      line->m_b = static_cast<int>(sorted[s].second);
      m_intersectLines.push_back(std::move(line));
    }
  }
}

void VMRObject::MergeIntersectPointsUncharged() {
  // Copies of one crossing share a key. Renaming every (keep, drop) pair of
  // copies in order of keep and then drop leaves an end that named a copy on
  // the last copy of its crossing.
  const size_t count = m_intersectPoints.size();
  const size_t lineCount = m_intersectLines.size();
  const auto sorted = SortedByKey(m_intersectPoints, CrossingKeyOf);
  std::vector<int> lastCopy(count);
  for (size_t r = 0; r < count;) {
    size_t end = r + 1;
    while (end < count && sorted[end].first == sorted[r].first) ++end;
    for (size_t s = r; s < end; ++s)
      lastCopy[sorted[s].second] = static_cast<int>(sorted[end - 1].second);
    r = end;
  }
  auto renamed = [&lastCopy, count](int end) {
    return end >= 0 && static_cast<size_t>(end) < count ? lastCopy[static_cast<size_t>(end)] : end;
  };
  for (auto& line : m_intersectLines) {
    line->m_a = renamed(line->m_a);
    line->m_b = renamed(line->m_b);
  }

  // Keep the first line of every pair of ends, in either direction.
  std::vector<std::pair<uint64_t, uint32_t>> ends(lineCount);
  for (size_t i = 0; i < lineCount; ++i) {
    const CIntersectLine& line = *m_intersectLines[i];
    const uint32_t lo = static_cast<uint32_t>(std::min(line.m_a, line.m_b));
    const uint32_t hi = static_cast<uint32_t>(std::max(line.m_a, line.m_b));
    ends[i] = {(uint64_t(lo) << 32) | hi, static_cast<uint32_t>(i)};
  }
  std::sort(ends.begin(), ends.end());
  std::vector<char> repeats(lineCount, 0);
  for (size_t s = 1; s < lineCount; ++s)
    if (ends[s].first == ends[s - 1].first) repeats[ends[s].second] = 1;
  size_t kept = 0;
  for (size_t i = 0; i < lineCount; ++i)
    if (!repeats[i]) m_intersectLines[kept++] = std::move(m_intersectLines[i]);
  m_intersectLines.resize(kept);
}
