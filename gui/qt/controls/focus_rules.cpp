// The focus rules of the entered controls, in a FocusIn filter.
#include "gui/qt/controls/focus_rules.h"

#include <QEvent>
#include <QFocusEvent>

#include "gui/qt/controls/screen_control.h"
#include "gui/qt/qt_app.h"
#include "gui/records/record_bridge.h"
#include "gui/qt/screen_wnd.h"
#include "runtime/screen/bridge.h"
#include "runtime/screen/keys.h"

namespace kor::qt {

namespace {

// A filter on each watched widget passes its FocusIn events to focus_arriving, which either makes
// the object current in its window or sends the focus back. Outcomes travel through the shared
// input state: event bits set here end the loop in entry_wait, which returns and clears them. An
// entry runs start_entry, entry_wait and end_entry in that order, the last one reading which
// object ended up current. This flag is up while give_focus_to moves the focus, so the filter lets
// that move pass unjudged.
bool& giving_back() {
  static bool on = false;
  return on;
}

bool in_region(const display_object *o) { return o->flags & DF_LOOSE; }

enum class verdict { allow, refuse, report };

// r is the current object, p the one the focus reaches. Going from outside the region to a loose p
// without DF_REGION_ROW is refused, yet EV_SKIPPED still ends the running wait. A move otherwise
// allowed becomes a report when the mode is nonzero and lacks MODE_FIELD.
verdict decide(const display_object *r, const display_object *p) {
  if (!r) return verdict::allow;
  bool reported = p->flags & DF_REGION_ROW;
  verdict v = verdict::allow;
  if (in_region(r)) {
    v = reported || !in_region(p) ? verdict::report : verdict::refuse;
  } else if (in_region(p)) {
    v = reported ? verdict::report : verdict::refuse;
    if (!reported) input().input_events |= EV_SKIPPED;
  }
  uint32_t mode = input().input_mode;
  if (v == verdict::allow && mode != 0 && !(mode & MODE_FIELD)) v = verdict::report;
  return v;
}

class FocusFilter : public QObject {
 public:
  bool eventFilter(QObject *watched, QEvent *e) override {
    if (e->type() != QEvent::FocusIn) return false;
    auto *o = static_cast<display_object *>(watched->property("kor-object").value<void *>());
    if (!o || giving_back()) return false;
    // Returning true swallows the event, so a widget that was refused the focus never runs its own
    // focus handling.
    return !focus_arriving(o);
  }
};

}  // namespace

void give_focus_to(const model_window *w, const display_object *o) {
  if (giving_back()) return;
  giving_back() = true;
  QWidget *target = nullptr;
  if (ScreenControl *c = o ? screen_control(o) : nullptr) target = c->widget();
  if (!target) target = screen_of(w);
  if (target) target->setFocus(Qt::OtherFocusReason);
  giving_back() = false;
}

bool focus_arriving(display_object *p) {
  if (child_programs().waited_thread != 0) {
    bridge().foreground_child(0);
    return false;
  }
  model_window *wn = p->window, *c = model().current;
  display_object *r = wn->focus;
  // No event is raised when the current object regains the focus, so a running wait goes on.
  if (r == p && (!c || c == wn)) return true;
  if (c && c != wn) {
    give_focus_to(c, c->focus);
    return false;
  }
  verdict v = decide(r, p);
  input_state& in = input();
  if (v != verdict::allow) {
    // Window-relative positions become screen ones: row 3 in a window at row 5 is stored as 8.
    in.click_row = p->row + wn->row;
    in.click_column = p->column + wn->column;
    in.click_id = p->id;
    give_focus_to(wn, r);
    if (v == verdict::refuse) return false;
    if (in.input_mode & MODE_FIELD) bridge().gui_beep();
    else put_key(wn->flags & WIN_CLICK_CORRECT ? KEY_CLICK_CORRECT : KEY_BUTTON, 0);
    return false;
  }
  wn->focus = p;
  in.input_events |= EV_FOCUS_IN;
  return true;
}

void watch_focus(QWidget *widget, display_object *o) {
  // One filter serves all widgets and finds the object through the property, so o must stay valid
  // as long as the widget can take the focus.
  static FocusFilter filter;
  widget->setProperty("kor-object", QVariant::fromValue(static_cast<void *>(o)));
  widget->installEventFilter(&filter);
}

bool start_entry(display_object *o) {
  model_window *w = o->window;
  ScreenWnd *s = screen_of(w);
  if (!s || !s->created()) return false;
  screens().input_window = w;
  if (s->hidden()) s->show_screen(1);
  if (model().current != w) bridge().set_current_window(w, 0);
  return true;
}

uint32_t entry_wait(model_window *w, uint32_t mode, bool& quit, void (*on_round)(void *),
                    void *data) {
  frontend::RecordBridge *records = frontend::installed_records();
  input_state& in = input();
  // A nested entry raises the serial too: if this wait took 7 and an inner one took 8, the
  // mismatch after the pump ends this wait with EV_INTERRUPTED.
  uint32_t serial = ++in.input_serial;
  quit = false;
  in.input_interrupted = false;
  // Events already pending end the wait before anything is pumped.
  while (in.input_events == 0) {
    if (on_round) on_round(data);
    // Quitting, or woken to end (a termination request, the alarm).
    if (!(records ? records->pump_waiting() : qt::pump_waiting()) || in.input_interrupted) {
      quit = true;
      break;
    }
    if (in.input_serial != serial) in.input_events |= EV_INTERRUPTED;
    if (!(in.input_events & EV_INTERRUPTED)) {
      screens().input_window = w;
      if (model().current != w) bridge().set_current_window(w, 0);
      in.input_mode = mode;
    }
  }
  in.input_mode = 0;
  uint32_t e = in.input_events;
  in.input_events = 0;
  return e;
}

display_object *end_entry(display_object *o) {
  model_window *w = o->window;
  run_idle();
  if (!o->help_line.empty()) bridge().gui_status_text("", 0, 1);
  // Read before it is cleared, since a focus move during the wait may have put another object
  // here.
  display_object *m = w->focus;
  w->focus = nullptr;
  give_focus_to(w, nullptr);
  return m;
}

}  // namespace kor::qt
