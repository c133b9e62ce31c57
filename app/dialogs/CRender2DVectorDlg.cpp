/*
 * Builds a fixed-size dialog that holds one self-painting vector control above an OK button. After
 * the base initialisation runs, it asks that control to paint again.
 */
#include "app/dialogs/CRender2DVectorDlg.h"

#include <QPushButton>

#include "app/dialogs/CVectorStatic.h"
#include "app/dialogs/DialogResource.h"

using namespace dlg;

CRender2DVectorDlg::CRender2DVectorDlg(QWidget* parent) : CDialog(IDD_RENDER_2D_VECTOR, parent) {
  setWindowTitle(QStringLiteral("Render 2D Vector"));
  SetSizeDu(319, 257);
  m_vectorStatic = Control(new CVectorStatic(this), IDC_VECTOR_RESULT, "IDC_VECTOR_RESULT");
  PlaceDu(m_vectorStatic, 7, 7, 305, 229);
  PlaceDu(MakeOkButton(), 135, 238, 50, 14);
}

bool CRender2DVectorDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // update() only queues a paint event, and the control renders its job when that event arrives.
  m_vectorStatic->update();
  return true;
}
