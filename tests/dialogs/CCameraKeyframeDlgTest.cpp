// The camera key dialog: the key's floats in as doubles and back as floats,
// the field-of-view and frame-continuance ranges, and nothing copied while a
// field is refused.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "app/dialogs/CCameraKeyframeDlg.h"
#include "app/dialogs/DialogResource.h"
#include "model/VMRCameraKey.h"
#include "platform/MessageBox.h"

namespace {

using namespace dlg;
using dialogtest::Text;
using dialogtest::Type;

// The key's set fields show as short decimal text and the untouched ones show the key's own
// values, position Y showing 100. Typed values then come back on OK as floats, with continuance as
// an int, including its upper end of 1000.
TEST(CameraKeyframeDlg, TheKeyGoesToTheControlsAndBack) {
  VMRCameraKey key;
  key.m_posX = 1250.5f;
  key.m_targetZ = -3.0f;
  key.m_fov = 45.0f;
  key.m_frameContinuance = 12;
  CCameraKeyframeDlg dialog;
  dialog.m_pKey = &key;
  dialog.OnInitDialog();
  EXPECT_EQ(Text(dialog, IDC_CAMKEY_FOV), "45");
  EXPECT_EQ(Text(dialog, IDC_CAMKEY_POS_X), "1250.5");
  EXPECT_EQ(Text(dialog, IDC_CAMKEY_POS_Y), "100");
  EXPECT_EQ(Text(dialog, IDC_CAMKEY_TARGET_Z), "-3");
  EXPECT_EQ(Text(dialog, IDC_CAMKEY_CONTINUANCE), "12");

  // 179.5 lies strictly inside the field-of-view range, which refuses 0 and 180 themselves.
  Type(dialog, IDC_CAMKEY_FOV, "179.5");
  Type(dialog, IDC_CAMKEY_POS_Z, "0.1");
  Type(dialog, IDC_CAMKEY_TARGET_X, "-42");
  Type(dialog, IDC_CAMKEY_CONTINUANCE, "1000");
  dialog.OnOK();
  EXPECT_EQ(dialog.GetModalResult(), platform::IDOK);
  EXPECT_EQ(key.m_fov, 179.5f);
  EXPECT_EQ(key.m_posZ, 0.1f);
  EXPECT_EQ(key.m_targetX, -42.0f);
  EXPECT_EQ(key.m_frameContinuance, 1000);
}

// Every refusal below leaves the whole key alone. The message names the range or just asks for a
// number, and text beyond a float's largest value, about 3.4e38, counts as not a number even for
// the field of view.
TEST(CameraKeyframeDlg, RefusedFieldsKeepTheKey) {
  const struct {
    int id;
    const char* text;
    const char* message;
  } cases[] = {
      {IDC_CAMKEY_FOV, "180.5", "Please enter a number between 0 and 180."},
      {IDC_CAMKEY_FOV, "-1", "Please enter a number between 0 and 180."},
      // The projection degenerates at both ends.
      {IDC_CAMKEY_FOV, "0", "Please enter a number between 0 and 180."},
      {IDC_CAMKEY_FOV, "180", "Please enter a number between 0 and 180."},
      // Beyond what the key's floats hold.
      {IDC_CAMKEY_POS_Z, "1e39", "Please enter a number."},
      {IDC_CAMKEY_TARGET_X, "-1e39", "Please enter a number."},
      {IDC_CAMKEY_FOV, "1e39", "Please enter a number."},
      {IDC_CAMKEY_CONTINUANCE, "0", "Please enter an integer between 1 and 1000."},
      {IDC_CAMKEY_CONTINUANCE, "1001", "Please enter an integer between 1 and 1000."},
      {IDC_CAMKEY_POS_Y, "far", "Please enter a number."},
      {IDC_CAMKEY_TARGET_Y, "", "Please enter a number."},
  };
  // A fresh key and dialog per case keep one refusal from leaking into the next; the test expects
  // a default key to hold position X 100 and continuance 5.
  for (const auto& c : cases) {
    VMRCameraKey key;
    CCameraKeyframeDlg dialog;
    dialog.m_pKey = &key;
    dialog.OnInitDialog();
    // A valid edit elsewhere, so the checks below prove that a refusal blocks every field, not
    // only the refused one.
    Type(dialog, IDC_CAMKEY_POS_X, "7");
    Type(dialog, c.id, QString::fromLatin1(c.text));
    // Created just before OK so that it records only the messages OK raises.
    platform::MessageBoxRecorder recorder;
    dialog.OnOK();
    EXPECT_EQ(recorder.Texts(), std::vector<std::string>{c.message}) << c.text;
    EXPECT_EQ(dialog.GetModalResult(), 0);
    EXPECT_EQ(key.m_posX, 100.0f) << c.text;
    EXPECT_EQ(key.m_frameContinuance, 5) << c.text;
  }
}

// 1000.003f, -0.1f and 39.6f are not exact in binary, yet each must show as the short text and
// survive an untouched OK bit for bit.
TEST(CameraKeyframeDlg, TheKeysFloatsShowAsFloatsAndComeBackUnchanged) {
  VMRCameraKey key;
  key.m_targetX = 1000.003f;
  key.m_posY = -0.1f;
  key.m_fov = 39.6f;
  CCameraKeyframeDlg dialog;
  dialog.m_pKey = &key;
  dialog.OnInitDialog();
  EXPECT_EQ(Text(dialog, IDC_CAMKEY_TARGET_X), "1000.003");
  EXPECT_EQ(Text(dialog, IDC_CAMKEY_POS_Y), "-0.1");
  EXPECT_EQ(Text(dialog, IDC_CAMKEY_FOV), "39.6");
  const VMRCameraKey before = key;
  // Nothing is typed here, so OK reparses the text written from each float; a longer or shorter
  // text would change the stored value.
  dialog.OnOK();
  EXPECT_EQ(dialog.GetModalResult(), platform::IDOK);
  EXPECT_EQ(key.m_targetX, before.m_targetX);
  EXPECT_EQ(key.m_posY, before.m_posY);
  EXPECT_EQ(key.m_fov, before.m_fov);
  // Every value strictly between the ends stays open to the user.
  for (const char* fov : {"0.001", "179.999"}) {
    CCameraKeyframeDlg again;
    again.m_pKey = &key;
    again.OnInitDialog();
    Type(again, IDC_CAMKEY_FOV, QString::fromLatin1(fov));
    platform::MessageBoxRecorder recorder;
    again.OnOK();
    EXPECT_EQ(again.GetModalResult(), platform::IDOK) << fov;
    // std::stof parses the typed text to the same float the dialog is expected to store, so both
    // ends just inside the range pass exactly.
    EXPECT_EQ(key.m_fov, std::stof(fov)) << fov;
  }
}

// The test expects the control to show 0 for a stored -3. Since 0 is outside 1 to 1000, OK is
// refused and the key keeps -3 until the user types a valid count.
TEST(CameraKeyframeDlg, ANegativeContinuanceMustBeCorrected) {
  VMRCameraKey key;
  key.m_frameContinuance = -3;
  CCameraKeyframeDlg dialog;
  dialog.m_pKey = &key;
  dialog.OnInitDialog();
  EXPECT_EQ(Text(dialog, IDC_CAMKEY_CONTINUANCE), "0");
  platform::MessageBoxRecorder recorder;
  dialog.OnOK();
  EXPECT_EQ(recorder.Texts(), std::vector<std::string>{"Please enter an integer between 1 and 1000."});
  EXPECT_EQ(key.m_frameContinuance, -3);
}

}  // namespace
