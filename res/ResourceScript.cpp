/*
 * Holds the program's menus, toolbars, accelerator tables, string table and cursors as constant
 * tables, each built the first time its function is called, and answers lookups on them by
 * resource or command number. The menu and toolbar lookups scan their lists in order and return a
 * pointer to the first entry with that id. The accelerator and string lookups use maps and give an
 * empty result for an unknown id. The status-bar prompt and tooltip come from one string-table
 * entry split at its first newline. AllCommands gathers every command number that a menu, toolbar
 * or accelerator binds.
 */
#include "res/ResourceScript.h"

#include <algorithm>
#include <map>
#include <set>

#include "res/Resource.h"

namespace res {
namespace {

// A default-built item is a separator between menu groups; AllCommands skips items whose command
// is 0.
const MenuItem kSeparator{};

const std::vector<Menu>& Menus() {
  // Function-local statics are initialised once, on the first call, and the language serialises
  // that first call across threads; the pointers FindMenu hands out point into this vector and
  // stay valid until the program ends.
  static const std::vector<Menu> menus = {
      {IDR_MAINFRAME,
       {
           {"File",
            {
                {ID_FILE_NEW, "&New\tCtrl+N"},
                {ID_FILE_OPEN, "&Open...\tCtrl+O"},
                {ID_FILE_SAVE, "&Save\tCtrl+S"},
                {ID_FILE_SAVE_AS, "Save as..."},
                kSeparator,
                {ID_FILE_MRU_FILE1, "Recent files", true},
                kSeparator,
                {ID_APP_EXIT, "Exit"},
            }},
           {"View",
            {
                {ID_VIEW_FILE_TOOLBAR, "Show File Toolbar"},
                {ID_VIEW_VIEW_TOOLBAR, "Show View Toolbar"},
                {ID_VIEW_EDIT_TOOLBAR, "Show Edit Toolbar"},
                {ID_VIEW_STATUS_BAR, "Show Status Bar"},
                kSeparator,
                {ID_VIEW_SHOW_GRID, "Show Grid"},
                {ID_VIEW_SHOW_PATH_TAG, "Show Path Tag"},
                kSeparator,
                {ID_VIEW_RESET, "Reset"},
                kSeparator,
                {ID_VIEW_TOP, "Top View"},
                {ID_VIEW_LEFT, "Left View"},
                {ID_VIEW_FRONT, "Front View"},
                {ID_VIEW_PERSPECTIVE, "Perspective View"},
                {ID_VIEW_CAMERA, "Camera View"},
            }},
           {"Edit",
            {
                {ID_EDIT_BACKGROUND_COLOR, "Set background color"},
                {ID_EDIT_SCENE_PARAMETER, "Set Scene Parameter"},
            }},
           {"Render",
            {
                {ID_RENDER_PREVIEW, "Render Preview"},
                {ID_RENDER_PREVIEW_STROKE, "Preview Stroke"},
                {ID_RENDER_SWF_MOVIE, "Render SWF Movie"},
                {ID_RENDER_JPEG, "Render Jepg File"},
            }},
           {"Help",
            {
                {ID_APP_ABOUT, "About..."},
                {ID_HELP_CONTENTS, "Help content..."},
            }},
       }},
      {IDR_POP_MENU,
       {
           {"Pop Menu",
            {
                {ID_SET_OBJECT_MATERIAL, "Set Object Material"},
                {ID_SET_OBJECT_KEYFRAME, "Set Object Keyframe"},
                {ID_CENTER_PIVOT, "Center Pivot"},
            }},
       }},
      {IDR_KEY_POP,
       {
           {"KeyPop",
            {
                {ID_DELETE_ALL_KEYFRAME, "Delete All Keyframe"},
                {ID_DELETE_TRANSLATE_KEYFRAME, "Delete Tranlate Keyframe"},
                {ID_DELETE_ROTATE_KEYFRAME, "Delete Rotate Keyframe"},
                {ID_DELETE_SCALE_KEYFRAME, "Delete Scale Keyframe"},
                {ID_SET_CURRENT_KEYFRAME, "Set Current Keyframe"},
            }},
       }},
  };
  return menus;
}

const std::vector<ToolBar>& ToolBars() {
  // An empty `{}` button is a separator. The buttons with an empty image name mark where the frame
  // counter and the axis combo sit inside their toolbars.
  static const std::vector<ToolBar> bars = {
      {IDR_MAINFRAME, 16, 15,
       {
           {ID_FILE_NEW, "file_new"},
           {ID_FILE_OPEN, "file_open"},
           {ID_FILE_SAVE, "file_save"},
           {ID_RENDER_SWF_MOVIE, "file_render_swf"},
           {ID_RENDER_JPEG, "file_render_jpeg"},
           {},
           {ID_APP_ABOUT, "file_about"},
       }},
      {IDR_VIEW_TOOLBAR, 21, 21,
       {
           {ID_TOOL_PAN, "view_pan"},
           {ID_TOOL_ZOOM, "view_zoom"},
           {ID_TOOL_ZOOM_WINDOW, "view_zoom_window"},
           {ID_VIEW_FIT_SCENE, "view_fit_scene"},
           {ID_VIEW_RESET, "view_reset"},
           {},
           {ID_SHOW_GRID_BUTTON, "view_grid"},
           {ID_VIEW_SHOW_PATH_TAG, "view_path_tag"},
           {},
           {ID_VIEW_TOP, "view_top"},
           {ID_VIEW_LEFT, "view_left"},
           {ID_VIEW_FRONT, "view_front"},
           {ID_VIEW_PERSPECTIVE, "view_perspective"},
           {ID_VIEW_CAMERA, "view_camera"},
           {},
           {ID_PLAY_MOVIE, "view_play"},
           {ID_FIRST_FRAME, "view_first_frame"},
           {ID_NEXT_FRAME, "view_next_frame"},
           {ID_PREVIOUS_FRAME, "view_previous_frame"},
           {ID_FRAME_COUNTER, ""},
       }},
      {IDR_EDIT_TOOLBAR, 21, 21,
       {
           {ID_TOOL_ADD_LIGHT, "edit_add_light"},
           {ID_TOOL_MOVE_LIGHT, "edit_move_light"},
           {},
           {ID_TOOL_ADD_CAMERA, "edit_add_camera"},
           {ID_TOOL_MOVE_CAMERA_KEY, "edit_move_camera_key"},
           {ID_TOOL_DELETE_CAMERA, "edit_delete_camera"},
           {ID_TOOL_EDIT_CAMERA_KEY, "edit_edit_camera_key"},
           {},
           {ID_EDIT_BACKGROUND_COLOR, "edit_background_color"},
           {ID_EDIT_SCENE_PARAMETER, "edit_scene_parameter"},
           {ID_SELECT_CAMERA, "edit_select_camera"},
           {},
           {ID_RENDER_PREVIEW, "edit_render_preview"},
           {ID_RENDER_LINE_PREVIEW, "edit_line_preview"},
           {ID_RENDER_PREVIEW_STROKE, "edit_preview_stroke"},
           {ID_RENDER_SWF_MOVIE, "edit_render_swf"},
           {},
           {ID_TOOL_PROPERTY, "edit_property"},
           {ID_TOOL_DELETE, "edit_delete"},
           {ID_TOOL_MOVE_OBJECT, "edit_move_object"},
           {ID_TOOL_ROTATE_OBJECT, "edit_rotate_object"},
           {ID_TOOL_SCALE_OBJECT, "edit_scale_object"},
           {ID_AXIS_FILTER, ""},
       }},
  };
  return bars;
}

// Only the main frame has an accelerator table; Accelerators gives every other id an empty list.
const std::map<int, std::vector<Accelerator>>& AcceleratorTables() {
  static const std::map<int, std::vector<Accelerator>> tables = {
      {IDR_MAINFRAME,
       {
           {"Ctrl+N", ID_FILE_NEW},
           {"Ctrl+O", ID_FILE_OPEN},
           {"Ctrl+S", ID_FILE_SAVE},
           {"Ctrl+P", ID_FILE_PRINT},
           {"Ctrl+Z", ID_EDIT_UNDO},
           {"Ctrl+X", ID_EDIT_CUT},
           {"Ctrl+C", ID_EDIT_COPY},
           {"Ctrl+V", ID_EDIT_PASTE},
           {"Alt+Backspace", ID_EDIT_UNDO},
           {"Shift+Del", ID_EDIT_CUT},
           {"Ctrl+Ins", ID_EDIT_COPY},
           {"Shift+Ins", ID_EDIT_PASTE},
           {"F6", ID_NEXT_PANE},
           {"Shift+F6", ID_PREV_PANE},
       }},
  };
  return tables;
}

const std::map<int, std::string>& StringTable() {
  // An entry holds the status-bar prompt, then a newline, then the tooltip; PromptPart splits it
  // there. An entry without a newline, such as the File-toolbar toggle's, has no tooltip.
  static const std::map<int, std::string> strings = {
      {IDR_MAINFRAME,
       "Lorindel\n\nUntitled\nLorindel Files(*.lrdl)\n.lrdl\nLorindel.Document\nLRDL Document"},
      {IDS_APP_TITLE, "Lorindel"},
      {ID_TOOL_ZOOM, "Zoom\nZoom"},
      {ID_TOOL_PAN, "Pan\nPan"},
      {ID_SHOW_GRID_BUTTON, "Show grid\nShow grid"},
      {ID_TOOL_MOVE_OBJECT, "Move object\nMove object"},
      {ID_TOOL_DELETE, "Delete object\nDelete object"},
      {ID_TOOL_PROPERTY, "Show object property\nShow object property"},
      {ID_VIEW_RESET, "Reset\nReset"},
      {ID_EDIT_BACKGROUND_COLOR, "Set background color\nSet background color"},
      {ID_VIEW_SHOW_GRID, "Show or hide grid\nShow or hide grid"},
      {ID_VIEW_FIT_SCENE, "Fit scene\nFit scene"},
      {ID_TOOL_ZOOM_WINDOW, "Zoom\nZoom"},
      {ID_TOOL_ROTATE_OBJECT, "Rotate object\nRotate object"},
      {ID_PLAY_MOVIE, "Play movie\nPlay movie"},
      {ID_FIRST_FRAME, "Go back to first frame\nGo back to first frame"},
      {ID_PREVIOUS_FRAME, "Go previous frame\nGo previous frame"},
      {ID_TOOL_ADD_LIGHT, "Add light\nAdd light"},
      {ID_TOOL_EDIT_CAMERA_KEY, "Edit camera path key\nEdit camera path key"},
      {ID_SELECT_CAMERA, "Select custom camera\nSelect custom camera"},
      {ID_VIEW_FILE_TOOLBAR, "Show/hide file tool bar"},
      {ID_VIEW_VIEW_TOOLBAR, "Show/hide view tool bar"},
      {ID_FILE_NEW, "Create new file\nCreate new file"},
      {ID_FILE_OPEN, "Open\nOpen"},
      {ID_FILE_SAVE, "Save\nSave"},
      {ID_FILE_SAVE_AS, "Save as...\nSave as..."},
      {ID_FILE_PRINT, "Print\nPrint"},
      {ID_APP_ABOUT, "About\nAbout"},
      {ID_HELP_CONTENTS, "Help content\nHelp content"},
      {ID_VIEW_TOOLBAR, "Show or hide toolbar\nShow or hide toolbar"},
      {ID_VIEW_STATUS_BAR, "Show or hide status bar\nShow or hide status bar"},
  };
  return strings;
}

const std::vector<CursorResource>& CursorTable() {
  // Hot spots: the point of the arrow or hand, the centre of the lens and
  // crosses, the tip of the pointing tools.
  static const std::vector<CursorResource> cursors = {
      {IDC_CURSOR_ZOOM, "zoom", 12, 12},
      {IDC_CURSOR_PAN, "pan", 16, 16},
      {IDC_CURSOR_DELETE, "delete", 2, 2},
      {IDC_CURSOR_MOVE, "move", 16, 16},
      {IDC_CURSOR_HAND, "hand", 11, 2},
      {IDC_CURSOR_ZOOM_WINDOW, "zoom_window", 2, 2},
      {IDC_CURSOR_ROTATE, "rotate", 16, 16},
      {IDC_CURSOR_EDIT_CAMERA_KEY, "edit_camera_key", 2, 2},
      {IDC_CURSOR_NO_TOOL, "no_tool", 2, 2},
      {IDC_CURSOR_ADD_LIGHT, "add_light", 2, 2},
      {IDC_CURSOR_SCALE, "scale", 16, 16},
      {IDC_CURSOR_MOVE_LIGHT, "move_light", 2, 2},
  };
  return cursors;
}

// Works from the command's string-table entry, or an empty string when the command has none. For
// "Zoom\nZoom", both the status text and the tooltip are "Zoom". For an entry without a newline,
// the status text is the whole entry, because substr(0, npos) takes everything, and the tooltip is
// empty.
std::string PromptPart(int command, bool tooltip) {
  const std::string prompt = LoadString(command);
  const size_t newline = prompt.find('\n');
  if (tooltip) return newline == std::string::npos ? std::string() : prompt.substr(newline + 1);
  return prompt.substr(0, newline);
}

}  // namespace

// Linear scan over the short menu list; null when no menu has this id.
const Menu* FindMenu(int id) {
  for (const Menu& menu : Menus())
    if (menu.id == id) return &menu;
  return nullptr;
}

const ToolBar* FindToolBar(int id) {
  for (const ToolBar& bar : ToolBars())
    if (bar.id == id) return &bar;
  return nullptr;
}

const std::vector<Accelerator>& Accelerators(int id) {
  // A static empty list, so the reference returned for an unknown id stays valid after the call.
  static const std::vector<Accelerator> none;
  const auto& tables = AcceleratorTables();
  const auto it = tables.find(id);
  return it == tables.end() ? none : it->second;
}

// Null for an id outside the cursor table; the caller must check before using the hot spot.
const CursorResource* FindCursor(int id) {
  for (const CursorResource& cursor : CursorTable())
    if (cursor.id == id) return &cursor;
  return nullptr;
}

// The whole cursor list, in table order, for callers that load every cursor at once.
const std::vector<CursorResource>& Cursors() { return CursorTable(); }

// Returns a copy, so the caller may keep it. An unknown id gives "", which callers cannot tell
// apart from an entry that is present but empty.
std::string LoadString(int id) {
  const auto& strings = StringTable();
  const auto it = strings.find(id);
  return it == strings.end() ? std::string() : it->second;
}

std::string PromptStatusText(int command) { return PromptPart(command, false); }

std::string PromptToolTip(int command) { return PromptPart(command, true); }

// The set drops duplicates, such as a command that is both in a menu and on a toolbar, and keeps
// the numbers ascending, so the returned vector is sorted and holds each command once.
std::vector<int> AllCommands() {
  std::set<int> ids;
  for (const Menu& menu : Menus())
    for (const MenuPopup& popup : menu.popups)
      for (const MenuItem& item : popup.items)
        if (item.command != 0) ids.insert(item.command);
  for (const ToolBar& bar : ToolBars())
    for (const ToolButton& button : bar.buttons)
      if (button.command != 0) ids.insert(button.command);
  // Accelerator commands go in without the zero test, because accelerator tables hold no
  // separators.
  for (const auto& [id, table] : AcceleratorTables())
    for (const Accelerator& accel : table) ids.insert(accel.command);
  // The second recent-file command is bound by no table here, so it is added by hand.
  ids.insert(ID_FILE_MRU_FILE2);
  return {ids.begin(), ids.end()};
}

// Splits the main frame's template string at each newline and keeps empty fields. The present
// string gives seven fields: the second is empty, and the fifth is ".lrdl". A string with no
// newline gives one field, and an empty string gives one empty field.
std::vector<std::string> TemplateFields() {
  std::vector<std::string> fields;
  const std::string text = LoadString(IDR_MAINFRAME);
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    // When no newline follows, npos takes the rest of the text, so the last field is never lost.
    fields.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return fields;
}

}  // namespace res
