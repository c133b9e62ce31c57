#pragma once
// The about box: the program's icon, name and version, and the maker's web
// address as a link that opens in the desktop's browser.

#include <QDialog>

class CLinkStatic;

class CAboutDlg : public QDialog {
  Q_OBJECT

public:
  explicit CAboutDlg(QWidget* parent = nullptr);

  // The maker's web address: the "About/MakerUrl" setting, or the program's
  // own address when it is not set.
  static QString MakerUrl();

  CLinkStatic* m_link = nullptr;

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

private:
  // The link control's rectangle in the dialog's coordinates.
  QRect LinkRect() const;
};
