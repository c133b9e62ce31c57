#pragma once
// The state a command's update handler asks for: enabled or not, and its
// tick (menu item) or pressed look (toolbar button). The main frame builds
// one for a command, lets the update handler fill it, and applies it to the
// command's action.

struct CCmdUI {
  int m_nID;
  bool m_enabled = true;
  int m_checked = 0;

  void Enable(bool on = true);
  void SetCheck(int check = 1);
};
