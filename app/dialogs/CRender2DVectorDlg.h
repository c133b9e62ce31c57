#pragma once
// The result window: a finished render job shown in a self-painting control.

#include "app/dialogs/CDialog.h"

class CVectorStatic;

class CRender2DVectorDlg : public dlg::CDialog {
public:
  explicit CRender2DVectorDlg(QWidget* parent = nullptr);

  bool OnInitDialog() override;

  CVectorStatic* m_vectorStatic = nullptr;
};
