// The single key dialog: the key's flags and transform in and out, frame 0's
// boxes disabled, and a text that is no number keeping the key unchanged.

#include <gtest/gtest.h>

#include "DialogTestSupport.h"
#include "app/dialogs/CSingleKeyframeDlg.h"
#include "app/dialogs/DialogResource.h"
#include "model/ptd_ObjectKey.h"
#include "platform/MessageBox.h"

namespace {

using namespace dlg;
using dialogtest::Text;
using dialogtest::Type;

// Position and scale are keyed and rotation is not; the values include a fraction and a negative
// to test the number format.
ptd_ObjectKey SampleKey() {
  ptd_ObjectKey key;
  key.m_posX = 1.5, key.m_posY = -2, key.m_posZ = 300;
  key.m_rotX = 10, key.m_rotY = 20, key.m_rotZ = 30;
  key.m_scaleX = 0.5, key.m_scaleY = 2, key.m_scaleZ = 4;
  key.m_positionKeyed = 1;
  key.m_scaleKeyed = 1;
  return key;
}

// The dialog edits the pointed-to key in place; frame 3 is not frame 0, so its boxes are enabled.
TEST(SingleKeyframeDlg, TheKeyGoesToTheControlsAndBack) {
  ptd_ObjectKey key = SampleKey();
  CSingleKeyframeDlg dialog;
  dialog.m_pKey = &key;
  dialog.m_frameIndex = 3;
  // Values are shown in their shortest form, such as "1.5" and "-2".
  dialog.OnInitDialog();
  const struct {
    int id;
    const char* text;
  } shown[] = {
      {IDC_SINGLE_TRANSLATE_X, "1.5"}, {IDC_SINGLE_TRANSLATE_Y, "-2"}, {IDC_SINGLE_TRANSLATE_Z, "300"},
      {IDC_SINGLE_ROTATE_X, "10"},     {IDC_SINGLE_ROTATE_Y, "20"},    {IDC_SINGLE_ROTATE_Z, "30"},
      {IDC_SINGLE_SCALE_X, "0.5"},     {IDC_SINGLE_SCALE_Y, "2"},      {IDC_SINGLE_SCALE_Z, "4"},
  };
  for (const auto& s : shown) EXPECT_EQ(Text(dialog, s.id), s.text) << s.id;
  EXPECT_TRUE(dialogtest::Checked(dialog, IDC_SINGLE_TRANSLATE_CHECK));
  EXPECT_FALSE(dialogtest::Checked(dialog, IDC_SINGLE_ROTATE_CHECK));
  EXPECT_TRUE(dialogtest::Checked(dialog, IDC_SINGLE_SCALE_CHECK));
  EXPECT_TRUE(dialog.GetDlgItem(IDC_SINGLE_ROTATE_CHECK)->isEnabled());

  // Each click toggles its box: translate goes off and rotate goes on.
  dialogtest::Click(dialog, IDC_SINGLE_TRANSLATE_CHECK);
  dialogtest::Click(dialog, IDC_SINGLE_ROTATE_CHECK);
  Type(dialog, IDC_SINGLE_TRANSLATE_X, "-7.25");
  Type(dialog, IDC_SINGLE_ROTATE_Y, "45");
  // Exponent notation is accepted: "1e1" reads as 10.
  Type(dialog, IDC_SINGLE_SCALE_Z, "1e1");
  dialog.OnOK();
  EXPECT_EQ(dialog.GetModalResult(), platform::IDOK);
  EXPECT_EQ(key.m_positionKeyed, 0);
  EXPECT_EQ(key.m_rotationKeyed, 1);
  EXPECT_EQ(key.m_scaleKeyed, 1);
  EXPECT_EQ(key.m_posX, -7.25);
  // A field that was not typed into keeps its value.
  EXPECT_EQ(key.m_posY, -2);
  EXPECT_EQ(key.m_rotY, 45);
  EXPECT_EQ(key.m_scaleZ, 10);
}

// All three flags are set; on frame 0 the boxes are disabled, and OK keeps the flags while still
// copying the values.
TEST(SingleKeyframeDlg, FrameZeroKeepsItsFlags) {
  ptd_ObjectKey key = SampleKey();
  key.m_rotationKeyed = 1;
  CSingleKeyframeDlg dialog;
  dialog.m_pKey = &key;
  dialog.m_frameIndex = 0;
  dialog.OnInitDialog();
  for (int id : {IDC_SINGLE_TRANSLATE_CHECK, IDC_SINGLE_ROTATE_CHECK, IDC_SINGLE_SCALE_CHECK})
    EXPECT_FALSE(dialog.GetDlgItem(id)->isEnabled()) << id;
  Type(dialog, IDC_SINGLE_ROTATE_X, "5");
  dialog.OnOK();
  EXPECT_EQ(key.m_positionKeyed + key.m_rotationKeyed + key.m_scaleKeyed, 3);
  EXPECT_EQ(key.m_rotX, 5);
}

// Any one field that fails to parse refuses OK before anything is written: the rotate flag and the
// Y typed earlier both stay as they were.
TEST(SingleKeyframeDlg, ATextThatIsNoNumberKeepsTheKey) {
  for (int id : {IDC_SINGLE_TRANSLATE_X, IDC_SINGLE_ROTATE_Z, IDC_SINGLE_SCALE_Y}) {
    ptd_ObjectKey key = SampleKey();
    CSingleKeyframeDlg dialog;
    dialog.m_pKey = &key;
    // Frame 2, so the boxes are enabled and the rotate click takes effect.
    dialog.m_frameIndex = 2;
    dialog.OnInitDialog();
    dialogtest::Click(dialog, IDC_SINGLE_ROTATE_CHECK);
    Type(dialog, IDC_SINGLE_TRANSLATE_Y, "8");
    // A comma is no decimal point here, so "1,5" is not a number.
    Type(dialog, id, "1,5");
    platform::MessageBoxRecorder recorder;
    dialog.OnOK();
    EXPECT_EQ(recorder.Texts(), std::vector<std::string>{"Please enter a number."}) << id;
    EXPECT_EQ(dialog.GetModalResult(), 0) << "the dialog stays open";
    EXPECT_EQ(key.m_rotationKeyed, 0) << id;
    EXPECT_EQ(key.m_posY, -2) << id;
  }
}

}  // namespace
