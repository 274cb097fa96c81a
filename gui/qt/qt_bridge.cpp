// The Qt bridge: views of the shown windows, the status line, the frame's
// texts, key scripts through QTest, and the installation of the services.
#include "gui/qt/qt_bridge.h"

#include <QApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include "gui/headless/headless.h"
#include "gui/qt/main_frame.h"
#include "gui/qt/qt_app.h"
#include "gui/qt/qt_keys.h"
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

view_record::~view_record() { delete frame; }

static view_record *view_of(const model_window *w) {
  return w && w->gui_window ? static_cast<view_record *>(frontend::window_rec(w)) : nullptr;
}

// The fixed screen font of the settings and its cell.
static QFont screen_font(cell_metrics& cells) {
  const font_description& d = settings().font_fixed;
  QFont f(QString::fromLatin1(d.face.c_str()));
  f.setStyleHint(QFont::Monospace);
  f.setFixedPitch(true);
  f.setPixelSize(std::max(std::abs(d.height), 6));
  if (d.weight >= 600) f.setBold(true);
  QFontMetrics m(f);
  cells.width = std::max(m.horizontalAdvance(QLatin1Char('M')), 1);
  cells.height = m.height() + 4;
  cells.ascent = m.ascent();
  return f;
}

QtBridge::QtBridge(frontend::KeyScript script, bool scripted)
    : RecordBridge(std::move(script), scripted) {
  font_ = screen_font(cells_);
}

frontend::window_record *QtBridge::make_window_record(model_window *) { return new view_record; }

void QtBridge::window_shown(model_window *w) {
  view_record *r = view_of(w);
  MainFrame *f = main_frame();
  if (!r || !f) return;
  if (!r->frame) {
    r->view = new ScreenView(*this, w, font_, cells_);
    r->frame = f->area()->addSubWindow(r->view, Qt::SubWindow | Qt::WindowTitleHint);
  }
  // The root window is the application's screen: it carries the application's title.
  const char *title = w == model().root && r->title.empty() ? gui().app_title() : r->title.c_str();
  r->frame->setWindowTitle(QString::fromLatin1(title));
  r->frame->move(w->column * cells_.width, w->row * cells_.height);
  r->view->refresh();
  r->frame->show();
  show_main_window();
}

int QtBridge::gui_show_window(model_window *w, const char *title, int flag) {
  int r = RecordBridge::gui_show_window(w, title, flag);
  if (w == model().root) window_shown(w);
  return r;
}

void QtBridge::window_going(model_window *w) {
  if (view_record *r = view_of(w)) {
    // The subwindow goes with its record; keys go elsewhere meanwhile.
    if (r->frame) r->frame->hide();
  }
}

void QtBridge::set_current_window(model_window *w, int flag) {
  RecordBridge::set_current_window(w, flag);
  view_record *r = view_of(w);
  if (r && r->frame && r->frame->isVisible()) {
    if (MainFrame *f = main_frame()) f->area()->setActiveSubWindow(r->frame);
    r->view->setFocus();
  }
}

void QtBridge::refresh_views() {
  std::vector<model_window *> ws = frontend::shown_windows();
  if (model().root) ws.insert(ws.begin(), model().root);
  for (model_window *w : ws)
    if (view_record *r = view_of(w); r && r->view) {
      r->frame->move(w->column * cells_.width, w->row * cells_.height);
      r->view->refresh();
      r->frame->adjustSize();
    }
}

QWidget *QtBridge::key_target() const {
  if (view_record *r = view_of(model().current); r && r->view && r->frame->isVisible())
    return r->view;
  return main_frame();
}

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
  if (keys_waiting() == 0 && !input().input_interrupted) script_round(-1);
  pump_pending();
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

void wait_real_time(int64_t ms) {
  if (ms <= 0) return;
  QEventLoop loop;
  QTimer::singleShot(static_cast<int>(std::min<int64_t>(ms, 0x7fffffff)), &loop,
                     &QEventLoop::quit);
  loop.exec();
}

int QtBridge::gui_sleep(int seconds) {
  wait_real_time(int64_t(seconds) * 1000);
  return 0;
}

void QtBridge::advance_clock(int64_t ms) { wait_real_time(ms); }

void QtBridge::gui_status_text(const char *text, int wide, int only_if_normal) {
  if (only_if_normal && status_width == 512) return;
  status = text ? text : "";
  status_width = wide ? 512 : 256;
  if (MainFrame *f = main_frame()) f->set_status_text(status);
}

void QtBridge::gui_progress(int kind) {
  if (!kind) return;
  if (MainFrame *f = main_frame()) f->set_status_text(progress_text(kind));
}

void QtBridge::gui_beep() {
  RecordBridge::gui_beep();
  QApplication::beep();
}

void QtBridge::gui_company_name(const char *name, int beta) {
  if (MainFrame *f = main_frame()) f->set_company_name(name ? name : "", beta != 0);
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

void QtBridge::gui_show_toolbar(int on) {
  if (MainFrame *f = main_frame()) f->tool_bar()->setVisible(on != 0);
}

void QtBridge::gui_show_status_bar(int on) {
  if (MainFrame *f = main_frame()) f->statusBar()->setVisible(on != 0);
}

// A click at a screen cell goes in at the cell's centre of the view of the
// top window there, else it is the records' own.
void QtBridge::click_through_view(const script_event& e, bool twice) {
  std::vector<model_window *> ws = frontend::shown_windows();
  for (auto it = ws.rbegin(); it != ws.rend(); ++it) {
    model_window *w = *it;
    int r = e.row - w->row, c = e.col - w->column;
    if (r < 0 || c < 0 || r >= w->height || c >= w->width) continue;
    view_record *v = view_of(w);
    if (!v || !v->view || !v->frame->isVisible()) break;
    QPoint at = v->view->cell_centre(r, c);
    if (!twice) {
      QTest::mouseClick(v->view, Qt::LeftButton, Qt::NoModifier, at);
    } else {
      QMouseEvent dbl(QEvent::MouseButtonDblClick, at, v->view->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(v->view, &dbl);
    }
    return;
  }
  click_cell(e.row, e.col, twice);
}

void QtBridge::deliver(const script_event& e) {
  QWidget *target = key_target();
  Qt::KeyboardModifiers mods;
  if (e.shift) mods |= Qt::ShiftModifier;
  if (e.ctrl) mods |= Qt::ControlModifier;
  switch (e.kind) {
    case script_event::KEY: {
      if (e.raw || e.code < 0 || e.code > 255) break;  // a raw code: no keystroke
      int c = e.code;
      Qt::Key key = c == 8 ? Qt::Key_Backspace
                    : c == 9 ? (e.shift ? Qt::Key_Backtab : Qt::Key_Tab)
                    : c == 13 ? Qt::Key_Return
                    : c == 27 ? Qt::Key_Escape
                              : Qt::Key_unknown;
      QString text;
      if (key == Qt::Key_unknown) {
        QChar ch(static_cast<char16_t>(kCodePage[static_cast<unsigned char>(c)]));
        text = QString(ch);
        if (c < 128) key = static_cast<Qt::Key>(ch.toUpper().unicode());
      }
      QTest::sendKeyEvent(QTest::Click, target, key, text, mods);
      return;
    }
    case script_event::NAMED: {
      Qt::Key key = qt_key_of(e.key);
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
  if (MainFrame *f = main_frame()) f->set_timer(id, milliseconds);
}

void QtGui::kill_timer(int id) {
  if (MainFrame *f = main_frame()) f->kill_timer(id);
}

bool install(int& argc, char **argv, bool mode) {
  frontend::KeyScript script = frontend::script_from_environment(false);
  bool scripted = frontend::keys_from_file();
  if (!start_application(argc, argv, mode)) return false;
  static QtGui gui_services;
  static QtBridge bridge_services(std::move(script), scripted);
  static headless::HeadlessScreen screen_services(&bridge_services);
  set_gui(&gui_services);
  set_bridge(&bridge_services);
  frontend::set_installed_records(&bridge_services);
  set_screen(&screen_services);
  add_idle_handler([] { bridge_services.refresh_views(); });
  return true;
}

}  // namespace kor::qt
