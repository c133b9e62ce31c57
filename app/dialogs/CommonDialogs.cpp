/*
 * Wraps the Qt colour and save-file dialogs in two free functions. Each function first checks a
 * process-wide hook and uses the hook's answer instead when one is set. CommonDialogStub installs
 * both hooks for its lifetime and restores whatever was installed before, so stubs nest.
 */
#include "app/dialogs/CommonDialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QStringList>

#include "platform/MessageBox.h"

namespace dlg {

namespace {

// A function-local static, so the hook exists on first use whatever the static initialisation
// order.
CommonDialogStub::ColorAnswer& ColorHook() {
  static CommonDialogStub::ColorAnswer hook;
  return hook;
}

CommonDialogStub::FileAnswer& FileHook() {
  static CommonDialogStub::FileAnswer hook;
  return hook;
}

// "SWF Files (*.SWF)|*.swf|" becomes "SWF Files (*.swf)": each pair of a
// name and its patterns, the patterns written as the second half says.
QString QtFilter(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
  QStringList filters;
  // Walks name/pattern pairs, so the empty part after a trailing '|' has no partner and is
  // dropped. Cutting the name at '(' keeps the space before it. For "SWF Files (*.SWF)|*.swf|" the
  // parts are "SWF Files (*.SWF)", "*.swf" and "", which gives "SWF Files (*.swf)".
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString name = parts[i];
    const qsizetype open = name.indexOf(QLatin1Char('('));
    if (open >= 0) name.truncate(open);
    const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
    filters << QStringLiteral("%1(%2)").arg(name, patterns);
  }
  return filters.join(QStringLiteral(";;"));
}

}  // namespace

bool ChooseColor(QWidget* parent, platform::COLORREF& color) {
  if (ColorHook()) return ColorHook()(color);
  const QColor initial(platform::GetRValue(color), platform::GetGValue(color), platform::GetBValue(color));
  const QColor chosen = QColorDialog::getColor(initial, parent);
  // An invalid colour is what the Qt dialog returns on cancel.
  if (!chosen.isValid()) return false;
  color = platform::RGB(uint8_t(chosen.red()), uint8_t(chosen.green()), uint8_t(chosen.blue()));
  return true;
}

bool ChooseSaveFile(QWidget* parent, const std::string& filter, std::string& path) {
  if (FileHook()) return FileHook()(filter, path);
  const QString chosen = QFileDialog::getSaveFileName(parent, QString(), QString::fromStdString(path), QtFilter(filter));
  if (chosen.isEmpty()) return false;
  path = chosen.toStdString();
  return true;
}

// The previous hooks are moved out before the new ones go in, so the destructor can put them back.
CommonDialogStub::CommonDialogStub(ColorAnswer color, FileAnswer file)
    : m_previousColor(std::move(ColorHook())), m_previousFile(std::move(FileHook())) {
  ColorHook() = std::move(color);
  FileHook() = std::move(file);
}

CommonDialogStub::~CommonDialogStub() {
  ColorHook() = std::move(m_previousColor);
  FileHook() = std::move(m_previousFile);
}

}  // namespace dlg

void ReportOutOfMemory(const std::string& what) {
  platform::AfxMessageBox("There was not enough memory: " + what,
                          platform::MB_OK | platform::MB_ICONERROR);
}
