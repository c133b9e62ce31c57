#pragma once
// Edits one frame's key of an object: its transform and which channels are
// keyed there. Frame 0 is always keyed, so its check boxes are disabled.

#include <string>

#include "app/dialogs/CDialog.h"

class QCheckBox;
class ptd_ObjectKey;

class CSingleKeyframeDlg : public dlg::CDialog {
public:
  explicit CSingleKeyframeDlg(QWidget* parent = nullptr);

  bool OnInitDialog() override;
  void OnOK() override;

  ptd_ObjectKey* m_pKey = nullptr;  // not owned
  int m_frameIndex = 0;
  QCheckBox* m_scaleCheck = nullptr;
  QCheckBox* m_translateCheck = nullptr;
  QCheckBox* m_rotateCheck = nullptr;
  double m_rotateX = 0.0;
  double m_rotateY = 0.0;
  double m_rotateZ = 0.0;
  double m_scaleX = 0.0;
  double m_scaleY = 0.0;
  double m_scaleZ = 0.0;
  double m_translateX = 0.0;
  double m_translateY = 0.0;
  double m_translateZ = 0.0;
  std::string m_frameText;

protected:
  void DoDataExchange(dlg::CDataExchange* pDX) override;
};
