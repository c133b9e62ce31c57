/*
 * Builds a grid with the frame label and, for translate, rotate and scale, a keyed check box above
 * three axis edits. OnInitDialog copies the key m_pKey points to into the check boxes and the nine
 * value fields, and then into the controls. OnOK reads them back and writes every channel flag and
 * value into that same key before closing. With no key, init copies nothing in and OK closes
 * without touching anything.
 */
#include "app/dialogs/CSingleKeyframeDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/dialogs/DataExchange.h"
#include "app/dialogs/DialogResource.h"
#include "model/ptd_ObjectKey.h"
#include "platform/MessageBox.h"

using namespace dlg;

CSingleKeyframeDlg::CSingleKeyframeDlg(QWidget* parent) : CDialog(IDD_SINGLE_KEYFRAME, parent) {
  setWindowTitle(QStringLiteral("Set Single Keyframe"));
  auto* grid = new QGridLayout(this);

  grid->addWidget(new QLabel(QStringLiteral("Current Frame"), this), 0, 0);
  grid->addWidget(Control(new QLabel(this), IDC_SINGLE_FRAME_TEXT, "IDC_SINGLE_FRAME_TEXT"), 0, 1);

  // Each channel has one entry: its heading, the check box text, id and name, and the ids and
  // names of the three axis edits in X, Y, Z order.
  struct Row {
    const char* title;
    const char* checkText;
    int checkId;
    const char* checkName;
    int ids[3];
    const char* names[3];
  };
  const Row rows[] = {
      {"Translate", "Is Translate Keyframe", IDC_SINGLE_TRANSLATE_CHECK, "IDC_SINGLE_TRANSLATE_CHECK",
       {IDC_SINGLE_TRANSLATE_X, IDC_SINGLE_TRANSLATE_Y, IDC_SINGLE_TRANSLATE_Z},
       {"IDC_SINGLE_TRANSLATE_X", "IDC_SINGLE_TRANSLATE_Y", "IDC_SINGLE_TRANSLATE_Z"}},
      {"Rotate", "Is Rotate Keyframe", IDC_SINGLE_ROTATE_CHECK, "IDC_SINGLE_ROTATE_CHECK",
       {IDC_SINGLE_ROTATE_X, IDC_SINGLE_ROTATE_Y, IDC_SINGLE_ROTATE_Z},
       {"IDC_SINGLE_ROTATE_X", "IDC_SINGLE_ROTATE_Y", "IDC_SINGLE_ROTATE_Z"}},
      {"Scale", "Is Scale Keyframe", IDC_SINGLE_SCALE_CHECK, "IDC_SINGLE_SCALE_CHECK",
       {IDC_SINGLE_SCALE_X, IDC_SINGLE_SCALE_Y, IDC_SINGLE_SCALE_Z},
       {"IDC_SINGLE_SCALE_X", "IDC_SINGLE_SCALE_Y", "IDC_SINGLE_SCALE_Z"}},
  };
  const char* axes[3] = {"X", "Y", "Z"};
  int line = 1;
  QCheckBox* checks[3] = {};
  // Each channel takes two grid lines: first the heading and the check box, then the X, Y and Z
  // labels in even columns, each with its edit in the odd column after it.
  for (int r = 0; r < 3; ++r) {
    const Row& row = rows[r];
    grid->addWidget(new QLabel(QString::fromLatin1(row.title), this), line, 0);
    checks[r] = Control(new QCheckBox(QString::fromLatin1(row.checkText), this), row.checkId, row.checkName);
    grid->addWidget(checks[r], line, 1, 1, 6);
    ++line;
    for (int a = 0; a < 3; ++a) {
      grid->addWidget(new QLabel(QString::fromLatin1(axes[a]), this), line, 2 * a, Qt::AlignRight);
      grid->addWidget(Control(new QLineEdit(this), row.ids[a], row.names[a]), line, 2 * a + 1);
    }
    ++line;
  }
  m_translateCheck = checks[0];
  m_rotateCheck = checks[1];
  m_scaleCheck = checks[2];

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(MakeOkButton());
  buttons->addWidget(MakeCancelButton());
  grid->addLayout(buttons, line, 0, 1, 6);
}

void CSingleKeyframeDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  // The frame text goes to a label. The check boxes are not exchanged here; OnInitDialog and OnOK
  // set and read them directly.
  DDX_Text(pDX, IDC_SINGLE_FRAME_TEXT, m_frameText);
  DDX_Text(pDX, IDC_SINGLE_ROTATE_X, m_rotateX);
  DDX_Text(pDX, IDC_SINGLE_ROTATE_Y, m_rotateY);
  DDX_Text(pDX, IDC_SINGLE_ROTATE_Z, m_rotateZ);
  DDX_Text(pDX, IDC_SINGLE_SCALE_X, m_scaleX);
  DDX_Text(pDX, IDC_SINGLE_SCALE_Y, m_scaleY);
  DDX_Text(pDX, IDC_SINGLE_SCALE_Z, m_scaleZ);
  DDX_Text(pDX, IDC_SINGLE_TRANSLATE_X, m_translateX);
  DDX_Text(pDX, IDC_SINGLE_TRANSLATE_Y, m_translateY);
  DDX_Text(pDX, IDC_SINGLE_TRANSLATE_Z, m_translateZ);
}

bool CSingleKeyframeDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (m_pKey == nullptr) return true;
  m_translateCheck->setChecked(m_pKey->m_positionKeyed != 0);
  m_rotateCheck->setChecked(m_pKey->m_rotationKeyed != 0);
  m_scaleCheck->setChecked(m_pKey->m_scaleKeyed != 0);
  m_rotateX = m_pKey->m_rotX;
  m_rotateY = m_pKey->m_rotY;
  m_rotateZ = m_pKey->m_rotZ;
  m_scaleX = m_pKey->m_scaleX;
  m_scaleY = m_pKey->m_scaleY;
  m_scaleZ = m_pKey->m_scaleZ;
  m_translateX = m_pKey->m_posX;
  m_translateY = m_pKey->m_posY;
  m_translateZ = m_pKey->m_posZ;
  // Frame 0 stays a key of every channel.
  if (m_frameIndex == 0) {
    m_translateCheck->setEnabled(false);
    m_rotateCheck->setEnabled(false);
    m_scaleCheck->setEnabled(false);
  }
  // Pushes the member values, m_frameText included, into the controls. This must come after the
  // copy above, or the edits would show the zero defaults.
  UpdateData(false);
  return true;
}

void CSingleKeyframeDlg::OnOK() {
  if (m_pKey == nullptr) {
    CDialog::OnOK();
    return;
  }
  // A field that fails to parse keeps the dialog open and leaves the key untouched, because
  // nothing is written before this check passes.
  if (!UpdateData(true)) return;
  // Flags are stored as 1 or 0. For frame 0 the disabled boxes still hold the key's own state, so
  // its flags are written back unchanged.
  m_pKey->m_rotationKeyed = m_rotateCheck->isChecked() ? 1 : 0;
  m_pKey->m_scaleKeyed = m_scaleCheck->isChecked() ? 1 : 0;
  m_pKey->m_positionKeyed = m_translateCheck->isChecked() ? 1 : 0;
  m_pKey->m_rotX = m_rotateX;
  m_pKey->m_rotY = m_rotateY;
  m_pKey->m_rotZ = m_rotateZ;
  m_pKey->m_scaleX = m_scaleX;
  m_pKey->m_scaleY = m_scaleY;
  m_pKey->m_scaleZ = m_scaleZ;
  m_pKey->m_posX = m_translateX;
  m_pKey->m_posY = m_translateY;
  m_pKey->m_posZ = m_translateZ;
  // Closes with IDOK only once every field of the key has been written.
  EndDialog(platform::IDOK);
}
