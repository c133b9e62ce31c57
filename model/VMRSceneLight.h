#pragma once
// A light found in a 3DS file; kept and stored with its scene.

#include <string>

#include "model/VMRMaterialColor.h"
#include "platform/Archive.h"

class VMRSceneLight {
public:
  double m_posX = 0.0;
  double m_posY = 0.0;
  double m_posZ = 0.0;
  // Colour in 0..1.
  double m_colorRed = 0.0;
  double m_colorGreen = 0.0;
  double m_colorBlue = 0.0;
  // The same colour as bytes, when the file gave it as bytes.
  VMRMaterialColor m_color;
  int m_on = 0;
  std::string m_name;

  // Stored as double position x, y, z, colour red, green, blue, colour bytes,
  // int on, name.
  void Serialize(platform::CArchive& ar);
};
