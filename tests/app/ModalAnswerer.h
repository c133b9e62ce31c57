#pragma once
// Answers the modal dialogs a view opens, in place of their modal loop: each
// dialog is initialised as DoModal would, handed to `answer` (which sets its
// controls and presses OK or Cancel, as a user would) and gives the result it
// ended with. A dialog the answer leaves open counts as cancelled, as does
// every dialog while no answer is set.

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "app/CVelmoraView.h"
#include "app/dialogs/CDialog.h"
#include "platform/MessageBox.h"

class ModalAnswerer {
public:
  std::function<void(QWidget*)> answer;
  int answered = 0;  // dialogs answered since Start

  void Start(CVelmoraView* view) {
    answered = 0;
    m_view = view;
    m_view->m_runDialog = [this](QDialog& dialog) {
      ++answered;
      auto* modal = dynamic_cast<dlg::CDialog*>(&dialog);
      if (modal != nullptr) modal->OnInitDialog();
      if (answer) answer(&dialog);
      const bool ok = modal != nullptr ? modal->GetModalResult() == platform::IDOK
                                       : dialog.result() == QDialog::Accepted;
      return ok ? platform::IDOK : platform::IDCANCEL;
    };
  }

  // The view may be gone already: a test can close its frame.
  void Stop() {
    if (m_view != nullptr) m_view->m_runDialog = {};
    m_view = nullptr;
    answer = {};
  }

private:
  QPointer<CVelmoraView> m_view;
};
