#pragma once
// A material of a 3DS file; an object's diffuse colour is its drawing colour.

#include <string>

#include "model/VMRMaterialColor.h"
#include "platform/Archive.h"

class VMRMaterial {
public:
  VMRMaterialColor m_ambient;
  VMRMaterialColor m_diffuse;
  VMRMaterialColor m_specular;
  double m_shininess = 0.0;
  double m_opacity = 1.0;
  std::string m_name = "Default";

  // Stored as ambient, diffuse, specular colours, shininess, opacity, name.
  void Serialize(platform::CArchive& ar);
};
