// The common base of the screen controls and the state they share.
#include "gui/qt/controls/screen_control.h"

#include <QApplication>
#include <QClipboard>

#include "gui/qt/controls/font_slots.h"
#include "gui/qt/picture_cache.h"
#include "gui/qt/screen_colours.h"
#include "gui/qt/screen_fonts.h"
#include "gui/qt/screen_paint.h"
#include "gui/qt/screen_wnd.h"
#include "runtime/screen/bridge.h"

namespace kor::qt {

namespace {
// The window to repaint when the highlight ends, and the control.
QPointer<QWidget>& highlight_window() {
  // A QPointer turns null when its widget is destroyed, so ending the highlight later cannot reach
  // a dead window.
  static QPointer<QWidget> w;
  return w;
}
ScreenControl *&highlighted_control() {
  // A plain pointer: the control's destructor has to clear it.
  static ScreenControl *c = nullptr;
  return c;
}
}  // namespace

// Takes the control out of the shared highlight state and frees its font slot. The object's link
// is cleared just when it still points here, so a control that has since taken its place stays
// attached.
ScreenControl::~ScreenControl() {
  if (copy_highlighted() == object_) {
    copy_highlighted() = nullptr;
    highlight_window() = nullptr;
  }
  if (highlighted_control() == this) highlighted_control() = nullptr;
  if (object_) {
    release_font_slot(object_);
    if (object_->control == static_cast<frontend::control_record *>(this))
      object_->control = nullptr;
  }
}

// Ties one control to one object and refuses if either is already tied. The pointer is stored as a
// control_record, the type the destructor compares it with.
bool ScreenControl::Attach(ScreenControl *c, display_object *o) {
  if (!c || !o || c->object_ || o->control) return false;
  c->object_ = o;
  o->control = static_cast<frontend::control_record *>(c);
  return true;
}

ScreenControl *screen_control(const display_object *o) {
  // Gives null for a null object and for a record that is not a ScreenControl.
  return o ? dynamic_cast<ScreenControl *>(frontend::control_rec(o)) : nullptr;
}

control_metrics screen_control_metrics(const model_window *w) {
  const screen_metrics& s = fonts().metrics;
  control_metrics m;
  // A null window is allowed and gets the normal cell width.
  m.W = w && (w->flags & WIN_SECOND_CELLS) ? s.Wf : s.W;
  m.H = s.H;
  m.T = s.T;
  m.M = s.M;
  m.Wf = s.Wf;
  m.Tf = s.Tf;
  m.vscroll = screens().frame.vscroll;
  // The lambda captures nothing, so it converts to the plain function pointer in control_metrics.
  // It adapts the QSize result to two ints and leaves them untouched on failure.
  m.picture_size = [](const void *picture, int& width, int& height) {
    QSize size;
    if (!qt::picture_size(static_cast<const frontend::picture_record *>(picture), size))
      return false;
    width = size.width();
    height = size.height();
    return true;
  };
  return m;
}

namespace {
// A region without a window of its own: its rectangle in the screen
// window, as its control would have it.
void place_region_record(display_object *r, const control_metrics& m) {
  // Works on a copy, so the region's flags stay as they are and just the four pixel fields are
  // carried back.
  display_object at = *r;
  at.layout_flags |= LF_REPLACE;  // no neighbours of its own
  at.control = nullptr;
  place_object(&at, m, {});
  r->pixel_x = at.pixel_x;
  r->pixel_y = at.pixel_y;
  r->pixel_width = at.pixel_width;
  r->pixel_height = at.pixel_height;
}
}  // namespace

QWidget *ScreenControl::region_widget() const {
  if (!(object_->flags & DF_LOOSE)) return nullptr;
  ScreenControl *c = screen_control(region_window_of(object_));
  return c ? c->widget() : nullptr;
}

int ScreenControl::Place() {
  control_metrics m = screen_control_metrics(object_->window);
  // The rows of a region that has no window yet live in the screen
  // window: their rectangles are the screen window's.
  display_object *r = object_->flags & DF_LOOSE ? region_of(object_) : nullptr;
  // place_object subtracts the region's pixel position, so that position must be filled in first.
  // When the region has a widget r becomes null, and the result stays relative to that widget.
  if (r && !region_widget()) place_region_record(r, m);
  else r = nullptr;
  // Marked neighbours re-enter through the bridge at their own row and column, without new text;
  // their LF_REPLACE bit stops a further pass.
  int least = place_object(object_, m, [](display_object *n) {
    bridge().gui_update_control(n, 0, 0, n->drow, n->dcolumn, 0, 0, nullptr);
  });
  if (r) {
    // Undoes the subtraction in place_object: with the region at 40, an object at 100 was turned
    // into 56 and comes back to 100.
    object_->pixel_x = static_cast<int16_t>(object_->pixel_x + r->pixel_x + 4);
    object_->pixel_y = static_cast<int16_t>(object_->pixel_y + r->pixel_y + 3);
  }
  return least;
}

int ScreenControl::SelectFont() {
  select_font_slot(object_);
  // A windowless control has no widget; its slot is still chosen, and the object keeps it.
  if (QWidget *w = widget()) w->setFont(font_of_slot(object_->font_slot));
  return 1;
}

void ScreenControl::FitTextFont(const std::string& caption) {
  if (!fits_caption(object_)) return;
  QString shown = shown_text(measured_text(object_, caption));
  int16_t percent = object_->width_percent;
  // Each trial writes its percentage into the object, because the font slot is selected from it;
  // the chosen one is then set and selected for good.
  int p = fit_caption(object_, caption, [&](int at) {
    object_->width_percent = static_cast<int16_t>(at);
    QFontMetrics fm(font_of_slot(select_font_slot(object_)));
    return QSize(fm.horizontalAdvance(shown), fm.height());
  });
  object_->width_percent = static_cast<int16_t>(p);
  SelectFont();
  // The font stays reduced; the cells keep their size.
  object_->width_percent = percent == 0 ? 0 : 100;
}

int ScreenControl::MoveTo(double row, double column) {
  // Both coordinates are needed; CFieldPrompt::Modify fills in a missing one from the object.
  if (row < 0 || column < 0) return 0;
  QRect before = rect();
  // In a region a move along the row keeps the place across it.
  bool same_column = (object_->flags & DF_LOOSE) && region_of(object_) &&
                     compare_coords(column, object_->dcolumn) == 0;
  // The region test above must come before this, as it looks up the old position. The doubles keep
  // fractions, while row and column are cut to whole cells and capped at 255: 12.5 gives 12, 300
  // gives 255.
  object_->drow = row;
  object_->dcolumn = column;
  object_->row = static_cast<int>(std::min(row, 255.0));
  object_->column = static_cast<int>(std::min(column, 255.0));
  Place();
  if (same_column && object_->pixel_x != before.x()) {
    object_->pixel_x = static_cast<int16_t>(before.x());
    object_->pixel_width = static_cast<int16_t>(before.width());
  }
  // Reports a change of the pixel rectangle, not of the cells, so a move that lands on the same
  // pixels returns 0.
  return rect() != before;
}

ScreenWnd *ScreenControl::screen() const {
  return object_ && object_->window ? screen_of(object_->window) : nullptr;
}

QWidget *ScreenControl::ParentWindow() const {
  // The parent matches the coordinates from Place: relative to the region if it has a widget, else
  // to the screen window.
  if (QWidget *region = region_widget()) return region;
  return screen();
}

QRect ScreenControl::rect() const {
  return QRect(object_->pixel_x, object_->pixel_y, object_->pixel_width, object_->pixel_height);
}

void ScreenControl::CopyToClipboard(bool highlight) {
  // A control that is neither a widget nor windowless is not on the screen, and the copy mode then
  // stays as it is.
  if (!widget() && !windowless()) return;
  copy_field_mode() = false;
  QWidget *target = widget() ? widget() : static_cast<QWidget *>(screen());
  if (highlight && target) {
    copy_highlighted() = object_;
    highlight_window() = target;
    highlighted_control() = this;
    restyle();
    // Paints at once, so the highlight shows before the clipboard is written; it stays until
    // end_copy_highlight.
    target->repaint();
  }
  copy_to_clipboard(copy_text());
}

// The clipboard must hold the text afterwards: anything else (no
// clipboard, a platform that refused it) is a beep.
void copy_to_clipboard(const std::string& text) {
  QClipboard *clipboard = QApplication::clipboard();
  QString wanted = shown_text(text);
  if (clipboard) clipboard->setText(wanted);
  // Reads the clipboard back, since setText reports no failure.
  if (!clipboard || clipboard->text() != wanted) bridge().gui_beep();
}

void end_copy_highlight() {
  // Cleared before the restyle and the repaint, so that both already find no highlighted object.
  copy_highlighted() = nullptr;
  if (ScreenControl *c = highlighted_control()) c->restyle();
  highlighted_control() = nullptr;
  if (QWidget *w = highlight_window()) w->repaint();
  highlight_window() = nullptr;
}

bool& copy_field_mode() {
  static bool on = false;
  return on;
}

paste_state& paste() {
  static paste_state p;
  return p;
}

// Assigning a fresh paste_state puts each field back to its initial value.
void end_paste() { paste() = paste_state(); }

uint32_t next_control_id() {
  static uint32_t last = 100000;
  // Counts up before returning, so the first id is 100001.
  return ++last;
}

// Goes down the window tree. The root frees the shared font slots before the children are visited,
// and each child with a screen window resets its objects' slots and rebuilds their controls. A
// window without a screen window is skipped, but its children are still visited.
void refresh_window_controls(model_window *w) {
  if (!w) return;
  model_window *current = model().current;
  if (w == model().root) {
    free_font_slots();
  } else if (ScreenWnd *s = screen_of(w)) {
    // Holds its own copy of the title, since the pointer is handed to create() twice, before and
    // after the controls are rebuilt.
    std::string title = s->title();
    s->create(title.c_str(), 1);
    for (display_object *o = w->oldest; o; o = o->newer) {
      o->font_slot = 0;
      if (o->control) bridge().gui_create_control(o, nullptr, 1, 0);
    }
    s->create(title.c_str(), 1);
  }
  for (model_window *c = w->first_child; c; c = c->next_sibling) refresh_window_controls(c);
  // Rebuilding may have switched the current window; the one that was current on entry is put
  // back.
  if (current && current != model().current) bridge().set_current_window(current, 0);
}

}  // namespace kor::qt
