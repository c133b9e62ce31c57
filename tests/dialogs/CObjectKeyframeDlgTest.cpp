// The object keyframe dialog on real objects: opening, scrolling, clicks on
// the strip, the key menu's grayed items, the delete commands with their
// questions and messages and the channels filled in afterwards, the single
// key command, and the name on OK.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QTimer>
#include <QMenu>
#include <QScrollBar>

#include <map>
#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "KeyTestObject.h"
#include "app/dialogs/CKeyframeStrip.h"
#include "app/dialogs/CObjectKeyframeDlg.h"
#include "app/dialogs/CSingleKeyframeDlg.h"
#include "app/dialogs/DialogResource.h"
#include "platform/MessageBox.h"

namespace {

using namespace dlg;
using dialogtest::MakeKeyedObject;
using platform::IDNO;
using platform::IDYES;
using Texts = std::vector<std::string>;

// The four message texts the recorder is expected to capture; the same channel question is
// expected from the translate, rotate and scale commands alike.
const char* const kAskAll = "Really want to delete all keyframe setting?";
const char* const kAskKey = "Really want to delete this keyframe setting?";
const char* const kAskChannel = "Really want to delete this keyframe translate setting?";
const char* const kFirst = "Can not delete first keyframe setting";

// Each test opens the dialog on a fresh keyed object, and Open may be called again within a test,
// replacing both the object and the dialog.
class ObjectKeyframeDlgTest : public ::testing::Test {
protected:
  // The object must exist and be handed to the dialog before OnInitDialog, which reads it to fill
  // the name, the strip and the scroll range.
  void Open(int frames) {
    m_object = MakeKeyedObject(frames);
    m_dialog = std::make_unique<CObjectKeyframeDlg>();
    m_dialog->m_pObject = m_object.get();
    m_dialog->show();
    // Laying the children out now gives the strip a real geometry, which CellPoint and the click
    // tests depend on.
    m_dialog->layout()->activate();
    // OnInitDialog is called by hand because the dialog is shown but never run modally.
    m_dialog->OnInitDialog();
  }
  // Sets the strip's selection directly, without a click, for the command tests.
  void Select(int key) { m_dialog->m_strip->m_selectedKey = key; }
  // The point of a cell in the dialog's coordinates.
  QPoint CellPoint(int cell) const { return m_dialog->m_strip->geometry().topLeft() + QPoint(15 * cell + 7, 10); }
  // Frame i has key i, so the index is the frame number.
  ptd_ObjectKey& Key(int i) { return *m_object->m_keys[size_t(i)]; }
  std::string KeyText() const { return dialogtest::Text(*m_dialog, IDC_KEY_PARAM_TEXT); }

  std::unique_ptr<VMRObject> m_object;
  std::unique_ptr<CObjectKeyframeDlg> m_dialog;
};

// The strip shows 30 cells, and the scroll maximum is the frame count minus 30, floored at 0: 500
// gives 470, 31 gives 1, 30, 20 and 1 give 0.
TEST_F(ObjectKeyframeDlgTest, OpeningShowsTheNameTheScrollRangeAndKeyZero) {
  const struct {
    int frames, scrollMax;
  } cases[] = {{500, 470}, {20, 0}, {30, 0}, {31, 1}, {1, 0}};
  for (const auto& c : cases) {
    Open(c.frames);
    EXPECT_EQ(m_dialog->m_strip->GetVisibleCount(), 30);
    EXPECT_EQ(m_dialog->m_scrollMax, c.scrollMax) << c.frames;
    EXPECT_EQ(m_dialog->m_scrollBar->maximum(), c.scrollMax) << c.frames;
    EXPECT_EQ(m_dialog->m_firstKey, 0);
    EXPECT_EQ(m_dialog->m_strip->m_pObject, m_object.get());
  }
  // Checked after the last case only; every object from MakeKeyedObject is expected to carry this
  // name.
  EXPECT_EQ(dialogtest::Text(*m_dialog, IDC_KEY_OBJECT_NAME), "Chair");

  Open(10);
  // The values test the format: two decimals with rounding (3.126 shows 3.13), rotation defaults
  // of 0, scale defaults of 1, and a trailing space on the last line.
  Key(0).m_posX = 1.5, Key(0).m_posY = -2, Key(0).m_posZ = 3.126;
  Key(0).m_rotZ = 90, Key(0).m_scaleX = 2;
  // Changing the key's fields does not refresh the text, so it is rebuilt here.
  m_dialog->UpdateKeyText();
  EXPECT_EQ(KeyText(),
            "Translate X:1.50 Y:-2.00 Z:3.13\n"
            "Rotate    X:0.00 Y:0.00 Z:90.00\n"
            "Scale     X:2.00 Y:1.00 Z:1.00 ");
}

// A single step moves the first key by 1 and a page step by 5; both stop at 0 and at the maximum
// of 470.
TEST_F(ObjectKeyframeDlgTest, ScrollingStaysWithinTheRange) {
  Open(500);
  QScrollBar& bar = *m_dialog->m_scrollBar;
  const struct {
    QAbstractSlider::SliderAction action;
    int expected;
  } steps[] = {
      {QAbstractSlider::SliderSingleStepSub, 0}, {QAbstractSlider::SliderPageStepAdd, 5},
      {QAbstractSlider::SliderSingleStepAdd, 6}, {QAbstractSlider::SliderPageStepSub, 1},
      {QAbstractSlider::SliderPageStepSub, 0},   {QAbstractSlider::SliderToMaximum, 470},
      {QAbstractSlider::SliderPageStepAdd, 470}, {QAbstractSlider::SliderSingleStepAdd, 470},
  };
  // Each action must move the dialog's first key, the strip's first key and the bar's value
  // together.
  for (const auto& s : steps) {
    bar.triggerAction(s.action);
    EXPECT_EQ(m_dialog->m_firstKey, s.expected);
    EXPECT_EQ(m_dialog->m_strip->m_firstKey, s.expected);
    EXPECT_EQ(bar.value(), s.expected);
  }
  // Dragging the thumb.
  bar.setSliderPosition(123);
  // Moving the slider changes the value as a drag would, and the dialog follows it.
  EXPECT_EQ(m_dialog->m_firstKey, 123);
  EXPECT_EQ(m_dialog->m_strip->m_firstKey, 123);
  // A position outside the range is clamped: 900 gives 470 and -4 gives 0.
  m_dialog->OnHScroll(QAbstractSlider::SliderMove, 900);
  EXPECT_EQ(m_dialog->m_firstKey, 470);
  m_dialog->OnHScroll(QAbstractSlider::SliderMove, -4);
  EXPECT_EQ(m_dialog->m_firstKey, 0);
}

TEST_F(ObjectKeyframeDlgTest, AClickSelectsTheCellUnderIt) {
  Open(100);
  Key(13).m_posX = 42;
  Key(13).m_positionKeyed = 1;
  // Two page steps make key 10 the first visible one, so cell 3 is key 13.
  m_dialog->m_scrollBar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  m_dialog->m_scrollBar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_TRUE(m_dialog->SelectKeyAt(CellPoint(3)));
  EXPECT_EQ(m_dialog->m_strip->m_selectedKey, 13);
  // Key 13's X of 42 shows as "42.00"; only the start of the text is compared.
  EXPECT_EQ(KeyText().substr(0, 16), "Translate X:42.0");

  // Outside the strip nothing changes.
  EXPECT_FALSE(m_dialog->SelectKeyAt(m_dialog->m_strip->geometry().bottomRight() + QPoint(5, 5)));
  EXPECT_EQ(m_dialog->m_strip->m_selectedKey, 13);

  // Past the last key: selected, but the text stays as it was.
  Open(4);
  const std::string before = KeyText();
  EXPECT_TRUE(m_dialog->SelectKeyAt(CellPoint(9)));
  EXPECT_EQ(m_dialog->m_strip->m_selectedKey, 9);
  EXPECT_EQ(KeyText(), before);
}

// Key 0 grays nothing, and neither does a selection past the end. Any other key enables delete
// only if it has some channel keyed, and each channel item only if that channel is keyed. Set
// current is always enabled.
TEST_F(ObjectKeyframeDlgTest, TheKeyMenuGraysWhatTheKeyCannotLose) {
  Open(12);
  Key(1).m_positionKeyed = 1;
  Key(2).m_rotationKeyed = 1;
  Key(3).m_scaleKeyed = 1;
  Key(4).m_positionKeyed = Key(4).m_rotationKeyed = Key(4).m_scaleKeyed = 1;
  // Enabled: delete key, translate, rotate, scale, set current.
  const struct {
    int key;
    std::vector<bool> enabled;
  } cases[] = {
      {0, {true, true, true, true, true}},     // key 0: nothing grayed
      {1, {true, true, false, false, true}},
      {2, {true, false, true, false, true}},
      {3, {true, false, false, true, true}},
      {4, {true, true, true, true, true}},
      {5, {false, false, false, false, true}},  // keyed in no channel
      {12, {true, true, true, true, true}},     // past the end: nothing grayed
  };
  // The command ids, in the same order as each case's enabled flags.
  const int commands[] = {ID_DELETE_ALL_KEYFRAME, ID_DELETE_TRANSLATE_KEYFRAME, ID_DELETE_ROTATE_KEYFRAME,
                          ID_DELETE_SCALE_KEYFRAME, ID_SET_CURRENT_KEYFRAME};
  for (const auto& c : cases) {
    Select(c.key);
    std::unique_ptr<QMenu> menu = m_dialog->CreateKeyMenu();
    std::map<int, bool> enabled;
    // Each action's data holds its command id, so a size of 5 also shows the five ids are
    // distinct.
    for (QAction* action : menu->actions()) enabled[action->data().toInt()] = action->isEnabled();
    ASSERT_EQ(enabled.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(enabled[commands[i]], c.enabled[size_t(i)]) << "key " << c.key << " item " << i;
  }
  // The item texts exactly as the dialog shows them, in menu order.
  std::vector<std::string> texts;
  const std::unique_ptr<QMenu> menu = m_dialog->CreateKeyMenu();
  for (QAction* action : menu->actions()) texts.push_back(action->text().toStdString());
  EXPECT_EQ(texts, (Texts{"Delete All Keyframe", "Delete Tranlate Keyframe", "Delete Rotate Keyframe",
                          "Delete Scale Keyframe", "Set Current Keyframe"}));
}

TEST_F(ObjectKeyframeDlgTest, DeleteAllKeysLeavesKeyZeroAlone) {
  Open(20);
  dialogtest::KeyPosition(*m_object, 0, 1, 2, 3);
  dialogtest::KeyPosition(*m_object, 10, 100, 0, 0);
  dialogtest::KeyRotation(*m_object, 5, 0, 0, 90);
  dialogtest::KeyScale(*m_object, 19, 3, 3, 3);

  {
    // Scoped so this recorder is gone before the second one; the queued answer replies to the next
    // message box.
    platform::MessageBoxRecorder recorder;
    recorder.QueueAnswer(IDNO);
    m_dialog->OnDeleteAllKeys();
    EXPECT_EQ(recorder.Texts(), Texts{kAskAll});
    // The type mask keeps only the button set, which must be Yes/No.
    EXPECT_EQ(recorder.Requests()[0].type & platform::MB_TYPEMASK, unsigned(platform::MB_YESNO));
    EXPECT_EQ(Key(10).m_positionKeyed, 1) << "No keeps every key";
  }
  platform::MessageBoxRecorder recorder;
  recorder.QueueAnswer(IDYES);
  // Yes clears every key but key 0, so frames 1 to 19 all take key 0's values: position (1, 2, 3),
  // rotation 0 and scale 1.
  m_dialog->OnDeleteAllKeys();
  EXPECT_EQ(recorder.Texts(), Texts{kAskAll});
  EXPECT_EQ(Key(0).m_positionKeyed + Key(0).m_rotationKeyed + Key(0).m_scaleKeyed, 3);
  for (int f = 1; f < 20; ++f) {
    const ptd_ObjectKey& k = Key(f);
    EXPECT_EQ(k.m_positionKeyed + k.m_rotationKeyed + k.m_scaleKeyed, 0) << f;
    EXPECT_DOUBLE_EQ(k.m_posX, 1) << f;
    EXPECT_DOUBLE_EQ(k.m_posY, 2) << f;
    EXPECT_DOUBLE_EQ(k.m_posZ, 3) << f;
    EXPECT_DOUBLE_EQ(k.m_rotZ, 0) << f;
    EXPECT_DOUBLE_EQ(k.m_scaleX, 1) << f;
  }
}

// Key 5 is keyed in all three channels, with rotation Z 90 between key 0 and key 10's 100.
TEST_F(ObjectKeyframeDlgTest, DeleteKeyAsksFirstAndKeepsKeyZero) {
  Open(20);
  dialogtest::KeyRotation(*m_object, 10, 0, 0, 100);
  dialogtest::KeyRotation(*m_object, 5, 0, 0, 90);
  Key(5).m_positionKeyed = Key(5).m_scaleKeyed = 1;

  const struct {
    int selected;
    int answer;
    Texts messages;
    bool key5Cleared;
  } cases[] = {
      {0, IDNO, {kAskKey}, false},
      {0, IDYES, {kAskKey, kFirst}, false},
      {20, IDYES, {kAskKey}, false},  // past the end: asked, nothing done
      {5, IDNO, {kAskKey}, false},
      {5, IDYES, {kAskKey}, true},
  };
  // Key 0 with Yes is asked and then refused; a selection past the end (20) is asked but nothing
  // changes; only key 5 with Yes clears its flags.
  for (const auto& c : cases) {
    Select(c.selected);
    platform::MessageBoxRecorder recorder;
    recorder.QueueAnswer(c.answer);
    m_dialog->OnDeleteKey();
    EXPECT_EQ(recorder.Texts(), c.messages) << c.selected;
    const ptd_ObjectKey& k = Key(5);
    EXPECT_EQ(k.m_positionKeyed + k.m_rotationKeyed + k.m_scaleKeyed, c.key5Cleared ? 0 : 3) << c.selected;
    // Key 0 stays keyed in all three channels through every case.
    EXPECT_EQ(Key(0).m_positionKeyed + Key(0).m_rotationKeyed + Key(0).m_scaleKeyed, 3);
  }
  // Frame 5's rotation now lies on the line from key 0 to key 10.
  EXPECT_DOUBLE_EQ(Key(5).m_rotZ, 50.0);
  // The text shows the selected key 5 after the delete: rotation Z 50, that is 0 + 100 × 5 / 10,
  // and the default scale of 1.
  EXPECT_EQ(KeyText().substr(KeyText().find("Rotate")), "Rotate    X:0.00 Y:0.00 Z:50.00\nScale     X:1.00 Y:1.00 Z:1.00 ");
}

// Member pointers let one body test each channel's command against its own flag.
TEST_F(ObjectKeyframeDlgTest, ChannelDeletesClearOnlyTheirChannel) {
  using Delete = void (CObjectKeyframeDlg::*)();
  const struct {
    const char* name;
    Delete command;
    int ptd_ObjectKey::*flag;
  } channels[] = {
      {"translate", &CObjectKeyframeDlg::OnDeleteTranslateKey, &ptd_ObjectKey::m_positionKeyed},
      {"rotate", &CObjectKeyframeDlg::OnDeleteRotateKey, &ptd_ObjectKey::m_rotationKeyed},
      {"scale", &CObjectKeyframeDlg::OnDeleteScaleKey, &ptd_ObjectKey::m_scaleKeyed},
  };
  for (const auto& ch : channels) {
    // A fresh object for each channel, keyed in all three channels at frames 4 and 10.
    Open(11);
    dialogtest::KeyPosition(*m_object, 10, 100, 0, 0);
    dialogtest::KeyRotation(*m_object, 10, 100, 0, 0);
    dialogtest::KeyScale(*m_object, 10, 11, 1, 1);
    dialogtest::KeyPosition(*m_object, 4, 400, 0, 0);
    dialogtest::KeyRotation(*m_object, 4, 400, 0, 0);
    dialogtest::KeyScale(*m_object, 4, 400, 1, 1);

    // Key 0: refused before any question.
    Select(0);
    {
      // No answer is queued: on key 0 the command only reports the refusal and asks nothing.
      platform::MessageBoxRecorder recorder;
      (m_dialog.get()->*ch.command)();
      EXPECT_EQ(recorder.Texts(), Texts{kFirst}) << ch.name;
    }
    // Past the end: nothing at all.
    Select(11);
    {
      // Unlike OnDeleteKey, a channel command past the end shows no message at all.
      platform::MessageBoxRecorder recorder;
      (m_dialog.get()->*ch.command)();
      EXPECT_TRUE(recorder.Texts().empty()) << ch.name;
    }
    // No keeps the key; Yes clears this channel only.
    Select(4);
    {
      platform::MessageBoxRecorder recorder;
      recorder.QueueAnswer(IDNO);
      (m_dialog.get()->*ch.command)();
      EXPECT_EQ(recorder.Texts(), Texts{kAskChannel}) << ch.name;
      EXPECT_EQ(Key(4).*ch.flag, 1) << ch.name;
    }
    platform::MessageBoxRecorder recorder;
    recorder.QueueAnswer(IDYES);
    (m_dialog.get()->*ch.command)();
    EXPECT_EQ(recorder.Texts(), Texts{kAskChannel}) << ch.name;
    EXPECT_EQ(Key(4).*ch.flag, 0) << ch.name;
    // The other two channels keep their flags, so the sum falls from 3 to 2.
    EXPECT_EQ(Key(4).m_positionKeyed + Key(4).m_rotationKeyed + Key(4).m_scaleKeyed, 2) << ch.name;

    // The frame's own value gave way to the channel's interpolation.
    if (ch.flag == &ptd_ObjectKey::m_rotationKeyed) {
      // Rotation X now runs from key 0's 0 to key 10's 100, giving 40 at frame 4, while scale
      // keeps frame 4's own 400.
      EXPECT_DOUBLE_EQ(Key(4).m_rotX, 40.0);
      EXPECT_DOUBLE_EQ(Key(4).m_scaleX, 400.0);
    } else if (ch.flag == &ptd_ObjectKey::m_scaleKeyed) {
      // Scale X runs from key 0's 1 to key 10's 11: 1 + 10 × 4 / 10 = 5.
      EXPECT_DOUBLE_EQ(Key(4).m_scaleX, 5.0);
      EXPECT_DOUBLE_EQ(Key(4).m_rotX, 400.0);
    } else {
      // Only bounds are checked for position: the value must lie between key 0's 0 and key 10's
      // 100.
      EXPECT_LT(Key(4).m_posX, 100.0);
      EXPECT_GT(Key(4).m_posX, 0.0);
      EXPECT_DOUBLE_EQ(Key(4).m_rotX, 400.0);
    }
  }
}

// Key 10 has rotation Z 100, and key 7 starts unkeyed in rotation.
TEST_F(ObjectKeyframeDlgTest, SetCurrentKeyEditsTheSelectedFrame) {
  Open(11);
  dialogtest::KeyRotation(*m_object, 10, 0, 0, 100);
  int runs = 0;
  // Stands in for running the modal single key dialog: it checks what the dialog was given, edits
  // it as a user would and returns its result.
  m_dialog->m_runSingleKeyDialog = [&](CSingleKeyframeDlg& single) {
    ++runs;
    EXPECT_EQ(single.m_pKey, &Key(7));
    EXPECT_EQ(single.m_frameIndex, 7);
    // The frame number right-aligned to a width of 5.
    EXPECT_EQ(single.m_frameText, "    7");
    single.OnInitDialog();
    EXPECT_EQ(dialogtest::Text(single, IDC_SINGLE_FRAME_TEXT), "    7");
    // Turns on key 7's rotation flag before Z is typed.
    dialogtest::Click(single, IDC_SINGLE_ROTATE_CHECK);
    dialogtest::Type(single, IDC_SINGLE_ROTATE_Z, "10");
    single.OnOK();
    return single.GetModalResult();
  };
  Select(7);
  m_dialog->OnSetCurrentKey();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(Key(7).m_rotationKeyed, 1);
  EXPECT_DOUBLE_EQ(Key(7).m_rotZ, 10.0);
  // The frames between keys follow the new key.
  EXPECT_NEAR(Key(3).m_rotZ, 10.0 * 3 / 7, 1e-9);
  EXPECT_NEAR(Key(8).m_rotZ, 10.0 + 90.0 / 3, 1e-9);
  EXPECT_NE(KeyText().find("Z:10.00"), std::string::npos) << KeyText();

  // Past the end nothing runs.
  Select(11);
  // A selection past the end of 11 frames never calls the runner.
  m_dialog->OnSetCurrentKey();
  EXPECT_EQ(runs, 1);
}

TEST_F(ObjectKeyframeDlgTest, ARightClickOnACellRunsTheChosenMenuItem) {
  Open(20);
  dialogtest::KeyRotation(*m_object, 10, 0, 0, 100);
  dialogtest::KeyRotation(*m_object, 4, 0, 0, 90);
  // The user picks "Delete Rotate Keyframe" in the menu that opens.
  bool picked = false;
  // The zero timer fires inside the menu's event loop, once the popup is open; it picks the rotate
  // item and presses Return.
  QTimer::singleShot(0, m_dialog.get(), [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // Streaming into ADD_FAILURE yields void, so the lambda can return it.
    if (menu == nullptr) return ADD_FAILURE() << "no menu opened";
    QAction* item = nullptr;
    for (QAction* action : menu->actions())
      if (action->data().toInt() == ID_DELETE_ROTATE_KEYFRAME) item = action;
    if (item == nullptr || !item->isEnabled()) {
      menu->close();  // never leave the menu's loop running
      return ADD_FAILURE() << "no enabled rotate item";
    }
    // Return on the active item triggers it and closes the menu, which ends the menu's loop.
    menu->setActiveAction(item);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(menu, &enter);
    picked = true;
  });
  platform::MessageBoxRecorder recorder;
  // Answers Yes to the channel question the chosen item asks.
  recorder.QueueAnswer(IDYES);
  const QPoint at = CellPoint(4);
  // The press is sent to the dialog at a point in the dialog's own coordinates, over cell 4.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), m_dialog->mapToGlobal(QPointF(at)), Qt::RightButton,
                    Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(m_dialog.get(), &press);
  // sendEvent returns only after the menu has closed and the command has run.
  EXPECT_TRUE(picked);
  EXPECT_EQ(m_dialog->m_strip->m_selectedKey, 4);
  EXPECT_EQ(recorder.Texts(), Texts{kAskChannel});
  EXPECT_EQ(Key(4).m_rotationKeyed, 0);
  // Frame 4's rotation Z now lies between key 0's 0 and key 10's 100: 40.
  EXPECT_DOUBLE_EQ(Key(4).m_rotZ, 40.0);
}

TEST_F(ObjectKeyframeDlgTest, OkCopiesAValidName) {
  Open(5);
  // 256 characters, one more than the limit.
  dialogtest::Type(*m_dialog, IDC_KEY_OBJECT_NAME, QString(256, QLatin1Char('n')));
  {
    platform::MessageBoxRecorder recorder;
    m_dialog->OnOK();
    EXPECT_EQ(recorder.Texts(), Texts{"Please enter no more than 255 characters."});
    EXPECT_EQ(m_object->m_name, "Chair");
    // A modal result of 0 means OK was refused and the dialog stays open.
    EXPECT_EQ(m_dialog->GetModalResult(), 0);
  }
  dialogtest::Type(*m_dialog, IDC_KEY_OBJECT_NAME, QStringLiteral("Table"));
  // Cancelling sets IDCANCEL and does not copy the typed name.
  m_dialog->reject();  // Esc
  EXPECT_EQ(m_object->m_name, "Chair");
  EXPECT_EQ(m_dialog->GetModalResult(), platform::IDCANCEL);
  // OK still works after the cancel and copies the name.
  m_dialog->OnOK();
  EXPECT_EQ(m_object->m_name, "Table");
  EXPECT_EQ(m_dialog->GetModalResult(), platform::IDOK);
}

}  // namespace
