// The JPEG settings dialog: the quality slider and its value text, the size
// ranges, and the strokes box.

#include <gtest/gtest.h>

#include <QLabel>
#include <QSlider>

#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "app/dialogs/CJpegSettingDlg.h"
#include "app/dialogs/DialogResource.h"
#include "platform/MessageBox.h"

namespace {

using namespace dlg;
using dialogtest::Text;
using dialogtest::Type;
using Texts = std::vector<std::string>;

// The slider runs 0 to 100 and starts at the stored quality. Its value text follows each move
// without refilling the size edits, and OK copies both the slider and the typed width.
TEST(JpegSettingDlg, TheSliderSetsTheQuality) {
  CJpegSettingDlg dialog;
  dialog.m_jpegQuality = 75;
  dialog.m_width = 800;
  dialog.m_height = 600;
  dialog.OnInitDialog();
  EXPECT_EQ(dialog.m_qualitySlider->minimum(), 0);
  EXPECT_EQ(dialog.m_qualitySlider->maximum(), 100);
  EXPECT_EQ(dialog.m_qualitySlider->value(), 75);
  EXPECT_EQ(Text(dialog, IDC_JPEG_QUALITY_TEXT), "75");
  EXPECT_EQ(Text(dialog, IDC_JPEG_WIDTH), "800");
  EXPECT_EQ(Text(dialog, IDC_JPEG_HEIGHT), "600");

  Type(dialog, IDC_JPEG_WIDTH, "1024");
  // setValue alone must update the value text, with no click or key event.
  dialog.m_qualitySlider->setValue(37);
  EXPECT_EQ(Text(dialog, IDC_JPEG_QUALITY_TEXT), "37");
  EXPECT_EQ(Text(dialog, IDC_JPEG_WIDTH), "1024") << "a width typed before moving the slider stays";
  dialog.OnOK();
  EXPECT_EQ(dialog.GetModalResult(), platform::IDOK);
  EXPECT_EQ(dialog.m_jpegQuality, 37);
  EXPECT_EQ(dialog.m_width, 1024);
}

// Width and height each take 10 to 5000. An empty or non-numeric text gets the plain integer
// message, and 10 and 5000 themselves are accepted.
TEST(JpegSettingDlg, SizesAreChecked) {
  const struct {
    int id;
    const char* text;
    const char* message;
  } cases[] = {
      {IDC_JPEG_WIDTH, "9", "Please enter an integer between 10 and 5000."},
      {IDC_JPEG_WIDTH, "5001", "Please enter an integer between 10 and 5000."},
      {IDC_JPEG_HEIGHT, "9", "Please enter an integer between 10 and 5000."},
      {IDC_JPEG_HEIGHT, "", "Please enter an integer."},
      {IDC_JPEG_WIDTH, "10", nullptr},
      {IDC_JPEG_HEIGHT, "5000", nullptr},
  };
  for (const auto& c : cases) {
    CJpegSettingDlg dialog;
    // Only the one typed field differs from a default dialog, so the accepted cases show the
    // default sizes pass the range check.
    dialog.OnInitDialog();
    Type(dialog, c.id, QString::fromLatin1(c.text));
    platform::MessageBoxRecorder recorder;
    dialog.OnOK();
    EXPECT_EQ(recorder.Texts(), c.message ? Texts{c.message} : Texts{}) << c.id << " " << c.text;
    EXPECT_EQ(dialog.GetModalResult(), c.message ? 0 : platform::IDOK) << c.text;
  }
}

// A click on the strokes box sets m_renderStrokes at once. It raises no message even though the
// width is empty and would be refused on OK.
TEST(JpegSettingDlg, TheStrokesBoxIsFollowed) {
  CJpegSettingDlg dialog;
  dialog.OnInitDialog();
  // An empty width, which OK would refuse, to show that the click does not validate.
  Type(dialog, IDC_JPEG_WIDTH, "");
  platform::MessageBoxRecorder recorder;
  dialogtest::Click(dialog, IDC_JPEG_STROKES);
  EXPECT_EQ(dialog.m_renderStrokes, 1);
  EXPECT_TRUE(recorder.Texts().empty());
}

}  // namespace
