/*
 * Runs modal dialogs on QDialog in the framework's call order. DoModal clears the result, calls
 * OnInitDialog, which writes the members into the controls through UpdateData(false), then runs
 * exec. The OK and Cancel buttons and QDialog's accept and reject all go through OnOK and
 * OnCancel, which end with EndDialog. Controls are found through an integer property that is set
 * when they are named.
 */
#include "app/dialogs/CDialog.h"

#include <QFontMetrics>
#include <QPushButton>
#include <QVariant>

#include "app/dialogs/DataExchange.h"
#include "app/dialogs/DialogResource.h"
#include "platform/MessageBox.h"

namespace dlg {

namespace {
// The alphabet whose average width gives the horizontal base unit.
constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// The dynamic property under which each control keeps its resource number for GetDlgItem.
constexpr const char* kIdProperty = "dlgCtrlId";
}  // namespace

DialogBaseUnits::DialogBaseUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  // Example: an alphabet 260 pixels wide gives 260 / 26 = 10, then (10 + 1) / 2 = 5. Both bases
  // stay at least 1.
  m_baseX = std::max(1, (metrics.horizontalAdvance(kAlphabet) / 26 + 1) / 2);
  m_baseY = std::max(1, metrics.height());
}

CDialog::CDialog(int resourceId, QWidget* parent) : QDialog(parent), m_resourceId(resourceId) {
  setModal(true);
}

CDialog::~CDialog() = default;

int CDialog::DoModal() {
  m_modalResult = 0;
  // The virtual call is made here and not in the constructor, so that a subclass's override runs.
  OnInitDialog();
  const int result = exec();
  // Any result other than IDOK reads as IDCANCEL.
  return result == platform::IDOK ? platform::IDOK : platform::IDCANCEL;
}

bool CDialog::OnInitDialog() {
  UpdateData(false);
  return true;
}

void CDialog::OnOK() {
  if (!UpdateData(true)) return;
  EndDialog(platform::IDOK);
}

void CDialog::OnCancel() { EndDialog(platform::IDCANCEL); }

bool CDialog::UpdateData(bool saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  // A fresh exchange is made for each call, so a refusal does not carry over to the next call.
  DoDataExchange(&dx);
  return !dx.Failed();
}

void CDialog::EndDialog(int result) {
  m_modalResult = result;
  done(result);
}

QWidget* CDialog::GetDlgItem(int id) const {
  // Searches all descendants and the first match wins, so ids must be unique within a dialog. It
  // returns nullptr when no control has the id.
  for (QWidget* child : findChildren<QWidget*>()) {
    const QVariant value = child->property(kIdProperty);
    if (value.isValid() && value.toInt() == id) return child;
  }
  return nullptr;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::PlaceDu(QWidget* widget, int x, int y, int cx, int cy) const {
  // The base units are measured from the dialog's current font on each call.
  const DialogBaseUnits units(font());
  widget->setGeometry(units.Rect(x, y, cx, cy));
}

void CDialog::SetSizeDu(int cx, int cy) {
  const DialogBaseUnits units(font());
  setFixedSize(units.X(cx), units.Y(cy));
}

QPushButton* CDialog::MakeOkButton() {
  auto* button = Control(new QPushButton(QStringLiteral("OK"), this), IDC_OK, "IDOK");
  // Default plus auto-default makes Return press OK.
  button->setDefault(true);
  button->setAutoDefault(true);
  connect(button, &QPushButton::clicked, this, [this] { OnOK(); });
  return button;
}

QPushButton* CDialog::MakeCancelButton() {
  auto* button = Control(new QPushButton(QStringLiteral("Cancel"), this), IDC_CANCEL, "IDCANCEL");
  // Not auto-default, so Return still presses OK while Cancel has the focus.
  button->setAutoDefault(false);
  connect(button, &QPushButton::clicked, this, [this] { OnCancel(); });
  return button;
}

void CDialog::NameControl(QWidget* widget, int id, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setProperty(kIdProperty, id);
}

}  // namespace dlg
