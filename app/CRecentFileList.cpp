/*
 * Keeps a bounded, newest-first list of clean absolute paths and mirrors it to the settings keys
 * File1..FileN of one group. ReadList rebuilds it from those keys, Add and Remove change it in
 * memory, and WriteList rewrites every slot.
 */
#include "app/CRecentFileList.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

// Entries are compared and stored as clean absolute paths.
QString Normalized(const QString& path) {
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

}  // namespace

// A size of zero or less becomes 1.
CRecentFileList::CRecentFileList(int size, const QString& section)
    : m_size(size > 0 ? size : 1), m_section(section) {}

void CRecentFileList::ReadList() {
  m_paths.clear();
  QSettings settings;
  settings.beginGroup(m_section);
  for (int i = 1; i <= m_size; ++i) {
    const QString path = settings.value(QString("File%1").arg(i)).toString();
    // An empty slot is skipped, so later slots still load.
    if (path.isEmpty()) continue;
    const QString clean = Normalized(path);
    if (!m_paths.contains(clean)) m_paths.append(clean);
  }
  settings.endGroup();
}

void CRecentFileList::WriteList() const {
  QSettings settings;
  settings.beginGroup(m_section);
  for (int i = 1; i <= m_size; ++i) {
    const QString key = QString("File%1").arg(i);
    // Slots past the count are removed, so a shorter list leaves no stale keys.
    if (i <= m_paths.size())
      settings.setValue(key, m_paths[i - 1]);
    else
      settings.remove(key);
  }
  settings.endGroup();
  settings.sync();
}

void CRecentFileList::Add(const QString& path) {
  if (path.isEmpty()) return;
  const QString clean = Normalized(path);
  // With size 3 and [a,b,c], Add(c) gives [c,a,b], not a repeat.
  m_paths.removeAll(clean);
  m_paths.prepend(clean);
  while (m_paths.size() > m_size) m_paths.removeLast();
}

void CRecentFileList::Remove(int index) {
  if (index >= 0 && index < m_paths.size()) m_paths.removeAt(index);
}

QString CRecentFileList::At(int index) const {
  return index >= 0 && index < m_paths.size() ? m_paths[index] : QString();
}

QString CRecentFileList::MenuText(int index) const {
  QString shown = QDir::toNativeSeparators(At(index));
  // A single '&' would be read as a mnemonic; the leading "&N" makes the digit one.
  shown.replace('&', "&&");
  return QString("&%1 %2").arg(index + 1).arg(shown);
}
