/*
 * Writes or reads one camera key's stored fields in one fixed order, the same in both directions;
 * the selection flags are neither written nor read.
 */
#include "model/VMRCameraKey.h"

void VMRCameraKey::Serialize(platform::CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_posX << m_posY << m_posZ << m_targetX << m_targetY << m_targetZ << m_fov << m_roll
       << m_name << m_frameContinuance;
  } else {
    ar >> m_posX >> m_posY >> m_posZ >> m_targetX >> m_targetY >> m_targetZ >> m_fov >> m_roll >>
        m_name >> m_frameContinuance;
  }
}
