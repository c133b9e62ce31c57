/*
 * Stores or loads a vertex's six floats, position before normal.
 */
#include "model/VMRVertex.h"

void VMRVertex::Serialize(platform::CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_x << m_y << m_z << m_nx << m_ny << m_nz;
  } else {
    ar >> m_x >> m_y >> m_z >> m_nx >> m_ny >> m_nz;
  }
}
