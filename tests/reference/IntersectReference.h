#pragma once
// The intersection-line step as first written: every ordered pair of objects
// whose bounds meet, every face of one against every face of the other, and
// linking and merging by comparing every pair of points of an object. The
// shipped step must give exactly these points and lines, in this order.

class CVelmoraDoc;
class VMRObject;

namespace reference {

// Records the points and lines of every object, as CVelmoraDoc::FindIntersectLines does.
void FindIntersectLinesAllPairs(CVelmoraDoc& doc);
// The face-pair scan of one ordered object pair.
void IntersectObjectFacesAllPairs(CVelmoraDoc& doc, int sceneA, int objectA, VMRObject& a,
                                  int sceneB, int objectB, VMRObject& b);
void LinkIntersectPointsAllPairs(VMRObject& object);
// Whether X, a point in the plane of corners V0, V1, V2 (x, y, z each), lies
// in the triangle: the angles at which X sees the three sides sum to 2 pi,
// within 0.001; also when an angle has no value (X on a corner).
int PointInTriangleByAngles(const float v0[3], const float v1[3], const float v2[3],
                            const float x[3]);
void MergeIntersectPointsAllPairs(VMRObject& object);

}  // namespace reference
