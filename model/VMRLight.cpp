/*
 * Writes or reads a light's fields in one order, then its colour, the same in both directions.
 */
#include "model/VMRLight.h"

void VMRLight::Serialize(platform::CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_name << m_on << m_reserved << m_posX << m_posY << m_posZ;
  } else {
    ar >> m_name >> m_on >> m_reserved >> m_posX >> m_posY >> m_posZ;
  }
  m_color.Serialize(ar);
}
