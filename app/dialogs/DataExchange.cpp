/*
 * Moves values between dialog members and controls. With m_bSaveAndValidate false, each DDX call
 * writes a formatted value into its control; with it true, each reads and parses the control's
 * text. A parse or range failure shows a warning, marks the exchange failed and focuses the last
 * prepared control. Every DDX and DDV call returns at once after that. DDV checks run only when
 * saving and test the value the preceding DDX just read. Text and float fields keep what they
 * showed in widget properties, so an untouched field returns its exact original value.
 */
#include "app/dialogs/DataExchange.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVariant>

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <type_traits>

#include "app/dialogs/CDialog.h"
#include "platform/MessageBox.h"

namespace dlg {

namespace {

// The framework's prompts.
constexpr const char* kParseInt = "Please enter an integer.";
constexpr const char* kParseUInt = "Please enter a positive integer.";
constexpr const char* kParseReal = "Please enter a number.";
// %1 and %2 are filled with the formatted bounds through QString::arg.
constexpr const char* kIntRange = "Please enter an integer between %1 and %2.";
constexpr const char* kRealRange = "Please enter a number between %1 and %2.";
constexpr const char* kMaxChars = "Please enter no more than %1 characters.";

// The bytes an edit was filled with, so that a text the user leaves alone
// goes back byte for byte even when it is no UTF-8.
constexpr const char* kBytesProperty = "dlgTextBytes";
// The text a float field was filled with and the value behind it, so that a
// field the user leaves alone gives back its value unrounded.
constexpr const char* kFloatTextProperty = "dlgFloatText";
constexpr const char* kFloatValueProperty = "dlgFloatValue";

// The warning is shown before the exchange is marked failed, so focus moves to the bad control
// after the message box closes.
void Prompt(CDataExchange* pDX, const QString& text) {
  platform::AfxMessageBox(text.toStdString(), platform::MB_OK | platform::MB_ICONWARNING);
  pDX->Fail();
}

// The number part of a text: without the blanks and tabs around it.
std::string Trimmed(const QString& text) {
  // Only spaces and tabs are stripped; a newline, for example, makes the parse fail. An all-blank
  // text becomes empty.
  std::string s = text.toStdString();
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const size_t last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

// Steps over one leading plus sign; false when no number can follow (the
// text ends, or a second sign follows the plus).
bool SkipPlus(const char*& begin, const char* end) {
  // from_chars takes no leading plus, so it is stepped over here. "+5" becomes "5"; "+-5", "++5"
  // and a lone "+" fail. A leading minus is left for from_chars.
  if (begin != end && *begin == '+') {
    ++begin;
    if (begin != end && (*begin == '+' || *begin == '-')) return false;
  }
  return begin != end;
}

template <class T>
bool ParseWhole(const std::string& s, T& value) {
  if (s.empty()) return false;
  const char* begin = s.data();
  const char* end = s.data() + s.size();
  // A minus is refused for unsigned targets, so "-1" is a parse error for unsigned int.
  if (!SkipPlus(begin, end) || (std::is_unsigned_v<T> && *begin == '-')) return false;
  T parsed{};
  // from_chars reports out of range for values beyond T, such as "4294967296" for unsigned int.
  // The ptr != end check catches trailing text such as "12ab" or "1.5".
  const auto [ptr, ec] = std::from_chars(begin, end, parsed);
  if (ec != std::errc() || ptr != end) return false;
  // The value is assigned only on success, so a failed parse leaves the member as it was.
  value = parsed;
  return true;
}

}  // namespace

CDataExchange::CDataExchange(CDialog* dialog, bool saveAndValidate)
    : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}

QWidget* CDataExchange::PrepareCtrl(int id) {
  // The control is remembered even when null, so Fail after a lookup miss sets no focus.
  m_lastControl = m_pDlgWnd != nullptr ? m_pDlgWnd->GetDlgItem(id) : nullptr;
  return m_lastControl;
}

void CDataExchange::Fail() {
  m_failed = true;
  if (m_lastControl == nullptr) return;
  m_lastControl->setFocus(Qt::OtherFocusReason);
  // Selecting the whole edit lets the user retype the value at once.
  if (auto* edit = qobject_cast<QLineEdit*>(m_lastControl)) edit->selectAll();
}

QString FormatInt(int value) { return QString::number(value); }
QString FormatUInt(unsigned int value) { return QString::number(value); }
QString FormatDouble(double value) {
  char buffer[64];
  // Fifteen significant digits: 0.1 shows as "0.1" and 1e20 as "1e+20".
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  return QString::fromLatin1(buffer);
}

QString FormatFloat(double value) {
  // Values beyond float range become infinite here and fall back to the double format.
  const float single = static_cast<float>(value);
  if (!std::isfinite(single)) return FormatDouble(value);
  // Half the distance to the next float: a text read back closer than this
  // to the value gives the same float.
  const float magnitude = std::fabs(single);
  const double halfStep =
      (double(std::nextafter(magnitude, std::numeric_limits<float>::infinity())) - magnitude) / 2.0;
  // The fewest significant digits (a float needs at most nine) that read back so.
  char buffer[64];
  int digits = 1;
  // For 1.0f the next float is 1 + 2^-23, so halfStep is 2^-24, about 5.96e-8. For
  // 0.100000001490116 (0.1f widened), one digit gives "0.1", which converts back to the same
  // float, so the loop stops at 1. If nothing matches, the loop ends at 9.
  for (; digits < 9; ++digits) {
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    double back = 0.0;
    if (ec != std::errc() || std::from_chars(buffer, end, back).ec != std::errc()) continue;
    if (static_cast<float>(back) == single || std::fabs(back - value) < halfStep) break;
  }
  // Whole numbers up to nine digits show without an exponent ("1000", not "1e+03").
  const int exponent = value == 0.0 ? 0 : int(std::floor(std::log10(std::fabs(value))));
  if (exponent >= digits && exponent < 9) digits = exponent + 1;
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
  if (ec != std::errc()) return FormatDouble(value);
  return QString::fromLatin1(buffer, qsizetype(end - buffer));
}

bool ParseInt(const QString& text, int& value) { return ParseWhole(Trimmed(text), value); }
bool ParseUInt(const QString& text, unsigned int& value) { return ParseWhole(Trimmed(text), value); }

bool ParseDouble(const QString& text, double& value) {
  const std::string s = Trimmed(text);
  if (s.empty()) return false;
  const char* begin = s.data();
  const char* end = s.data() + s.size();
  if (!SkipPlus(begin, end)) return false;
  double parsed = 0.0;
  const auto [ptr, ec] = std::from_chars(begin, end, parsed);
  // Infinities and not-a-number are no values any field can hold.
  if (ec != std::errc() || ptr != end || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

bool ParseFloat(const QString& text, double& value) {
  double parsed = 0.0;
  // A value outside plus or minus FLT_MAX cannot become a float, so it is refused as a parse
  // error, not a range error.
  if (!ParseDouble(text, parsed) || std::fabs(parsed) > double(FLT_MAX)) return false;
  value = parsed;
  return true;
}

QString ToQString(const std::string& bytes) { return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())); }

int CharacterCount(const std::string& bytes) {
  const QString text = ToQString(bytes);
  // Bytes that are not valid UTF-8 do not survive the round trip. Then each byte counts as one
  // character.
  if (text.toUtf8() != QByteArray(bytes.data(), qsizetype(bytes.size()))) return int(bytes.size());
  // Counts code points, not UTF-16 units, so a character outside the basic plane counts once.
  return int(text.toUcs4().size());
}

QString GetWindowText(const QWidget* control) {
  if (auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text();
  if (auto* label = qobject_cast<const QLabel*>(control)) return label->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
  if (auto* combo = qobject_cast<const QComboBox*>(control)) return combo->currentText();
  // Other widgets fall back to their window title, and a null control reads as empty text, which
  // the number parsers reject.
  return control != nullptr ? control->windowTitle() : QString();
}

void SetWindowText(QWidget* control, const QString& text) {
  if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    edit->setText(text);
  } else if (auto* label = qobject_cast<QLabel*>(control)) {
    label->setText(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    button->setText(text);
  } else if (control != nullptr) {
    control->setWindowTitle(text);
  }
}

void DDX_Text(CDataExchange* pDX, int id, int& value) {
  if (pDX->Failed()) return;
  QWidget* control = pDX->PrepareCtrl(id);
  if (!pDX->m_bSaveAndValidate) {
    SetWindowText(control, FormatInt(value));
  } else if (!ParseInt(GetWindowText(control), value)) {
    Prompt(pDX, QString::fromLatin1(kParseInt));
  }
}

void DDX_Text(CDataExchange* pDX, int id, unsigned int& value) {
  if (pDX->Failed()) return;
  QWidget* control = pDX->PrepareCtrl(id);
  if (!pDX->m_bSaveAndValidate) {
    SetWindowText(control, FormatUInt(value));
  } else if (!ParseUInt(GetWindowText(control), value)) {
    Prompt(pDX, QString::fromLatin1(kParseUInt));
  }
}

void DDX_Text(CDataExchange* pDX, int id, double& value) {
  if (pDX->Failed()) return;
  QWidget* control = pDX->PrepareCtrl(id);
  if (!pDX->m_bSaveAndValidate) {
    SetWindowText(control, FormatDouble(value));
  } else if (!ParseDouble(GetWindowText(control), value)) {
    Prompt(pDX, QString::fromLatin1(kParseReal));
  }
}

void DDX_TextFloat(CDataExchange* pDX, int id, double& value) {
  if (pDX->Failed()) return;
  QWidget* control = pDX->PrepareCtrl(id);
  if (!pDX->m_bSaveAndValidate) {
    const QString text = FormatFloat(value);
    if (control != nullptr) {
      // The shown text and the exact value are stored on the control. A value of 0.100000001490116
      // shows as "0.1", and if left untouched it comes back as 0.100000001490116, not 0.1.
      control->setProperty(kFloatTextProperty, text);
      control->setProperty(kFloatValueProperty, value);
    }
    SetWindowText(control, text);
    return;
  }
  const QString text = GetWindowText(control);
  double parsed = 0.0;
  // The text is parsed before the comparison, so even an untouched text must still be a valid
  // float.
  if (!ParseFloat(text, parsed)) {
    Prompt(pDX, QString::fromLatin1(kParseReal));
    return;
  }
  const QVariant shown = control != nullptr ? control->property(kFloatTextProperty) : QVariant();
  if (shown.isValid() && shown.toString() == text)
    value = control->property(kFloatValueProperty).toDouble();
  else
    value = parsed;
}

void DDX_Text(CDataExchange* pDX, int id, std::string& value) {
  if (pDX->Failed()) return;
  QWidget* control = pDX->PrepareCtrl(id);
  // A missing control leaves the string untouched in both directions, unlike the number fields.
  if (control == nullptr) return;
  if (!pDX->m_bSaveAndValidate) {
    // The raw bytes are kept, so a string the edit can show only in altered form comes back byte
    // for byte while its text is unchanged.
    control->setProperty(kBytesProperty, QByteArray(value.data(), qsizetype(value.size())));
    SetWindowText(control, ToQString(value));
    return;
  }
  const QString text = GetWindowText(control);
  const QByteArray original = control->property(kBytesProperty).toByteArray();
  // When the text still equals the decoded original, the original bytes return; otherwise the
  // edited text is encoded as UTF-8.
  if (text == QString::fromUtf8(original)) {
    value.assign(original.constData(), size_t(original.size()));
  } else {
    value = text.toStdString();
  }
}

void DDX_Check(CDataExchange* pDX, int id, int& value) {
  if (pDX->Failed()) return;
  auto* box = qobject_cast<QAbstractButton*>(pDX->PrepareCtrl(id));
  // A control that is not a button leaves the value unchanged in both directions.
  if (box == nullptr) return;
  if (pDX->m_bSaveAndValidate) {
    value = box->isChecked() ? 1 : 0;
  } else {
    box->setChecked(value != 0);
  }
}

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minValue, int maxValue) {
  if (pDX->Failed() || !pDX->m_bSaveAndValidate) return;
  // With the bounds 20 and 20000, a 19 prompts "Please enter an integer between 20 and 20000."
  if (value < minValue || value > maxValue)
    Prompt(pDX, QString::fromLatin1(kIntRange).arg(FormatInt(minValue), FormatInt(maxValue)));
}

void DDV_MinMaxUInt(CDataExchange* pDX, unsigned int value, unsigned int minValue, unsigned int maxValue) {
  if (pDX->Failed() || !pDX->m_bSaveAndValidate) return;
  if (value < minValue || value > maxValue)
    Prompt(pDX, QString::fromLatin1(kIntRange).arg(FormatUInt(minValue), FormatUInt(maxValue)));
}

static void PromptRealRange(CDataExchange* pDX, double minValue, double maxValue) {
  Prompt(pDX, QString::fromLatin1(kRealRange).arg(FormatDouble(minValue), FormatDouble(maxValue)));
}

void DDV_MinMaxDouble(CDataExchange* pDX, double value, double minValue, double maxValue) {
  if (pDX->Failed() || !pDX->m_bSaveAndValidate) return;
  // The check is written as a negated conjunction, so a NaN fails it too.
  if (!(value >= minValue && value <= maxValue)) PromptRealRange(pDX, minValue, maxValue);
}

void DDV_OpenRangeDouble(CDataExchange* pDX, double value, double minValue, double maxValue) {
  if (pDX->Failed() || !pDX->m_bSaveAndValidate) return;
  // In an open range the bounds themselves fail; 0 is refused for the range 0 to 1.
  if (!(value > minValue && value < maxValue)) PromptRealRange(pDX, minValue, maxValue);
}

void DDV_MaxChars(CDataExchange* pDX, const std::string& value, int maxChars) {
  if (pDX->Failed() || !pDX->m_bSaveAndValidate) return;
  // Counts characters, except for strings that are not valid UTF-8, where bytes are counted.
  if (CharacterCount(value) > maxChars) Prompt(pDX, QString::fromLatin1(kMaxChars).arg(maxChars));
}

}  // namespace dlg
