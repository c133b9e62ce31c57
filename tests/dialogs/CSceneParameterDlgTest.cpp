// The scene parameter dialog: fields in and out, the ranges at their edges,
// and the background button changing only the dialog's own bytes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "app/dialogs/CColorStatic.h"
#include "app/dialogs/CSceneParameterDlg.h"
#include "app/dialogs/CommonDialogs.h"
#include "app/dialogs/DialogResource.h"
#include "platform/MessageBox.h"

namespace {

using namespace dlg;
using dialogtest::Text;
using dialogtest::Type;
using Texts = std::vector<std::string>;

// The dialog as the caller fills it from a new document.
void FillFromDefaults(CSceneParameterDlg& d) {
  // The colour bytes are what the swatch shows and what the colour chooser is offered.
  d.m_bgRed = 239, d.m_bgGreen = 255, d.m_bgBlue = 255;
  d.m_frameCount = 500;
  d.m_redChaos = 27, d.m_greenChaos = 25, d.m_blueChaos = 29;
  // 2π/3 is shown with 14 significant digits as "2.0943951023932".
  d.m_angle = 3.141592653589793 * 2.0 / 3.0;
  d.m_density = 20, d.m_length = 11, d.m_lightness = 120, d.m_width = 1;
}

TEST(SceneParameterDlg, FieldsAreShownAndReadBack) {
  CSceneParameterDlg dialog;
  FillFromDefaults(dialog);
  // Called without show; the fields are filled straight from the members.
  dialog.OnInitDialog();
  EXPECT_EQ(dialog.m_colorSwatch->GetColor(), platform::RGB(239, 255, 255));
  EXPECT_EQ(Text(dialog, IDC_SCENE_FRAME_COUNT), "500");
  EXPECT_EQ(Text(dialog, IDC_SCENE_ANGLE), "2.0943951023932");
  EXPECT_EQ(Text(dialog, IDC_SCENE_LIGHTNESS), "120");

  Type(dialog, IDC_SCENE_ANGLE, "0");
  Type(dialog, IDC_SCENE_FRAME_COUNT, "20000");
  Type(dialog, IDC_SCENE_DENSITY, "100");
  // OK parses every field back into the members and sets IDOK.
  dialog.OnOK();
  EXPECT_EQ(dialog.GetModalResult(), platform::IDOK);
  EXPECT_EQ(dialog.m_angle, 0.0);
  EXPECT_EQ(dialog.m_frameCount, 20000u);
  EXPECT_EQ(dialog.m_density, 100);
}

// Each case starts from the defaults and changes one field, so any message comes from that field
// alone. "-20" gets the positive integer message instead of the range message.
TEST(SceneParameterDlg, RangesAreCheckedInOrder) {
  const struct {
    int id;
    const char* text;
    const char* message;  // null: accepted
  } cases[] = {
      {IDC_SCENE_FRAME_COUNT, "19", "Please enter an integer between 20 and 20000."},
      {IDC_SCENE_FRAME_COUNT, "20001", "Please enter an integer between 20 and 20000."},
      {IDC_SCENE_FRAME_COUNT, "20", nullptr},
      {IDC_SCENE_FRAME_COUNT, "-20", "Please enter a positive integer."},
      {IDC_SCENE_BLUE_CHAOS, "1", "Please enter an integer between 2 and 255."},
      {IDC_SCENE_GREEN_CHAOS, "256", "Please enter an integer between 2 and 255."},
      {IDC_SCENE_RED_CHAOS, "255", nullptr},
      {IDC_SCENE_ANGLE, "", "Please enter a number."},
      {IDC_SCENE_DENSITY, "101", "Please enter an integer between 6 and 100."},
      {IDC_SCENE_DENSITY, "5", "Please enter an integer between 6 and 100."},
      {IDC_SCENE_LENGTH, "101", "Please enter an integer between 2 and 100."},
      {IDC_SCENE_LIGHTNESS, "-1", "Please enter an integer between 0 and 1000."},
      {IDC_SCENE_WIDTH, "21", "Please enter an integer between 1 and 20."},
      {IDC_SCENE_WIDTH, "0", "Please enter an integer between 1 and 20."},
  };
  for (const auto& c : cases) {
    CSceneParameterDlg dialog;
    FillFromDefaults(dialog);
    // Shown so that focus can move to the failing field.
    dialog.show();
    dialog.OnInitDialog();
    Type(dialog, c.id, QString::fromLatin1(c.text));
    platform::MessageBoxRecorder recorder;
    dialog.OnOK();
    if (c.message == nullptr) {
      EXPECT_TRUE(recorder.Texts().empty()) << c.text;
      EXPECT_EQ(dialog.GetModalResult(), platform::IDOK) << c.text;
    } else {
      EXPECT_EQ(recorder.Texts(), Texts{c.message}) << c.id << " " << c.text;
      EXPECT_EQ(dialog.GetModalResult(), 0) << c.text;
      // On a rejected field, focus goes to that field's control.
      EXPECT_EQ(dialog.focusWidget(), dialog.GetDlgItem(c.id)) << c.text;
    }
  }
}

TEST(SceneParameterDlg, BackgroundColourChangesTheDialogsBytes) {
  CSceneParameterDlg dialog;
  FillFromDefaults(dialog);
  dialog.OnInitDialog();
  // The stub takes the chooser's place: it records the colour offered, sets 1, 2, 3 and reports it
  // accepted.
  platform::COLORREF offered = 0;
  CommonDialogStub stub(
      [&](platform::COLORREF& color) {
        offered = color;
        color = platform::RGB(1, 2, 3);
        return true;
      },
      nullptr);
  // The click splits the chosen colour into the three bytes and repaints the swatch.
  dialogtest::Click(dialog, IDC_SCENE_BACKGROUND);
  EXPECT_EQ(offered, platform::RGB(239, 255, 255));
  EXPECT_EQ(dialog.m_bgRed, 1);
  EXPECT_EQ(dialog.m_bgGreen, 2);
  EXPECT_EQ(dialog.m_bgBlue, 3);
  EXPECT_EQ(dialog.m_colorSwatch->GetColor(), platform::RGB(1, 2, 3));
  // Cancelling leaves the new bytes in the dialog's members; the caller decides whether to use
  // them.
  dialog.reject();
  EXPECT_EQ(dialog.GetModalResult(), platform::IDCANCEL);
}

}  // namespace
