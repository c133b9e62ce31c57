// Trimming a finished job down to what the SWF movie writer reads, so that
// the frames of a long movie hold their lines and strokes and not their
// scene: a kept frame then costs as much as its polylines, whatever the
// triangle count.

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "render/CLineArtRenderer.h"
#include "render/JobArrayPool.h"

namespace {

// Frees a list's records; the storage of the arrays that jobs take from the
// pool goes to the next job, the rest back to the heap.
template <class List>
void Release(List& list) {
  if constexpr (std::is_same_v<typename List::value_type, CRenderPoint>)
    List().swap(list);
  else
    lineart::JobArrayPool<List>::GiveBack(list);
}

// Keeps only the records that the polylines name, in the order they are
// first named, and renumbers the polylines to match. An index that names no
// record goes on naming none, so the writer skips its polyline as before.
template <class Records, class Polylines>
void KeepNamedRecords(Records& records, Polylines& polylines) {
  constexpr uint32_t kNone = UINT32_MAX;
  std::vector<uint32_t> renumbered(records.size(), kNone);
  Records kept;
  for (auto& polyline : polylines) {
    for (uint32_t& index : polyline.m_indices) {
      if (index >= records.size()) {
        index = kNone;
        continue;
      }
      // A record is moved out when it is first named.
      if (renumbered[index] == kNone) {
        renumbered[index] = static_cast<uint32_t>(kept.size());
        kept.push_back(std::move(records[index]));
      }
      index = renumbered[index];
    }
    polyline.m_indices.shrink_to_fit();
  }
  kept.shrink_to_fit();
  records.swap(kept);
  Release(kept);
  polylines.shrink_to_fit();
}

}  // namespace

void CLineArtRenderer::KeepOnlyMovieData() {
  // The images stay: the strokes are collected from them later, on the
  // export's thread, which deletes them then.
  for (auto& entry : m_meshes) {
    if (entry == nullptr) continue;
    CRenderMesh& mesh = *entry;
    mesh.DropFaceGrid();
    Release(mesh.m_faces);
    Release(mesh.m_edges);
    Release(mesh.m_intersectEdges);
    KeepNamedRecords(mesh.m_vertices, mesh.m_polylines);
    KeepNamedRecords(mesh.m_intersectPoints, mesh.m_intersectPolylines);
  }
  m_meshes.shrink_to_fit();
  m_strokes.shrink_to_fit();
}
