#pragma once
// Names a new camera and asks whether its view targets collapse onto one
// point; the caller reads m_placeTargets after OK.

#include <string>

#include "app/dialogs/CDialog.h"

class VMRCamera;

class CCameraPropertyDlg : public dlg::CDialog {
public:
  explicit CCameraPropertyDlg(QWidget* parent = nullptr);

  bool OnInitDialog() override;
  void OnOK() override;

  VMRCamera* m_pCamera = nullptr;  // not owned
  std::string m_name;
  int m_placeTargets = 0;

protected:
  void DoDataExchange(dlg::CDataExchange* pDX) override;
};
