// Lorindel: builds small animated 3D scenes and renders them as line art.

#include <QApplication>

#include <csignal>

#include "app/CVelmoraApp.h"
#include "app/QtMessageBox.h"
#include "render/RenderJobSteps.h"

int main(int argc, char** argv) {
  // The heap keeps what one render job frees for the next, and the heaps of
  // the jobs' threads take large pages; set before any thread is made.
  KeepFreedRenderJobMemory();
  // A reader of a saved file or export that goes away early (a pipe) makes
  // that write fail with a message; it never ends the program.
  std::signal(SIGPIPE, SIG_IGN);
  QApplication application(argc, argv);
  InstallQtMessageBoxHandler();
  // The application object needs the toolkit, so it is made after it; there
  // is one for the life of the program.
  CVelmoraApp theApp;
  if (!theApp.InitInstance(application.arguments().mid(1))) return 1;
  return application.exec();
}
