#pragma once
// Dialog data exchange: members to controls and back, with the framework's
// range checks and its messages. Reading (saving) parses the control's text;
// a text that is not a number, or a value out of its range, shows the
// framework's message, puts the focus back on the control and fails the
// exchange, after which every further exchange of the same pass does nothing.
// Range checks act only while reading. Texts are not cut while typed: a
// text longer than its field allows is refused on OK, so nothing (a chosen
// path, say) is ever shortened behind the user's back.

#include <string>

#include <QString>

class QWidget;

namespace dlg {

class CDialog;

class CDataExchange {
public:
  CDataExchange(CDialog* dialog, bool saveAndValidate);

  // The control of that number, remembered as the one a later range check
  // refers to; null when the dialog has none.
  QWidget* PrepareCtrl(int id);
  // After the message has been shown: focus (and select) the last control
  // and fail the exchange.
  void Fail();
  bool Failed() const { return m_failed; }

  const bool m_bSaveAndValidate;
  CDialog* const m_pDlgWnd;

private:
  QWidget* m_lastControl = nullptr;
  bool m_failed = false;
};

void DDX_Text(CDataExchange* pDX, int id, int& value);
void DDX_Text(CDataExchange* pDX, int id, unsigned int& value);
void DDX_Text(CDataExchange* pDX, int id, double& value);
void DDX_Text(CDataExchange* pDX, int id, std::string& value);
// A double that holds a float (a camera key's coordinates, a material read
// from a model file): shown with a float's precision, refused beyond the
// float range, and kept exactly as it was when its text is left alone.
void DDX_TextFloat(CDataExchange* pDX, int id, double& value);
void DDX_Check(CDataExchange* pDX, int id, int& value);

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minValue, int maxValue);
void DDV_MinMaxUInt(CDataExchange* pDX, unsigned int value, unsigned int minValue, unsigned int maxValue);
void DDV_MinMaxDouble(CDataExchange* pDX, double value, double minValue, double maxValue);
// The same range, its two ends excluded (with the same message).
void DDV_OpenRangeDouble(CDataExchange* pDX, double value, double minValue, double maxValue);
void DDV_MaxChars(CDataExchange* pDX, const std::string& value, int maxChars);

// The framework's texts of numbers: "%d", "%u" and "%.15g".
QString FormatInt(int value);
QString FormatUInt(unsigned int value);
QString FormatDouble(double value);
// The shortest text that reads back as the same float.
QString FormatFloat(double value);
// Parsing as the exchange reads a control: blanks around the number allowed,
// nothing else; false when the text is no number of that kind (or does not
// fit it).
bool ParseInt(const QString& text, int& value);
bool ParseUInt(const QString& text, unsigned int& value);
bool ParseDouble(const QString& text, double& value);
// A number a float can hold: finite and no larger than the largest float.
bool ParseFloat(const QString& text, double& value);

// Names and other texts are kept as bytes; shown as UTF-8.
QString ToQString(const std::string& bytes);
// The number of characters a text of bytes shows (bytes when it is no UTF-8).
int CharacterCount(const std::string& bytes);

// Window texts of the controls the dialogs use (edits, statics, buttons,
// combo boxes).
QString GetWindowText(const QWidget* control);
void SetWindowText(QWidget* control, const QString& text);

}  // namespace dlg
