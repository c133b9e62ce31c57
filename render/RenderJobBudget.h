#pragma once
// What the steps of a render job will hold beyond the document's
// intersection data, worked out before they take it, for the job's meter
// (model/RenderBudget.h).

#include <cstdint>

class CLineArtRenderer;
class CVelmoraDoc;

// What the screen-space meshes that BuildRenderMeshes makes hold for each
// intersection point (a projected point) and each intersection line (an
// edge), with room for as much again as the arrays grow. The job's meter
// charges these with the points and lines as the search finds them.
uint64_t MeshBytesPerIntersectPoint();
uint64_t MeshBytesPerIntersectLine();

// The rest of the meshes that BuildRenderMeshes makes from the document as
// it stands, before it knows how many edges can be drawn, counted by the
// objects' world vertices and faces: per object its vertices (with room for
// the split vertices) and faces, while it classifies them the sorted (key,
// index) pairs, kinds and normals of the three edges of every face of the
// meshes built at once (as many as there are threads), and the face grid
// the hidden-edge steps build. The records of the edges that can
// be drawn are charged once they are made (RenderRecordBytes).
uint64_t RenderMeshBytes(const CVelmoraDoc& doc);

// The bound by which the job is refused before its search, counted in full
// (the search counts it only as far as it must): its images, and what the
// search will keep of its points and lines with either the search's own
// meshes or the rest of the job's meshes, whichever take more. The job's
// meter never holds less than this at its peak. The document must be at the
// job's frame, its intersection data cleared.
uint64_t RenderJobChargeAtLeast(const CVelmoraDoc& doc, const CLineArtRenderer& job);

// What the edge records of the job's meshes hold, with room for as much
// again as the splitting steps append pieces.
uint64_t RenderRecordBytes(const CLineArtRenderer& job);

// The frame's three images at the job's output size (32 bits a pixel).
uint64_t JobImageBytes(const CLineArtRenderer& job);

// What a finished job holds now, as its lists' storage and its images
// take it: the measure of a movie frame waiting, trimmed
// (KeepOnlyMovieData), for the export's thread. A face grid, which a
// trimmed frame no longer has, is not counted.
uint64_t HeldJobBytes(const CLineArtRenderer& job);
