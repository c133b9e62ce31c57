#pragma once
// The program's cursors, known by their resource numbers (IDC_CURSOR_...).

#include <QCursor>

// The cursor of resource `id`; the arrow for a number without a cursor.
QCursor LoadAppCursor(int id);
