// The tool-bar pictures: drawn here, 16 x 16, or Qt's standard ones
// where the style has a fitting picture.
#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

#include <cmath>

#include "gui/qt/commands/command_table.h"
#include "gui/qt/commands/main_menus.h"

namespace kor::qt {

namespace {

// Paints the small command pictures in code, so that no image files are needed. command_icon first
// asks standard_picture whether Qt's style has a picture for the id; if not, draw paints one on a
// transparent pixmap with the helpers for arrows, sheets, grids and short texts. The helpers leave
// their pen, brush or font set on the painter, so code that draws after them must set what it
// needs. application_icon is separate and paints its own larger tile.
const QColor kInk(40, 40, 40), kBlue(30, 90, 180), kGreen(20, 140, 40), kRed(190, 30, 30),
    kPaper(255, 255, 255), kGold(230, 180, 30);

// The sign d turns the head over, as y grows downwards. Up with its tip at (8,3) has its base at y
// 7 and a shaft from 7 to 13; down with its tip at (8,13) has its base at 9 and a shaft from 3 to
// 9. The 10 is the head's 4 plus the shaft's 6.
void arrow(QPainter& p, QPointF tip, bool up) {
  float d = up ? 1 : -1;
  QPolygonF head{tip, tip + QPointF(-4, 4 * d), tip + QPointF(4, 4 * d)};
  p.setBrush(kBlue);
  p.setPen(Qt::NoPen);
  p.drawPolygon(head);
  p.fillRect(QRectF(tip.x() - 1, up ? tip.y() + 4 : tip.y() - 10, 2, 6), kBlue);
}

// The fill is opaque, so a later sheet covers an earlier one where they overlap. The ink pen stays
// set, and grid draws its lines with it.
void sheet(QPainter& p, QRectF r) {
  p.setPen(kInk);
  p.setBrush(kPaper);
  p.drawRect(r);
}

void grid(QPainter& p, QRectF r) {
  sheet(p, r);
  // A row line every 3 units, leaving out the bottom edge: a grid from 0.5 to 12.5 gets lines at
  // 3.5, 6.5 and 9.5.
  for (double y = r.top() + 3; y < r.bottom(); y += 3) p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
  p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
}

void label(QPainter& p, const char *text, QColor colour) {
  QFont f = p.font();
  // A pixel size keeps the text within the 16-pixel tile whatever the screen's dots per inch.
  f.setPixelSize(8);
  f.setBold(true);
  p.setFont(f);
  p.setPen(colour);
  p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString::fromLatin1(text));
}

// With antialiasing on, a one-pixel outline is sharp only if it is centred on a half coordinate:
// at 1.5 it fills the pixel from 1 to 2, at 1 it would smear over two. Hence the many .5 values.
void draw(QPainter& p, int id) {
  p.setRenderHint(QPainter::Antialiasing);
  switch (id) {
    case CMD_CUT:
      p.setPen(QPen(kInk, 1.2));
      p.drawLine(QPointF(5, 1), QPointF(10, 11));
      p.drawLine(QPointF(11, 1), QPointF(6, 11));
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(kRed, 1.5));
      p.drawEllipse(QPointF(4.5, 12.5), 2.5, 2.5);
      p.drawEllipse(QPointF(11.5, 12.5), 2.5, 2.5);
      break;
    case CMD_COPY:
      sheet(p, QRectF(1.5, 1.5, 8, 10));
      sheet(p, QRectF(6.5, 4.5, 8, 10));
      break;
    case CMD_PASTE:
      p.setPen(kInk);
      p.setBrush(QColor(170, 120, 60));
      p.drawRect(QRectF(1.5, 2.5, 10, 12));
      p.fillRect(QRectF(4, 1, 5, 3), kInk);
      sheet(p, QRectF(6.5, 6.5, 8, 8));
      break;
    case CMD_HELP:
      p.setPen(Qt::NoPen);
      p.setBrush(kBlue);
      p.drawEllipse(QRectF(1, 1, 14, 14));
      label(p, "?", kPaper);
      break;
    case CMD_CALCULATOR:
      p.setPen(kInk);
      p.setBrush(QColor(200, 200, 200));
      p.drawRect(QRectF(2.5, 0.5, 11, 15));
      p.fillRect(QRectF(4, 2, 8, 3), QColor(180, 220, 180));
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) p.fillRect(QRectF(4 + c * 3, 7 + r * 3, 2, 2), kInk);
      break;
    case CMD_EXPORT_COLUMNS:
      grid(p, QRectF(0.5, 0.5, 10, 12));
      p.setPen(QPen(kGreen, 2));
      p.drawLine(QPointF(8, 12), QPointF(14, 12));
      p.setBrush(kGreen);
      p.setPen(Qt::NoPen);
      p.drawPolygon(QPolygonF{QPointF(15.5, 12), QPointF(12, 8.5), QPointF(12, 15.5)});
      break;
    case CMD_GRID_REPORT:
      sheet(p, QRectF(2.5, 0.5, 11, 15));
      grid(p, QRectF(4.5, 3.5, 7, 7));
      break;
    case CMD_REPORTS:
      p.setPen(kInk);
      p.setBrush(QColor(160, 160, 160));
      p.drawRect(QRectF(0.5, 6.5, 15, 6));
      // Both sheets come after the grey body, since they overlap its edges and must lie on top.
      sheet(p, QRectF(3.5, 0.5, 9, 6));
      sheet(p, QRectF(3.5, 10.5, 9, 5));
      break;
    case CMD_HOT_KEY_MENU: label(p, "F3", kBlue); break;
    case CMD_SHORTCUTS: label(p, "F11", kBlue); break;
    case CMD_FAVOURITES: {
      QPolygonF star;
      // Ten corners 36 degrees apart, by turns on radius 7.5 and 3, make five points. The start at
      // -90 degrees puts the first at the top: i = 0 gives (8, 1).
      for (int i = 0; i < 10; ++i) {
        double a = -M_PI / 2 + i * M_PI / 5, r = i % 2 ? 3 : 7.5;
        star << QPointF(8 + r * std::cos(a), 8.5 + r * std::sin(a));
      }
      p.setPen(QColor(150, 110, 0));
      p.setBrush(kGold);
      p.drawPolygon(star);
      break;
    }
    case CMD_GO_START:
      p.fillRect(QRectF(3, 1, 10, 2), kBlue);
      arrow(p, QPointF(8, 4), true);
      break;
    case CMD_PREVIOUS_ITEM: arrow(p, QPointF(8, 3), true); break;
    case CMD_NEXT_ITEM: arrow(p, QPointF(8, 13), false); break;
    case CMD_GO_END:
      p.fillRect(QRectF(3, 13, 10, 2), kBlue);
      arrow(p, QPointF(8, 12), false);
      break;
    case CMD_ENTER:
      p.setPen(QPen(kInk, 2));
      p.drawPolyline(QPolygonF{QPointF(13, 2), QPointF(13, 10), QPointF(5, 10)});
      p.setBrush(kInk);
      p.setPen(Qt::NoPen);
      p.drawPolygon(QPolygonF{QPointF(1.5, 10), QPointF(6, 6), QPointF(6, 14)});
      break;
    case CMD_OK:
      p.setPen(QPen(kGreen, 2.5));
      p.drawPolyline(QPolygonF{QPointF(2, 8), QPointF(6, 12.5), QPointF(14, 3)});
      break;
    case CMD_CANCEL:
      p.setPen(QPen(kRed, 2.5));
      p.drawLine(QPointF(3, 3), QPointF(13, 13));
      p.drawLine(QPointF(13, 3), QPointF(3, 13));
      break;
    case CMD_QUICK_LINKS:
    case CMD_QUICK_LINKS_ADMIN:
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(kBlue, 2));
      p.drawRoundedRect(QRectF(1, 5, 8, 5), 2.5, 2.5);
      p.drawRoundedRect(QRectF(7, 5, 8, 5), 2.5, 2.5);
      // The administration picture is the same chain with a red stroke added in the corner.
      if (id == CMD_QUICK_LINKS_ADMIN) {
        p.setPen(QPen(kRed, 2));
        p.drawLine(QPointF(9, 15), QPointF(15, 11));
      }
      break;
    case CMD_SHOW_BROWSER:
      p.setPen(QPen(kBlue, 1.2));
      p.setBrush(QColor(200, 225, 250));
      p.drawEllipse(QRectF(1, 1, 14, 14));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRectF(5, 1, 6, 14));
      p.drawLine(QPointF(1, 8), QPointF(15, 8));
      break;
    case CMD_SHOW_APPLICATION:
      for (int i = 0; i < 2; ++i) {
        // The second window is shifted by 4 both ways and painted over the first.
        QRectF r(1.5 + i * 4, 1.5 + i * 4, 10, 9);
        sheet(p, r);
        p.fillRect(QRectF(r.left(), r.top(), r.width(), 2.5), kBlue);
      }
      break;
    // An id without a picture gets a plain question mark, so its button is not blank.
    default: label(p, "?", kInk); break;
  }
}

QStyle::StandardPixmap standard_picture(int id) {
  switch (id) {
    case CMD_WEB_BACK: return QStyle::SP_ArrowBack;
    case CMD_WEB_FORWARD: return QStyle::SP_ArrowForward;
    case CMD_WEB_STOP: return QStyle::SP_BrowserStop;
    case CMD_WEB_REFRESH: return QStyle::SP_BrowserReload;
    case CMD_WEB_HOME: return QStyle::SP_DirHomeIcon;
    // Stands for "no standard picture"; command_icon tests for this value.
    default: return QStyle::SP_CustomBase;
  }
}

}  // namespace

QIcon command_icon(int id) {
  QStyle::StandardPixmap sp = standard_picture(id);
  if (sp != QStyle::SP_CustomBase) return QApplication::style()->standardIcon(sp);
  QPixmap pix(16, 16);
  // A new pixmap's contents are undefined, so it must be cleared before painting.
  pix.fill(Qt::transparent);
  QPainter p(&pix);
  draw(p, id);
  return QIcon(pix);
}

QIcon application_icon() {
  QPixmap pix(32, 32);
  pix.fill(Qt::transparent);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(30, 90, 180));
  p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
  QFont f = p.font();
  f.setPixelSize(22);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, QStringLiteral("K"));
  return QIcon(pix);
}

}  // namespace kor::qt
