/*
 * Records what an update handler asks for; the frame reads both fields afterwards.
 */
#include "app/CCmdUI.h"

void CCmdUI::Enable(bool on) { m_enabled = on; }

void CCmdUI::SetCheck(int check) { m_checked = check; }
