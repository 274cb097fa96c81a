// The screen window's mouse: clicks become key codes with the click
// record, a double click on a prompt -23, the middle button Enter, the
// wheel scroll codes over a review area or grid, the right button the
// context menu, and the tooltips of fields, buttons and grid columns.
// Objects that have no control of their own yet (their records stand in)
// take the click their control would take, as the headless click gives it.
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

#include "gui/qt/controls/focus_rules.h"
#include "gui/qt/controls/screen_control.h"
#include "gui/qt/screen_fonts.h"
#include "gui/qt/screen_paint.h"
#include "gui/qt/screen_wnd.h"
#include "gui/records/record_bridge.h"
#include "runtime/screen/bridge.h"
#include "runtime/screen/keys.h"

namespace kor::qt {

namespace {

constexpr size_t kTooltipLimit = 79;

bool child_waited() { return child_programs().waited_thread != 0; }

bool shows(const display_object *o, const QPoint& at) {
  return !(o->flags & DF_HIDDEN) && object_rect(o).contains(at);
}

// The first prompt of the list (oldest first) under the point.
display_object *prompt_at(const model_window *w, const QPoint& at) {
  for (display_object *o = w->oldest; o; o = o->newer)
    if (o->type == OBJ_TEXT && shows(o, at)) return o;
  return nullptr;
}

// Kinds whose controls take their own clicks.
bool clicks_itself(uint8_t type) {
  switch (type) {
    case OBJ_FIELD: case OBJ_BUTTON: case OBJ_REGION: case OBJ_GRID: case OBJ_GRID_COLUMN:
    case OBJ_RADIO: case OBJ_CHECK:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The click record of a point: its screen cell, no object.
void ScreenWnd::click_record(const QPoint& at) const {
  input_state& in = input();
  in.click_row = window_->row + at.y() / fonts().metrics.H;
  in.click_column = window_->column + at.x() / cell_width_in(window_);
  in.click_id = 0;
}

// The object under the point that is shown from its record and would take
// the click in its own control.
display_object *ScreenWnd::record_object_at(const QPoint& at) const {
  for (display_object *o = window_->newest; o; o = o->older)
    if (clicks_itself(o->type) && o->control && !screen_control(o) && shows(o, at)) return o;
  return nullptr;
}

void ScreenWnd::left_down(const QPoint& at) {
  if (copy_field_mode()) {
    copy_field_mode() = false;
    for (const display_object *o = window_->newest; o; o = o->older) {
      ScreenControl *c = screen_control(o);
      if (o->type == OBJ_TEXT && c && (c->windowless() || c->widget()) && shows(o, at)) {
        c->CopyToClipboard(true);
        break;
      }
    }
    return;
  }
  if (display_object *o = record_object_at(at)) {
    // During an entry the focus moving to it is what the entry sees.
    if (input().input_mode & MODE_FIELD) {
      focus_arriving(o);
      return;
    }
    click_record(at);
    records_.click_cell(input().click_row, input().click_column, false);
    return;
  }
  uint32_t mode = input().input_mode;
  if ((mode & MODE_SPECIALS) && !(mode & MODE_FIELD)) {
    click_record(at);
    put_key(KEY_CLICK, 0);
  }
}

void ScreenWnd::right_down(const QPoint& at) {
  if (model().current != window_) return;
  display_object *edit = nullptr;
  if (display_object *o = record_object_at(at); o && o->type == OBJ_FIELD) edit = o;
  TrackContextMenu(edit, nullptr, 0, edit ? nullptr : prompt_at(window_, at));
}

void ScreenWnd::middle_down(const QMouseEvent& e) {
  uint32_t mode = input().input_mode;
  if (!(mode & (MODE_FIELD | MODE_SPECIALS))) return;
  if (e.buttons() != Qt::MiddleButton || e.modifiers() != Qt::NoModifier) return;
  put_key(13, 0);
}

void ScreenWnd::mousePressEvent(QMouseEvent *e) {
  if (!window_) return;
  QPoint at = e->position().toPoint();
  switch (e->button()) {
    case Qt::LeftButton: left_down(at); return;
    case Qt::RightButton:
      if (child_waited()) bridge().foreground_child(0);
      else right_down(at);
      return;
    case Qt::MiddleButton: middle_down(*e); return;
    default: return;
  }
}

void ScreenWnd::mouseReleaseEvent(QMouseEvent *e) {
  if (e->button() == Qt::LeftButton && copy_highlighted()) end_copy_highlight();
}

void ScreenWnd::mouseDoubleClickEvent(QMouseEvent *e) {
  if (!window_) return;
  QPoint at = e->position().toPoint();
  if (e->button() == Qt::MiddleButton) {
    middle_down(*e);
    return;
  }
  if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton) return;
  if (child_waited()) {
    bridge().foreground_child(0);
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  bool prompt = false;
  for (const display_object *o = window_->oldest; o; o = o->newer) {
    if (o->type != OBJ_TEXT || !shows(o, at)) continue;
    prompt = true;
    click_record(at);
    put_key(KEY_DOUBLE_CLICK, 0);
  }
  if (!prompt && record_object_at(at)) {
    click_record(at);
    records_.click_cell(input().click_row, input().click_column, true);
  }
}

void ScreenWnd::mouseMoveEvent(QMouseEvent *e) {
  if (screens().clear_hot_button) screens().clear_hot_button();
  if (!window_ || !(e->buttons() & Qt::LeftButton)) return;
  // Dragging off a pressed button releases it.
  display_object *o = window_->focus;
  const uint32_t pressed = DF_BUTTON_STATE | DF_CHECKED;
  if (o && o->type == OBJ_BUTTON && (o->flags & pressed) == pressed) {
    o->flags &= ~DF_CHECKED;
    update(object_rect(o));
  }
}

void ScreenWnd::wheelEvent(QWheelEvent *e) {
  e->accept();
  input_state& in = input();
  int delta = e->angleDelta().y();
  if (!window_ || (in.input_mode & MODE_FIELD) || delta == 0) return;
  QPoint at = e->position().toPoint();
  const display_object *over = nullptr;
  for (const display_object *o = window_->newest; o && !over; o = o->older) {
    if ((o->type != OBJ_REGION && o->type != OBJ_GRID) || (o->flags & DF_HIDDEN)) continue;
    QRect r = object_rect(o);
    r.setRight(r.right() + geometry_.extra_width);
    if (r.contains(at)) over = o;
  }
  bool towards_user = delta <= 0;
  int code = 0;
  if (over && (window_->flags & WIN_TWO_PANE)) {
    code = KEY_SCROLL;
    in.click_id = over->id;
    in.scroll_action = towards_user ? 2 : 1;
  } else if (over) {
    code = towards_user ? KEY_DOWN : KEY_UP;
  } else if (in.input_mode & MODE_BUTTONS) {
    code = towards_user ? KEY_RIGHT : KEY_LEFT;
  }
  if (!code) return;
  int steps = std::min(4, (std::abs(delta) + 119) / 120);
  for (int i = 0; i < steps; ++i) put_key(code, 0);
}

bool ScreenWnd::event(QEvent *e) {
  if (e->type() != QEvent::ToolTip || !window_) return QWidget::event(e);
  auto *help = static_cast<QHelpEvent *>(e);
  for (const display_object *o = window_->newest; o; o = o->older) {
    bool tipped = o->type == OBJ_FIELD || o->type == OBJ_BUTTON || o->type == OBJ_GRID_COLUMN;
    if (!tipped || !o->control || !shows(o, help->pos())) continue;
    if (o->help_line.empty()) break;
    QToolTip::showText(help->globalPos(), shown_text(o->help_line.substr(0, kTooltipLimit)), this);
    return true;
  }
  QToolTip::hideText();
  e->ignore();
  return true;
}

}  // namespace kor::qt
