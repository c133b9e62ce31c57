// The material dialog: the object's settings in, every range refused with
// the framework's message and nothing copied then, everything copied on a
// valid OK, and the colour buttons and the smooth box applied at once.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "app/dialogs/CColorStatic.h"
#include "app/dialogs/CMaterialDlg.h"
#include "app/dialogs/CommonDialogs.h"
#include "app/dialogs/DialogResource.h"
#include "model/VMRObject.h"
#include "platform/MessageBox.h"

namespace {

using namespace dlg;
using dialogtest::Text;
using dialogtest::Type;
using Texts = std::vector<std::string>;

// A known object: the diffuse colour is cleared first and then set channel by channel. The
// shininess, outline colour and angle offset are also fixed, so the shown texts and refusals can
// be checked against exact values.
std::unique_ptr<VMRObject> MakeObject() {
  auto object = std::make_unique<VMRObject>();
  object->m_name = "Lamp";
  object->m_material.m_diffuse = {};
  object->m_material.m_diffuse.m_red = 10;
  object->m_material.m_diffuse.m_green = 20;
  object->m_material.m_diffuse.m_blue = 30;
  object->m_material.m_shininess = 0.25;
  // Stored as an int, while the swatch is expected to show it back as platform::RGB(1, 2, 3).
  object->m_outlineColor = int(platform::RGB(1, 2, 3));
  object->m_strokeAngleOffset = 2.5;
  return object;
}

// Each test gets a fresh object and a shown, initialised dialog on it. The window is shown so that
// focus checks after a refusal hold.
class MaterialDlgTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_object = MakeObject();
    m_dialog.m_pObject = m_object.get();
    m_dialog.show();
    m_dialog.OnInitDialog();
  }
  std::unique_ptr<VMRObject> m_object;
  CMaterialDlg m_dialog;
};

// Fields with no setting in MakeObject show the object's defaults as the test expects them, such
// as chaos values 27, 25 and 29 and density 20.
TEST_F(MaterialDlgTest, TheObjectsSettingsAreShown) {
  const struct {
    int id;
    const char* text;
  } shown[] = {
      {IDC_MAT_SHININESS, "0.25"},     {IDC_MAT_TRANSPARENCY, "1"},     {IDC_MAT_MATERIAL_NAME, "Default"},
      {IDC_MAT_LINE_DENSITY, "3"},     {IDC_MAT_SEGMENT_LENGTH, "0"},   {IDC_MAT_OUTLINE_WIDTH, "1"},
      {IDC_MAT_INTERSECT_WIDTH, "1"},  {IDC_MAT_SEGMENT_CHAOS, "0"},    {IDC_MAT_BLUE_CHAOS, "29"},
      {IDC_MAT_GREEN_CHAOS, "25"},     {IDC_MAT_RED_CHAOS, "27"},       {IDC_MAT_ANGLE, "2.5"},
      {IDC_MAT_DENSITY, "20"},         {IDC_MAT_LENGTH, "11"},          {IDC_MAT_LIGHTNESS, "160"},
      {IDC_MAT_WIDTH, "1"},            {IDC_MAT_OBJECT_NAME, "Lamp"},
  };
  for (const auto& s : shown) EXPECT_EQ(Text(m_dialog, s.id), s.text) << s.id;
  // The smooth box starts ticked for a new object.
  EXPECT_TRUE(dialogtest::Checked(m_dialog, IDC_MAT_SMOOTH));
  EXPECT_EQ(m_dialog.m_diffuseSwatch->GetColor(), platform::RGB(10, 20, 30));
  EXPECT_EQ(m_dialog.m_outlineSwatch->GetColor(), platform::RGB(1, 2, 3));
  EXPECT_EQ(m_dialog.m_intersectSwatch->GetColor(), platform::COLORREF(0xC07F7F));
  EXPECT_EQ(m_dialog.m_specularSwatch->GetColor(), platform::RGB(0, 0, 0));
}

// 0.01f widened to double is not exactly 0.01, so shininess is a double close to 0.05 but not
// equal to it. The edit must still show "0.05", and an untouched OK must keep the stored doubles
// exactly rather than replace them with the parsed text.
TEST(MaterialDlgFloats, AModelsFloatPercentagesShowShortAndSurviveOk) {
  // A model file's shininess 5 and transparency 0, as its reader computes them.
  auto object = MakeObject();
  object->m_material.m_shininess = 5 * double(0.01f);
  object->m_material.m_opacity = (100 - 0) * double(0.01f);
  CMaterialDlg dialog;
  dialog.m_pObject = object.get();
  dialog.OnInitDialog();
  EXPECT_EQ(Text(dialog, IDC_MAT_SHININESS), "0.05");
  EXPECT_EQ(Text(dialog, IDC_MAT_TRANSPARENCY), "1");
  const double shininess = object->m_material.m_shininess;
  const double opacity = object->m_material.m_opacity;
  dialog.OnOK();
  EXPECT_EQ(dialog.GetModalResult(), platform::IDOK);
  EXPECT_EQ(object->m_material.m_shininess, shininess);
  EXPECT_EQ(object->m_material.m_opacity, opacity);
}

TEST_F(MaterialDlgTest, OutOfRangeValuesAreRefusedAndNothingIsCopied) {
  const struct {
    int id;
    const char* text;
    const char* message;
  } cases[] = {
      {IDC_MAT_SHININESS, "1.5", "Please enter a number between 0 and 1."},
      {IDC_MAT_TRANSPARENCY, "-0.1", "Please enter a number between 0 and 1."},
      {IDC_MAT_LINE_DENSITY, "2", "Please enter an integer between 3 and 50."},
      {IDC_MAT_LINE_DENSITY, "51", "Please enter an integer between 3 and 50."},
      {IDC_MAT_SEGMENT_LENGTH, "21", "Please enter an integer between 0 and 20."},
      {IDC_MAT_OUTLINE_WIDTH, "101", "Please enter an integer between 0 and 100."},
      {IDC_MAT_INTERSECT_WIDTH, "-1", "Please enter an integer between 0 and 100."},
      {IDC_MAT_SEGMENT_CHAOS, "101", "Please enter an integer between 0 and 100."},
      {IDC_MAT_BLUE_CHAOS, "1", "Please enter an integer between 2 and 255."},
      {IDC_MAT_GREEN_CHAOS, "256", "Please enter an integer between 2 and 255."},
      {IDC_MAT_RED_CHAOS, "1", "Please enter an integer between 2 and 255."},
      {IDC_MAT_ANGLE, "north", "Please enter a number."},
      {IDC_MAT_DENSITY, "5", "Please enter an integer between 6 and 200."},
      {IDC_MAT_DENSITY, "201", "Please enter an integer between 6 and 200."},
      {IDC_MAT_LENGTH, "1", "Please enter an integer between 2 and 100."},
      {IDC_MAT_LIGHTNESS, "1001", "Please enter an integer between 0 and 1000."},
      {IDC_MAT_WIDTH, "0", "Please enter an integer between 1 and 20."},
      {IDC_MAT_WIDTH, "21", "Please enter an integer between 1 and 20."},
      {IDC_MAT_MATERIAL_NAME, nullptr, "Please enter no more than 255 characters."},
  };
  for (const auto& c : cases) {
    // Re-running init reloads every field from the unchanged object, so each case starts clean.
    m_dialog.OnInitDialog();  // the object's values again
    // A valid change elsewhere that must not reach the object either.
    Type(m_dialog, IDC_MAT_SHININESS, "0.75");
    // A null text stands for a 256-character material name, one over the limit.
    Type(m_dialog, c.id, c.text != nullptr ? QString::fromLatin1(c.text) : QString(256, QLatin1Char('m')));
    platform::MessageBoxRecorder recorder;
    m_dialog.OnOK();
    EXPECT_EQ(recorder.Texts(), Texts{c.message}) << c.id << " " << (c.text ? c.text : "long");
    // The refused field gets the focus, so the user lands on the value to correct.
    EXPECT_EQ(m_dialog.focusWidget(), m_dialog.GetDlgItem(c.id)) << c.id;
    EXPECT_EQ(m_dialog.GetModalResult(), 0);
    // Shininess staying 0.25 shows the typed 0.75 was dropped, and red chaos staying 27 covers a
    // stroke field.
    EXPECT_EQ(m_object->m_material.m_shininess, 0.25) << c.id;
    EXPECT_EQ(m_object->m_strokeRedChaos, 27) << c.id;
  }
}

// Every field is set to a value at or near an end of its range. OK must copy each one, plus the
// unticked smooth box, to the object.
TEST_F(MaterialDlgTest, AValidOkCopiesEveryField) {
  const struct {
    int id;
    const char* text;
  } typed[] = {
      {IDC_MAT_SHININESS, "1"},        {IDC_MAT_TRANSPARENCY, "0"},    {IDC_MAT_MATERIAL_NAME, "Brass"},
      {IDC_MAT_LINE_DENSITY, "50"},    {IDC_MAT_SEGMENT_LENGTH, "20"}, {IDC_MAT_OUTLINE_WIDTH, "0"},
      {IDC_MAT_INTERSECT_WIDTH, "100"}, {IDC_MAT_SEGMENT_CHAOS, "7"},  {IDC_MAT_BLUE_CHAOS, "2"},
      {IDC_MAT_GREEN_CHAOS, "255"},    {IDC_MAT_RED_CHAOS, "3"},       {IDC_MAT_ANGLE, "-1.25"},
      {IDC_MAT_DENSITY, "200"},        {IDC_MAT_LENGTH, "2"},          {IDC_MAT_LIGHTNESS, "1000"},
      {IDC_MAT_WIDTH, "20"},
  };
  for (const auto& t : typed) Type(m_dialog, t.id, QString::fromLatin1(t.text));
  // Unticked through setChecked rather than a click, so the m_smooth of 0 below is checked as
  // copied by OK.
  dialogtest::Button(m_dialog, IDC_MAT_SMOOTH)->setChecked(false);
  platform::MessageBoxRecorder recorder;
  m_dialog.OnOK();
  EXPECT_TRUE(recorder.Texts().empty());
  EXPECT_EQ(m_dialog.GetModalResult(), platform::IDOK);
  const VMRObject& o = *m_object;
  EXPECT_EQ(o.m_material.m_shininess, 1.0);
  EXPECT_EQ(o.m_material.m_opacity, 0.0);
  EXPECT_EQ(o.m_material.m_name, "Brass");
  EXPECT_EQ(o.m_smooth, 0);
  EXPECT_EQ(o.m_lineDensity, 50);
  EXPECT_EQ(o.m_segmentLength, 20);
  EXPECT_EQ(o.m_outlineWidth, 0);
  EXPECT_EQ(o.m_intersectWidth, 100);
  EXPECT_EQ(o.m_segmentChaos, 7);
  EXPECT_EQ(o.m_strokeBlueChaos, 2);
  EXPECT_EQ(o.m_strokeGreenChaos, 255);
  EXPECT_EQ(o.m_strokeRedChaos, 3);
  EXPECT_EQ(o.m_strokeAngleOffset, -1.25);
  EXPECT_EQ(o.m_strokeDensity, 200);
  EXPECT_EQ(o.m_strokeLength, 2);
  EXPECT_EQ(o.m_strokeLightness, 1000);
  EXPECT_EQ(o.m_strokeWidth, 20);
}

TEST_F(MaterialDlgTest, ColourButtonsApplyAtOnceAndOutliveCancel) {
  platform::COLORREF offered = 0;
  platform::COLORREF answer = platform::RGB(200, 100, 50);
  bool accept = true;
  CommonDialogStub stub(
      [&](platform::COLORREF& color) {
        offered = color;
        if (accept) color = answer;
        return accept;
      },
      nullptr);
  // Each case pairs a colour button with its starting colour, its swatch, and a reader of the
  // value stored on the object.
  const struct {
    int button;
    platform::COLORREF initial;
    CColorStatic* swatch;
    std::function<platform::COLORREF()> stored;
  } cases[] = {
      {IDC_MAT_DIFFUSE, platform::RGB(10, 20, 30), m_dialog.m_diffuseSwatch,
       [&] { auto& c = m_object->m_material.m_diffuse; return platform::RGB(c.m_red, c.m_green, c.m_blue); }},
      {IDC_MAT_SPECULAR, platform::RGB(0, 0, 0), m_dialog.m_specularSwatch,
       [&] { auto& c = m_object->m_material.m_specular; return platform::RGB(c.m_red, c.m_green, c.m_blue); }},
      {IDC_MAT_AMBIENT, platform::RGB(0, 0, 0), m_dialog.m_ambientSwatch,
       [&] { auto& c = m_object->m_material.m_ambient; return platform::RGB(c.m_red, c.m_green, c.m_blue); }},
      {IDC_MAT_OUTLINE, platform::RGB(1, 2, 3), m_dialog.m_outlineSwatch,
       [&] { return platform::COLORREF(m_object->m_outlineColor); }},
      {IDC_MAT_INTERSECT, 0xC07F7F, m_dialog.m_intersectSwatch,
       [&] { return platform::COLORREF(m_object->m_intersectColor); }},
  };
  // A cancelled chooser must see the initial colour and leave it. An accepted one stores the
  // answer on the object and swatch at once.
  for (const auto& c : cases) {
    // Cancelling the colour dialog changes nothing.
    accept = false;
    dialogtest::Click(m_dialog, c.button);
    EXPECT_EQ(offered, c.initial) << c.button;
    EXPECT_EQ(c.stored(), c.initial) << c.button;
    accept = true;
    // Each accepted button gets a different colour: diffuse gets base + 1, specular + 2, ambient +
    // 3, outline + 4 and intersect + 5.
    answer += 1;
    dialogtest::Click(m_dialog, c.button);
    EXPECT_EQ(c.stored(), answer) << c.button;
    EXPECT_EQ(c.swatch->GetColor(), answer) << c.button;
  }
  Type(m_dialog, IDC_MAT_SHININESS, "0.9");
  m_dialog.reject();
  EXPECT_EQ(m_object->m_outlineColor, int(platform::RGB(200, 100, 50) + 4));
  EXPECT_EQ(m_object->m_material.m_shininess, 0.25) << "a changed shininess does not outlive Cancel";
}

// Each smooth click writes m_smooth at once, 1 to 0 and back, with no message though density is
// empty and would be refused by OK.
TEST_F(MaterialDlgTest, SmoothAppliesAtOnceEvenWithAFieldHalfTyped) {
  Type(m_dialog, IDC_MAT_DENSITY, "");
  platform::MessageBoxRecorder recorder;
  dialogtest::Click(m_dialog, IDC_MAT_SMOOTH);
  EXPECT_EQ(m_object->m_smooth, 0);
  dialogtest::Click(m_dialog, IDC_MAT_SMOOTH);
  EXPECT_EQ(m_object->m_smooth, 1);
  EXPECT_TRUE(recorder.Texts().empty());
}

// With no object, the colour button never opens the chooser and OK still ends with IDOK.
TEST(MaterialDlgWithoutObject, NothingIsTouched) {
  CMaterialDlg dialog;
  int asked = 0;
  CommonDialogStub stub([&](platform::COLORREF&) { return ++asked, true; }, nullptr);
  dialog.OnInitDialog();
  dialogtest::Click(dialog, IDC_MAT_DIFFUSE);
  EXPECT_EQ(asked, 0);
  // In-range values for density (6 to 200), length (2 to 100) and width (1 to 20) before OK.
  Type(dialog, IDC_MAT_DENSITY, "20");
  Type(dialog, IDC_MAT_LENGTH, "2");
  Type(dialog, IDC_MAT_WIDTH, "1");
  dialog.OnOK();
  EXPECT_EQ(dialog.GetModalResult(), platform::IDOK);
}

}  // namespace
