#pragma once
// Edits one camera key: field of view, position, target and the number of
// frames to the next key. The key stores floats; the dialog works in doubles.

#include "app/dialogs/CDialog.h"

class VMRCameraKey;

class CCameraKeyframeDlg : public dlg::CDialog {
public:
  explicit CCameraKeyframeDlg(QWidget* parent = nullptr);

  bool OnInitDialog() override;
  void OnOK() override;

  VMRCameraKey* m_pKey = nullptr;  // not owned
  double m_fov = 0.0;
  double m_posX = 0.0;
  double m_posY = 0.0;
  double m_posZ = 0.0;
  double m_targetX = 0.0;
  double m_targetY = 0.0;
  double m_targetZ = 0.0;
  unsigned int m_frameContinuance = 0;

protected:
  void DoDataExchange(dlg::CDataExchange* pDX) override;
};
