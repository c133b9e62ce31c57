/*
 * Writes or reads the nine transform doubles, then the three keyed flags, in one order that
 * storing and loading share.
 */
#include "model/ptd_ObjectKey.h"

void ptd_ObjectKey::Serialize(platform::CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_scaleX << m_scaleY << m_scaleZ << m_rotX << m_rotY << m_rotZ << m_posX << m_posY << m_posZ
       << m_positionKeyed << m_rotationKeyed << m_scaleKeyed;
  } else {
    ar >> m_scaleX >> m_scaleY >> m_scaleZ >> m_rotX >> m_rotY >> m_rotZ >> m_posX >> m_posY >>
        m_posZ >> m_positionKeyed >> m_rotationKeyed >> m_scaleKeyed;
  }
}
