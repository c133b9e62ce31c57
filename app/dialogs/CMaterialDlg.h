#pragma once
// Edits an object's material, line settings and stroke parameters. The
// colour buttons and the smooth box apply to the object at once; the other
// fields reach it only on an OK whose fields are all valid.

#include <string>

#include "app/dialogs/CDialog.h"

class CColorStatic;
class QLabel;
class VMRObject;

class CMaterialDlg : public dlg::CDialog {
public:
  explicit CMaterialDlg(QWidget* parent = nullptr);

  bool OnInitDialog() override;
  void OnOK() override;
  // Fills the swatches, the fields and the name label from the object.
  void LoadFromObject();

  void OnDiffuse();
  void OnSpecular();
  void OnAmbient();
  void OnOutline();
  void OnIntersect();
  void OnSmooth();

  VMRObject* m_pObject = nullptr;  // not owned
  CColorStatic* m_outlineSwatch = nullptr;
  CColorStatic* m_intersectSwatch = nullptr;
  QLabel* m_objectNameLabel = nullptr;
  CColorStatic* m_specularSwatch = nullptr;
  CColorStatic* m_diffuseSwatch = nullptr;
  CColorStatic* m_ambientSwatch = nullptr;
  double m_shininess = 0.0;
  double m_transparency = 0.0;
  std::string m_materialName;
  int m_smooth = 0;
  int m_lineDensity = 3;
  int m_segmentLength = 0;
  int m_segmentChaos = 0;
  int m_outlineWidth = 1;
  int m_intersectWidth = 1;
  int m_blueChaos = 2;
  int m_greenChaos = 2;
  int m_redChaos = 2;
  double m_angle = 0.0;
  int m_density = 0;
  int m_length = 0;
  int m_lightness = 0;
  int m_width = 0;

protected:
  void DoDataExchange(dlg::CDataExchange* pDX) override;

private:
  // A colour button: the colour dialog from `color`; on OK the colour and
  // the swatch take the choice.
  template <class Color>
  void ChooseMaterialColor(Color& color, CColorStatic* swatch);
  void ChooseLineColor(int& color, CColorStatic* swatch);
};
