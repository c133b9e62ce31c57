#pragma once
// The SWF export settings: movie size, file name and the frames to render
// (the current frame only, or a range), and whether strokes are exported.
// "Render Current Frame" and "Render Segment" always hold opposite values.

#include <string>

#include "app/dialogs/CDialog.h"

class CExportSwfDlg : public dlg::CDialog {
public:
  explicit CExportSwfDlg(QWidget* parent = nullptr);

  bool OnInitDialog() override;
  void OnOK() override;

  void OnCurrentFrameClicked();
  void OnSegmentClicked();
  void OnStrokesClicked();
  void OnBrowse();

  int m_docFrameCount = 0;
  int m_width = 20;
  int m_height = 20;
  std::string m_fileName;
  int m_currentFrameOnly = 0;
  unsigned int m_startFrame = 0;
  unsigned int m_endFrame = 0;
  int m_renderSegment = 0;
  int m_renderStrokes = 0;

protected:
  void DoDataExchange(dlg::CDataExchange* pDX) override;

private:
  // The start and end edits are for a range only.
  void EnableFrameEdits();
  // True when the frames set suit the document; shows the message otherwise.
  bool CheckFrames() const;
  bool IsChecked(int id) const;
  void SetChecked(int id, bool checked);
};
