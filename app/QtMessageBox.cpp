#include "app/QtMessageBox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

#include <vector>

#include "platform/MessageBox.h"

namespace {

QMessageBox::Icon IconOf(unsigned type) {
  switch (type & platform::MB_ICONMASK) {
    case platform::MB_ICONERROR: return QMessageBox::Critical;
    case platform::MB_ICONQUESTION: return QMessageBox::Question;
    case platform::MB_ICONWARNING: return QMessageBox::Warning;
    case platform::MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

// Keeps the X server's repeats of a key from answering a box. A key held
// down (or whose release the window system delivers late, as on a loaded
// machine) repeats into whatever has the focus next; a box that appears then
// would take a repeated Return or Space for the user's answer, though the key
// was pressed for something before the box was there. Only a fresh press of a
// key answers a box.
class RepeatedKeyFilter : public QObject {
public:
  explicit RepeatedKeyFilter(QWidget* box) : m_box(box) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease &&
        event->type() != QEvent::ShortcutOverride)
      return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || m_box.isNull() || (widget != m_box && !m_box->isAncestorOf(widget)))
      return false;
    return static_cast<QKeyEvent*>(event)->isAutoRepeat();
  }

private:
  // The box may go under its own loop, with the window it belongs to.
  QPointer<QWidget> m_box;
};

QWidget* BoxParent() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  QWidget* active = QApplication::activeWindow();
  if (qobject_cast<QMainWindow*>(active) != nullptr) return active;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow*>(top) != nullptr && top->isVisible()) return top;
  return active != nullptr && active->isModal() ? active : nullptr;
}

int ShowMessageBox(const platform::MessageBoxRequest& request) {
  const QString caption = request.caption.empty() ? QApplication::applicationName()
                                                  : QString::fromStdString(request.caption);
  // The box belongs to a window that stays while it runs: a modal window
  // that is up, else the main window, never a modeless one such as a render
  // job's progress window, which the job's end takes away. Should its parent
  // go all the same, the box goes with it and answers as when closed.
  QPointer<QMessageBox> box = new QMessageBox(IconOf(request.type), caption,
                                              QString::fromStdString(request.text),
                                              QMessageBox::NoButton, BoxParent());
  struct Choice {
    QMessageBox::StandardButton button;
    int answer;
  };
  std::vector<Choice> choices;
  switch (request.type & platform::MB_TYPEMASK) {
    case platform::MB_OKCANCEL:
      choices = {{QMessageBox::Ok, platform::IDOK}, {QMessageBox::Cancel, platform::IDCANCEL}};
      break;
    case platform::MB_YESNOCANCEL:
      choices = {{QMessageBox::Yes, platform::IDYES},
                 {QMessageBox::No, platform::IDNO},
                 {QMessageBox::Cancel, platform::IDCANCEL}};
      break;
    case platform::MB_YESNO:
      choices = {{QMessageBox::Yes, platform::IDYES}, {QMessageBox::No, platform::IDNO}};
      break;
    default:
      choices = {{QMessageBox::Ok, platform::IDOK}};
      break;
  }
  QMessageBox::StandardButtons buttons;
  for (const Choice& choice : choices) buttons |= choice.button;
  box->setStandardButtons(buttons);
  box->setDefaultButton(choices.front().button);
  RepeatedKeyFilter repeats(box.data());
  qApp->installEventFilter(&repeats);
  const int clicked = box->exec();
  qApp->removeEventFilter(&repeats);
  if (box != nullptr) delete box.data();
  for (const Choice& choice : choices)
    if (clicked == choice.button) return choice.answer;
  // Closing the box answers Cancel where there is one, otherwise the default.
  for (const Choice& choice : choices)
    if (choice.answer == platform::IDCANCEL) return platform::IDCANCEL;
  return choices.back().answer;
}

}  // namespace

void InstallQtMessageBoxHandler() { platform::SetMessageBoxHandler(ShowMessageBox); }
