/*
 * Edits one light through a name edit, a colour button with a swatch, and an on/off box. The
 * colour button writes straight into the light and the swatch. The name and the on flag go through
 * DoDataExchange and reach the light only in OnOK. Without a light, the dialog still opens and
 * closes but changes nothing.
 */
#include "app/dialogs/CLightPropertyDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/dialogs/CColorStatic.h"
#include "app/dialogs/CommonDialogs.h"
#include "app/dialogs/DataExchange.h"
#include "app/dialogs/DialogResource.h"
#include "model/VMRLight.h"
#include "platform/MessageBox.h"

using namespace dlg;

CLightPropertyDlg::CLightPropertyDlg(QWidget* parent) : CDialog(IDD_LIGHT_PROPERTY, parent) {
  setWindowTitle(QStringLiteral("Set light property"));
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("Light name"), this), 0, 0);
  grid->addWidget(Control(new QLineEdit(this), IDC_LIGHT_NAME, "IDC_LIGHT_NAME"), 0, 1);
  auto* colorButton = Control(new QPushButton(QStringLiteral("Light color"), this), IDC_LIGHT_COLOR,
                              "IDC_LIGHT_COLOR");
  // A focused colour button then does not become the dialog's default button, so Enter still goes
  // to OK.
  colorButton->setAutoDefault(false);
  connect(colorButton, &QPushButton::clicked, this, [this] { OnLightColor(); });
  m_colorSwatch = Control(new CColorStatic(this), IDC_LIGHT_SWATCH, "IDC_LIGHT_SWATCH");
  m_colorSwatch->setFixedSize(40, 18);
  grid->addWidget(colorButton, 1, 0);
  grid->addWidget(m_colorSwatch, 1, 1);
  grid->addWidget(Control(new QCheckBox(QStringLiteral("Light On/Off"), this), IDC_LIGHT_ON, "IDC_LIGHT_ON"), 2,
                  0, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(MakeOkButton());
  buttons->addWidget(MakeCancelButton());
  grid->addLayout(buttons, 3, 0, 1, 2);
}

void CLightPropertyDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_LIGHT_NAME, m_name);
  // A name longer than 50 characters is refused.
  DDV_MaxChars(pDX, m_name, 50);
  DDX_Check(pDX, IDC_LIGHT_ON, m_on);
}

bool CLightPropertyDlg::OnInitDialog() {
  // The members are set before the base OnInitDialog runs, so it works with the light's values.
  // Without a light, the fields keep their initial values.
  if (m_pLight != nullptr) {
    m_colorSwatch->SetColor(m_pLight->m_color);
    m_name = m_pLight->m_name;
    m_on = m_pLight->m_on;
    m_colorSwatch->update();
  }
  return CDialog::OnInitDialog();
}

void CLightPropertyDlg::OnOK() {
  // If the fields do not pass, the dialog stays open and the light is untouched. With no light, OK
  // still closes the dialog.
  if (!UpdateData(true)) return;
  if (m_pLight != nullptr) {
    m_pLight->m_name = m_name;
    m_pLight->m_on = m_on;
  }
  EndDialog(platform::IDOK);
}

void CLightPropertyDlg::OnLightColor() {
  if (m_pLight == nullptr) return;
  platform::COLORREF color = platform::COLORREF(m_pLight->m_color.GetColorRef());
  if (!ChooseColor(this, color)) return;
  // The choice goes into the light at once, so Cancel on this dialog does not take it back. A
  // cancelled colour chooser changes nothing.
  m_pLight->m_color.SetColorRef(int(color));
  m_colorSwatch->SetColor(m_pLight->m_color);
  m_colorSwatch->update();
}
