// The camera selection: names in document order, the first camera chosen at
// the start, a change of the list followed.

#include <gtest/gtest.h>

#include <QComboBox>

#include "app/dialogs/CSelectCameraDlg.h"
#include "platform/MessageBox.h"

namespace {

TEST(SelectCameraDlg, StartsOnTheFirstCameraAndFollowsTheList) {
  CSelectCameraDlg dialog;
  dialog.m_names = {"Zeta", "Alpha", "Mid"};
  dialog.m_selection = 2;  // the camera the view uses now
  dialog.OnInitDialog();
  ASSERT_EQ(dialog.m_combo->count(), 3);
  EXPECT_EQ(dialog.m_combo->itemText(0).toStdString(), "Zeta");
  EXPECT_EQ(dialog.m_combo->itemText(1).toStdString(), "Alpha") << "not sorted";
  EXPECT_EQ(dialog.m_combo->currentIndex(), 0);
  EXPECT_EQ(dialog.m_selection, 0);

  dialog.OnOK();
  EXPECT_EQ(dialog.GetModalResult(), platform::IDOK);
  EXPECT_EQ(dialog.m_selection, 0);

  dialog.m_combo->setCurrentIndex(2);
  emit dialog.m_combo->activated(2);
  EXPECT_EQ(dialog.m_selection, 2);
}

TEST(SelectCameraDlg, AnEmptyListKeepsTheFirstIndex) {
  CSelectCameraDlg dialog;
  dialog.OnInitDialog();
  dialog.OnSelChangeCamera();
  EXPECT_EQ(dialog.m_selection, 0);
}

}  // namespace
