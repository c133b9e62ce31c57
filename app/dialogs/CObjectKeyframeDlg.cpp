/*
 * Shows one object's name and keys: a strip of cells, a scroll bar choosing the first visible
 * frame, and the selected key's values as text. A left or right click on the strip selects a cell
 * and opens a menu of delete commands and one that runs the single-key dialog. Every key change
 * goes through ChangeKeys, which snapshots the keys, applies the change and re-interpolates,
 * restores the snapshot on bad_alloc, and then refreshes the strip and the text. The name edit
 * reaches the object only on a valid OK.
 */
#include "app/dialogs/CObjectKeyframeDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "app/dialogs/CKeyframeStrip.h"
#include "app/dialogs/CSingleKeyframeDlg.h"
#include "app/dialogs/CommonDialogs.h"
#include "app/dialogs/DataExchange.h"
#include "app/dialogs/DialogResource.h"
#include "platform/MessageBox.h"
#include "res/ResourceScript.h"

using namespace dlg;

namespace {

// A 450-pixel strip shows 450 / 15 = 30 whole cells, and a height of 62 gives the strip's bars a
// height of 14 pixels each.
constexpr int kStripWidth = 450;
constexpr int kStripHeight = 62;
// OnHScroll applies the same step sizes when it works out the new position.
constexpr int kLineStep = 1;
constexpr int kPageStep = 5;

constexpr const char* kAskDeleteAll = "Really want to delete all keyframe setting?";
constexpr const char* kAskDeleteKey = "Really want to delete this keyframe setting?";
// This question is asked for each of the three channels.
constexpr const char* kAskDeleteChannel = "Really want to delete this keyframe translate setting?";
constexpr const char* kCannotDeleteFirst = "Can not delete first keyframe setting";

}  // namespace

CObjectKeyframeDlg::CObjectKeyframeDlg(QWidget* parent) : CDialog(IDD_OBJECT_KEYFRAME, parent) {
  setWindowTitle(QStringLiteral("Set Object Keyframe"));
  auto* grid = new QGridLayout(this);

  grid->addWidget(new QLabel(QStringLiteral("Object name"), this), 0, 0);
  grid->addWidget(Control(new QLineEdit(this), IDC_KEY_OBJECT_NAME, "IDC_KEY_OBJECT_NAME"), 0, 1);

  // The three row labels stand beside the strip's rows.
  auto* rowLabels = new QVBoxLayout;
  for (const char* text : {"Translate", "Rotate", "Scale"}) rowLabels->addWidget(new QLabel(QString::fromLatin1(text), this));
  rowLabels->addStretch();
  grid->addLayout(rowLabels, 1, 0);

  m_strip = Control(new CKeyframeStrip(this), IDC_KEY_STRIP, "IDC_KEY_STRIP");
  m_strip->setFixedSize(kStripWidth, kStripHeight);
  grid->addWidget(m_strip, 1, 1);

  m_scrollBar = Control(new QScrollBar(Qt::Horizontal, this), IDC_KEY_SCROLL, "IDC_KEY_SCROLL");
  m_scrollBar->setFixedWidth(kStripWidth);
  m_scrollBar->setSingleStep(kLineStep);
  m_scrollBar->setPageStep(kPageStep);
  m_scrollBar->setRange(0, 0);
  grid->addWidget(m_scrollBar, 2, 1);
  // The action and the thumb position are passed on; OnHScroll decides the position itself and
  // writes it back to the bar.
  connect(m_scrollBar, &QScrollBar::actionTriggered, this, [this](int action) {
    OnHScroll(action, m_scrollBar->sliderPosition());
  });

  grid->addWidget(new QLabel(QStringLiteral("Current param"), this), 3, 0, Qt::AlignTop);
  m_keyText = Control(new QLabel(this), IDC_KEY_PARAM_TEXT, "IDC_KEY_PARAM_TEXT");
  m_keyText->setMinimumHeight(3 * m_keyText->fontMetrics().height());
  m_keyText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  grid->addWidget(m_keyText, 3, 1);

  auto* buttons = new QHBoxLayout;
  auto* deleteAll = Control(new QPushButton(QStringLiteral("Delete All Key"), this), IDC_KEY_DELETE_ALL,
                            "IDC_KEY_DELETE_ALL");
  deleteAll->setAutoDefault(false);
  connect(deleteAll, &QPushButton::clicked, this, [this] { OnDeleteAllKeys(); });
  buttons->addWidget(deleteAll);
  buttons->addStretch();
  buttons->addWidget(MakeOkButton());
  grid->addLayout(buttons, 4, 0, 1, 2);

  // OnSetCurrentKey runs the single-key dialog through this function. Here it is set to a plain
  // modal run.
  m_runSingleKeyDialog = [](CSingleKeyframeDlg& dialog) { return dialog.DoModal(); };
}

CObjectKeyframeDlg::~CObjectKeyframeDlg() = default;

void CObjectKeyframeDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_KEY_OBJECT_NAME, m_name);
  DDV_MaxChars(pDX, m_name, 255);
}

bool CObjectKeyframeDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (m_pObject != nullptr) m_name = m_pObject->m_name;
  m_strip->m_pObject = m_pObject;
  RepaintStrip();
  const int keyCount = m_pObject != nullptr ? int(m_pObject->m_keys.size()) : 0;
  // With 100 keys and 30 visible cells, the bar runs from 0 to 70. With 20 keys it stays at 0, so
  // it cannot move.
  m_scrollMax = std::max(0, keyCount - m_strip->GetVisibleCount());
  m_scrollBar->setRange(0, m_scrollMax);
  m_firstKey = 0;
  m_scrollBar->setValue(0);
  UpdateKeyText();
  UpdateData(false);
  return true;
}

void CObjectKeyframeDlg::OnOK() {
  if (!UpdateData(true)) return;
  // The name is written only after the fields pass; with no object, OK still closes.
  if (m_pObject != nullptr) m_pObject->m_name = m_name;
  EndDialog(platform::IDOK);
}

void CObjectKeyframeDlg::OnHScroll(int action, int thumbPosition) {
  // Step and page actions count from m_firstKey, while a drag takes the thumb's position.
  int position = m_firstKey;
  switch (action) {
    case QAbstractSlider::SliderMove: position = thumbPosition; break;
    case QAbstractSlider::SliderSingleStepSub: position -= kLineStep; break;
    case QAbstractSlider::SliderSingleStepAdd: position += kLineStep; break;
    case QAbstractSlider::SliderPageStepSub: position -= kPageStep; break;
    case QAbstractSlider::SliderPageStepAdd: position += kPageStep; break;
    case QAbstractSlider::SliderToMinimum: position = 0; break;
    case QAbstractSlider::SliderToMaximum: position = m_scrollMax; break;
    default: break;
  }
  // The position is clamped: with m_firstKey 68 and a maximum of 70, a page step forward gives 73,
  // which becomes 70. It is then written back to the bar and the strip so all three agree.
  m_firstKey = std::clamp(position, 0, m_scrollMax);
  m_scrollBar->setSliderPosition(m_firstKey);
  m_strip->m_firstKey = m_firstKey;
  RepaintStrip();
}

bool CObjectKeyframeDlg::SelectKeyAt(const QPoint& point) {
  const QRect area = m_strip->geometry();
  if (!area.contains(point)) return false;
  // Cells are counted from the strip's left edge in dialog coordinates. With the strip at x = 60,
  // a click at x = 100 and first key 10, the result is 10 + 40 / 15 = 12. The result is not
  // limited to existing keys; later uses check it with IsRealKey.
  m_strip->m_selectedKey = m_firstKey + (point.x() - area.left()) / CKeyframeStrip::kCellPitch;
  RepaintStrip();
  UpdateKeyText();
  return true;
}

void CObjectKeyframeDlg::OnStripClick(const QPoint& point) {
  // Clicks outside the strip open no menu.
  if (!SelectKeyAt(point)) return;
  std::unique_ptr<QMenu> menu = CreateKeyMenu();
  QAction* chosen = menu->exec(mapToGlobal(point));
  // A dismissed menu returns null, and nothing happens.
  if (chosen != nullptr) OnKeyCommand(chosen->data().toInt());
}

void CObjectKeyframeDlg::mousePressEvent(QMouseEvent* event) {
  // Only left and right clicks on the strip are taken here; every other press goes to the base
  // dialog.
  if ((event->button() == Qt::LeftButton || event->button() == Qt::RightButton) &&
      m_strip->geometry().contains(event->position().toPoint())) {
    OnStripClick(event->position().toPoint());
    return;
  }
  CDialog::mousePressEvent(event);
}

std::unique_ptr<QMenu> CObjectKeyframeDlg::CreateKeyMenu() {
  // The menu's title and items are the resource script's "KeyPop".
  auto menu = std::make_unique<QMenu>(this);
  const res::Menu* resource = res::FindMenu(IDR_KEY_POP);
  // Without the resource, or without a popup in it, an empty menu is returned.
  if (resource == nullptr || resource->popups.empty()) return menu;
  const res::MenuPopup& popup = resource->popups.front();
  menu->setTitle(QString::fromStdString(popup.text));
  const int selected = m_strip->m_selectedKey;
  // Items are grayed only for an existing key after the first. For key 0, or a cell past the last
  // key, every item stays enabled.
  const bool graying = m_pObject != nullptr && selected >= 1 && IsRealKey(selected);
  const ptd_ObjectKey* key = graying ? m_pObject->m_keys[size_t(selected)].get() : nullptr;
  for (const res::MenuItem& item : popup.items) {
    QAction* action = menu->addAction(QString::fromStdString(item.text));
    action->setData(item.command);
    if (key == nullptr) continue;
    bool grayed = false;
    switch (item.command) {
      case ID_DELETE_ROTATE_KEYFRAME: grayed = !key->m_rotationKeyed; break;
      case ID_DELETE_SCALE_KEYFRAME: grayed = !key->m_scaleKeyed; break;
      case ID_DELETE_TRANSLATE_KEYFRAME: grayed = !key->m_positionKeyed; break;
      case ID_DELETE_ALL_KEYFRAME:
        // The delete-all item is grayed only when none of the three channels is keyed. The
        // set-current item is never grayed.
        grayed = !key->m_rotationKeyed && !key->m_scaleKeyed && !key->m_positionKeyed;
        break;
      default: break;
    }
    action->setEnabled(!grayed);
  }
  return menu;
}

void CObjectKeyframeDlg::OnKeyCommand(int command) {
  switch (command) {
    // The menu's delete-all item clears the three channels of the selected key only. The Delete
    // All Key button is what clears every key.
    case ID_DELETE_ALL_KEYFRAME: OnDeleteKey(); break;
    case ID_DELETE_TRANSLATE_KEYFRAME: OnDeleteTranslateKey(); break;
    case ID_DELETE_ROTATE_KEYFRAME: OnDeleteRotateKey(); break;
    case ID_DELETE_SCALE_KEYFRAME: OnDeleteScaleKey(); break;
    case ID_SET_CURRENT_KEYFRAME: OnSetCurrentKey(); break;
    default: break;
  }
}

bool CObjectKeyframeDlg::IsRealKey(int index) const {
  // This is false with no object and for any index outside the key list.
  return m_pObject != nullptr && index >= 0 && index < int(m_pObject->m_keys.size());
}

// All three channels are rebuilt. The object must not be null; every caller has checked it.
void CObjectKeyframeDlg::InterpolateAll() {
  m_pObject->InterpolateRotationKeys();
  m_pObject->InterpolateScaleKeys();
  m_pObject->InterpolatePositionKeys();
}

void CObjectKeyframeDlg::ChangeKeys(const std::function<void()>& change) {
  // The snapshot is taken before the change, so a failed change can be put back.
  std::vector<ptd_ObjectKey> before;
  try {
    before = m_pObject->CopyKeys();
    change();
  } catch (const std::bad_alloc&) {
    m_pObject->RestoreKeys(before);
    ReportOutOfMemory("the keys were not changed.");
  }
  // The strip is repainted whether the change succeeded or was restored.
  RepaintStrip();
  // The selected key's values may have changed with the interpolation.
  UpdateKeyText();
}

void CObjectKeyframeDlg::RepaintStrip() {
  m_strip->OnPaint();
  m_strip->update();
}

void CObjectKeyframeDlg::UpdateKeyText() {
  const int selected = m_strip->m_selectedKey;
  // For a cell with no key, the text keeps showing the last key it showed.
  if (!IsRealKey(selected)) return;
  const ptd_ObjectKey& key = *m_pObject->m_keys[size_t(selected)];
  char text[512];
  std::snprintf(text, sizeof text,
                "Translate X:%.2f Y:%.2f Z:%.2f\nRotate    X:%.2f Y:%.2f Z:%.2f\nScale     X:%.2f Y:%.2f Z:%.2f ",
                key.m_posX, key.m_posY, key.m_posZ, key.m_rotX, key.m_rotY, key.m_rotZ, key.m_scaleX,
                key.m_scaleY, key.m_scaleZ);
  m_keyText->setText(QString::fromLatin1(text));
}

void CObjectKeyframeDlg::OnDeleteAllKeys() {
  if (m_pObject == nullptr) return;
  if (platform::AfxMessageBox(kAskDeleteAll, platform::MB_YESNO) != platform::IDYES) return;
  ChangeKeys([this] {
    // Counting starts at 1, so key 0 keeps its flags.
    for (size_t i = 1; i < m_pObject->m_keys.size(); ++i) {
      ptd_ObjectKey& key = *m_pObject->m_keys[i];
      key.m_positionKeyed = key.m_rotationKeyed = key.m_scaleKeyed = 0;
    }
    InterpolateAll();
  });
}

void CObjectKeyframeDlg::OnDeleteKey() {
  if (m_pObject == nullptr) return;
  if (platform::AfxMessageBox(kAskDeleteKey, platform::MB_YESNO) != platform::IDYES) return;
  const int selected = m_strip->m_selectedKey;
  // The question comes before this check, so answering yes on frame 0 still ends in the refusal
  // message.
  if (selected == 0) {
    platform::AfxMessageBox(kCannotDeleteFirst);
    return;
  }
  if (!IsRealKey(selected)) return;
  ChangeKeys([this, selected] {
    ptd_ObjectKey& key = *m_pObject->m_keys[size_t(selected)];
    key.m_positionKeyed = key.m_rotationKeyed = key.m_scaleKeyed = 0;
    InterpolateAll();
  });
}

// `flag` picks the channel to clear and `interpolate` rebuilds only that channel. One function
// thus serves translate, rotate and scale.
void CObjectKeyframeDlg::DeleteChannelKey(int ptd_ObjectKey::*flag, void (VMRObject::*interpolate)()) {
  if (m_pObject == nullptr) return;
  const int selected = m_strip->m_selectedKey;
  if (selected == 0) {
    platform::AfxMessageBox(kCannotDeleteFirst);
    return;
  }
  if (!IsRealKey(selected)) return;
  // Here the checks come before the question, so frame 0 and cells past the last key are refused
  // without asking.
  if (platform::AfxMessageBox(kAskDeleteChannel, platform::MB_YESNO) != platform::IDYES) return;
  VMRObject* object = m_pObject;
  ChangeKeys([object, selected, flag, interpolate] {
    // Only the chosen channel's flag is cleared; the key's other channels keep theirs.
    object->m_keys[size_t(selected)].get()->*flag = 0;
    (object->*interpolate)();
  });
}

void CObjectKeyframeDlg::OnDeleteTranslateKey() {
  DeleteChannelKey(&ptd_ObjectKey::m_positionKeyed, &VMRObject::InterpolatePositionKeys);
}

void CObjectKeyframeDlg::OnDeleteRotateKey() {
  DeleteChannelKey(&ptd_ObjectKey::m_rotationKeyed, &VMRObject::InterpolateRotationKeys);
}

void CObjectKeyframeDlg::OnDeleteScaleKey() {
  DeleteChannelKey(&ptd_ObjectKey::m_scaleKeyed, &VMRObject::InterpolateScaleKeys);
}

void CObjectKeyframeDlg::OnSetCurrentKey() {
  const int selected = m_strip->m_selectedKey;
  if (!IsRealKey(selected)) return;
  CSingleKeyframeDlg dialog(this);
  dialog.m_pKey = m_pObject->m_keys[size_t(selected)].get();
  dialog.m_frameIndex = selected;
  char text[32];
  // The frame is padded to five characters: 7 becomes "    7".
  std::snprintf(text, sizeof text, "%5d", selected);
  dialog.m_frameText = text;
  // The dialog writes the key: the copy of the keys is taken before it runs.
  ChangeKeys([this, &dialog] {
    // The dialog's result is not used: InterpolateAll runs whether it closed with OK or Cancel.
    m_runSingleKeyDialog(dialog);
    InterpolateAll();
  });
}
