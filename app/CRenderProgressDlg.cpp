// The progress window of a render job.

#include "app/CRenderProgressDlg.h"

#include <algorithm>

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWindow>

#include "app/CMainFrame.h"
#include "app/DialogUnits.h"
#include "app/Messages.h"
#include "res/Resource.h"

CRenderProgressDlg::CRenderProgressDlg(CMainFrame* frame) : QDialog(nullptr), m_pFrame(frame) {
  setObjectName("CRenderProgressDlg");
  // The window has no caption text of its own.
  setWindowTitle(" ");
  setModal(false);
  setFont(DialogFont(9));
  const DialogUnits du(font());
  setFixedSize(du.X(283), du.Y(44));

  m_statusLabel = new QLabel(this);
  m_statusLabel->setObjectName(QString::number(IDC_RENDER_STATUS));
  m_statusLabel->setGeometry(du.Rect(5, 0, 271, 8));

  m_progress = new QProgressBar(this);
  m_progress->setObjectName(QString::number(IDC_RENDER_PROGRESS));
  m_progress->setGeometry(du.Rect(3, 13, 275, 9));
  m_progress->setTextVisible(false);
  // The bar's range until the view sets its own; the position starts at the low end.
  m_progress->setRange(0, 100);
  m_progress->setValue(0);

  m_cancelButton = new QPushButton("Cancel", this);
  m_cancelButton->setObjectName("IDCANCEL");
  m_cancelButton->setGeometry(du.Rect(116, 23, 50, 14));
  m_cancelButton->setAutoDefault(false);
  connect(m_cancelButton, &QPushButton::clicked, this, &CRenderProgressDlg::OnCancel);

  // Not a child of the main window, but kept above it.
  if (frame != nullptr && frame->windowHandle() != nullptr) {
    winId();
    if (windowHandle() != nullptr) windowHandle()->setTransientParent(frame->windowHandle());
  }
}

CRenderProgressDlg::~CRenderProgressDlg() = default;

void CRenderProgressDlg::UpdateData(bool saveAndValidate) {
  if (saveAndValidate)
    m_status = m_statusLabel->text().toStdString();
  else
    m_statusLabel->setText(QString::fromStdString(m_status));
}

void CRenderProgressDlg::SetRange(int low, int high) {
  m_progress->setRange(low, high);
  m_progress->setValue(low);
}

void CRenderProgressDlg::SetPos(int position) {
  // A position outside the range stops at its ends, as the bar control does.
  m_progress->setValue(std::clamp(position, m_progress->minimum(), m_progress->maximum()));
}

int CRenderProgressDlg::GetPos() const { return m_progress->value(); }

std::string CRenderProgressDlg::GetStatusText() const {
  return m_statusLabel->text().toStdString();
}

void CRenderProgressDlg::OnCancel() {
  // The window stays up: the view closes it when the job has ended.
  if (m_pFrame != nullptr) m_pFrame->SendFrameMessage(WM_RENDER_CANCEL, 0, 0);
}

void CRenderProgressDlg::reject() { OnCancel(); }

void CRenderProgressDlg::closeEvent(QCloseEvent* event) {
  // Closing the window asks for the cancel as the button does.
  event->ignore();
  OnCancel();
}
