#pragma once
// Legacy OpenGL drawing shared by the view's passes: an object's per-frame
// transform and its faces as line loops.

class ptd_ObjectKey;
class VMRObject;

// Applies an object's transform of one frame to the model-view matrix:
// translation, then rotation about z, y and x, then scale.
void ApplyObjectTransform(const ptd_ObjectKey& key);

// Draws every face with valid corner indices as a closed line loop in the
// current colour; faces whose indices lie outside the vertex list are skipped.
void DrawObjectWireframe(const VMRObject& object);
