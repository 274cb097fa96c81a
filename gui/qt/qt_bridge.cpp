// The Qt bridge: views of the shown windows, the status line, the frame's
// texts, key scripts through QTest, and the installation of the services.
#include "gui/qt/qt_bridge.h"

#include <QApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include "gui/headless/headless.h"
#include "gui/qt/commands/main_menus.h"
#include "gui/qt/controls/control_factory.h"
#include "gui/qt/controls/screen_control.h"
#include "gui/qt/main_frame.h"
#include "gui/qt/picture_cache.h"
#include "gui/qt/qt_app.h"
#include "gui/qt/qt_keys.h"
#include "gui/qt/screen_paint.h"
#include "gui/qt/screen_fonts.h"
#include "gui/qt/system_metric.h"
#include "runtime/base/messages/fatal.h"
#include "runtime/base/os/signals.h"
#include "runtime/base/platform/settings.h"
#include "runtime/base/services/gui.h"
#include "runtime/base/text/code_page.h"
#include "runtime/screen/io.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/services.h"

namespace kor::qt {

using frontend::script_event;

// The record owns its view. A window that never got a screen has nothing to free. Otherwise the
// outer widget is noted first, the screen is told through destroying() while it still exists, and
// the delete comes last; the reverse order would call into a deleted widget.
view_record::~view_record() {
  if (!screen) return;
  QWidget *outer = screen->outer();
  screen->destroying();
  delete outer;
}

// Null for a null window and for one without a record. The downcast holds because
// make_window_record below hands out nothing but view_record; another record type there would
// break it.
static view_record *view_of(const model_window *w) {
  return w && w->gui_window ? static_cast<view_record *>(frontend::window_rec(w)) : nullptr;
}

// Null has two causes: the window has no record, or its record has no screen yet. A screen that is
// there may still not be created, so callers that need a live widget test created() as well.
ScreenWnd *screen_of(const model_window *w) {
  view_record *r = view_of(w);
  return r ? r->screen : nullptr;
}

QtBridge::QtBridge(frontend::KeyScript script, bool scripted)
    : RecordBridge(std::move(script), scripted) {}

int QtBridge::cell_width() const { return fonts().metrics.W; }
int QtBridge::cell_height() const { return fonts().metrics.H; }

frontend::window_record *QtBridge::make_window_record(model_window *) { return new view_record; }

// Compares the root's size and scroll-bar flag with those last seen and acts on any difference, a
// smaller root too. A root going from 80 to 132 columns has its new size stored, the fonts remade,
// a visible main frame fitted and the given screen laid out again.
void QtBridge::root_grew(ScreenWnd *screen) {
  model_window *root = model().root;
  if (!root) return;
  uint32_t scroll = root->flags & WIN_SCROLL_BAR;
  if (root->width == root_width_ && root->height == root_height_ && scroll == root_scroll_) return;
  // Width 0 means the root was not looked at before: the first call just stores the size, as there
  // is no earlier layout to redo.
  bool first = root_width_ == 0;
  root_width_ = root->width;
  root_height_ = root->height;
  root_scroll_ = scroll;
  if (first) return;
  // The fonts come first, since cell sizes are read from their metrics and the frame and screen
  // are laid out after them.
  create_screen_fonts();
  if (MainFrame *f = main_frame(); f && !main_hidden()) f->fit_to_screen(true);
  if (screen && screen->created()) screen->create("", 1);
}

// The screen window of a shown window: made and shown, or shown again.
void QtBridge::window_shown(model_window *w) {
  view_record *r = view_of(w);
  // The root gets no view of its own; it only sets the size the fonts and the main frame go by.
  if (!r || !main_frame() || w == model().root) return;
  if (!r->screen) r->screen = new ScreenWnd(*this, w);
  ScreenWnd *s = r->screen;
  if (!s->created()) {
    // Done before create() so that a new view is made with the fonts for the root's present size.
    // Null is passed because there is no created screen to lay out again yet.
    root_grew(nullptr);
    s->create(r->title.c_str(), 0);
  } else {
    s->create(r->title.c_str(), 0);
    s->show_screen(1);
  }
  // Looks at the root once more with the view in place. If the call above has already stored the
  // same size this returns at once; for a view shown again it is the call that does the work.
  root_grew(s);
  s->refresh();
}

// The record is brought up to date first, then the view is made if it is still lacking. The result
// is the records' own, except -1 when the screen could not be created.
int QtBridge::gui_show_window(model_window *w, const char *title, int flag) {
  int r = RecordBridge::gui_show_window(w, title, flag);
  if (w == model().root || !main_frame()) return r;
  // A window the program shows hidden is made all the same.
  view_record *v = view_of(w);
  // A screen made earlier, by window_shown for instance, is kept: a second one would leave the
  // first without an owner.
  if (!v->screen) v->screen = new ScreenWnd(*this, w);
  if (!v->screen->created() && !v->screen->create(title ? title : "", 0)) return -1;
  return r;
}

void QtBridge::gui_window_flags(model_window *w, int mode, uint32_t flags, int a, int b, int c) {
  RecordBridge::gui_window_flags(w, mode, flags, a, b, c);
  if (ScreenWnd *s = screen_of(w); s && s->created()) {
    s->change_flags(mode, flags);
    // The flags may have switched the root's WIN_SCROLL_BAR, which root_grew counts as a change of
    // size.
    root_grew(s);
  }
}

void QtBridge::gui_resize_screen(int) {
  create_screen_fonts();
  if (MainFrame *f = main_frame(); f && !main_hidden()) f->fit_to_screen(true);
}

// Only tells the screen; nothing is deleted here. The widget is freed with its record, in
// ~view_record.
void QtBridge::window_going(model_window *w) {
  if (ScreenWnd *s = screen_of(w)) s->destroying();
}

int QtBridge::gui_read_key(model_window *w) {
  if (ScreenWnd *s = screen_of(w); s && s->created() && !s->hidden()) {
    s->setFocus();
    // Qt sends no focus-in event to a widget that already has the focus, so setFocus() alone may
    // not bring the caret back from another view. The focus handling is then run by hand.
    if (s->caret_wanted() && screens().caret_owner != s) s->on_set_focus();
  }
  return RecordBridge::gui_read_key(w);
}

void QtBridge::gui_show_caret(model_window *w) {
  if (ScreenWnd *s = screen_of(w)) s->show_caret();
}

void QtBridge::gui_hide_caret(model_window *w) {
  if (ScreenWnd *s = screen_of(w)) {
    s->hide_caret();
  } else if (ScreenWnd *owner = screens().caret_owner) {
    // There is one caret in the process, so a window without a view hides it wherever it is.
    owner->hide_caret();
  }
}

void QtBridge::gui_set_caret_pos(model_window *w, int row, int column) {
  if (ScreenWnd *s = screen_of(w)) s->set_caret_pos(row, column);
}

int QtBridge::gui_screen_metric(int selector) {
  const screen_metrics& m = fonts().metrics;
  const model_window *root = model().root;
  switch (selector) {
    case 1: return m.W;
    case 2: return m.H;
    case 3: return system_metric(SM_CXSCREEN);
    case 4: return system_metric(SM_CYSCREEN);
    case 5:
      if (!root) return 80 * m.W;
      // For example, 80 columns of 9 pixels give 720, plus the scroll bar's width if the root has
      // one. Without a root no scroll bar is counted.
      return root->width * m.W + (root->flags & WIN_SCROLL_BAR ? system_metric(SM_CXVSCROLL) : 0);
    case 6: return (root ? root->height : 23) * m.H;
    default: return 0;
  }
}

// A created view makes itself current; the records' version is called only for a window without
// one.
void QtBridge::set_current_window(model_window *w, int flag) {
  ScreenWnd *s = screen_of(w);
  if (s && s->created()) s->make_current(flag);
  else RecordBridge::set_current_window(w, flag);
}

void QtBridge::refresh_views() {
  for (model_window *w : frontend::shown_windows())
    if (ScreenWnd *s = screen_of(w)) s->refresh();
}

QWidget *QtBridge::key_target() const {
  // A field entry or a check box's takes the keys in its own widget.
  if (model_window *w = model().current; w && w->focus && (input().input_mode & MODE_FIELD))
    if (ScreenControl *c = screen_control(w->focus); c && c->widget()) return c->widget();
  // A view that is hidden or not yet created cannot take keys, so they fall to the main frame.
  if (ScreenWnd *s = screen_of(model().current); s && s->created() && !s->hidden()) return s;
  return main_frame();
}

// False when there is no main frame or the save fails. The format is PNG whatever the file's
// extension, and the name is read in the local 8-bit encoding.
bool QtBridge::write_png(const std::string& file) const {
  MainFrame *f = main_frame();
  return f && f->grab().save(QString::fromLocal8Bit(file.c_str()), "PNG");
}

bool QtBridge::pump_waiting() {
  if (!scripted_) return qt::pump_waiting();
  // Scripted: what is waiting runs first; the next line goes in once the
  // queue is empty.
  run_idle();
  pump_pending();
  dispatch_signals();
  wake_on_request();
  // A script line goes in only when the program has taken all the keys before it and no
  // interruption is pending; otherwise script input would overtake them.
  if (keys_waiting() == 0 && !input().input_interrupted) script_round(-1);
  // Pumps again so that the events the script line has just caused are handled before the wait
  // looks at its input.
  pump_pending();
  // A scripted pump never reports quitting through its result.
  return true;
}

void QtBridge::gui_idle_pump() {
  if (scripted_ && screen_state().break_allowed) take_passing_events();
  pump_pending();
}

// A refused input (the run winds down) lets the window messages run.
void QtBridge::gui_drain_messages() {
  RecordBridge::gui_drain_messages();
  pump_pending();
}

void wait_real_time(int64_t ms, bool until_wind_down) {
  // Zero or less returns at once, without handling any messages.
  if (ms <= 0) return;
  QEventLoop loop;
  // The timer takes an int, so longer waits are cut to 0x7fffffff ms, about 24.8 days. With the
  // loop as its receiver, a timer still pending when the wait ends early is dropped along with the
  // loop.
  QTimer::singleShot(static_cast<int>(std::min<int64_t>(ms, 0x7fffffff)), &loop,
                     &QEventLoop::quit);
  if (until_wind_down) exec_until_wind_down(loop);
  else loop.exec();
}

int QtBridge::gui_sleep(int seconds) {
  // Widened before multiplying: 3,000,000 seconds are 3,000,000,000 ms, more than an int holds.
  // The result is 0 even if a wind-down cut the sleep short.
  wait_real_time(int64_t(seconds) * 1000, true);
  return 0;
}

// Runs its full time: until_wind_down stays false, so a termination request does not shorten it.
void QtBridge::advance_clock(int64_t ms) { wait_real_time(ms); }

void QtBridge::gui_status_text(const char *text, int wide, int only_if_normal) {
  // A wide text (512) is not replaced by a call that asks for normal only. A call without that
  // condition replaces it and, if not wide, sets the width back to 256.
  if (only_if_normal && status_width == 512) return;
  status = text ? text : "";
  status_width = wide ? 512 : 256;
  if (MainFrame *f = main_frame()) f->set_status_text(status);
}

void QtBridge::gui_progress(int kind) {
  if (!kind) return;
  // Goes to the frame alone; the stored status keeps the last text of gui_status_text.
  if (MainFrame *f = main_frame()) f->set_status_text(progress_text(kind));
}

void QtBridge::gui_beep() {
  RecordBridge::gui_beep();
  QApplication::beep();
}

unsigned long QtBridge::main_window_id() {
  MainFrame *f = main_frame();
  return f ? static_cast<unsigned long>(f->winId()) : 0;
}

void QtBridge::macro_message(const char *text, bool warning) {
  QMessageBox box(warning ? QMessageBox::Warning : QMessageBox::Information,
                  QStringLiteral("KORVEL"), QString::fromLatin1(text), QMessageBox::Ok,
                  main_frame());
  box.setObjectName(QStringLiteral("macro_message"));
  // Runs a nested event loop: timers and window messages are still handled while the box is open,
  // and the call returns once it is closed.
  box.exec();
}

void QtBridge::gui_company_name(const char *name, int beta) {
  if (MainFrame *f = main_frame()) f->set_company_name(name ? name : "", beta != 0);
  screen_colours_changed(1);  // a company may bring colours of its own
}

void QtBridge::gui_app_title(const char *) {
  if (MainFrame *f = main_frame()) f->update_title();
}

void QtBridge::gui_background(const char *name, int) {
  if (MainFrame *f = main_frame()) f->set_background(name ? name : "");
}

void QtBridge::gui_function_code(const char *text) {
  if (MainFrame *f = main_frame()) f->set_function_code(text ? text : "");
}

void QtBridge::gui_module_code(const char *text) {
  if (MainFrame *f = main_frame()) f->set_module_code(text ? text : "");
}

void QtBridge::gui_enable_menu_bar(int on) { enable_menu_bar(on != 0); }

void QtBridge::gui_show_toolbar(int on) {
  if (MainFrame *f = main_frame()) f->tool_bar()->setVisible(on != 0);
}

void QtBridge::gui_show_status_bar(int on) {
  if (MainFrame *f = main_frame()) f->statusBar()->setVisible(on != 0);
}

// The caller gets an opaque pointer and gives it back through gui_free_picture, which casts it to
// picture_record again. A null name gives null.
void *QtBridge::gui_load_picture(const char *file) {
  frontend::picture_record *p = file ? load_picture(file) : nullptr;
  return p;
}

void QtBridge::gui_free_picture(void *picture) {
  release_picture(static_cast<frontend::picture_record *>(picture));
}

// A scroll region's row shows its new colours at once.
void QtBridge::gui_mark_row(display_object *o, int row) {
  if (!o || o->type != OBJ_REGION) return;
  if (ScreenWnd *s = screen_of(o->window)) s->repaint_row(row);
}

// A click at a screen cell goes in at the cell's centre of the view of the
// top window there, else it is the records' own.
void QtBridge::click_through_view(const script_event& e, bool twice) {
  std::vector<model_window *> ws = frontend::shown_windows();
  // Walked from the back, where the topmost window stands, so the first window that covers the
  // cell decides.
  for (auto it = ws.rbegin(); it != ws.rend(); ++it) {
    model_window *w = *it;
    // Screen cell to window cell: a click at row 7, column 12 in a window at row 5, column 10 is
    // its cell 2, 2.
    int r = e.row - w->row, c = e.col - w->column;
    if (r < 0 || c < 0 || r >= w->height || c >= w->width) continue;
    ScreenWnd *v = screen_of(w);
    // The search ends here rather than trying the windows beneath, which this one covers; the
    // click goes to the records at its screen position.
    if (!v || !v->created() || v->hidden()) break;
    QPoint at = v->cell_centre(r, c);
    // A control with a widget of its own there takes the click itself.
    if (QWidget *child = v->childAt(at); child && !twice) {
      QTest::mouseClick(child, Qt::LeftButton, Qt::NoModifier, child->mapFrom(v, at));
      return;
    }
    if (!twice) {
      QTest::mouseClick(v, Qt::LeftButton, Qt::NoModifier, at);
    } else {
      // Only the double-click event is sent, with no press and release before it.
      QMouseEvent dbl(QEvent::MouseButtonDblClick, at, v->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(v, &dbl);
    }
    return;
  }
  click_cell(e.row, e.col, twice);
}

// A byte of the code page typed into a widget as the keyboard types it:
// Backspace, Tab (Shift+Tab with Shift), Enter and Escape as their keys,
// the rest as the key of the character with its text.
static void type_byte(QWidget *target, int c, Qt::KeyboardModifiers mods) {
  Qt::Key key = c == 8 ? Qt::Key_Backspace
                : c == 9 ? (mods & Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab)
                : c == 13 ? Qt::Key_Return
                : c == 27 ? Qt::Key_Escape
                          : Qt::Key_unknown;
  QString text;
  // The character comes from the code page table. Below 128 Qt's key code is that of the
  // upper-case letter, so an 'a' is sent as Key_A with the text "a"; from 128 up the key stays
  // unknown and the text alone carries the character.
  if (key == Qt::Key_unknown) {
    QChar ch(static_cast<char16_t>(kCodePage[static_cast<unsigned char>(c)]));
    text = QString(ch);
    if (c < 128) key = static_cast<Qt::Key>(ch.toUpper().unicode());
  }
  QTest::sendKeyEvent(QTest::Click, target, key, text, mods);
}

bool QtBridge::type_to_focus(const std::vector<int>& chars) {
  // The keys go where the user's keys go now: the control being entered.
  QPointer<QWidget> target = key_target();
  if (!target) return false;
  for (int c : chars) {
    if (!target) break;  // a key closed it
    if (c > 0 && c <= 255) type_byte(target, c, Qt::NoModifier);
  }
  // True means there was a target, not that every character went in: values outside 1 to 255 are
  // skipped, and typing stops if the target closes.
  return true;
}

void QtBridge::deliver(const script_event& e) {
  QWidget *target = key_target();
  Qt::KeyboardModifiers mods;
  if (e.shift) mods |= Qt::ShiftModifier;
  if (e.ctrl) mods |= Qt::ControlModifier;
  // Cases that return have delivered the event through Qt. Those that break reach act(e) below,
  // which hands the event to the records.
  switch (e.kind) {
    case script_event::KEY: {
      if (e.raw || e.code < 0 || e.code > 255) break;  // a raw code: no keystroke
      type_byte(target, e.code, mods);
      return;
    }
    case script_event::NAMED: {
      Qt::Key key = qt_key_of(e.key);
      // qt_key_of gives Key_Pause for Break, and named_key_of reads that as Break only with Ctrl
      // held.
      if (e.key == KN_BREAK) mods |= Qt::ControlModifier;
      if (key == Qt::Key_unknown) break;  // no keystroke: the records take it
      QTest::keyClick(target, key, mods);
      return;
    }
    case script_event::CLICK: click_through_view(e, false); return;
    case script_event::DCLICK: click_through_view(e, true); return;
    default: break;
  }
  act(e);
}

void QtBridge::end_of_script() {
  // The main window is closed, as the user closes it: the first close in
  // a wait escapes back, the next one ends the run.
  closing_ = true;
  if (MainFrame *f = main_frame()) f->close();
  else RecordBridge::end_of_script();
}

void QtGui::set_timer(int id, int64_t milliseconds) {
  // The timers live on the main frame; a request made while there is none is dropped, not kept for
  // later.
  if (MainFrame *f = main_frame()) f->set_timer(id, milliseconds);
}

void QtGui::kill_timer(int id) {
  if (MainFrame *f = main_frame()) f->kill_timer(id);
}

bool install(int& argc, char **argv, bool mode) {
  frontend::KeyScript script = frontend::script_from_environment(false);
  bool scripted = frontend::keys_from_file();
  // Nothing is installed before this point, so after a false the caller can still set up another
  // front end.
  if (!start_application(argc, argv, mode)) return false;
  // Static because the pointers handed out below must stay valid after install() returns. The
  // bridge is made before the screen services, which take its address.
  static QtGui gui_services;
  static QtBridge bridge_services(std::move(script), scripted);
  static headless::HeadlessScreen screen_services(&bridge_services);
  set_gui(&gui_services);
  set_bridge(&bridge_services);
  frontend::set_installed_records(&bridge_services);
  set_screen(&screen_services);
  // Views with changed cells are repainted before each wait, so the user sees the latest output
  // when the program stops for input.
  add_idle_handler([] { bridge_services.refresh_views(); });
  return true;
}

int QtBridge::gui_create_control(display_object *o, const char *text, int redo, int focus) {
  // Creating, updating, removing and reading a control all choose by this same test on its type.
  // They must agree, or a control made on one side would be looked for on the other.
  if (!has_screen_control(o->type)) return RecordBridge::gui_create_control(o, text, redo, focus);
  return create_screen_control(o, text, redo, focus);
}

int QtBridge::gui_update_control(display_object *o, int mode, uint32_t flags, double row,
                                 double column, uint16_t fg, uint16_t bg, const char *text) {
  if (!has_screen_control(o->type))
    return RecordBridge::gui_update_control(o, mode, flags, row, column, fg, bg, text);
  return update_screen_control(o, mode, flags, row, column, fg, bg, text);
}

void QtBridge::gui_remove_control(display_object *o, int mode) {
  if (!has_screen_control(o->type)) return RecordBridge::gui_remove_control(o, mode);
  remove_screen_control(o);
}

int QtBridge::gui_control_text(display_object *o, char *buffer, int size) {
  if (!has_screen_control(o->type)) return RecordBridge::gui_control_text(o, buffer, size);
  return screen_control_text(o, buffer, size);
}

int QtBridge::gui_accept_edit(display_object *o, char *buffer, int length, int options) {
  // The edit of another kind's text is the records' own, as is a field in
  // a window that has no view.
  if (o->type != OBJ_FIELD || !screen_of(o->window))
    return RecordBridge::gui_accept_edit(o, buffer, length, options);
  return accept_screen_edit(o, buffer, length, options);
}

int QtBridge::gui_accept_check(display_object *o) {
  // Besides the type, the window must have a view: without one there is no widget to take the
  // keys, and the records do the entry.
  if (!has_screen_control(o->type) || !screen_of(o->window)) return RecordBridge::gui_accept_check(o);
  return accept_screen_check(o);
}

}  // namespace kor::qt
