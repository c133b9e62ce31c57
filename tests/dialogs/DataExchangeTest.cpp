// The data-exchange helper: parsing and formatting of numbers as the
// framework does it, the range checks with the framework's messages, focus
// on the refused control, and the end of a pass at its first refusal.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "app/dialogs/CDialog.h"
#include "app/dialogs/DataExchange.h"
#include "platform/MessageBox.h"

namespace {

using namespace dlg;
using dialogtest::Type;

// A dialog with one field of every kind, each with a range, in this order.
class ExchangeDialog : public CDialog {
public:
  // Resource numbers 100 to 104, one per control in field order; the tests reach each control
  // through them with Type, Text, Button and GetDlgItem.
  enum { kInt = 100, kUInt, kDouble, kText, kCheck };

  // Control registers each widget under its number and name and hands the widget back, so it goes
  // straight into the layout, in the order DoDataExchange visits the fields.
  ExchangeDialog() : CDialog(1, nullptr) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Control(new QLineEdit(this), kInt, "IDC_INT"));
    layout->addWidget(Control(new QLineEdit(this), kUInt, "IDC_UINT"));
    layout->addWidget(Control(new QLineEdit(this), kDouble, "IDC_DOUBLE"));
    layout->addWidget(Control(new QLineEdit(this), kText, "IDC_TEXT"));
    layout->addWidget(Control(new QCheckBox(this), kCheck, "IDC_CHECK"));
  }

  // Every default passes its check: 20 and 1 are the lowest values allowed, 0.5 lies inside 0 to
  // 180 and "name" has 4 of 5 characters, so an untouched dialog reads back with no refusal.
  int m_int = 20;
  unsigned int m_uint = 1;
  double m_double = 0.5;
  std::string m_text = "name";
  int m_check = 0;

protected:
  // Each DDX line moves one member in the pass's direction and the DDV after it checks that
  // member; a refusal ends the pass there, so the check box, read last, stays unread when any
  // field above it is refused.
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Text(pDX, kInt, m_int);
    DDV_MinMaxInt(pDX, m_int, 20, 2000);
    DDX_Text(pDX, kUInt, m_uint);
    DDV_MinMaxUInt(pDX, m_uint, 1, 1000);
    DDX_Text(pDX, kDouble, m_double);
    DDV_MinMaxDouble(pDX, m_double, 0.0, 180.0);
    DDX_Text(pDX, kText, m_text);
    DDV_MaxChars(pDX, m_text, 5);
    DDX_Check(pDX, kCheck, m_check);
  }
};

// One table drives all three parsers on the same text: surrounding blanks and a leading + are
// taken, while inner blanks, trailing letters, hex, inf, nan and out-of-range numbers are refused.
TEST(DataExchangeParse, NumbersAreReadAsTheFrameworkReadsThem) {
  const struct {
    const char* text;
    bool intOk;
    int intValue;
    bool uintOk;
    bool doubleOk;
    double doubleValue;
  } cases[] = {
      {"42", true, 42, true, true, 42.0},
      {"  42\t", true, 42, true, true, 42.0},
      {"+7", true, 7, true, true, 7.0},
      {"-3", true, -3, false, true, -3.0},
      {"", false, 0, false, false, 0.0},
      {"   ", false, 0, false, false, 0.0},
      {"12a", false, 0, false, false, 0.0},
      {"1 2", false, 0, false, false, 0.0},
      {"2.5", false, 0, false, true, 2.5},
      {"1e3", false, 0, false, true, 1000.0},
      {".5", false, 0, false, true, 0.5},
      {"2147483647", true, 2147483647, true, true, 2147483647.0},
      {"2147483648", false, 0, true, true, 2147483648.0},
      {"99999999999", false, 0, false, true, 99999999999.0},
      {"+-1", false, 0, false, false, 0.0},
      {"inf", false, 0, false, false, 0.0},
      {"nan", false, 0, false, false, 0.0},
      {"1e999", false, 0, false, false, 0.0},
      {"0x10", false, 0, false, false, 0.0},
  };
  for (const auto& c : cases) {
    // Start values that differ from every expected result, so a parse that succeeds has to write
    // its output for the checks to pass.
    int i = -99;
    unsigned int u = 99;
    double d = -99.0;
    const QString text = QString::fromLatin1(c.text);
    // ParseInt takes only values that fit an int: "2147483647" passes, "2147483648" is one past
    // the top and fails, though ParseUInt still takes it.
    EXPECT_EQ(ParseInt(text, i), c.intOk) << c.text;
    if (c.intOk) {
      EXPECT_EQ(i, c.intValue) << c.text;
    }
    // ParseUInt refuses "-3" rather than wrapping it to a large unsigned value.
    EXPECT_EQ(ParseUInt(text, u), c.uintOk) << c.text;
    EXPECT_EQ(ParseDouble(text, d), c.doubleOk) << c.text;
    if (c.doubleOk) {
      EXPECT_DOUBLE_EQ(d, c.doubleValue) << c.text;
    }
    if (!c.doubleOk) {
      EXPECT_EQ(d, -99.0) << "a refused text leaves the value alone: " << c.text;
    }
  }
}

// FormatDouble keeps up to fifteen significant digits and drops trailing zeros: 180.0 shows as
// "180", 2π/3 as "2.0943951023932", and 100.1f widened to double shows its float error; small
// values use an exponent, as in "1e-07".
TEST(DataExchangeFormat, DoublesShowFifteenSignificantDigits) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {1.0, "1"},
      {0.0, "0"},
      {0.5, "0.5"},
      {180.0, "180"},
      {3.141592653589793 * 2.0 / 3.0, "2.0943951023932"},
      {100.1f, "100.099998474121"},
      {1e-7, "1e-07"},
      {-12.25, "-12.25"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDouble(c.value).toStdString(), c.text) << c.value;
  EXPECT_EQ(FormatInt(-5).toStdString(), "-5");
  EXPECT_EQ(FormatUInt(4000000000u).toStdString(), "4000000000");
}

// FormatFloat shows the shortest text that parses back to the same float: 100.1f shows as "100.1",
// not as FormatDouble's longer text, and 123456789.0f shows as "123456792" because that is the
// float actually stored.
TEST(DataExchangeFormat, FloatsShowTheShortestTextThatReadsBackTheSameFloat) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {0.05f, "0.05"},
      {0.99999994f, "0.99999994"},
      {1000.003f, "1000.003"},
      {100.1f, "100.1"},
      {-12.25f, "-12.25"},
      {0.0f, "0"},
      {3.4e38f, "3.4e+38"},
      {1000.0f, "1000"},
      {123456789.0f, "123456792"},
      {1e-5f, "1e-05"},
  };
  for (const auto& c : cases) {
    const QString text = FormatFloat(double(c.value));
    EXPECT_EQ(text.toStdString(), c.text) << c.value;
    double back = 0.0;
    // The round trip is the rule under test: parsing the text and narrowing to float must give
    // back the exact float; the ASSERT ends the test at a text that does not parse.
    ASSERT_TRUE(ParseFloat(text, back)) << c.text;
    EXPECT_EQ(float(back), c.value) << c.text;
  }
}

// The products are doubles that need not equal any float exactly; the expected texts are those of
// the float they come from, so 5 × 0.01f shows as "0.05" and 100 × 0.01f as "1".
TEST(DataExchangeFormat, AFloatProductKeptInADoubleShowsAsItsFloat) {
  // A model reader's percentages times the single-precision 0.01.
  EXPECT_EQ(FormatFloat(5 * double(0.01f)).toStdString(), "0.05");
  EXPECT_EQ(FormatFloat(100 * double(0.01f)).toStdString(), "1");
  EXPECT_EQ(FormatFloat(double(1000.003f)).toStdString(), "1000.003");
}

// ParseFloat takes only finite values within float range: 3.4028234e38 and -3.4e38 pass, 1e39 and
// -1e39 fail though a double holds them, and a refused text leaves the output at -99.
TEST(DataExchangeParse, FloatFieldsTakeOnlyWhatAFloatCanHold) {
  const struct {
    const char* text;
    bool ok;
  } cases[] = {
      {"1e38", true},      {"-3.4e38", true}, {"3.4028234e38", true}, {"1e39", false},
      {"-1e39", false},    {"1e309", false},  {"inf", false},        {"nan", false},
      {"12.5", true},      {"x", false},
  };
  for (const auto& c : cases) {
    double value = -99.0;
    EXPECT_EQ(ParseFloat(QString::fromLatin1(c.text), value), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(value, -99.0) << c.text;
    }
  }
}

// One float field and one field of view with its two ends refused.
class FloatDialog : public CDialog {
public:
  enum { kFloat = 200, kAngle };
  FloatDialog() : CDialog(1, nullptr) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Control(new QLineEdit(this), kFloat, "IDC_FLOAT"));
    layout->addWidget(Control(new QLineEdit(this), kAngle, "IDC_ANGLE"));
  }
  // The float 0.05f widened to double, which is not the double 0.05; the first test below tells
  // the two apart.
  double m_float = double(0.05f);
  double m_angle = 45.0;

protected:
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_TextFloat(pDX, kFloat, m_float);
    DDX_TextFloat(pDX, kAngle, m_angle);
    DDV_OpenRangeDouble(pDX, m_angle, 0.0, 180.0);
  }
};

TEST(DataExchange, AFloatFieldLeftAloneGivesBackItsValueUnrounded) {
  FloatDialog dialog;
  ASSERT_TRUE(dialog.UpdateData(false));
  EXPECT_EQ(dialog.GetDlgItem(FloatDialog::kFloat)->property("text").toString().toStdString(), "0.05");
  // The member changes between writing and reading, yet the read gives back double(0.05f): an
  // unedited field returns the value it was given, not the member's current value and not a parse
  // of "0.05".
  dialog.m_float = 7.0;
  ASSERT_TRUE(dialog.UpdateData(true));
  EXPECT_EQ(dialog.m_float, double(0.05f));
  // An edited field takes the number typed.
  Type(dialog, FloatDialog::kFloat, "0.05 ");
  // Typed text, trailing blank included, is parsed, giving the double 0.05 rather than
  // double(0.05f).
  ASSERT_TRUE(dialog.UpdateData(true));
  EXPECT_EQ(dialog.m_float, 0.05);
}

// A fresh dialog for each text, so no earlier refusal carries over; both ends and values beyond
// them get the closed range's message, values inside get none.
TEST(DataExchange, AnOpenRangeRefusesItsEndsOnly) {
  const struct {
    const char* text;
    bool ok;
  } cases[] = {{"0", false}, {"180", false}, {"-0.5", false}, {"180.5", false},
               {"0.001", true}, {"179.999", true}, {"90", true}};
  for (const auto& c : cases) {
    FloatDialog dialog;
    ASSERT_TRUE(dialog.UpdateData(false));
    Type(dialog, FloatDialog::kAngle, QString::fromLatin1(c.text));
    platform::MessageBoxRecorder recorder;
    EXPECT_EQ(dialog.UpdateData(true), c.ok) << c.text;
    EXPECT_EQ(recorder.Texts(), c.ok ? std::vector<std::string>{}
                                     : std::vector<std::string>{
                                           "Please enter a number between 0 and 180."})
        << c.text;
  }
}

// Values go to the controls, then each field takes the top of its range; the read accepts them
// all, so the ranges include their ends, and " 1000 " with blanks is taken.
TEST(DataExchange, MembersGoToTheControlsAndBack) {
  ExchangeDialog dialog;
  dialog.m_int = 150;
  dialog.m_uint = 7;
  dialog.m_double = 2.25;
  dialog.m_text = "abc";
  dialog.m_check = 1;
  ASSERT_TRUE(dialog.UpdateData(false));
  EXPECT_EQ(dialogtest::Text(dialog, ExchangeDialog::kInt), "150");
  EXPECT_EQ(dialogtest::Text(dialog, ExchangeDialog::kUInt), "7");
  EXPECT_EQ(dialogtest::Text(dialog, ExchangeDialog::kDouble), "2.25");
  EXPECT_EQ(dialogtest::Text(dialog, ExchangeDialog::kText), "abc");
  EXPECT_TRUE(dialogtest::Checked(dialog, ExchangeDialog::kCheck));

  Type(dialog, ExchangeDialog::kInt, "2000");
  Type(dialog, ExchangeDialog::kUInt, " 1000 ");
  Type(dialog, ExchangeDialog::kDouble, "180");
  Type(dialog, ExchangeDialog::kText, "abcde");
  dialogtest::Button(dialog, ExchangeDialog::kCheck)->setChecked(false);
  platform::MessageBoxRecorder recorder;
  ASSERT_TRUE(dialog.UpdateData(true));
  EXPECT_TRUE(recorder.Texts().empty());
  EXPECT_EQ(dialog.m_int, 2000);
  EXPECT_EQ(dialog.m_uint, 1000u);
  EXPECT_EQ(dialog.m_double, 180.0);
  EXPECT_EQ(dialog.m_text, "abcde");
  EXPECT_EQ(dialog.m_check, 0);
}

// Each case spoils one field of a fresh dialog: text that is no number gets "an integer." or "a
// number.", a negative in the unsigned field gets "a positive integer.", and a number outside gets
// the range.
TEST(DataExchange, RefusalsShowTheFrameworkMessageAndFocusTheControl) {
  const struct {
    int control;
    const char* text;
    const char* message;
  } cases[] = {
      {ExchangeDialog::kInt, "19", "Please enter an integer between 20 and 2000."},
      {ExchangeDialog::kInt, "2001", "Please enter an integer between 20 and 2000."},
      {ExchangeDialog::kInt, "twenty", "Please enter an integer."},
      {ExchangeDialog::kInt, "", "Please enter an integer."},
      {ExchangeDialog::kInt, "20.5", "Please enter an integer."},
      {ExchangeDialog::kUInt, "0", "Please enter an integer between 1 and 1000."},
      {ExchangeDialog::kUInt, "-1", "Please enter a positive integer."},
      {ExchangeDialog::kDouble, "180.5", "Please enter a number between 0 and 180."},
      {ExchangeDialog::kDouble, "-0.001", "Please enter a number between 0 and 180."},
      {ExchangeDialog::kDouble, "x", "Please enter a number."},
      {ExchangeDialog::kText, "abcdef", "Please enter no more than 5 characters."},
  };
  for (const auto& c : cases) {
    ExchangeDialog dialog;
    dialog.show();
    dialog.UpdateData(false);
    Type(dialog, c.control, QString::fromLatin1(c.text));
    // A later field that would be read: it stays unread after the refusal.
    dialogtest::Button(dialog, ExchangeDialog::kCheck)->setChecked(true);
    platform::MessageBoxRecorder recorder;
    // One message per refusal, and the refused control takes the focus.
    EXPECT_FALSE(dialog.UpdateData(true)) << c.text;
    EXPECT_EQ(recorder.Texts(), std::vector<std::string>{c.message}) << c.text;
    EXPECT_EQ(dialog.focusWidget(), dialog.GetDlgItem(c.control)) << c.text;
    EXPECT_EQ(dialog.m_check, 0) << "the pass ends at its first refusal: " << c.text;
  }
}

// An unedited text field returns its member's bytes exactly, whatever their encoding; an edited
// one comes back as UTF-8.
TEST(DataExchange, TextsKeepTheirBytesUnlessEdited) {
  ExchangeDialog dialog;
  // A name that is no UTF-8 (a GBK-encoded one, say) comes back unchanged.
  dialog.m_text = std::string("\xC3\xFB\xD7\xD6", 4);
  dialog.UpdateData(false);
  ASSERT_TRUE(dialog.UpdateData(true));
  EXPECT_EQ(dialog.m_text, std::string("\xC3\xFB\xD7\xD6", 4));

  // Edited text comes back as UTF-8, counted in characters.
  Type(dialog, ExchangeDialog::kText, QString::fromUtf8("\xC3\xA9t\xC3\xA9s!"));  // "étés!"
  ASSERT_TRUE(dialog.UpdateData(true));
  EXPECT_EQ(dialog.m_text, "\xC3\xA9t\xC3\xA9s!");
  // The text is 7 bytes but 5 characters, each é taking two bytes in UTF-8; DDV_MaxChars with its
  // limit of 5 let it through, so it counts characters.
  EXPECT_EQ(CharacterCount(dialog.m_text), 5);
}

// A single-shot timer with delay 0 runs once DoModal's event loop is going, so the checks inside
// see the dialog as it is shown.
TEST(DataExchange, DoModalAnswersOkOrCancel) {
  ExchangeDialog dialog;
  dialog.m_int = 100;
  QTimer::singleShot(0, &dialog, [&] {
    EXPECT_EQ(dialogtest::Text(dialog, ExchangeDialog::kInt), "100") << "initialised before it shows";
    dialog.accept();
  });
  EXPECT_EQ(dialog.DoModal(), platform::IDOK);

  // A refused OK keeps the dialog running; Esc then ends it.
  platform::MessageBoxRecorder recorder;
  // accept() with a refused field shows the range message and leaves the dialog open; reject()
  // then ends DoModal with IDCANCEL.
  QTimer::singleShot(0, &dialog, [&] {
    Type(dialog, ExchangeDialog::kInt, "5");
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    dialog.reject();
  });
  EXPECT_EQ(dialog.DoModal(), platform::IDCANCEL);
  EXPECT_EQ(recorder.Texts(), std::vector<std::string>{"Please enter an integer between 20 and 2000."});
}

// Range checks act only when reading: writing 5, below the minimum of 20, succeeds with no message
// and puts "5" in the field.
TEST(DataExchange, ChecksActOnlyWhenReading) {
  ExchangeDialog dialog;
  dialog.m_int = 5;  // out of range, but writing it is no refusal
  platform::MessageBoxRecorder recorder;
  EXPECT_TRUE(dialog.UpdateData(false));
  EXPECT_TRUE(recorder.Texts().empty());
  EXPECT_EQ(dialogtest::Text(dialog, ExchangeDialog::kInt), "5");
}

// OnOK reads the fields first: with "1" the read is refused and the modal result stays 0; with
// "20" it closes with IDOK. reject() on a new dialog gives IDCANCEL.
TEST(DataExchange, OkClosesOnlyWhenEveryFieldIsValid) {
  ExchangeDialog dialog;
  dialog.UpdateData(false);
  Type(dialog, ExchangeDialog::kInt, "1");
  platform::MessageBoxRecorder recorder;
  dialog.OnOK();
  EXPECT_EQ(dialog.GetModalResult(), 0);
  Type(dialog, ExchangeDialog::kInt, "20");
  dialog.OnOK();
  EXPECT_EQ(dialog.GetModalResult(), platform::IDOK);
  ExchangeDialog other;
  other.reject();
  EXPECT_EQ(other.GetModalResult(), platform::IDCANCEL);
}

}  // namespace
