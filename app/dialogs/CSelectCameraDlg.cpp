/*
 * Fills a non-editable combo box with m_names in order and keeps the chosen row in m_selection.
 * OnInitDialog resets that selection to the first entry. The selection follows activation only, so
 * just a choice the user makes changes it.
 */
#include "app/dialogs/CSelectCameraDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

#include "app/dialogs/DataExchange.h"
#include "app/dialogs/DialogResource.h"

using namespace dlg;

CSelectCameraDlg::CSelectCameraDlg(QWidget* parent) : CDialog(IDD_SELECT_CAMERA, parent) {
  setWindowTitle(QStringLiteral("Select Current Camera"));
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("Custom cameras list"), this), 0, 0);
  m_combo = Control(new QComboBox(this), IDC_SELECT_CAMERA_LIST, "IDC_SELECT_CAMERA_LIST");
  m_combo->setEditable(false);
  m_combo->setMinimumContentsLength(20);
  grid->addWidget(m_combo, 1, 0);
  connect(m_combo, &QComboBox::activated, this, [this] { OnSelChangeCamera(); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(MakeOkButton());
  buttons->addWidget(MakeCancelButton());
  grid->addLayout(buttons, 2, 0);
}

bool CSelectCameraDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_combo->clear();
  for (const std::string& name : m_names) m_combo->addItem(ToQString(name));
  // The selection is reset to 0 even when m_names is empty. Then setCurrentIndex(0) selects
  // nothing and currentIndex reports -1, which OnSelChangeCamera ignores.
  m_selection = 0;
  m_combo->setCurrentIndex(0);
  return true;
}

void CSelectCameraDlg::OnSelChangeCamera() {
  // No entry chosen (an empty list) keeps the first camera.
  const int index = m_combo->currentIndex();
  if (index >= 0) m_selection = index;
}
