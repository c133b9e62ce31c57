/*
 * Collects the settings of an SWF export: size, frame range, mode, strokes and output file. The
 * controls are placed in dialog units. The two mode boxes act as a pair: each click sets the other
 * box to its opposite and enables the frame edits only in segment mode. OnOK first runs the field
 * checks, then CheckFrames tests the range against m_docFrameCount, and only then lets the base
 * close with IDOK.
 */
#include "app/dialogs/CExportSwfDlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/dialogs/CommonDialogs.h"
#include "app/dialogs/DataExchange.h"
#include "app/dialogs/DialogResource.h"
#include "platform/MessageBox.h"

using namespace dlg;

namespace {

constexpr const char* kInvalidFrames = "Invalid start/end frame setting.";
constexpr const char* kSwfFilter = "SWF Files (*.SWF)|*.swf|";

}  // namespace

CExportSwfDlg::CExportSwfDlg(QWidget* parent) : CDialog(IDD_EXPORT_SWF, parent) {
  setWindowTitle(QStringLiteral("Export SWF Setting Dialog"));
  SetSizeDu(222, 119);

  auto label = [this](const char* text, int x, int y, int cx) {
    auto* l = new QLabel(QString::fromLatin1(text), this);
    PlaceDu(l, x, y, cx, 8);
  };
  auto edit = [this](int id, const char* name, int x, int y, int cx) {
    auto* e = Control(new QLineEdit(this), id, name);
    PlaceDu(e, x, y, cx, 12);
  };
  auto check = [this](int id, const char* name, const char* text, int x, int y, int cx,
                      void (CExportSwfDlg::*handler)()) {
    auto* c = Control(new QCheckBox(QString::fromLatin1(text), this), id, name);
    PlaceDu(c, x, y, cx, 10);
    // Clicked fires only on user action and not on setChecked, so the handlers' SetChecked calls
    // do not call a handler back.
    connect(c, &QCheckBox::clicked, this, [this, handler] { (this->*handler)(); });
  };

  label("Movie Width", 7, 7, 58);
  edit(IDC_SWF_WIDTH, "IDC_SWF_WIDTH", 68, 7, 40);
  label("Movie Height", 7, 24, 58);
  edit(IDC_SWF_HEIGHT, "IDC_SWF_HEIGHT", 68, 24, 40);
  check(IDC_SWF_CURRENT_FRAME, "IDC_SWF_CURRENT_FRAME", "Render Current Frame", 7, 39, 96,
        &CExportSwfDlg::OnCurrentFrameClicked);
  check(IDC_SWF_SEGMENT, "IDC_SWF_SEGMENT", "Render Segment", 7, 50, 72, &CExportSwfDlg::OnSegmentClicked);
  check(IDC_SWF_STROKES, "IDC_SWF_STROKES", "Export Strokes", 7, 62, 72, &CExportSwfDlg::OnStrokesClicked);
  label("Start Frame", 112, 8, 46);
  edit(IDC_SWF_START_FRAME, "IDC_SWF_START_FRAME", 161, 7, 54);
  label("End Frame", 113, 26, 46);
  edit(IDC_SWF_END_FRAME, "IDC_SWF_END_FRAME", 161, 25, 54);
  edit(IDC_SWF_FILE_NAME, "IDC_SWF_FILE_NAME", 7, 82, 178);
  auto* browse = Control(new QPushButton(QStringLiteral("..."), this), IDC_SWF_BROWSE, "IDC_SWF_BROWSE");
  // Not auto-default, so Return still presses OK while the browse button has the focus.
  browse->setAutoDefault(false);
  PlaceDu(browse, 189, 81, 26, 14);
  connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
  PlaceDu(MakeOkButton(), 56, 98, 50, 14);
  PlaceDu(MakeCancelButton(), 116, 98, 50, 14);
}

void CExportSwfDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_SWF_WIDTH, m_width);
  // Width and height must each lie in 20..2000.
  DDV_MinMaxInt(pDX, m_width, 20, 2000);
  DDX_Text(pDX, IDC_SWF_HEIGHT, m_height);
  DDV_MinMaxInt(pDX, m_height, 20, 2000);
  DDX_Text(pDX, IDC_SWF_FILE_NAME, m_fileName);
  DDV_MaxChars(pDX, m_fileName, 255);
  DDX_Check(pDX, IDC_SWF_CURRENT_FRAME, m_currentFrameOnly);
  DDX_Text(pDX, IDC_SWF_START_FRAME, m_startFrame);
  // Frames 0..10000 pass here; the test against the document's frames waits for CheckFrames.
  DDV_MinMaxUInt(pDX, m_startFrame, 0, 10000);
  DDX_Text(pDX, IDC_SWF_END_FRAME, m_endFrame);
  DDV_MinMaxUInt(pDX, m_endFrame, 0, 10000);
  DDX_Check(pDX, IDC_SWF_SEGMENT, m_renderSegment);
  DDX_Check(pDX, IDC_SWF_STROKES, m_renderStrokes);
}

bool CExportSwfDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  EnableFrameEdits();
  return true;
}

bool CExportSwfDlg::IsChecked(int id) const {
  auto* box = qobject_cast<QCheckBox*>(GetDlgItem(id));
  return box != nullptr && box->isChecked();
}

void CExportSwfDlg::SetChecked(int id, bool checked) {
  if (auto* box = qobject_cast<QCheckBox*>(GetDlgItem(id))) box->setChecked(checked);
}

void CExportSwfDlg::EnableFrameEdits() {
  // The start and end frame edits take input only when the current-frame box is off.
  const bool range = m_currentFrameOnly == 0;
  GetDlgItem(IDC_SWF_START_FRAME)->setEnabled(range);
  GetDlgItem(IDC_SWF_END_FRAME)->setEnabled(range);
}

// The boxes are read on their own: the edits may be half typed, and reading
// them here would refuse the click and put the members' old values back.
void CExportSwfDlg::OnCurrentFrameClicked() {
  m_currentFrameOnly = IsChecked(IDC_SWF_CURRENT_FRAME) ? 1 : 0;
  // A click on Current Frame turns Segment to the opposite state, so exactly one mode is on after
  // the click.
  m_renderSegment = m_currentFrameOnly ? 0 : 1;
  SetChecked(IDC_SWF_SEGMENT, m_renderSegment != 0);
  EnableFrameEdits();
}

void CExportSwfDlg::OnSegmentClicked() {
  m_renderSegment = IsChecked(IDC_SWF_SEGMENT) ? 1 : 0;
  // This mirrors the current-frame handler, so the pair again ends with exactly one mode on.
  m_currentFrameOnly = m_renderSegment ? 0 : 1;
  SetChecked(IDC_SWF_CURRENT_FRAME, m_currentFrameOnly != 0);
  EnableFrameEdits();
}

void CExportSwfDlg::OnStrokesClicked() { m_renderStrokes = IsChecked(IDC_SWF_STROKES) ? 1 : 0; }

void CExportSwfDlg::OnBrowse() {
  // The chooser starts at the file named in the dialog.
  std::string path;
  // The edit is read instead of m_fileName, because the member may lag what was typed.
  if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(IDC_SWF_FILE_NAME))) path = edit->text().toStdString();
  if (!ChooseSaveFile(this, kSwfFilter, path)) return;
  // Only the file name changes; what the user typed elsewhere stays.
  m_fileName = path;
  // A non-saving exchange writes just this one member into its edit.
  CDataExchange dx(this, false);
  DDX_Text(&dx, IDC_SWF_FILE_NAME, m_fileName);
}

bool CExportSwfDlg::CheckFrames() const {
  // Example with 100 frames: last is 99. Start 10 and end 50 pass. Start 50 and end 50 fail. End
  // 100 fails in segment mode.
  const unsigned int last = unsigned(m_docFrameCount) - 1u;
  // Even in current-frame mode, the start must be a frame of the document and the end must not be
  // 0.
  bool valid = m_startFrame <= last && m_endFrame != 0;
  if (valid && m_currentFrameOnly == 0) valid = m_startFrame < m_endFrame && m_endFrame <= last;
  // The refusal is reported here, so OnOK only returns.
  if (!valid) platform::AfxMessageBox(kInvalidFrames, platform::MB_OK);
  return valid;
}

void CExportSwfDlg::OnOK() {
  // A refused field keeps the dialog open with its own message alone.
  if (!UpdateData(true)) return;
  if (!CheckFrames()) return;
  // The base runs UpdateData once more before closing with IDOK.
  CDialog::OnOK();
}
