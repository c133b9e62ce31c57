#pragma once
// A static control that paints its link text itself: Arial, 15 pixels high,
// underlined, pure blue on a transparent background. Mouse input passes
// through to the dialog, which opens the link.

#include <QString>
#include <QWidget>

class CLinkStatic : public QWidget {
  Q_OBJECT

public:
  explicit CLinkStatic(QWidget* parent = nullptr);

  void SetLinkText(const QString& text);
  const QString& LinkText() const { return m_linkText; }

  // The font the link is painted in.
  static QFont LinkFont();

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString m_linkText;
};
