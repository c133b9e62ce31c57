#pragma once
// Base of the editing and export dialogs: a modal QDialog run with DoModal,
// which answers IDOK or IDCANCEL, with the framework's dialog protocol:
// OnInitDialog before the dialog shows, DoDataExchange between the members
// and the controls (UpdateData), OnOK and OnCancel behind the OK and Cancel
// buttons and the Esc key.
//
// Controls are found by their resource number (GetDlgItem); each carries its
// name as object name. Dialogs whose resource gives positions place their
// controls in dialog units, converted with the dialog font's base units.

#include <QDialog>

#include <QPushButton>

namespace dlg {

class CDataExchange;

// Dialog units to pixels: a horizontal unit is a quarter of the font's
// average character width, a vertical unit an eighth of its height.
class DialogBaseUnits {
public:
  explicit DialogBaseUnits(const QFont& font);
  int X(int units) const { return units * m_baseX / 4; }
  int Y(int units) const { return units * m_baseY / 8; }
  QRect Rect(int x, int y, int cx, int cy) const { return QRect(X(x), Y(y), X(cx), Y(cy)); }

private:
  int m_baseX = 1;
  int m_baseY = 1;
};

class CDialog : public QDialog {
public:
  CDialog(int resourceId, QWidget* parent);
  ~CDialog() override;

  // Initialises the dialog, runs it modally and returns IDOK or IDCANCEL.
  int DoModal();

  // Called once before the dialog shows; the base writes the members into
  // the controls. Returns true.
  virtual bool OnInitDialog();
  // OK: reads and checks the controls and closes with IDOK when they are valid.
  virtual void OnOK();
  // Cancel or Esc: closes with IDCANCEL.
  virtual void OnCancel();

  // Controls to members (true; shows the first refusal and returns false)
  // or members to controls (false).
  bool UpdateData(bool saveAndValidate = true);
  // Ends the dialog with the given result.
  void EndDialog(int result);
  // The result the dialog ended with; 0 while it runs or before.
  int GetModalResult() const { return m_modalResult; }

  QWidget* GetDlgItem(int id) const;
  int GetResourceId() const { return m_resourceId; }

  void accept() override { OnOK(); }
  void reject() override { OnCancel(); }

protected:
  virtual void DoDataExchange(CDataExchange* pDX);

  // Names a control as a resource control: object name and number.
  template <class W>
  W* Control(W* widget, int id, const char* name) {
    NameControl(widget, id, name);
    return widget;
  }
  // Places a child at a rectangle given in dialog units.
  void PlaceDu(QWidget* widget, int x, int y, int cx, int cy) const;
  // Fixes the dialog's client size in dialog units.
  void SetSizeDu(int cx, int cy);
  // The OK and Cancel buttons, bound to OnOK and OnCancel; OK is the default.
  QPushButton* MakeOkButton();
  QPushButton* MakeCancelButton();

private:
  static void NameControl(QWidget* widget, int id, const char* name);

  int m_resourceId;
  int m_modalResult = 0;
};

}  // namespace dlg
