#pragma once
// Printing of the view: the picture the view shows, scaled to fit the
// printable area of the page and centred on it, keeping its proportions.

#include <QImage>
#include <QRect>

class QPainter;
class QPrinter;
class QOpenGLWidget;

// Where a picture of `size` lands on `page`: as large as fits, centred.
QRect FitPictureToPage(const QSize& size, const QRect& page);

// Paints `picture` onto the printer's page; false when the printer cannot be
// started or the picture is empty.
bool PrintPicture(const QImage& picture, QPrinter& printer);

// Prints what `view` shows now.
bool PrintView(QOpenGLWidget* view, QPrinter& printer);
