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
// it stands, before it knows how many edges can be drawn: per object its
// vertices and faces, and while it classifies them the sorted (key, index)
// pairs and the kinds of the three edges of every face, each with room for
// as much again as it grows. The records of the edges that can be drawn,
// which take at most what the pairs and kinds took, are charged once they
// are made (RenderRecordBytes).
uint64_t RenderMeshBytes(const CVelmoraDoc& doc);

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
