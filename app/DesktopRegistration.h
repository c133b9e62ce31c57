#pragma once
// Registers the document type with the desktop: a .desktop file for the
// program, a shared-mime-info entry for ".lrdl" files and their icons, all in
// the user's XDG data folder. Files are written only when missing or
// different, and the desktop's caches are refreshed when anything changed.

#include <QString>

struct DesktopRegistrationResult {
  bool ok = true;        // every file is in place
  bool changed = false;  // at least one file was written
  QString error;         // what could not be written
};

// The user's XDG data folder: $XDG_DATA_HOME, or ~/.local/share.
QString XdgDataHome();

// The text of the program's .desktop file for the given executable.
QString DesktopEntryText(const QString& executablePath);

// Writes the registration under `dataHome` for `executablePath`.
DesktopRegistrationResult RegisterShellFileTypes(const QString& dataHome,
                                                 const QString& executablePath);
