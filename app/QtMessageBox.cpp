#include "app/QtMessageBox.h"

#include <QApplication>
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
  const int clicked = box->exec();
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
