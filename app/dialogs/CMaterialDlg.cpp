/*
 * Builds and runs the object material editor: five colour rows, a group of material and line
 * fields, and a group of stroke fields. LoadFromObject copies the object's values into the
 * swatches and members, and UpdateData(false) then pushes them into the controls. The colour
 * buttons and the Smooth box write into the object the moment they are used. OnOK copies every
 * other field back only after UpdateData(true) succeeds. Every handler does nothing when m_pObject
 * is null.
 */
#include "app/dialogs/CMaterialDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/dialogs/CColorStatic.h"
#include "app/dialogs/CommonDialogs.h"
#include "app/dialogs/DataExchange.h"
#include "app/dialogs/DialogResource.h"
#include "model/VMRObject.h"
#include "platform/MessageBox.h"

using namespace dlg;

namespace {

constexpr int kSwatchWidth = 40;
constexpr int kSwatchHeight = 18;
// The cap on the material name's length, checked by DDV_MaxChars.
constexpr int kMaxNameChars = 255;

}  // namespace

CMaterialDlg::CMaterialDlg(QWidget* parent) : CDialog(IDD_MATERIAL, parent) {
  setWindowTitle(QStringLiteral("Set Object Material"));
  auto* top = new QVBoxLayout(this);
  m_objectNameLabel = Control(new QLabel(this), IDC_MAT_OBJECT_NAME, "IDC_MAT_OBJECT_NAME");
  top->addWidget(m_objectNameLabel);

  auto* groups = new QHBoxLayout;
  top->addLayout(groups);

  // Makes one colour row: a button that calls the given member handler, and a swatch beside it.
  // The swatch is returned so it can be kept in its member. All five colour rows share this code.
  auto swatchRow = [this](QGridLayout* grid, int row, const char* text, int buttonId, const char* buttonName,
                          int swatchId, const char* swatchName, void (CMaterialDlg::*handler)()) {
    auto* button = Control(new QPushButton(QString::fromLatin1(text), this), buttonId, buttonName);
    // A focused colour button then does not become the default button, so Enter still goes to OK.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    auto* swatch = Control(new CColorStatic(this), swatchId, swatchName);
    swatch->setFixedSize(kSwatchWidth, kSwatchHeight);
    grid->addWidget(button, row, 0);
    grid->addWidget(swatch, row, 1);
    return swatch;
  };
  // Puts the label at `column` and the edit at column + 1, so a field at column 2 fills columns 2
  // and 3.
  auto field = [this](QGridLayout* grid, int row, int column, const char* text, int id, const char* name) {
    grid->addWidget(new QLabel(QString::fromLatin1(text), this), row, column);
    grid->addWidget(Control(new QLineEdit(this), id, name), row, column + 1);
  };

  auto* material = new QGroupBox(QStringLiteral("Material Parameter"), this);
  auto* mgrid = new QGridLayout(material);
  groups->addWidget(material);
  m_diffuseSwatch = swatchRow(mgrid, 0, "Diffuse", IDC_MAT_DIFFUSE, "IDC_MAT_DIFFUSE", IDC_MAT_DIFFUSE_SWATCH,
                              "IDC_MAT_DIFFUSE_SWATCH", &CMaterialDlg::OnDiffuse);
  m_specularSwatch = swatchRow(mgrid, 1, "Specular", IDC_MAT_SPECULAR, "IDC_MAT_SPECULAR",
                               IDC_MAT_SPECULAR_SWATCH, "IDC_MAT_SPECULAR_SWATCH", &CMaterialDlg::OnSpecular);
  m_ambientSwatch = swatchRow(mgrid, 2, "Ambient", IDC_MAT_AMBIENT, "IDC_MAT_AMBIENT", IDC_MAT_AMBIENT_SWATCH,
                              "IDC_MAT_AMBIENT_SWATCH", &CMaterialDlg::OnAmbient);
  m_outlineSwatch = swatchRow(mgrid, 3, "Outline", IDC_MAT_OUTLINE, "IDC_MAT_OUTLINE", IDC_MAT_OUTLINE_SWATCH,
                              "IDC_MAT_OUTLINE_SWATCH", &CMaterialDlg::OnOutline);
  m_intersectSwatch = swatchRow(mgrid, 4, "Intersect", IDC_MAT_INTERSECT, "IDC_MAT_INTERSECT",
                                IDC_MAT_INTERSECT_SWATCH, "IDC_MAT_INTERSECT_SWATCH", &CMaterialDlg::OnIntersect);
  // These share rows 0 to 2 with the first three colour rows, in columns 2 and 3. The Smooth box
  // then takes row 3 across both columns.
  field(mgrid, 0, 2, "Shininess", IDC_MAT_SHININESS, "IDC_MAT_SHININESS");
  field(mgrid, 1, 2, "Transparent", IDC_MAT_TRANSPARENCY, "IDC_MAT_TRANSPARENCY");
  field(mgrid, 2, 2, "Material Name", IDC_MAT_MATERIAL_NAME, "IDC_MAT_MATERIAL_NAME");
  auto* smooth = Control(new QCheckBox(QStringLiteral("Smooth"), this), IDC_MAT_SMOOTH, "IDC_MAT_SMOOTH");
  connect(smooth, &QCheckBox::clicked, this, [this] { OnSmooth(); });
  mgrid->addWidget(smooth, 3, 2, 1, 2);
  // Rows 5 to 7, below the five colour rows, hold the line settings, two fields to a row.
  field(mgrid, 5, 0, "Line Density", IDC_MAT_LINE_DENSITY, "IDC_MAT_LINE_DENSITY");
  field(mgrid, 5, 2, "Segment Length", IDC_MAT_SEGMENT_LENGTH, "IDC_MAT_SEGMENT_LENGTH");
  field(mgrid, 6, 0, "Segment Chaos", IDC_MAT_SEGMENT_CHAOS, "IDC_MAT_SEGMENT_CHAOS");
  field(mgrid, 6, 2, "Outline Width", IDC_MAT_OUTLINE_WIDTH, "IDC_MAT_OUTLINE_WIDTH");
  field(mgrid, 7, 0, "Intersect Width", IDC_MAT_INTERSECT_WIDTH, "IDC_MAT_INTERSECT_WIDTH");

  auto* stroke = new QGroupBox(QStringLiteral("Stroke Parameter"), this);
  auto* sgrid = new QGridLayout(stroke);
  groups->addWidget(stroke);
  // The stroke group is a single label-and-edit column, one row per field.
  field(sgrid, 0, 0, "Red Chaos", IDC_MAT_RED_CHAOS, "IDC_MAT_RED_CHAOS");
  field(sgrid, 1, 0, "Green Chaos", IDC_MAT_GREEN_CHAOS, "IDC_MAT_GREEN_CHAOS");
  field(sgrid, 2, 0, "Blue Chaos", IDC_MAT_BLUE_CHAOS, "IDC_MAT_BLUE_CHAOS");
  field(sgrid, 3, 0, "Angle", IDC_MAT_ANGLE, "IDC_MAT_ANGLE");
  field(sgrid, 4, 0, "Density", IDC_MAT_DENSITY, "IDC_MAT_DENSITY");
  field(sgrid, 5, 0, "Length", IDC_MAT_LENGTH, "IDC_MAT_LENGTH");
  field(sgrid, 6, 0, "Lightness", IDC_MAT_LIGHTNESS, "IDC_MAT_LIGHTNESS");
  field(sgrid, 7, 0, "Width", IDC_MAT_WIDTH, "IDC_MAT_WIDTH");

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(MakeOkButton());
  buttons->addWidget(MakeCancelButton());
  top->addLayout(buttons);
}

void CMaterialDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  // Shininess and opacity come from a model file's single-precision
  // percentages: they are shown as the floats they are.
  DDX_TextFloat(pDX, IDC_MAT_SHININESS, m_shininess);
  DDV_MinMaxDouble(pDX, m_shininess, 0.0, 1.0);
  DDX_TextFloat(pDX, IDC_MAT_TRANSPARENCY, m_transparency);
  DDV_MinMaxDouble(pDX, m_transparency, 0.0, 1.0);
  DDX_Text(pDX, IDC_MAT_MATERIAL_NAME, m_materialName);
  DDV_MaxChars(pDX, m_materialName, kMaxNameChars);
  DDX_Check(pDX, IDC_MAT_SMOOTH, m_smooth);
  DDX_Text(pDX, IDC_MAT_LINE_DENSITY, m_lineDensity);
  // Line density must lie in 3 to 50, segment length in 0 to 20, and the two widths and segment
  // chaos in 0 to 100.
  DDV_MinMaxInt(pDX, m_lineDensity, 3, 50);
  DDX_Text(pDX, IDC_MAT_SEGMENT_LENGTH, m_segmentLength);
  DDV_MinMaxInt(pDX, m_segmentLength, 0, 20);
  DDX_Text(pDX, IDC_MAT_OUTLINE_WIDTH, m_outlineWidth);
  DDV_MinMaxInt(pDX, m_outlineWidth, 0, 100);
  DDX_Text(pDX, IDC_MAT_INTERSECT_WIDTH, m_intersectWidth);
  DDV_MinMaxInt(pDX, m_intersectWidth, 0, 100);
  DDX_Text(pDX, IDC_MAT_SEGMENT_CHAOS, m_segmentChaos);
  DDV_MinMaxInt(pDX, m_segmentChaos, 0, 100);
  DDX_Text(pDX, IDC_MAT_BLUE_CHAOS, m_blueChaos);
  // Each colour chaos must lie in 2 to 255.
  DDV_MinMaxInt(pDX, m_blueChaos, 2, 255);
  DDX_Text(pDX, IDC_MAT_GREEN_CHAOS, m_greenChaos);
  DDV_MinMaxInt(pDX, m_greenChaos, 2, 255);
  DDX_Text(pDX, IDC_MAT_RED_CHAOS, m_redChaos);
  DDV_MinMaxInt(pDX, m_redChaos, 2, 255);
  // The angle has no range check; any number the edit yields is kept.
  DDX_Text(pDX, IDC_MAT_ANGLE, m_angle);
  DDX_Text(pDX, IDC_MAT_DENSITY, m_density);
  // Density must lie in 6 to 200, length in 2 to 100, lightness in 0 to 1000, and stroke width in
  // 1 to 20.
  DDV_MinMaxInt(pDX, m_density, 6, 200);
  DDX_Text(pDX, IDC_MAT_LENGTH, m_length);
  DDV_MinMaxInt(pDX, m_length, 2, 100);
  DDX_Text(pDX, IDC_MAT_LIGHTNESS, m_lightness);
  DDV_MinMaxInt(pDX, m_lightness, 0, 1000);
  DDX_Text(pDX, IDC_MAT_WIDTH, m_width);
  DDV_MinMaxInt(pDX, m_width, 1, 20);
}

bool CMaterialDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  LoadFromObject();
  return true;
}

void CMaterialDlg::LoadFromObject() {
  // Without an object, the swatches, the fields and the name label stay as they were.
  if (m_pObject == nullptr) return;
  const VMRObject& o = *m_pObject;
  m_specularSwatch->SetColor(o.m_material.m_specular);
  m_diffuseSwatch->SetColor(o.m_material.m_diffuse);
  m_ambientSwatch->SetColor(o.m_material.m_ambient);
  m_outlineSwatch->SetColor(platform::COLORREF(o.m_outlineColor));
  m_intersectSwatch->SetColor(platform::COLORREF(o.m_intersectColor));
  // update() makes each swatch repaint with the colour just set.
  for (CColorStatic* swatch : {m_specularSwatch, m_diffuseSwatch, m_ambientSwatch, m_outlineSwatch, m_intersectSwatch})
    swatch->update();

  m_shininess = o.m_material.m_shininess;
  // The field labelled Transparent carries the material's opacity value unchanged.
  m_transparency = o.m_material.m_opacity;
  m_materialName = o.m_material.m_name;
  m_smooth = o.m_smooth;
  m_segmentChaos = o.m_segmentChaos;
  m_lineDensity = o.m_lineDensity;
  m_segmentLength = o.m_segmentLength;
  m_outlineWidth = o.m_outlineWidth;
  m_intersectWidth = o.m_intersectWidth;
  m_blueChaos = o.m_strokeBlueChaos;
  m_greenChaos = o.m_strokeGreenChaos;
  m_redChaos = o.m_strokeRedChaos;
  m_angle = o.m_strokeAngleOffset;
  m_density = o.m_strokeDensity;
  m_length = o.m_strokeLength;
  m_lightness = o.m_strokeLightness;
  m_width = o.m_strokeWidth;

  m_objectNameLabel->setText(ToQString(o.m_name));
  // The base OnInitDialog ran before these members were loaded. This call pushes them into the
  // edits and the box, which would otherwise show the initial values.
  UpdateData(false);
}

void CMaterialDlg::OnOK() {
  // If any field fails, the dialog stays open and no field value reaches the object. Colours and
  // Smooth applied earlier stay applied.
  if (!UpdateData(true)) return;
  if (m_pObject != nullptr) {
    VMRObject& o = *m_pObject;
    o.m_material.m_shininess = m_shininess;
    o.m_material.m_opacity = m_transparency;
    o.m_material.m_name = m_materialName;
    o.m_smooth = m_smooth;
    o.m_segmentChaos = m_segmentChaos;
    o.m_lineDensity = m_lineDensity;
    o.m_segmentLength = m_segmentLength;
    o.m_outlineWidth = m_outlineWidth;
    o.m_intersectWidth = m_intersectWidth;
    o.m_strokeBlueChaos = m_blueChaos;
    o.m_strokeGreenChaos = m_greenChaos;
    o.m_strokeRedChaos = m_redChaos;
    o.m_strokeAngleOffset = m_angle;
    o.m_strokeDensity = m_density;
    o.m_strokeLength = m_length;
    o.m_strokeLightness = m_lightness;
    o.m_strokeWidth = m_width;
  }
  // OK closes the dialog even with no object.
  EndDialog(platform::IDOK);
}

template <class Color>
void CMaterialDlg::ChooseMaterialColor(Color& color, CColorStatic* swatch) {
  // The three channels are packed for the chooser: red 255, green 128, blue 0 give RGB(255, 128,
  // 0). After a choice, they are split back with the Get*Value calls.
  platform::COLORREF value = platform::RGB(color.m_red, color.m_green, color.m_blue);
  // A cancelled chooser returns before the colour or the swatch changes.
  if (!ChooseColor(this, value)) return;
  color.m_red = platform::GetRValue(value);
  color.m_green = platform::GetGValue(value);
  color.m_blue = platform::GetBValue(value);
  swatch->SetColor(color);
  swatch->update();
}

void CMaterialDlg::ChooseLineColor(int& color, CColorStatic* swatch) {
  // The line colours are plain ints holding a COLORREF value, cast both ways without change.
  platform::COLORREF value = platform::COLORREF(color);
  if (!ChooseColor(this, value)) return;
  color = int(value);
  swatch->SetColor(value);
  swatch->update();
}

void CMaterialDlg::OnDiffuse() {
  // Without an object, no chooser opens.
  if (m_pObject != nullptr) ChooseMaterialColor(m_pObject->m_material.m_diffuse, m_diffuseSwatch);
}

void CMaterialDlg::OnSpecular() {
  if (m_pObject != nullptr) ChooseMaterialColor(m_pObject->m_material.m_specular, m_specularSwatch);
}

void CMaterialDlg::OnAmbient() {
  if (m_pObject != nullptr) ChooseMaterialColor(m_pObject->m_material.m_ambient, m_ambientSwatch);
}

void CMaterialDlg::OnOutline() {
  if (m_pObject != nullptr) ChooseLineColor(m_pObject->m_outlineColor, m_outlineSwatch);
}

void CMaterialDlg::OnIntersect() {
  if (m_pObject != nullptr) ChooseLineColor(m_pObject->m_intersectColor, m_intersectSwatch);
}

void CMaterialDlg::OnSmooth() {
  // Only the box itself is read: the other fields may be half typed, and
  // checking them here would refuse the click for their sake.
  auto* box = qobject_cast<QCheckBox*>(GetDlgItem(IDC_MAT_SMOOTH));
  m_smooth = box != nullptr && box->isChecked() ? 1 : 0;
  // Like the colours, Smooth goes into the object at once, so Cancel does not undo it.
  if (m_pObject != nullptr) m_pObject->m_smooth = m_smooth;
}
