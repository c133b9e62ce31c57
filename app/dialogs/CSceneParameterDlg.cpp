/*
 * Lays out the scene settings as a grid: a background colour button beside its swatch, one
 * labelled edit per numeric setting, then OK. The numeric fields move through DoDataExchange with
 * range checks. The background colour skips that path. It is held as three bytes that
 * OnBackgroundColor updates from the colour chooser and that OnInitDialog shows in the swatch.
 */
#include "app/dialogs/CSceneParameterDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/dialogs/CColorStatic.h"
#include "app/dialogs/CommonDialogs.h"
#include "app/dialogs/DataExchange.h"
#include "app/dialogs/DialogResource.h"

using namespace dlg;

CSceneParameterDlg::CSceneParameterDlg(QWidget* parent) : CDialog(IDD_SCENE_PARAMETER, parent) {
  setWindowTitle(QStringLiteral("Set Scene Parameter"));
  auto* grid = new QGridLayout(this);

  auto* background = Control(new QPushButton(QStringLiteral("Background Color"), this), IDC_SCENE_BACKGROUND,
                             "IDC_SCENE_BACKGROUND");
  // Keeps this button from becoming the default button when it has focus, so Enter does not open
  // the colour chooser through it.
  background->setAutoDefault(false);
  connect(background, &QPushButton::clicked, this, [this] { OnBackgroundColor(); });
  m_colorSwatch = Control(new CColorStatic(this), IDC_SCENE_SWATCH, "IDC_SCENE_SWATCH");
  m_colorSwatch->setFixedSize(40, 18);
  grid->addWidget(background, 0, 0);
  grid->addWidget(m_colorSwatch, 0, 1);

  // Each entry pairs a label text with the control id and the name passed to Control. The entries
  // fill grid rows 1 to 9 in this order.
  const struct {
    const char* text;
    int id;
    const char* name;
  } fields[] = {
      {"Total frame", IDC_SCENE_FRAME_COUNT, "IDC_SCENE_FRAME_COUNT"},
      {"Stroke Red Chaos", IDC_SCENE_RED_CHAOS, "IDC_SCENE_RED_CHAOS"},
      {"Stroke Green Chaos", IDC_SCENE_GREEN_CHAOS, "IDC_SCENE_GREEN_CHAOS"},
      {"Stroke Blue Chaos", IDC_SCENE_BLUE_CHAOS, "IDC_SCENE_BLUE_CHAOS"},
      {"Stroke Angle", IDC_SCENE_ANGLE, "IDC_SCENE_ANGLE"},
      {"Stroke Density", IDC_SCENE_DENSITY, "IDC_SCENE_DENSITY"},
      {"Stroke Length", IDC_SCENE_LENGTH, "IDC_SCENE_LENGTH"},
      {"Lightness Density", IDC_SCENE_LIGHTNESS, "IDC_SCENE_LIGHTNESS"},
      {"Stroke Width", IDC_SCENE_WIDTH, "IDC_SCENE_WIDTH"},
  };
  int row = 1;
  for (const auto& f : fields) {
    grid->addWidget(new QLabel(QString::fromLatin1(f.text), this), row, 0);
    grid->addWidget(Control(new QLineEdit(this), f.id, f.name), row, 1);
    ++row;
  }

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(MakeOkButton());
  // Row is 10 after the loop, and the button row spans both columns.
  grid->addLayout(buttons, row, 0, 1, 2);
}

void CSceneParameterDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  // A frame count outside 20..20000 fails the exchange here, and every later DDX and DDV call then
  // returns at once. So only the first bad field is reported.
  DDX_Text(pDX, IDC_SCENE_FRAME_COUNT, m_frameCount);
  DDV_MinMaxUInt(pDX, m_frameCount, 20, 20000);
  DDX_Text(pDX, IDC_SCENE_BLUE_CHAOS, m_blueChaos);
  DDV_MinMaxInt(pDX, m_blueChaos, 2, 255);
  DDX_Text(pDX, IDC_SCENE_GREEN_CHAOS, m_greenChaos);
  DDV_MinMaxInt(pDX, m_greenChaos, 2, 255);
  DDX_Text(pDX, IDC_SCENE_RED_CHAOS, m_redChaos);
  DDV_MinMaxInt(pDX, m_redChaos, 2, 255);
  // The angle has no range check, and any finite number is accepted.
  DDX_Text(pDX, IDC_SCENE_ANGLE, m_angle);
  DDX_Text(pDX, IDC_SCENE_DENSITY, m_density);
  DDV_MinMaxInt(pDX, m_density, 6, 100);
  DDX_Text(pDX, IDC_SCENE_LENGTH, m_length);
  DDV_MinMaxInt(pDX, m_length, 2, 100);
  DDX_Text(pDX, IDC_SCENE_LIGHTNESS, m_lightness);
  DDV_MinMaxInt(pDX, m_lightness, 0, 1000);
  DDX_Text(pDX, IDC_SCENE_WIDTH, m_width);
  DDV_MinMaxInt(pDX, m_width, 1, 20);
}

bool CSceneParameterDlg::OnInitDialog() {
  // Shows the colour held in the three byte fields before the base initialisation runs.
  m_colorSwatch->SetColor(platform::RGB(m_bgRed, m_bgGreen, m_bgBlue));
  m_colorSwatch->update();
  return CDialog::OnInitDialog();
}

void CSceneParameterDlg::OnBackgroundColor() {
  platform::COLORREF color = platform::RGB(m_bgRed, m_bgGreen, m_bgBlue);
  // A cancelled chooser leaves the bytes and the swatch as they were.
  if (!ChooseColor(this, color)) return;
  m_bgRed = platform::GetRValue(color);
  m_bgGreen = platform::GetGValue(color);
  m_bgBlue = platform::GetBValue(color);
  m_colorSwatch->SetColor(color);
  m_colorSwatch->update();
}
