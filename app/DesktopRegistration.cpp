#include "app/DesktopRegistration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

constexpr const char* kDesktopFile = "applications/lorindel.desktop";
constexpr const char* kMimeFile = "mime/packages/lorindel.xml";
constexpr const char* kAppIconFile = "icons/hicolor/48x48/apps/lorindel.png";
constexpr const char* kDocIconFile =
    "icons/hicolor/48x48/mimetypes/application-x-lorindel-document.png";

// How long a cache refresh may take before start-up goes on without it.
constexpr int kCacheRefreshMs = 5000;

QByteArray ReadResource(const QString& name) {
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// The executable as one quoted argument of an Exec line: inside the quotes
// '"', '`', '$' and '\' are escaped, '%' is doubled, and every backslash is
// then escaped once more for the key file.
QString QuotedExecArgument(const QString& path) {
  QString quoted;
  for (QChar c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted.replace("\\", "\\\\");
  return '"' + quoted + '"';
}

// Writes `bytes` to `path` unless the file already holds exactly them.
// Returns false when the file could not be written.
bool WriteIfDifferent(const QString& path, const QByteArray& bytes, bool& changed) {
  QFile existing(path);
  if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes) return true;
  existing.close();
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(bytes);
  if (!file.commit()) return false;
  changed = true;
  return true;
}

// Runs a cache tool of the desktop when it is installed; a missing tool only
// delays the desktop's notice until its next scan.
void RunCacheTool(const QString& tool, const QStringList& arguments) {
  const QString program = QStandardPaths::findExecutable(tool);
  if (program.isEmpty()) return;
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.setStandardOutputFile(QProcess::nullDevice());
  process.start(program, arguments);
  if (!process.waitForFinished(kCacheRefreshMs)) {
    process.kill();
    process.waitForFinished();
  }
}

}  // namespace

QString XdgDataHome() {
  const QString fromEnvironment = qEnvironmentVariable("XDG_DATA_HOME");
  if (!fromEnvironment.isEmpty() && QDir::isAbsolutePath(fromEnvironment)) return fromEnvironment;
  return QDir::home().filePath(".local/share");
}

QString DesktopEntryText(const QString& executablePath) {
  QString text = QString::fromUtf8(ReadResource(":/res/lorindel.desktop.in"));
  text.replace("@EXEC@", QuotedExecArgument(executablePath));
  return text;
}

DesktopRegistrationResult RegisterShellFileTypes(const QString& dataHome,
                                                 const QString& executablePath) {
  DesktopRegistrationResult result;
  const QDir root(dataHome);
  struct Entry {
    const char* file;
    QByteArray bytes;
  };
  const Entry entries[] = {
      {kDesktopFile, DesktopEntryText(executablePath).toUtf8()},
      {kMimeFile, ReadResource(":/res/lorindel-mime.xml")},
      {kAppIconFile, ReadResource(":/res/icons/app.png")},
      {kDocIconFile, ReadResource(":/res/icons/document.png")},
  };
  bool mimeChanged = false;
  bool desktopChanged = false;
  for (const Entry& entry : entries) {
    bool changed = false;
    const QString path = root.filePath(entry.file);
    if (entry.bytes.isEmpty() || !WriteIfDifferent(path, entry.bytes, changed)) {
      result.ok = false;
      result.error = path;
      continue;
    }
    if (changed) {
      result.changed = true;
      if (entry.file == kMimeFile) mimeChanged = true;
      if (entry.file == kDesktopFile) desktopChanged = true;
    }
  }
  if (mimeChanged) RunCacheTool("update-mime-database", {root.filePath("mime")});
  if (desktopChanged) RunCacheTool("update-desktop-database", {root.filePath("applications")});
  return result;
}
