// The picture cache, newest entry first, and picture drawing.
#include "gui/qt/picture_cache.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <list>
#include <memory>

namespace kor::qt {

// Pictures are decoded once into list entries that callers hold as plain picture_record pointers.
// load_picture shares an entry by name or adds one, and release_picture drops it with its last
// user. Sizing and drawing first look the pointer up by address, so one that is no longer cached
// is answered with an empty result instead of being read. Entries sit behind unique_ptr and keep
// their address while others come and go.
static std::list<std::unique_ptr<cached_picture>>& cache() {
  static std::list<std::unique_ptr<cached_picture>> c;
  return c;
}

// The screen's logical pixels per inch, taken once.
static QSize logical_dpi() {
  static QSize dpi;
  // A default QSize is empty, which marks the value as not yet taken. The 96 x 96 fallback is kept
  // for later calls as well.
  if (dpi.isEmpty()) {
    QScreen *s = QGuiApplication::primaryScreen();
    dpi = s ? QSize(qRound(s->logicalDotsPerInchX()), qRound(s->logicalDotsPerInchY())) : QSize(96, 96);
    if (dpi.width() <= 0 || dpi.height() <= 0) dpi = QSize(96, 96);
  }
  return dpi;
}

// A length in pixels at the file's resolution, in hundredths of a
// millimetre, then in this screen's pixels.
static int screen_pixels(int pixels, int dots_per_metre, int screen_dpi) {
  // 300 pixels at 11811 dots per metre give 2540 hundredths of a millimetre, one inch, and so 96
  // pixels on a 96 dpi screen. The product needs 64 bits from 21475 pixels on, and the 1270 below
  // rounds to the nearest pixel.
  long long himetric = static_cast<long long>(pixels) * 100000 / dots_per_metre;
  return static_cast<int>((himetric * screen_dpi + 1270) / 2540);
}

// The file's resolution counts only when the file records one: a reader
// leaves the image's own default otherwise.
static QSize pixel_size(const QImage& image) {
  static const QImage blank(1, 1, QImage::Format_RGB32);
  int dx = image.dotsPerMeterX(), dy = image.dotsPerMeterY();
  // The tests for more than zero also protect the division in screen_pixels. A file that records
  // exactly the default resolution counts as recording none.
  bool recorded = dx > 0 && dy > 0 && (dx != blank.dotsPerMeterX() || dy != blank.dotsPerMeterY());
  if (!recorded) return image.size();
  QSize dpi = logical_dpi();
  return QSize(screen_pixels(image.width(), dx, dpi.width()),
               screen_pixels(image.height(), dy, dpi.height()));
}

static QImage read_image(const std::string& name, const QByteArray *data) {
  QImageReader reader;
  QBuffer buffer;
  if (data) {
    buffer.setData(*data);
    buffer.open(QIODevice::ReadOnly);
    reader.setDevice(&buffer);
  } else {
    reader.setFileName(QString::fromLocal8Bit(name.c_str()));
  }
  // The content decides the format, so a file with a misleading extension still loads.
  reader.setDecideFormatFromContent(true);
  return reader.read();
}

cached_picture *load_picture(const std::string& name, const QByteArray *data) {
  // A name already cached wins over any data passed with it. Nameless pictures are never shared:
  // each load adds its own entry.
  if (!name.empty())
    for (auto& e : cache())
      if (e->name == name) {
        ++e->count;
        return e.get();
      }
  if (name.empty() && !data) return nullptr;
  QImage image = read_image(name, data);
  if (image.isNull()) return nullptr;
  // Registered once, at the first successful load, so that the images are released when the
  // application object is destroyed.
  static const bool released_at_end = [] {
    qAddPostRoutine(free_picture_cache);
    return true;
  }();
  (void)released_at_end;
  auto e = std::make_unique<cached_picture>();
  e->name = name;
  e->pixels = pixel_size(image);
  e->image = std::move(image);
  e->count = 1;
  cache().push_front(std::move(e));
  return cache().front().get();
}

void release_picture(const frontend::picture_record *picture) {
  for (auto it = cache().begin(); it != cache().end(); ++it)
    if (static_cast<const frontend::picture_record *>(it->get()) == picture) {
      // The erase invalidates the iterator, so the loop must end here.
      if (--(*it)->count <= 0) cache().erase(it);
      return;
    }
}

static const cached_picture *find(const frontend::picture_record *picture) {
  for (auto& e : cache())
    if (static_cast<const frontend::picture_record *>(e.get()) == picture) return e.get();
  return nullptr;
}

bool picture_size(const frontend::picture_record *picture, QSize& size) {
  const cached_picture *e = find(picture);
  size = e ? e->pixels : QSize(0, 0);
  return e != nullptr;
}

QRect fitted_area(QSize pixels, const QRect& area) {
  if (pixels.isEmpty() || area.isEmpty() || pixels == area.size()) return area;
  // Ratios are whole percentages of width to height. A 200 x 100 picture in a 100 x 100 area has
  // 200 against 100, so the height becomes 100 * 100 / 200 = 50 and the picture sits 25 pixels
  // down. The test above keeps both heights from being zero.
  int ratio = pixels.width() * 100 / pixels.height();
  int area_ratio = area.width() * 100 / area.height();
  int w = area.width(), h = area.height();
  if (area_ratio < ratio) h = area.width() * 100 / ratio;
  else w = area.height() * ratio / 100;
  return QRect(area.left() + (area.width() - w) / 2, area.top() + (area.height() - h) / 2, w, h);
}

QRect draw_picture(QWidget *window, QPainter& p, const frontend::picture_record *picture,
                   const QRect *rect, bool fit, bool stretch) {
  const cached_picture *e = find(picture);
  QRect area = rect ? *rect : (window ? window->rect() : QRect());
  if (!e || area.isEmpty()) return QRect();
  QRect to = area;
  // Without a rectangle the picture is fitted even when fit is false; stretch overrules both.
  if ((fit || !rect) && !stretch) to = fitted_area(e->pixels, area);
  p.save();
  if (window) p.setClipRect(window->rect(), Qt::IntersectClip);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(to, e->image);
  p.restore();
  return to;
}

QPixmap load_bitmap_resource(unsigned number) {
  QPixmap pm(QStringLiteral(":/korvel/bitmaps/%1.png").arg(number));
  return pm;
}

int cached_pictures() { return static_cast<int>(cache().size()); }

// Pointers still held after this are no longer found, so a late release_picture does nothing.
void free_picture_cache() { cache().clear(); }

}  // namespace kor::qt
