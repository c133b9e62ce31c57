#pragma once
// Legacy OpenGL drawing shared by the view's passes: an object's per-frame
// transform and its faces as line loops.

class ptd_ObjectKey;
class VMRObject;

// Applies an object's transform of one frame to the model-view matrix, the
// same one that makes the object's world mesh: a model vertex is rotated
// about x, then y, then z, then scaled along the world axes and moved, so
// the views and images show the shape the line art is made from. A
// non-uniform scale after the rotation shears the normals: lit passes
// renormalise them (GL_NORMALIZE).
void ApplyObjectTransform(const ptd_ObjectKey& key);

// Draws every face with valid corner indices as a closed line loop in the
// current colour; faces whose indices lie outside the vertex list are skipped.
void DrawObjectWireframe(const VMRObject& object);
