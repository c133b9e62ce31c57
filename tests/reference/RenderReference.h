#pragma once
// The render job's steps 1 and 4 to 11 as first written, on one thread: mesh
// building record by record, edge classes and duplicates by hashing the ends,
// every edge end against every face of every mesh, every edge to split
// against every occluder, chains by a table of ends and joins by comparing
// every pair of polylines. The shipped steps must leave exactly these meshes,
// records and polylines.

#include <vector>

#include "render/EdgesByEnds.h"

class CLineArtRenderer;
class CRenderMesh;
class CVelmoraDoc;

namespace reference {

// The document's world copy of every object for `frame`, object by object
// and vertex by vertex into new records.
void TransformAllToFrameSerial(CVelmoraDoc& doc, unsigned int frame);
void BuildRenderMeshesSerial(CLineArtRenderer& job);
void ClassifyEdgesByGroups(CRenderMesh& mesh);
// The pairs of EdgesByEnds by a comparison sort.
std::vector<KeyedEdge> EdgesByEndsComparisonSort(const std::vector<CRenderEdge>& edges);
void FindHiddenEdgesAllFaces(CLineArtRenderer& job);
void SeparateIntersectEdgesAllPairs(CLineArtRenderer& job);
void SeparateVisibleEdgesAllPairs(CLineArtRenderer& job);
void FindSeparatedHiddenEdgesAllFaces(CLineArtRenderer& job);
void ClipEdgesByTable(CRenderMesh& mesh, int width, int height, int keepOffImageEdges);
void FindPolylinesByTable(CRenderMesh& mesh);
void JoinPolylinesAllPairs(CRenderMesh& mesh);

// Step `step` (1 to 11) of the job's sequence in its reference form; step 3
// is FindIntersectLinesAllPairs.
void RunRenderJobStepReference(int step, CLineArtRenderer& job, CVelmoraDoc& doc);
// All eleven steps in order, without progress reports or cancel.
void RunRenderJobStepsReference(CLineArtRenderer& job, CVelmoraDoc& doc);

}  // namespace reference
