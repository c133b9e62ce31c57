#pragma once
// The JPEG export settings: image size, quality (a slider) and whether
// strokes are painted.

#include "app/dialogs/CDialog.h"

class QLabel;
class QSlider;

class CJpegSettingDlg : public dlg::CDialog {
public:
  explicit CJpegSettingDlg(QWidget* parent = nullptr);

  bool OnInitDialog() override;
  // The slider moved: the quality follows it.
  void OnHScroll();
  void OnStrokesClicked();

  int m_jpegQuality = 0;
  QSlider* m_qualitySlider = nullptr;
  QLabel* m_qualityLabel = nullptr;
  int m_height = 10;
  int m_width = 10;
  int m_renderStrokes = 0;

protected:
  void DoDataExchange(dlg::CDataExchange* pDX) override;

private:
  // Shows the quality beside the slider.
  void RefreshQualityText();
};
