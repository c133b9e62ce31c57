#pragma once
// What the steps of a render job will hold beyond the document's
// intersection data, worked out before they take it, for the job's meter
// (model/RenderBudget.h).

#include <cstdint>

class CLineArtRenderer;
class CVelmoraDoc;

// The screen-space meshes BuildRenderMeshes makes from the document as it
// stands: per object its vertices, faces, three edges a face, and one point
// per intersection point and one edge per intersection line, each array
// with room for as much again as it grows.
uint64_t RenderMeshBytes(const CVelmoraDoc& doc);

// The frame's three images at the job's output size (32 bits a pixel).
uint64_t JobImageBytes(const CLineArtRenderer& job);
