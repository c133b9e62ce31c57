#pragma once
// The modeless progress window of a render job: the step's status text, a
// bar of 0..200 and Cancel. Cancel (or Esc, or closing the window) does not
// close it: it asks the main frame to cancel the job, and the window stays
// up until the view ends the job.

#include <QDialog>

#include <string>

class CMainFrame;
class QLabel;
class QProgressBar;
class QPushButton;

class CRenderProgressDlg : public QDialog {
  Q_OBJECT

public:
  // `frame` receives the cancel message; the window itself has no parent.
  explicit CRenderProgressDlg(CMainFrame* frame);
  ~CRenderProgressDlg() override;

  QProgressBar* m_progress = nullptr;  // control 1137
  std::string m_status;                // static text 1139

  // false: the members into the controls; true: the controls into the members.
  void UpdateData(bool saveAndValidate);
  void SetRange(int low, int high);
  void SetPos(int position);
  int GetPos() const;
  std::string GetStatusText() const;
  QPushButton* GetCancelButton() const { return m_cancelButton; }

  // The Cancel button and Esc: asks for the job to be cancelled.
  void OnCancel();

  void reject() override;

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  CMainFrame* m_pFrame = nullptr;
  QLabel* m_statusLabel = nullptr;
  QPushButton* m_cancelButton = nullptr;
};
