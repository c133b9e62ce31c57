#pragma once
// Objects with keys built in code for the keyframe dialogs' tests.

#include <memory>

#include "model/VMRObject.h"

namespace dialogtest {

// An object of `frames` frames whose frame 0 is keyed in every channel at
// the origin, unrotated and unscaled.
inline std::unique_ptr<VMRObject> MakeKeyedObject(int frames) {
  auto object = std::make_unique<VMRObject>();
  object->ResetKeys(0.0, 0.0, 0.0, frames);
  object->m_name = "Chair";
  return object;
}

// Keys one channel of a frame at (x, y, z) and fills that channel in again.
inline void KeyPosition(VMRObject& o, int frame, double x, double y, double z) {
  ptd_ObjectKey& k = *o.m_keys[size_t(frame)];
  k.m_positionKeyed = 1;
  k.m_posX = x, k.m_posY = y, k.m_posZ = z;
  o.InterpolatePositionKeys();
}
inline void KeyRotation(VMRObject& o, int frame, double x, double y, double z) {
  ptd_ObjectKey& k = *o.m_keys[size_t(frame)];
  k.m_rotationKeyed = 1;
  k.m_rotX = x, k.m_rotY = y, k.m_rotZ = z;
  o.InterpolateRotationKeys();
}
inline void KeyScale(VMRObject& o, int frame, double x, double y, double z) {
  ptd_ObjectKey& k = *o.m_keys[size_t(frame)];
  k.m_scaleKeyed = 1;
  k.m_scaleX = x, k.m_scaleY = y, k.m_scaleZ = z;
  o.InterpolateScaleKeys();
}

}  // namespace dialogtest
