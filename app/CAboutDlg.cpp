/*
 * Lays out the about box in dialog units of its font and adds a painted link to the address read
 * from settings. The link lets mouse input through, so the dialog's own press and move handlers
 * test the pointer against the link's geometry to open it or show the hand.
 */
#include "app/CAboutDlg.h"

#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QUrl>

#include <algorithm>

#include "app/AppCursors.h"
#include "app/CLinkStatic.h"
#include "app/DialogUnits.h"
#include "res/Resource.h"
#include "app/ShellOpen.h"

namespace {
constexpr const char* kDefaultMakerUrl = "https://lorindel.org/";
constexpr const char* kMakerUrlKey = "About/MakerUrl";
}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("CAboutDlg");
  setWindowTitle("About");
  setFont(DialogFont(9));
  const DialogUnits du(font());
  // This is the design size; the link step below may only widen or heighten it.
  setFixedSize(du.X(235), du.Y(55));

  auto* icon = new QLabel(this);
  icon->setObjectName("icon_128");
  icon->setPixmap(QIcon(":/res/icons/app.png").pixmap(32, 32));
  icon->setGeometry(du.X(11), du.Y(17), 32, 32);

  auto* name = new QLabel("Lorindel Beta 0.96", this);
  name->setGeometry(du.Rect(40, 10, 104, 8));

  auto* line = new QLabel("Line art from animated 3D scenes", this);
  line->setGeometry(du.Rect(40, 24, 119, 8));

  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("IDOK");
  ok->setDefault(true);
  ok->setGeometry(du.Rect(178, 7, 50, 14));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  m_link = new CLinkStatic(this);
  m_link->setObjectName(QString::number(IDC_LINK));
  m_link->SetLinkText(MakerUrl());
  // The link is painted larger than the dialog's own font, so its place grows
  // to the painted text: a link cut off at its underline or its end would
  // not show where it leads.
  const QFontMetrics linkMetrics = m_link->fontMetrics();
  QRect linkRect = du.Rect(40, 38, 97, 8);
  // Each side grows to the measured text plus one pixel and never shrinks below the design
  // rectangle. For example, a rectangle 150 pixels wide holding text that advances 300 becomes 301
  // wide.
  linkRect.setWidth(std::max(linkRect.width(), linkMetrics.horizontalAdvance(m_link->LinkText()) + 1));
  linkRect.setHeight(std::max(linkRect.height(), linkMetrics.height() + 1));
  m_link->setGeometry(linkRect);
  // The dialog then grows to keep 7 dialog units of margin right of the link and 4 below it.
  setFixedSize(std::max(width(), linkRect.right() + du.X(7)), std::max(height(), linkRect.bottom() + du.Y(4)));

  // Without tracking, move events would come only while a button is held, and the hand would not
  // follow plain hovering.
  setMouseTracking(true);
}

QString CAboutDlg::MakerUrl() {
  return QSettings().value(kMakerUrlKey, QString(kDefaultMakerUrl)).toString();
}

QRect CAboutDlg::LinkRect() const { return m_link->geometry(); }

void CAboutDlg::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && LinkRect().contains(event->position().toPoint()))
    ShellOpenUrl(QUrl(m_link->LinkText()));
  QDialog::mousePressEvent(event);
}

void CAboutDlg::mouseMoveEvent(QMouseEvent* event) {
  // The hand shows over the link only.
  if (LinkRect().contains(event->position().toPoint()))
    setCursor(LoadAppCursor(IDC_CURSOR_HAND));
  else
    unsetCursor();
  QDialog::mouseMoveEvent(event);
}
