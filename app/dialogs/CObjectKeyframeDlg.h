#pragma once
// Shows an object's per-frame keys as a strip of cells and deletes or edits
// them. Key changes apply to the object at once; OK copies the name.

#include <functional>
#include <memory>
#include <string>

#include "app/dialogs/CDialog.h"
#include "model/VMRObject.h"

class CKeyframeStrip;
class CSingleKeyframeDlg;
class QLabel;
class QMenu;
class QScrollBar;

class CObjectKeyframeDlg : public dlg::CDialog {
public:
  explicit CObjectKeyframeDlg(QWidget* parent = nullptr);
  ~CObjectKeyframeDlg() override;

  bool OnInitDialog() override;
  void OnOK() override;

  // Scroll bar actions (QAbstractSlider's), with the thumb's position for
  // the thumb actions.
  void OnHScroll(int action, int thumbPosition);
  // A click at a point in the dialog's coordinates: selects the cell under
  // it and, inside the strip, opens the key menu there.
  void OnStripClick(const QPoint& point);
  // Selects the cell under the point (dialog coordinates); false outside the strip.
  bool SelectKeyAt(const QPoint& point);
  // The key menu for the selected key, its items grayed as the key allows;
  // each action's data is its command number.
  std::unique_ptr<QMenu> CreateKeyMenu();
  // Runs the command of a key menu item.
  void OnKeyCommand(int command);

  void OnDeleteAllKeys();
  void OnDeleteKey();
  void OnDeleteTranslateKey();
  void OnDeleteRotateKey();
  void OnDeleteScaleKey();
  void OnSetCurrentKey();
  void UpdateKeyText();

  VMRObject* m_pObject = nullptr;  // not owned
  int m_firstKey = 0;
  int m_scrollMax = 0;
  QScrollBar* m_scrollBar = nullptr;
  CKeyframeStrip* m_strip = nullptr;
  std::string m_name;

  // Runs the single key dialog for the set-current-key command; replaceable
  // so that the command can run without a modal loop.
  std::function<int(CSingleKeyframeDlg&)> m_runSingleKeyDialog;

protected:
  void DoDataExchange(dlg::CDataExchange* pDX) override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  // True for an index of an existing key.
  bool IsRealKey(int index) const;
  // Deletes one channel's key at the selected frame (translate, rotate or scale).
  void DeleteChannelKey(int ptd_ObjectKey::*flag, void (VMRObject::*interpolate)());
  // Runs one step that changes the keys and fills the frames between them,
  // then shows the keys. The step starts from a copy of the keys: memory
  // that runs out on the way puts them back and is reported.
  void ChangeKeys(const std::function<void()>& change);
  void InterpolateAll();
  void RepaintStrip();

  QLabel* m_keyText = nullptr;
};
