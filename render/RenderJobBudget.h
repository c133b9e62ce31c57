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
// it stands: per object its vertices, faces and three edges a face, each
// array with room for as much again as it grows.
uint64_t RenderMeshBytes(const CVelmoraDoc& doc);

// The frame's three images at the job's output size (32 bits a pixel).
uint64_t JobImageBytes(const CLineArtRenderer& job);

// What a finished job holds now, as its lists' storage and its images
// take it: the measure of a movie frame waiting, trimmed
// (KeepOnlyMovieData), for the export's thread. A face grid, which a
// trimmed frame no longer has, is not counted.
uint64_t HeldJobBytes(const CLineArtRenderer& job);
