// The camera property dialog: the name in and out, the target box always
// starting ticked, and an over-long name refused.

#include <gtest/gtest.h>

#include "DialogTestSupport.h"
#include "app/dialogs/CCameraPropertyDlg.h"
#include "app/dialogs/DialogResource.h"
#include "model/VMRCamera.h"
#include "platform/MessageBox.h"

namespace {

using namespace dlg;

// The place-targets box starts ticked even though m_placeTargets is 0 beforehand; unticking it
// then makes OK store 0.
TEST(CameraPropertyDlg, ANewCameraStartsWithTargetsAtOnePoint) {
  VMRCamera camera;
  camera.m_name = "Camera01";
  CCameraPropertyDlg dialog;
  dialog.m_pCamera = &camera;
  dialog.m_placeTargets = 0;
  dialog.OnInitDialog();
  EXPECT_EQ(dialogtest::Text(dialog, IDC_CAMERA_NAME), "Camera01");
  EXPECT_TRUE(dialogtest::Checked(dialog, IDC_CAMERA_PLACE_TARGETS));

  // Clicking the ticked box unticks it, which is what m_placeTargets reports after OK.
  dialogtest::Click(dialog, IDC_CAMERA_PLACE_TARGETS);
  dialogtest::Type(dialog, IDC_CAMERA_NAME, QStringLiteral("Hall"));
  dialog.OnOK();
  EXPECT_EQ(dialog.GetModalResult(), platform::IDOK);
  EXPECT_EQ(camera.m_name, "Hall");
  EXPECT_EQ(dialog.m_placeTargets, 0);
}

// Fifty characters is the last length accepted; an empty name is also accepted, with no message.
TEST(CameraPropertyDlg, NamesOfMoreThanFiftyCharactersAreRefused) {
  const struct {
    int length;
    bool accepted;
  } cases[] = {{50, true}, {51, false}, {0, true}};
  for (const auto& c : cases) {
    VMRCamera camera;
    camera.m_name = "Old";
    CCameraPropertyDlg dialog;
    dialog.m_pCamera = &camera;
    dialog.OnInitDialog();
    // QString(n, 'c') builds a name of exactly the case's length, so 0 gives the empty text.
    dialogtest::Type(dialog, IDC_CAMERA_NAME, QString(c.length, QLatin1Char('c')));
    platform::MessageBoxRecorder recorder;
    dialog.OnOK();
    // A refused name leaves "Old"; an accepted one is stored as typed.
    EXPECT_EQ(camera.m_name, c.accepted ? std::string(size_t(c.length), 'c') : "Old") << c.length;
    EXPECT_EQ(recorder.Texts(), c.accepted ? std::vector<std::string>{}
                                           : std::vector<std::string>{"Please enter no more than 50 characters."})
        << c.length;
  }
}

TEST(CameraPropertyDlg, CancelLeavesTheCamera) {
  VMRCamera camera;
  camera.m_name = "Old";
  CCameraPropertyDlg dialog;
  dialog.m_pCamera = &camera;
  dialog.OnInitDialog();
  dialogtest::Type(dialog, IDC_CAMERA_NAME, QStringLiteral("New"));
  // reject() is the Cancel path, so the typed name must never reach the camera.
  dialog.reject();
  EXPECT_EQ(camera.m_name, "Old");
}

}  // namespace
