// The screen window's face: the background, the objects oldest first in
// the screen colours (boxes pixel for pixel, windowless pictures, prompts
// and fields), the field's edit caret and the text caret; keys typed into
// it.
#include "gui/qt/screen_paint.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

#include "gui/qt/controls/font_slots.h"
#include "gui/qt/controls/screen_control.h"
#include "gui/qt/mdi_frame.h"
#include "gui/qt/picture_cache.h"
#include "gui/qt/qt_keys.h"
#include "gui/qt/screen_fonts.h"
#include "gui/qt/screen_wnd.h"
#include "gui/records/record_bridge.h"
#include "runtime/base/text/code_page.h"

namespace kor::qt {

// Paints a screen window from its model and decides when that is needed. paintEvent has
// paint_window lay the ground and walk the objects from oldest to newest, so that newer ones come
// out on top. object_rect places each object and the drawer for its kind fills it in, while
// controls with a widget are left to paint themselves. refresh compares a snapshot from looks and
// the field caret's column with the stored ones and asks for a painting only when they differ;
// paintEvent draws the field caret from that stored column.
int cell_width_in(const model_window *w) {
  const screen_metrics& m = fonts().metrics;
  return w && (w->flags & WIN_SECOND_CELLS) ? m.Wf : m.W;
}

QString shown_text(const std::string& s) {
  QString out;
  // The unsigned type keeps bytes above 127 from becoming negative indexes. Each byte gives one
  // character, so positions in the text and in the string agree.
  for (unsigned char c : s) out += QChar(static_cast<char16_t>(kCodePage[c]));
  return out;
}

const std::string& control_text(const display_object *o) {
  // The result is a reference, so the empty case needs a string that outlives the call.
  static const std::string none;
  if (const ScreenControl *s = screen_control(o)) return s->display_text();
  const frontend::control_record *c = frontend::control_rec(o);
  return c ? c->text : none;
}

// The font of the object's slot; without one the window's screen font.
static QFont slot_font(const display_object *o) {
  if (o->font_slot > 0) return font_of_slot(o->font_slot);
  return o->window && (o->window->flags & WIN_SECOND_CELLS) ? fonts().fixed : fonts().normal;
}

QRect object_rect(const display_object *o) {
  // A pixel size given to the object overrides its cells, but only when both measures are
  // positive.
  if (o->pixel_width > 0 && o->pixel_height > 0)
    return QRect(o->pixel_x, o->pixel_y, o->pixel_width, o->pixel_height);
  const screen_metrics& m = fonts().metrics;
  int W = cell_width_in(o->window), H = m.H;
  if (o->type == OBJ_BOX) {
    int x = o->column * W, y = o->row * H;
    // Off the grid, box lines run through the middle of the cells. With W 8, a box of width 3 at
    // column 2 starts at 16 + 4 = 20 and is 24 - 6 = 18 wide, covering pixels 20 to 37: from the
    // middle of its first cell to just past the middle of its last.
    if (!(o->flags & DF_ON_GRID)) {
      x += W / 2;
      y += H / 2;
    }
    int w = o->width <= 1 ? 2 : o->width * W - (W - 2);
    int h = o->height <= 1 ? 2 : o->height * H - (H - 2);
    return QRect(x, y, w, h);
  }
  int cells = o->type == OBJ_FIELD || o->type == OBJ_TEXT ? static_cast<int>(effective_width(o))
                                                          : o->width;
  // At least one cell each way, so an object of size zero still has a rectangle to paint and to
  // hit.
  return QRect(o->column * W, o->row * H, std::max(cells, 1) * W, std::max(o->height, 1) * H);
}

static bool windowless_picture(const display_object *o) {
  // The test for a picture record matters to paint_window, which passes pictures[0] on to be
  // drawn.
  return o->type == OBJ_PICTURE && (o->flags & DF_WINDOWLESS) && o->pictures[0] &&
         !(o->flags & DF_HIDDEN);
}

// One picture must contain the whole rectangle; several that cover it only together do not count.
bool picture_covers(const model_window *w, const QRect& r) {
  for (const display_object *o = w->oldest; o; o = o->newer)
    if (windowless_picture(o) && object_rect(o).contains(r)) return true;
  return false;
}

// Pixels of a line from a towards b, b itself left out, as a pen draws.
namespace {
// Draws chained strokes by filling rectangles. Each stroke includes its start and leaves out its
// end, which the next stroke then begins with: from 0,0 to 5,0 fills pixels 0 to 4. Only level and
// upright strokes come out as lines, since a slanting one would fill the rectangle between its
// ends.
struct pen_walk {
  QPainter& p;
  QPoint at;
  void move_to(int x, int y) { at = QPoint(x, y); }
  void line_to(int x, int y, const QColor& c) {
    QPoint to(x, y);
    if (to != at) {
      QPoint step((to.x() > at.x()) - (to.x() < at.x()), (to.y() > at.y()) - (to.y() < at.y()));
      // One step back from the end along the direction of travel, which works for strokes to the
      // left or upwards too.
      QPoint last = to - step;
      p.fillRect(QRect(QPoint(std::min(at.x(), last.x()), std::min(at.y(), last.y())),
                       QPoint(std::max(at.x(), last.x()), std::max(at.y(), last.y()))), c);
    }
    at = to;
  }
};

// Top and left edges in one colour, bottom and right in another.
void edge(QPainter& p, int L, int T, int R, int B, const QColor& top_left, const QColor& bottom_right) {
  // The top stops at R - 1 and the left side at B - 1, so the top right and bottom left corners
  // belong to the second colour.
  p.fillRect(QRect(QPoint(L, T), QPoint(R - 1, T)), top_left);
  p.fillRect(QRect(QPoint(L, T), QPoint(L, B - 1)), top_left);
  p.fillRect(QRect(QPoint(L, B), QPoint(R, B)), bottom_right);
  p.fillRect(QRect(QPoint(R, T), QPoint(R, B)), bottom_right);
}

// Two rings, one inside the other, so the box must be more than 2 pixels each way; draw_box checks
// this first.
void sunken_edge(QPainter& p, int L, int T, int R, int B) {
  edge(p, L, T, R, B, QColor(0xC0, 0xC0, 0xC0), Qt::white);
  edge(p, L + 1, T + 1, R - 1, B - 1, QColor(0x80, 0x80, 0x80),
       qcolour(screen_colours().normal.background));
}

// The pen outlines L to R - 1 by T to B - 1. The white follows one pixel further right and down
// and wins where the two meet, which gives the grooved look. Below 3 pixels in height only the
// level strokes are drawn, below 3 in width only the upright ones.
void etched(QPainter& p, int L, int T, int R, int B, const QColor& pen, bool white) {
  int w = R - L + 1, h = B - T + 1;
  pen_walk g{p, {}};
  if (h < 3) {
    g.move_to(L + 1, T);
  } else {
    g.move_to(L, B - 1);
    g.line_to(L, T, pen);
  }
  if (w > 2) g.line_to(R, T, pen);
  if (w > 2 && h > 2) {
    // Starts one pixel below the top stroke, which has already filled the corner at R - 1.
    g.move_to(R - 1, T + 1);
    g.line_to(R - 1, B - 1, pen);
    g.line_to(L, B - 1, pen);
  }
  if (!white) return;
  if (h < 3) {
    g.move_to(L + 1, T + 1);
  } else {
    g.move_to(L + 1, B - 1);
    g.line_to(L + 1, T + 1, Qt::white);
  }
  if (w > 2) g.line_to(R, T + 1, Qt::white);
  else g.move_to(R, T + 1);
  if (w > 2 && h > 2) {
    g.line_to(R, B, Qt::white);
    g.line_to(L, B, Qt::white);
  }
}

// Text in the rectangle by the flags, on an opaque background or none.
void draw_text(QPainter& p, const QRect& r, int align, const QString& text, const ctl_colours& c,
               bool opaque) {
  p.setPen(qcolour(c.text));
  p.setBackground(qcolour(c.background));
  p.setBackgroundMode(opaque ? Qt::OpaqueMode : Qt::TransparentMode);
  p.drawText(r, align, text);
  // The painter is left opaque whatever it was before, so code that wants transparent text must
  // set that itself, as draw_control and draw_cells do.
  p.setBackgroundMode(Qt::OpaqueMode);
}
}  // namespace

void draw_box(QPainter& p, const display_object *o, const QRect& r) {
  if (r.width() < 1) return;
  int L = r.left(), T = r.top(), R = r.right(), B = r.bottom();
  int w = r.width(), h = r.height();
  bool fg = explicit_code(o->foreground), bg = explicit_code(o->background);
  bool sunken = o->flags & 2;
  QColor pen = fg ? qcolour(colour_to_rgb(o->foreground)) : QColor(0, 0, 0);
  // A box of 2 pixels or less either way is just a line with no inside to fill, so it falls
  // through to the etched drawing even with an explicit background.
  if (bg && w > 2 && h > 2) {
    QColor ground = qcolour(colour_to_rgb(o->background));
    if (sunken) {
      sunken_edge(p, L, T, R, B);
      p.fillRect(QRect(QPoint(L + 2, T + 2), QPoint(R - 2, B - 2)), ground);
    } else {
      // The whole is filled with the pen colour and the inside painted over it, which leaves a
      // frame one pixel wide.
      p.fillRect(r, pen);
      p.fillRect(r.adjusted(1, 1, -1, -1), ground);
    }
  } else if (sunken && w > 2 && h > 2) {
    sunken_edge(p, L, T, R, B);
  } else {
    // An explicit foreground gives a flat line in that colour; without one the line is grey with
    // its white shadow.
    etched(p, L, T, R, B, fg ? pen : QColor(0x80, 0x80, 0x80), !fg);
  }
  const std::string& title = control_text(o);
  if (title.empty()) return;
  const screen_metrics& m = fonts().metrics;
  p.setFont(slot_font(o));
  QString text = shown_text(title);
  int tw = QFontMetrics(p.font()).horizontalAdvance(text);
  // The title is centred on the top edge: with T 16, a box at y 30 has its title at 22. Near the
  // top of the window it is held at 0 so that it is not cut off. It is drawn opaque and after the
  // edges, so the line does not run through it.
  QRect at(r.x() + m.W, std::max(0, r.y() - m.T / 2), tw, m.T);
  draw_text(p, at, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text,
            ctl_color(o, o->window, ctl_kind::static_text), true);
}

void draw_windowless_prompt(QPainter& p, const display_object *o, const QRect& r) {
  ctl_colours c = ctl_color(o, o->window, ctl_kind::static_text);
  // Without one of these the text is drawn transparent, so that the window's ground or a picture
  // beneath shows between the letters.
  bool opaque = (o->flags & (DF_ATTR1 | DF_STRETCH)) || explicit_code(o->background) ||
                o == copy_highlighted();
  // DF_RIGHT wins over centring, and DF_ATTR1 centres a prompt even without DF_CENTRED.
  int align = o->flags & DF_RIGHT ? Qt::AlignRight
              : o->flags & (DF_CENTRED | DF_ATTR1) ? Qt::AlignHCenter : Qt::AlignLeft;
  p.setFont(slot_font(o));
  draw_text(p, r, align | Qt::AlignTop, shown_text(control_text(o)), c, opaque);
}

// A field or a prompt with a window of its own: its ground in its brush,
// its cells in its colours.
static void draw_control(QPainter& p, const display_object *o, const QRect& r, ctl_kind kind) {
  ctl_colours c = ctl_color(o, o->window, kind);
  p.fillRect(r, qcolour(c.brush_colour));
  p.setFont(slot_font(o));
  QFontMetrics fm(p.font());
  int cw = cell_width_in(o->window), H = fonts().metrics.H;
  // Centres the font's ascent and descent in the cell: H 20, ascent 12 and descent 4 give 14, so
  // the glyphs span 2 to 18.
  int baseline = (H + fm.ascent() - fm.descent()) / 2;
  std::vector<std::string> lines = frontend::object_cells(o);
  p.setPen(qcolour(c.text));
  p.setBackgroundMode(Qt::TransparentMode);  // the ground is filled
  for (size_t row = 0; row < lines.size(); ++row) {
    const std::string& line = lines[row];
    size_t end = line.find_last_not_of(' ');
    if (end == std::string::npos) continue;
    // Leading blanks are counted in cells, but the text after them is one run in the font's own
    // widths. field_caret_x has to measure in the same way, or the caret would drift from the
    // letters.
    size_t start = line.find_first_not_of(' ');
    p.drawText(r.x() + static_cast<int>(start) * cw, r.y() + static_cast<int>(row) * H + baseline,
               shown_text(line.substr(start, end - start + 1)));
  }
}

// The edit caret's pixel before the field's cell: after the text drawn
// before it, as draw_control lays it out.
static int field_caret_x(const display_object *o, int cell) {
  QRect r = object_rect(o);
  int cw = cell_width_in(o->window);
  std::vector<std::string> lines = frontend::object_cells(o);
  // Fields of several rows, empty ones and a caret at the start are placed by cells alone.
  if (o->height > 1 || lines.empty() || cell <= 0) return r.x() + std::max(cell, 0) * cw;
  const std::string& line = lines[0];
  size_t start = line.find_first_not_of(' ');
  // Beyond the end of the line the caret moves on by whole cells. With cells of 8, a line of two
  // blanks and "abc", and caret cell 7, it stands at 16 plus the width of "abc" plus 2 * 8.
  size_t at = std::min<size_t>(static_cast<size_t>(cell), line.size());
  if (start == std::string::npos || at <= start) return r.x() + cell * cw;
  QFontMetrics fm(slot_font(o));
  int x = r.x() + static_cast<int>(start) * cw + fm.horizontalAdvance(shown_text(line.substr(start, at - start)));
  return x + (cell - static_cast<int>(at)) * cw;
}

// Any other object: its cells as the dump draws them, words at their cells.
static void draw_cells(QPainter& p, const display_object *o) {
  const model_window *w = o->window;
  int cw = cell_width_in(w), H = fonts().metrics.H;
  p.setFont(slot_font(o));
  QFontMetrics fm(p.font());
  int baseline = (H + fm.ascent() - fm.descent()) / 2;
  p.setPen(qcolour(ctl_color(o, w, ctl_kind::static_text).text));
  p.setBackgroundMode(Qt::TransparentMode);
  std::vector<std::string> lines = frontend::object_cells(o);
  int top = o->row;
  // A grid column with more lines than its own height is drawn from the row of the grid that owns
  // it, found by owner_id; if none matches, its own row stands.
  if (o->type == OBJ_GRID_COLUMN && lines.size() > static_cast<size_t>(std::max(o->height, 1)))
    for (const display_object *g = w->oldest; g; g = g->newer)
      if (g->type == OBJ_GRID && g->id == static_cast<uint32_t>(o->owner_id)) top = g->row;
  for (size_t r = 0; r < lines.size(); ++r) {
    const std::string& line = lines[r];
    size_t c = 0;
    while (c < line.size()) {
      if (line[c] == ' ') {
        ++c;
        continue;
      }
      // Words apart by one space go as one run.
      size_t end = c;
      // A run ends before two blanks or before a blank that ends the line. "ab cd  ef" is drawn as
      // "ab cd" at cell 0 and "ef" at cell 7, so columns stay in line even in a proportional font.
      while (end < line.size() && !(line[end] == ' ' && (end + 1 >= line.size() || line[end + 1] == ' ')))
        ++end;
      p.drawText((o->column + static_cast<int>(c)) * cw, (top + static_cast<int>(r)) * H + baseline,
                 shown_text(line.substr(c, end - c)));
      c = end;
    }
  }
}

void paint_window(QPainter& p, const model_window *w, const QRect& paint) {
  // The ground is skipped when a picture will paint over the whole area anyway.
  if (!picture_covers(w, paint)) p.fillRect(paint, qcolour(window_background(w)));
  for (const display_object *o = w->oldest; o; o = o->newer) {
    if (o->flags & DF_HIDDEN) continue;
    QRect r = object_rect(o);
    if (o->type == OBJ_BOX) {
      // The title stands above the box and beyond it on the right.
      if (r.adjusted(0, -fonts().metrics.T, 4096, 0).intersects(paint)) draw_box(p, o, r);
      continue;
    }
    // A grid column is let through because draw_cells may start it at its grid's row, outside the
    // column's own rectangle.
    if (!r.intersects(paint) && o->type != OBJ_GRID_COLUMN) continue;
    if (o->type == OBJ_PICTURE) {
      if (windowless_picture(o)) draw_picture(nullptr, p, static_cast<const frontend::picture_record *>(o->pictures[0]), &r,
                                            true, o->flags & DF_STRETCH);
    } else if (const ScreenControl *c = screen_control(o); c && o->type == OBJ_TEXT) {
      if (c->windowless()) draw_windowless_prompt(p, o, r);  // a label paints itself
    } else if (const ScreenControl *c = screen_control(o); c && c->widget()) {
      continue;  // a field, box or button of its own paints itself
    } else if (o->type == OBJ_TEXT && (o->flags & DF_WINDOWLESS)) {
      // From here on the object has no widget to show it, so it is drawn from its record.
      draw_windowless_prompt(p, o, r);
    } else if (o->type == OBJ_TEXT || o->type == OBJ_FIELD) {
      draw_control(p, o, r, o->type == OBJ_FIELD ? ctl_kind::edit : ctl_kind::static_text);
    } else {
      draw_cells(p, o);
    }
  }
}

void screen_colours_changed(int repaint) {
  if (!repaint) return;
  for (model_window *w : window_tree()) {
    ScreenWnd *s = screen_of(w);
    if (!s || !s->created()) continue;
    // Asked for directly because the snapshot that refresh compares holds no role colours, so it
    // would not notice a new scheme.
    s->update();
    if (s->frame()) s->frame()->update();
  }
}

QPoint ScreenWnd::cell_centre(int row, int column) const {
  int w = cell_width_in(window_), h = fonts().metrics.H;
  return QPoint(column * w + w / 2, row * h + h / 2);
}

// The edit caret's column in the window, -1 when no field of it is entered.
int ScreenWnd::field_caret_column() const {
  const display_object *o = records_.editing_field();
  if (!o || o->window != window_) return -1;
  const frontend::control_record *c = frontend::control_rec(o);
  int width = static_cast<int>(effective_width(o));
  // Capped at the field's width so that the offset below cannot be negative. A right-aligned text
  // of 4 in a field of 10 at column 5 has offset 6, so caret position 2 is column 13; centred, the
  // offset is 3 and the column 10.
  int length = c ? static_cast<int>(std::min<size_t>(c->text.size(), width)) : 0;
  int offset = o->flags & DF_RIGHT ? width - length : o->flags & DF_CENTRED ? (width - length) / 2 : 0;
  return o->column + offset + static_cast<int>(records_.editing_caret());
}

// What the window shows: its cells, and each object's flags and colours.
std::vector<std::string> ScreenWnd::looks() const {
  std::vector<std::string> out = frontend::window_cells(window_);
  std::string state;
  for (const display_object *o = window_->oldest; o; o = o->newer) {
    // The raw bytes serve only for comparing one snapshot with the next. Anything else that comes
    // to affect the painting must be added here, or refresh will miss its changes.
    state.append(reinterpret_cast<const char *>(&o->flags), sizeof o->flags);
    state.append(reinterpret_cast<const char *>(&o->foreground), sizeof o->foreground);
    state.append(reinterpret_cast<const char *>(&o->background), sizeof o->background);
    // Focus and highlight are recorded because ctl_color picks colours by them, though neither
    // need change a cell.
    state += window_->focus == o ? '*' : copy_highlighted() == o ? '+' : '-';
  }
  state.append(reinterpret_cast<const char *>(&window_->background), sizeof window_->background);
  out.push_back(std::move(state));
  return out;
}

void ScreenWnd::refresh() {
  if (!window_) return;
  std::vector<std::string> now = looks();
  int caret = field_caret_column();
  if (now == painted_ && caret == painted_field_caret_) return;
  // Stored before the painting is asked for, since paintEvent takes the caret column from here.
  painted_ = std::move(now);
  painted_field_caret_ = caret;
  update();
}

void ScreenWnd::repaint_row(int row) {
  if (!window_ || !created_) return;
  painted_ = looks();
  int h = fonts().metrics.H;
  // repaint draws the row before it returns, while the update in refresh waits for the event loop.
  repaint(0, row * h, width(), h);
}

void ScreenWnd::paintEvent(QPaintEvent *e) {
  QPainter p(this);
  if (!window_) {
    p.fillRect(rect(), qcolour(screen_colours().normal.background));
    return;
  }
  paint_window(p, window_, e->rect());
  const screen_metrics& m = fonts().metrics;
  const display_object *o = records_.editing_field();
  // The stored column counts from the window's edge, so the field's own column is taken off. The
  // caret is 2 pixels wide and keeps 2 pixels clear above and below: 16 high in a row of 20.
  if (painted_field_caret_ >= 0 && o)
    p.fillRect(field_caret_x(o, painted_field_caret_ - o->column), o->row * m.H + 2, 2, m.H - 4,
               qcolour(ctl_color(o, window_, ctl_kind::edit).text));
  if (screens().caret_owner == this && caret_on_ && caret_row_ >= 0 && caret_column_ >= 0) {
    // Drawing white by exclusive or inverts what is already there, so the character under the
    // caret stays readable. This must come after the other painting.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.fillRect(caret_column_ * m.W, caret_row_ * m.H, m.W, m.H, Qt::white);
  }
}

void ScreenWnd::keyPressEvent(QKeyEvent *e) {
  // A key that is not taken goes to the base class, which lets it travel on to the parent widget.
  if (!deliver_key_event(records_, *e)) QWidget::keyPressEvent(e);
}

}  // namespace kor::qt
