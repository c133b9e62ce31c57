#pragma once
// The document-wide settings: frame count, background colour and the
// default stroke parameters. The caller fills the fields before DoModal and
// copies them back after OK; the dialog itself changes nothing else.

#include <cstdint>

#include "app/dialogs/CDialog.h"

class CColorStatic;

class CSceneParameterDlg : public dlg::CDialog {
public:
  explicit CSceneParameterDlg(QWidget* parent = nullptr);

  bool OnInitDialog() override;
  void OnBackgroundColor();

  uint8_t m_bgRed = 0;
  uint8_t m_bgGreen = 0;
  uint8_t m_bgBlue = 0;
  CColorStatic* m_colorSwatch = nullptr;
  unsigned int m_frameCount = 0;
  int m_blueChaos = 2;
  int m_greenChaos = 2;
  int m_redChaos = 2;
  double m_angle = 0.0;  // radians
  int m_density = 0;
  int m_length = 0;
  int m_lightness = 0;
  int m_width = 0;

protected:
  void DoDataExchange(dlg::CDataExchange* pDX) override;
};
