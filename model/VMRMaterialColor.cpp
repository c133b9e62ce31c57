/*
 * Writes or reads a material colour's three bytes in red, green, blue order.
 */
#include "model/VMRMaterialColor.h"

void VMRMaterialColor::Serialize(platform::CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_red << m_green << m_blue;
  } else {
    ar >> m_red >> m_green >> m_blue;
  }
}
