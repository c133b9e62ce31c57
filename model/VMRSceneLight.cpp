/*
 * Stores and loads a light's fields in one fixed order, the same in both branches, so a stored
 * light reads back field for field.
 */
#include "model/VMRSceneLight.h"

void VMRSceneLight::Serialize(platform::CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_posX << m_posY << m_posZ << m_colorRed << m_colorGreen << m_colorBlue;
    m_color.Serialize(ar);
    ar << m_on << m_name;
  } else {
    ar >> m_posX >> m_posY >> m_posZ >> m_colorRed >> m_colorGreen >> m_colorBlue;
    m_color.Serialize(ar);
    ar >> m_on >> m_name;
  }
}
