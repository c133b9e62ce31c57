#pragma once
// The model-library palette: a small modeless window beside the main frame
// that lists the .3ds files of a folder, shows a lit thumbnail of the model
// whose name is clicked, and lets a name be dragged onto the view, which then
// inserts the model at the drop point (WM_ADD_MODEL).

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMainFrame;
class CPreviewStatic;
class QPixmap;
class QPushButton;
class QTableWidget;

namespace platform {
class CBitmap;
}

class CModelLibraryDlg : public QDialog {
  Q_OBJECT

public:
  // The palette of `frame`, laid out from its dialog resource.
  explicit CModelLibraryDlg(CMainFrame* frame);
  ~CModelLibraryDlg() override;

  // Gives the list its grid lines and its one column, once.
  void PrepareList();
  // Refills the list with the .3ds files of a folder, in the order the file
  // system gives them.
  void ListFolder(const std::string& folder);
  // "...": lets the user pick another folder and lists it.
  void OnBrowseFolder();
  // Shows the thumbnail of the selected name.
  void OnListClick();
  // Starts dragging a name; returns when the button is released.
  void OnBeginDrag(int item);
  // The end of a drag at a point in screen coordinates: a point on the view
  // (and not on the palette) inserts the dragged model there.
  void OnLButtonUp(const QPoint& screenPoint);

  std::vector<std::string> m_fileNames;
  std::vector<std::string> m_filePaths;
  std::unique_ptr<platform::CBitmap> m_pPreviewBitmap;
  std::unique_ptr<QPixmap> m_pDragImage;
  int m_dragging = 0;
  int m_dragItem = -1;
  QTableWidget* m_list = nullptr;
  CPreviewStatic* m_preview = nullptr;
  QPushButton* m_browseButton = nullptr;
  // The least height that shows the preview, some rows of the list and the button.
  int ShortestHeight() const;

  // Asks for a folder (empty when cancelled); replaceable, so that the
  // browse command can run without a modal loop.
  std::function<std::string()> m_chooseFolder;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // The picture of a list item, as the drag shows it.
  QPixmap CreateDragImage(int item) const;
  void ClearPreview();

  CMainFrame* m_pFrame = nullptr;
  QPoint m_pressPoint;
  int m_pressItem = -1;
  // The list's height and the space above the button, as the dialog places them.
  int m_listHeight = 0;
  int m_buttonGap = 0;
};
