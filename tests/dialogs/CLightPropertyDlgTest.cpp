// The light property dialog: name and on flag only on a valid OK, the
// colour at once and kept after Cancel.

#include <gtest/gtest.h>

#include "DialogTestSupport.h"
#include "app/dialogs/CColorStatic.h"
#include "app/dialogs/CLightPropertyDlg.h"
#include "app/dialogs/CommonDialogs.h"
#include "app/dialogs/DialogResource.h"
#include "model/VMRLight.h"
#include "platform/MessageBox.h"

namespace {

using namespace dlg;

// Unticking on and typing a 51-character name, then OK, refuses the name and copies neither field.
// Only the later valid OK stores both the name and the on flag 0.
TEST(LightPropertyDlg, NameAndSwitchOnOk) {
  VMRLight light;
  light.m_name = "Light01";
  light.m_on = 1;
  CLightPropertyDlg dialog;
  dialog.m_pLight = &light;
  dialog.OnInitDialog();
  EXPECT_EQ(dialogtest::Text(dialog, IDC_LIGHT_NAME), "Light01");
  EXPECT_TRUE(dialogtest::Checked(dialog, IDC_LIGHT_ON));
  // The swatch shows the light's own colour; the test expects a default light to hold RGB(255,
  // 255, 127).
  EXPECT_EQ(dialog.m_colorSwatch->GetColor(), platform::RGB(255, 255, 127));

  dialogtest::Click(dialog, IDC_LIGHT_ON);
  dialogtest::Type(dialog, IDC_LIGHT_NAME, QString(51, QLatin1Char('l')));
  {
    platform::MessageBoxRecorder recorder;
    dialog.OnOK();
    EXPECT_EQ(recorder.Texts(), std::vector<std::string>{"Please enter no more than 50 characters."});
    EXPECT_EQ(light.m_name, "Light01");
    EXPECT_EQ(light.m_on, 1);
  }
  dialogtest::Type(dialog, IDC_LIGHT_NAME, QStringLiteral("Sun"));
  dialog.OnOK();
  EXPECT_EQ(dialog.GetModalResult(), platform::IDOK);
  EXPECT_EQ(light.m_name, "Sun");
  EXPECT_EQ(light.m_on, 0);
}

// The colour button writes the chosen colour to the light and swatch at once. Cancel then undoes
// the typed name but not the colour.
TEST(LightPropertyDlg, TheColourStaysAfterCancel) {
  VMRLight light;
  light.m_name = "Lamp";
  CLightPropertyDlg dialog;
  dialog.m_pLight = &light;
  dialog.OnInitDialog();
  platform::COLORREF offered = 0;
  // The colour callback records the colour offered and always accepts with RGB(9, 8, 7); no file
  // callback is needed.
  CommonDialogStub stub(
      [&](platform::COLORREF& color) {
        offered = color;
        color = platform::RGB(9, 8, 7);
        return true;
      },
      nullptr);
  dialogtest::Click(dialog, IDC_LIGHT_COLOR);
  // The chooser starts from the light's current colour.
  EXPECT_EQ(offered, platform::RGB(255, 255, 127));
  EXPECT_EQ(light.m_color.m_red, 9);
  EXPECT_EQ(light.m_color.m_green, 8);
  EXPECT_EQ(light.m_color.m_blue, 7);
  EXPECT_EQ(dialog.m_colorSwatch->GetColor(), platform::RGB(9, 8, 7));
  dialogtest::Type(dialog, IDC_LIGHT_NAME, QStringLiteral("Other"));
  dialog.reject();
  EXPECT_EQ(light.m_name, "Lamp");
  EXPECT_EQ(light.m_color.m_red, 9);
}

}  // namespace
