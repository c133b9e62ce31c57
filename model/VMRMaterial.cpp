/*
 * Writes or reads a material: its three colours first, then shininess, opacity and name.
 */
#include "model/VMRMaterial.h"

void VMRMaterial::Serialize(platform::CArchive& ar) {
  m_ambient.Serialize(ar);
  m_diffuse.Serialize(ar);
  m_specular.Serialize(ar);
  if (ar.IsStoring()) {
    ar << m_shininess << m_opacity << m_name;
  } else {
    ar >> m_shininess >> m_opacity >> m_name;
  }
}
