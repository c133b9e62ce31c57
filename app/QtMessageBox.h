#pragma once
// Shows the program's message boxes as real dialogs.

// Installs a handler of platform::AfxMessageBox / platform::MessageBox that
// shows a modal QMessageBox with the requested buttons and icon.
void InstallQtMessageBoxHandler();
