#pragma once
// The program's resource script: menus, toolbars, accelerators, the string
// table and the cursors, under the numbers the rest of the program uses.
// Plain data; the main frame turns it into actions, menus and bars.

#include <string>
#include <vector>

namespace res {

// One menu item; command 0 is a separator.
struct MenuItem {
  int command = 0;
  std::string text;
  bool grayed = false;
};

struct MenuPopup {
  std::string text;
  std::vector<MenuItem> items;
};

struct Menu {
  int id = 0;
  std::vector<MenuPopup> popups;
};

// One toolbar button; command 0 is a separator. `image` names a picture
// under res/icons/ (without extension).
struct ToolButton {
  int command = 0;
  std::string image;
};

struct ToolBar {
  int id = 0;
  int imageWidth = 0;
  int imageHeight = 0;
  std::vector<ToolButton> buttons;
};

// A key combination in the portable text form ("Ctrl+N", "Shift+Del").
struct Accelerator {
  std::string keys;
  int command = 0;
};

// A cursor picture under res/cursors/ with its hot spot.
struct CursorResource {
  int id = 0;
  std::string image;
  int hotX = 0;
  int hotY = 0;
};

// Null when there is no menu or toolbar of that number.
const Menu* FindMenu(int id);
const ToolBar* FindToolBar(int id);
const std::vector<Accelerator>& Accelerators(int id);
const CursorResource* FindCursor(int id);
const std::vector<CursorResource>& Cursors();

// A string of the string table; empty when there is none.
std::string LoadString(int id);
// The status-bar part of a command prompt (before the newline) and its
// tooltip (after it); both empty for a command without a prompt.
std::string PromptStatusText(int command);
std::string PromptToolTip(int command);

// Every command number that a menu, toolbar or accelerator of the script uses.
std::vector<int> AllCommands();

// Splits the document-template string into its seven fields.
std::vector<std::string> TemplateFields();

}  // namespace res
