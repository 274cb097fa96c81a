// The picture cache: each picture file read once and shared by its exact
// name with a count of users, released when the last lets go; the pixel
// size of a picture on this screen; drawing a picture into a rectangle,
// fitted or stretched; and the program's own bitmaps.
#pragma once
#include <QImage>
#include <QPixmap>
#include <QRect>

#include <string>

#include "gui/records/record_bridge.h"

class QPainter;
class QWidget;

namespace kor::qt {

struct cached_picture : frontend::picture_record {
  QImage image;
  QSize pixels;  // its size in this screen's pixels
  int count = 0;
};

// The pictures display objects hold are picture_records: a cached
// picture is handed out and taken back as one.

// The cached picture of the name (one more user), else read from the
// file, or from data when given; null when it cannot be read.
cached_picture *load_picture(const std::string& name, const QByteArray *data = nullptr);
// One user less; a picture not in the cache is ignored.
void release_picture(const frontend::picture_record *picture);
// The size in screen pixels; false (and 0 x 0) when not cached.
bool picture_size(const frontend::picture_record *picture, QSize& size);
// Draws the picture into the rectangle (the window's own area when
// null): fitted keeping its aspect ratio unless stretched, or filling the
// rectangle exactly without fit.  The area it went to.
QRect draw_picture(QWidget *window, QPainter& p, const frontend::picture_record *picture,
                   const QRect *rect, bool fit, bool stretch);
// The area a picture of size pixels takes in the area (fit, no stretch).
QRect fitted_area(QSize pixels, const QRect& area);
// A bitmap of the program's own, by number; null when there is none.
QPixmap load_bitmap_resource(unsigned number);
// Entries in the cache (for the end of the application and its tests).
int cached_pictures();
// Releases every picture, whatever its count.
void free_picture_cache();

}  // namespace kor::qt
