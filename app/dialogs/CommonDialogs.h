#pragma once
// The common dialogs the editing and export dialogs open: the full colour
// chooser and the save-file chooser. Tests put their own answers in place of
// the real dialogs. And the one report of a step that ran out of memory.

#include <functional>
#include <string>

#include "platform/gfx/ColorRef.h"

class QWidget;

namespace dlg {

// Runs the colour dialog, opened in full, starting at `color`; true and the
// chosen colour in `color` when the user picks one.
bool ChooseColor(QWidget* parent, platform::COLORREF& color);

// Runs the save-file dialog with the file-type filter (the framework's
// "Name (*.ext)|*.ext|" form), starting at `path` when it is not empty; true
// and the full path in `path` on OK.
bool ChooseSaveFile(QWidget* parent, const std::string& filter, std::string& path);

// Replaces the real dialogs while the object lives.
class CommonDialogStub {
public:
  using ColorAnswer = std::function<bool(platform::COLORREF& color)>;
  using FileAnswer = std::function<bool(const std::string& filter, std::string& path)>;

  CommonDialogStub(ColorAnswer color, FileAnswer file);
  ~CommonDialogStub();
  CommonDialogStub(const CommonDialogStub&) = delete;
  CommonDialogStub& operator=(const CommonDialogStub&) = delete;

private:
  ColorAnswer m_previousColor;
  FileAnswer m_previousFile;
};

}  // namespace dlg

// Tells a command's user that the memory ran out on the way: "There was not
// enough memory: " and `what`, a sentence's end ("the model was not added.").
void ReportOutOfMemory(const std::string& what);
