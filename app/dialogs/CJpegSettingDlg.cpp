/*
 * Builds the JPEG settings form: width and height edits, a 0 to 100 quality slider with a number
 * beside it, a strokes box, and OK and Cancel, all placed in dialog units. Width, height and the
 * strokes flag pass through DoDataExchange. The quality lives in m_jpegQuality, which the slider
 * handler keeps current and RefreshQualityText shows.
 */
#include "app/dialogs/CJpegSettingDlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "app/dialogs/DataExchange.h"
#include "app/dialogs/DialogResource.h"

using namespace dlg;

CJpegSettingDlg::CJpegSettingDlg(QWidget* parent) : CDialog(IDD_JPEG_SETTING, parent) {
  setWindowTitle(QStringLiteral("Render Jpeg Setting"));
  SetSizeDu(188, 79);

  auto label = [this](const char* text, int x, int y, int cx) {
    auto* l = new QLabel(QString::fromLatin1(text), this);
    PlaceDu(l, x, y, cx, 8);
  };
  label("Width", 7, 9, 40);
  PlaceDu(Control(new QLineEdit(this), IDC_JPEG_WIDTH, "IDC_JPEG_WIDTH"), 49, 7, 40, 12);
  label("Height", 99, 9, 40);
  PlaceDu(Control(new QLineEdit(this), IDC_JPEG_HEIGHT, "IDC_JPEG_HEIGHT"), 141, 7, 40, 12);
  label("Jpeg Quality", 8, 26, 48);
  m_qualitySlider = Control(new QSlider(Qt::Horizontal, this), IDC_JPEG_QUALITY_SLIDER, "IDC_JPEG_QUALITY_SLIDER");
  m_qualitySlider->setTickPosition(QSlider::NoTicks);
  PlaceDu(m_qualitySlider, 58, 24, 93, 12);
  // Every slider move, by drag, key or click, updates m_jpegQuality and its label at once.
  connect(m_qualitySlider, &QSlider::valueChanged, this, [this] { OnHScroll(); });
  m_qualityLabel = Control(new QLabel(this), IDC_JPEG_QUALITY_TEXT, "IDC_JPEG_QUALITY_TEXT");
  PlaceDu(m_qualityLabel, 155, 26, 23, 8);
  auto* strokes = Control(new QCheckBox(QStringLiteral("Render Stroke"), this), IDC_JPEG_STROKES, "IDC_JPEG_STROKES");
  PlaceDu(strokes, 8, 42, 68, 10);
  connect(strokes, &QCheckBox::clicked, this, [this] { OnStrokesClicked(); });
  PlaceDu(MakeOkButton(), 41, 58, 50, 14);
  PlaceDu(MakeCancelButton(), 101, 58, 50, 14);
}

void CJpegSettingDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_JPEG_HEIGHT, m_height);
  // Each size must lie between 10 and 5000.
  DDV_MinMaxInt(pDX, m_height, 10, 5000);
  DDX_Text(pDX, IDC_JPEG_WIDTH, m_width);
  DDV_MinMaxInt(pDX, m_width, 10, 5000);
  DDX_Check(pDX, IDC_JPEG_STROKES, m_renderStrokes);
}

bool CJpegSettingDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  {
    // The blocker keeps setRange and setValue from emitting valueChanged, so OnHScroll does not
    // run while the slider is being set up.
    const QSignalBlocker quiet(m_qualitySlider);
    m_qualitySlider->setRange(0, 100);
    m_qualitySlider->setValue(m_jpegQuality);
  }
  // setValue clamps to the range, so the member is read back from the slider: a stored quality of
  // 150 becomes 100, and -5 becomes 0.
  m_jpegQuality = m_qualitySlider->value();
  RefreshQualityText();
  return true;
}

void CJpegSettingDlg::RefreshQualityText() { m_qualityLabel->setText(FormatInt(m_jpegQuality)); }

// Only the quality follows the slider: the size edits keep what the user
// typed into them.
void CJpegSettingDlg::OnHScroll() {
  m_jpegQuality = m_qualitySlider->value();
  RefreshQualityText();
}

void CJpegSettingDlg::OnStrokesClicked() {
  auto* box = qobject_cast<QCheckBox*>(GetDlgItem(IDC_JPEG_STROKES));
  // A missing box counts as unchecked, so the flag is always 0 or 1.
  m_renderStrokes = box != nullptr && box->isChecked() ? 1 : 0;
}
