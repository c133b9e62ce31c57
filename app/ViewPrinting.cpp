/*
 * Prints a picture scaled to the page. PrintView grabs the OpenGL view's framebuffer, PrintPicture
 * starts the printer and paints the picture, and FitPictureToPage computes the centred target
 * rectangle.
 */
#include "app/ViewPrinting.h"

#include <QOpenGLWidget>
#include <QPainter>
#include <QPrinter>

QRect FitPictureToPage(const QSize& size, const QRect& page) {
  if (size.isEmpty() || page.isEmpty()) return {};
  // Example: a 400x300 picture on a 1000x1000 page scales to 1000x750 and is then centred
  // vertically.
  const QSize fitted = size.scaled(page.size(), Qt::KeepAspectRatio);
  QRect target(QPoint(0, 0), fitted);
  target.moveCenter(page.center());
  return target;
}

bool PrintPicture(const QImage& picture, QPrinter& printer) {
  if (picture.isNull()) return false;
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  const QRect target = FitPictureToPage(picture.size(), QRect(QPoint(0, 0), page.size()));
  painter.drawImage(target, picture);
  return painter.end();
}

bool PrintView(QOpenGLWidget* view, QPrinter& printer) {
  if (view == nullptr) return false;
  return PrintPicture(view->grabFramebuffer(), printer);
}
