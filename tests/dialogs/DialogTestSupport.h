#pragma once
// Reaching a dialog's controls by their resource numbers, as a user would
// fill them in.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QString>

#include <string>

#include "app/dialogs/CDialog.h"
#include "app/dialogs/DataExchange.h"

namespace dialogtest {

inline QLineEdit* Edit(const dlg::CDialog& dialog, int id) {
  auto* edit = qobject_cast<QLineEdit*>(dialog.GetDlgItem(id));
  EXPECT_NE(edit, nullptr) << "no edit " << id;
  return edit;
}

inline void Type(const dlg::CDialog& dialog, int id, const QString& text) {
  if (QLineEdit* edit = Edit(dialog, id)) edit->setText(text);
}

inline std::string Text(const dlg::CDialog& dialog, int id) {
  return dlg::GetWindowText(dialog.GetDlgItem(id)).toStdString();
}

inline QAbstractButton* Button(const dlg::CDialog& dialog, int id) {
  auto* button = qobject_cast<QAbstractButton*>(dialog.GetDlgItem(id));
  EXPECT_NE(button, nullptr) << "no button " << id;
  return button;
}

inline bool Checked(const dlg::CDialog& dialog, int id) {
  QAbstractButton* button = Button(dialog, id);
  return button != nullptr && button->isChecked();
}

// Clicks a button as the user does: it toggles (check boxes) and reports the click.
inline void Click(const dlg::CDialog& dialog, int id) {
  if (QAbstractButton* button = Button(dialog, id)) button->click();
}

}  // namespace dialogtest
