/*
 * Names a camera. OnInitDialog copies the camera's name into m_name, the exchange moves the name
 * and the check box between members and controls, and OnOK writes only the accepted name back to
 * the camera.
 */
#include "app/dialogs/CCameraPropertyDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "app/dialogs/DataExchange.h"
#include "app/dialogs/DialogResource.h"
#include "model/VMRCamera.h"
#include "platform/MessageBox.h"

using namespace dlg;

CCameraPropertyDlg::CCameraPropertyDlg(QWidget* parent) : CDialog(IDD_CAMERA_PROPERTY, parent) {
  setWindowTitle(QStringLiteral("Set Camera Property"));
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("Camera name"), this), 0, 0);
  grid->addWidget(Control(new QLineEdit(this), IDC_CAMERA_NAME, "IDC_CAMERA_NAME"), 0, 1);
  grid->addWidget(Control(new QCheckBox(QStringLiteral("Place view target at one point"), this),
                          IDC_CAMERA_PLACE_TARGETS, "IDC_CAMERA_PLACE_TARGETS"),
                  1, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(MakeOkButton());
  buttons->addWidget(MakeCancelButton());
  grid->addLayout(buttons, 2, 0, 1, 2);
}

void CCameraPropertyDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_CAMERA_NAME, m_name);
  // A name longer than 50 characters is refused and keeps the dialog open.
  DDV_MaxChars(pDX, m_name, 50);
  DDX_Check(pDX, IDC_CAMERA_PLACE_TARGETS, m_placeTargets);
}

bool CCameraPropertyDlg::OnInitDialog() {
  if (m_pCamera != nullptr) {
    m_name = m_pCamera->m_name;
    // A new camera starts with its targets gathered.
    m_placeTargets = 1;
  }
  // Runs after the members are set, so the base shows the camera's name and a ticked box.
  return CDialog::OnInitDialog();
}

void CCameraPropertyDlg::OnOK() {
  if (!UpdateData(true)) return;
  // Only the name goes back to the camera; m_placeTargets stays in the dialog for the caller to
  // read.
  if (m_pCamera != nullptr) m_pCamera->m_name = m_name;
  EndDialog(platform::IDOK);
}
