#pragma once
// The recent-file list of the File menu: the last documents opened or saved,
// newest first, kept in the program's settings across runs.

#include <QString>
#include <QStringList>

class CRecentFileList {
public:
  // `size` entries at most, read from the settings group `section`.
  CRecentFileList(int size, const QString& section = "Recent File List");

  // Reads the list from the settings, dropping empty and repeated entries.
  void ReadList();
  // Writes the list to the settings at once.
  void WriteList() const;

  // Puts `path` (made absolute) first; a path already listed moves up.
  void Add(const QString& path);
  void Remove(int index);

  int GetSize() const { return m_size; }
  int GetCount() const { return static_cast<int>(m_paths.size()); }
  const QStringList& Paths() const { return m_paths; }
  QString At(int index) const;
  // The menu text of entry `index`: "&1 path".
  QString MenuText(int index) const;

private:
  int m_size;
  QString m_section;
  QStringList m_paths;
};
