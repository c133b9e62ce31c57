/*
 * Builds a Qt cursor from a cursor resource's bundled PNG and hot spot; a missing resource or
 * image gives the arrow.
 */
#include "app/AppCursors.h"

#include <QPixmap>

#include "res/ResourceScript.h"

QCursor LoadAppCursor(int id) {
  const res::CursorResource* cursor = res::FindCursor(id);
  if (cursor == nullptr) return QCursor(Qt::ArrowCursor);
  const QPixmap picture(QString(":/res/cursors/%1.png").arg(QString::fromStdString(cursor->image)));
  if (picture.isNull()) return QCursor(Qt::ArrowCursor);
  return QCursor(picture, cursor->hotX, cursor->hotY);
}
