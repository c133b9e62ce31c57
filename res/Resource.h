#pragma once
// Resource and command numbers of the program, each defined once: the
// resource script, the main frame, the dialogs and every handler that binds
// to a command take theirs from here.

// --- Resources -----------------------------------------------------------------
enum : int {
  IDR_MAINFRAME = 128,     // main menu, File toolbar, accelerators, main icon, template string
  IDR_LRDLTYPE = 129,      // document-type icon
  IDR_VIEW_TOOLBAR = 132,  // View toolbar
  IDR_EDIT_TOOLBAR = 211,  // Edit toolbar
  IDR_POP_MENU = 228,      // the view's object popup ("Pop Menu")
  IDR_KEY_POP = 230,       // the keyframe dialog's popup ("KeyPop")
};

// The editing and export dialogs.
enum : int {
  IDD_JPEG_SETTING = 204,
  IDD_MATERIAL = 215,
  IDD_CAMERA_PROPERTY = 216,
  IDD_CAMERA_KEYFRAME = 217,
  IDD_LIGHT_PROPERTY = 218,
  IDD_SELECT_CAMERA = 223,
  IDD_RENDER_2D_VECTOR = 224,  // the result window
  IDD_OBJECT_KEYFRAME = 229,
  IDD_SCENE_PARAMETER = 231,
  IDD_SINGLE_KEYFRAME = 232,
  IDD_EXPORT_SWF = 233,
};

// Controls.
enum : int {
  IDC_STATIC = -1,
  IDC_LINK = 1092,            // about box: the maker's web address
  IDC_LIBRARY_PREVIEW = 1111, // palette: model thumbnail
  IDC_LIBRARY_BROWSE = 1112,  // palette: "..."
  IDC_LIBRARY_LIST = 1113,    // palette: model list
  IDC_RENDER_PROGRESS = 1137, // progress window: the bar
  IDC_RENDER_STATUS = 1139,   // progress window: the status text
  IDC_HOSTED_CONTROL = 0xFFFF // frame counter and axis combo inside their toolbars
};

// Cursors.
enum : int {
  IDC_CURSOR_ZOOM = 152,
  IDC_CURSOR_PAN = 157,
  IDC_CURSOR_DELETE = 159,
  IDC_CURSOR_MOVE = 160,  // object or camera key
  IDC_CURSOR_HAND = 206,  // about-box link
  IDC_CURSOR_ZOOM_WINDOW = 207,
  IDC_CURSOR_ROTATE = 214,
  IDC_CURSOR_EDIT_CAMERA_KEY = 219,
  IDC_CURSOR_NO_TOOL = 221,
  IDC_CURSOR_ADD_LIGHT = 222,
  IDC_CURSOR_SCALE = 227,
  IDC_CURSOR_MOVE_LIGHT = 235,
};

// Strings.
enum : int {
  IDS_APP_TITLE = 57344,  // "Lorindel"
};

// --- Commands of the program --------------------------------------------------------
enum : int {
  ID_TOOL_ZOOM = 32771,
  ID_TOOL_PAN = 32772,
  ID_SHOW_GRID_BUTTON = 32779,     // "Show grid" on the View toolbar
  ID_TOOL_MOVE_OBJECT = 32785,
  ID_TOOL_DELETE = 32791,
  ID_TOOL_PROPERTY = 32796,
  ID_VIEW_RESET = 32797,
  ID_EDIT_BACKGROUND_COLOR = 32798,
  ID_VIEW_SHOW_GRID = 32800,       // "Show Grid" in the View menu
  ID_RENDER_JPEG = 32802,
  ID_VIEW_FIT_SCENE = 32810,
  ID_TOOL_ZOOM_WINDOW = 32812,
  ID_VIEW_TOP = 32837,
  ID_VIEW_LEFT = 32838,
  ID_VIEW_FRONT = 32839,
  ID_VIEW_PERSPECTIVE = 32840,
  ID_VIEW_CAMERA = 32841,
  ID_TOOL_ROTATE_OBJECT = 32847,
  ID_TOOL_ADD_CAMERA = 32848,
  ID_TOOL_MOVE_CAMERA_KEY = 32849,
  ID_TOOL_DELETE_CAMERA = 32850,
  ID_PLAY_MOVIE = 32851,
  ID_FIRST_FRAME = 32852,
  ID_NEXT_FRAME = 32854,
  ID_PREVIOUS_FRAME = 32855,
  ID_TOOL_ADD_LIGHT = 32856,
  ID_TOOL_EDIT_CAMERA_KEY = 32857,
  ID_SELECT_CAMERA = 32862,
  ID_RENDER_PREVIEW = 32863,
  ID_VIEW_FILE_TOOLBAR = 32866,
  ID_VIEW_VIEW_TOOLBAR = 32867,
  ID_VIEW_EDIT_TOOLBAR = 32869,
  ID_FRAME_COUNTER = 32870,        // View toolbar button 19: the frame counter's place
  ID_TOOL_SCALE_OBJECT = 32871,
  ID_SET_OBJECT_MATERIAL = 32872,
  ID_AXIS_FILTER = 32874,          // Edit toolbar button 22: the axis combo's place
  ID_SET_OBJECT_KEYFRAME = 32875,
  ID_DELETE_ALL_KEYFRAME = 32876,
  ID_DELETE_TRANSLATE_KEYFRAME = 32877,
  ID_DELETE_ROTATE_KEYFRAME = 32878,
  ID_DELETE_SCALE_KEYFRAME = 32879,
  ID_EDIT_SCENE_PARAMETER = 32880,
  ID_SET_CURRENT_KEYFRAME = 32881,
  ID_CENTER_PIVOT = 32882,
  ID_RENDER_SWF_MOVIE = 32883,
  ID_VIEW_SHOW_PATH_TAG = 32884,
  ID_TOOL_MOVE_LIGHT = 32886,
  ID_RENDER_PREVIEW_STROKE = 32887,
  ID_RENDER_LINE_PREVIEW = 32889,
};

// --- Commands the framework itself handles (or leaves unhandled) ---------------
enum : int {
  ID_FILE_NEW = 57600,
  ID_FILE_OPEN = 57601,
  ID_FILE_SAVE = 57603,
  ID_FILE_SAVE_AS = 57604,
  ID_FILE_PRINT_SETUP = 57606,
  ID_FILE_PRINT = 57607,
  ID_FILE_MRU_FILE1 = 57616,  // also the place of the recent-file list in the File menu
  ID_FILE_MRU_FILE2 = 57617,
  ID_EDIT_COPY = 57634,
  ID_EDIT_CUT = 57635,
  ID_EDIT_PASTE = 57637,
  ID_EDIT_UNDO = 57643,
  ID_APP_ABOUT = 57664,
  ID_APP_EXIT = 57665,
  ID_HELP_CONTENTS = 57670,
  ID_NEXT_PANE = 57680,
  ID_PREV_PANE = 57681,
  ID_VIEW_TOOLBAR = 59392,
  ID_VIEW_STATUS_BAR = 59393,
};

// A separator in a toolbar's or menu's list of commands.
constexpr int ID_SEPARATOR = 0;
