/*
 * Edits a camera key through double and unsigned members. OnInitDialog copies the key into the
 * members before the base writes them into the edits. DoDataExchange moves the eight fields both
 * ways and range-checks the view angle and the frame count. OnOK narrows the members back into the
 * key once every field passes. Without m_pKey set before DoModal, the dialog edits its members
 * alone.
 */
#include "app/dialogs/CCameraKeyframeDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "app/dialogs/DataExchange.h"
#include "app/dialogs/DialogResource.h"
#include "model/VMRCameraKey.h"
#include "platform/MessageBox.h"

using namespace dlg;

CCameraKeyframeDlg::CCameraKeyframeDlg(QWidget* parent) : CDialog(IDD_CAMERA_KEYFRAME, parent) {
  setWindowTitle(QStringLiteral("Set Camera Keyframe"));
  auto* grid = new QGridLayout(this);
  // Each edit is tagged with its resource number so that the exchange can find it by id.
  auto edit = [this](int id, const char* name) { return Control(new QLineEdit(this), id, name); };

  grid->addWidget(new QLabel(QStringLiteral("FOV"), this), 0, 0);
  grid->addWidget(edit(IDC_CAMKEY_FOV, "IDC_CAMKEY_FOV"), 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("X"), this), 1, 1, Qt::AlignCenter);
  grid->addWidget(new QLabel(QStringLiteral("Y"), this), 1, 2, Qt::AlignCenter);
  grid->addWidget(new QLabel(QStringLiteral("Z"), this), 1, 3, Qt::AlignCenter);
  grid->addWidget(new QLabel(QStringLiteral("Camera Position"), this), 2, 0);
  grid->addWidget(edit(IDC_CAMKEY_POS_X, "IDC_CAMKEY_POS_X"), 2, 1);
  grid->addWidget(edit(IDC_CAMKEY_POS_Y, "IDC_CAMKEY_POS_Y"), 2, 2);
  grid->addWidget(edit(IDC_CAMKEY_POS_Z, "IDC_CAMKEY_POS_Z"), 2, 3);
  grid->addWidget(new QLabel(QStringLiteral("Target Position"), this), 3, 0);
  grid->addWidget(edit(IDC_CAMKEY_TARGET_X, "IDC_CAMKEY_TARGET_X"), 3, 1);
  grid->addWidget(edit(IDC_CAMKEY_TARGET_Y, "IDC_CAMKEY_TARGET_Y"), 3, 2);
  grid->addWidget(edit(IDC_CAMKEY_TARGET_Z, "IDC_CAMKEY_TARGET_Z"), 3, 3);
  grid->addWidget(new QLabel(QStringLiteral("Frame Continuance"), this), 4, 0);
  grid->addWidget(edit(IDC_CAMKEY_CONTINUANCE, "IDC_CAMKEY_CONTINUANCE"), 4, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(MakeOkButton());
  buttons->addWidget(MakeCancelButton());
  // The button row spans all four columns of the last grid row.
  grid->addLayout(buttons, 5, 0, 1, 4);
}

void CCameraKeyframeDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  // The key holds floats: the fields show and take what a float can hold.
  DDX_TextFloat(pDX, IDC_CAMKEY_FOV, m_fov);
  // The projection of a view angle of 0 or 180 degrees shows nothing.
  DDV_OpenRangeDouble(pDX, m_fov, 0.0, 180.0);
  DDX_TextFloat(pDX, IDC_CAMKEY_POS_X, m_posX);
  DDX_TextFloat(pDX, IDC_CAMKEY_POS_Y, m_posY);
  DDX_TextFloat(pDX, IDC_CAMKEY_POS_Z, m_posZ);
  DDX_TextFloat(pDX, IDC_CAMKEY_TARGET_X, m_targetX);
  DDX_TextFloat(pDX, IDC_CAMKEY_TARGET_Y, m_targetY);
  DDX_TextFloat(pDX, IDC_CAMKEY_TARGET_Z, m_targetZ);
  DDX_Text(pDX, IDC_CAMKEY_CONTINUANCE, m_frameContinuance);
  // Counts from 1 to 1000 pass; 0 or anything above 1000 keeps the dialog open with a message.
  DDV_MinMaxUInt(pDX, m_frameContinuance, 1, 1000);
}

bool CCameraKeyframeDlg::OnInitDialog() {
  if (m_pKey != nullptr) {
    m_fov = m_pKey->m_fov;
    m_posX = m_pKey->m_posX;
    m_posY = m_pKey->m_posY;
    m_posZ = m_pKey->m_posZ;
    m_targetX = m_pKey->m_targetX;
    m_targetY = m_pKey->m_targetY;
    m_targetZ = m_pKey->m_targetZ;
    // A key read with a negative count shows 0, which the range check
    // then asks to be corrected.
    m_frameContinuance = m_pKey->m_frameContinuance > 0 ? unsigned(m_pKey->m_frameContinuance) : 0u;
  }
  // The base is called last so that it writes the members just copied from the key into the
  // controls.
  return CDialog::OnInitDialog();
}

void CCameraKeyframeDlg::OnOK() {
  // A refused field leaves the dialog open and the key untouched.
  if (!UpdateData(true)) return;
  if (m_pKey != nullptr) {
    // The key changes only here, after every field has passed, and the doubles are narrowed back
    // to its floats.
    m_pKey->m_fov = float(m_fov);
    m_pKey->m_posX = float(m_posX);
    m_pKey->m_posY = float(m_posY);
    m_pKey->m_posZ = float(m_posZ);
    m_pKey->m_targetX = float(m_targetX);
    m_pKey->m_targetY = float(m_targetY);
    m_pKey->m_targetZ = float(m_targetZ);
    // The checked range 1..1000 always fits an int.
    m_pKey->m_frameContinuance = int(m_frameContinuance);
  }
  // Closes directly rather than through CDialog::OnOK, which would exchange and check the data a
  // second time.
  EndDialog(platform::IDOK);
}
