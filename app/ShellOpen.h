#pragma once
// Opens a web address or a file with the desktop's default handler. Tests
// install their own opener to see what would have been opened.

#include <QUrl>

#include <functional>

using ShellOpenHandler = std::function<bool(const QUrl& url)>;

// Opens `url`; false when no handler could be started.
bool ShellOpenUrl(const QUrl& url);

// Installs the opener and returns the one it replaces (empty for the desktop's).
ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler);
