/*
 * Routes every open request through one process-wide handler and falls back to the desktop's
 * default opener when none is installed.
 */
#include "app/ShellOpen.h"

#include <QDesktopServices>

namespace {
ShellOpenHandler& Handler() {
  static ShellOpenHandler handler;
  return handler;
}
}  // namespace

bool ShellOpenUrl(const QUrl& url) {
  // An installed handler answers alone, and the desktop is then never asked.
  if (Handler()) return Handler()(url);
  return QDesktopServices::openUrl(url);
}

ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler) {
  ShellOpenHandler previous = std::move(Handler());
  Handler() = std::move(handler);
  return previous;
}
