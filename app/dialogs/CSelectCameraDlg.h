#pragma once
// Chooses the camera the camera view uses, from the document's camera names
// in document order; the list is not sorted, so its index is the camera's.

#include <string>
#include <vector>

#include "app/dialogs/CDialog.h"

class QComboBox;

class CSelectCameraDlg : public dlg::CDialog {
public:
  explicit CSelectCameraDlg(QWidget* parent = nullptr);

  bool OnInitDialog() override;
  void OnSelChangeCamera();

  int m_selection = 0;
  std::vector<std::string> m_names;
  QComboBox* m_combo = nullptr;
};
