#pragma once
// Edits a light's name, colour and on flag. The colour applies at once; the
// name and the flag only on a valid OK.

#include <string>

#include "app/dialogs/CDialog.h"

class CColorStatic;
class VMRLight;

class CLightPropertyDlg : public dlg::CDialog {
public:
  explicit CLightPropertyDlg(QWidget* parent = nullptr);

  bool OnInitDialog() override;
  void OnOK() override;
  void OnLightColor();

  VMRLight* m_pLight = nullptr;  // not owned
  CColorStatic* m_colorSwatch = nullptr;
  std::string m_name;
  int m_on = 0;

protected:
  void DoDataExchange(dlg::CDataExchange* pDX) override;
};
