// The screen window: creation and geometry, showing and hiding, the
// current window, destruction, the frame's size and close, and the
// switch of all application windows.
#include "gui/qt/screen_wnd.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

#include <cstdlib>

#include "gui/qt/html_view.h"
#include "gui/qt/main_frame.h"
#include "gui/qt/mdi_frame.h"
#include "gui/qt/qt_app.h"
#include "gui/qt/screen_fonts.h"
#include "gui/qt/system_metric.h"
#include "gui/records/record_bridge.h"
#include "runtime/base/os/alarm.h"
#include "runtime/base/platform/key_store.h"
#include "runtime/screen/io.h"
#include "runtime/screen/keys.h"

namespace kor::qt {

screen_windows& screens() {
  static screen_windows s;
  return s;
}

// Walks the tree with a stack instead of recursion: a parent comes before its children, and the
// last sibling comes first. A root with children A and B gives root, B, A.
std::vector<model_window *> window_tree() {
  std::vector<model_window *> out;
  std::vector<model_window *> todo;
  if (model().root) todo.push_back(model().root);
  while (!todo.empty()) {
    model_window *w = todo.back();
    todo.pop_back();
    out.push_back(w);
    for (model_window *c = w->first_child; c; c = c->next_sibling) todo.push_back(c);
  }
  return out;
}

ScreenWnd::ScreenWnd(frontend::RecordBridge& records, model_window *w)
    : records_(records), window_(w) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);  // a move over the window resets a hot button
}

// destroying() clears window_ and returns at once when it is already null, so an earlier explicit
// call does not make the counts drop twice.
ScreenWnd::~ScreenWnd() {
  destroying();
}

QWidget *ScreenWnd::outer() const {
  return frame_ ? static_cast<QWidget *>(frame_) : const_cast<ScreenWnd *>(this);
}

static frame_metrics measured_frame() {
  frame_metrics f;
  f.cx_frame = system_metric(SM_CXFRAME);
  f.cy_frame = system_metric(SM_CYFRAME);
  f.caption = system_metric(SM_CYCAPTION);
  f.vscroll = system_metric(SM_CXVSCROLL);
  f.screen_width = system_metric(SM_CXSCREEN);
  f.screen_height = system_metric(SM_CYSCREEN);
  return f;
}

// The stored size of the window's key, when there is one.
static std::string stored_window_size(const std::string& key) {
  key_store store = read_key_store(store_file_for(key));
  const store_key *k = store.find_key(key);
  if (!k) return "";
  for (const store_value& v : k->values)
    if (v.raw.empty() && same_name(v.name, "WindowSize")) return v.data;
  return "";
}

// Works out the size from the cells, applies the user's stored size, then places the window full
// screen or in the MDI area's work area. The result goes to geometry_ and, narrowed, to the model
// window.
void ScreenWnd::compute_geometry(int relayout) {
  screen_windows& s = screens();
  s.frame = measured_frame();
  const screen_metrics& m = fonts().metrics;
  model_window& w = *window_;
  window_geometry g = cell_geometry(w, m, s.frame);
  // The environment is read only once, while the value is still -1. A variable that is set but
  // empty counts as not set.
  if (s.kordefdatagrid < 0) {
    const char *v = std::getenv("KORDEFDATAGRID");
    s.kordefdatagrid = v && *v ? 1 : 0;
  }
  // A stored size needs a help topic, as the key is built from it. With KORDEFDATAGRID set, it is
  // applied only when a view is named.
  if (!w.help_topic.empty() && (s.kordefdatagrid == 0 || !view_name.empty()))
    apply_stored_size(g, parse_window_size(
                             stored_window_size(window_settings_key(w.help_topic, view_name))));
  MainFrame *main = main_frame();
  if (w.flags & WIN_FULL) {
    // Only a first creation counts. A relayout of an existing window must not, because
    // destroying() takes off just one.
    if (!created_ && !relayout) ++s.full_screen;
    // Maximised by the user's own stored size: it stays so.
    if (s.main_state == 0 && closing().maximise) s.main_state = 1;
    // A hidden main window is not maximised now; the wish is kept in main_state and
    // closing().maximise instead.
    if (main_hidden()) {
      s.main_state = -1;
      closing().maximise = true;
    } else if (main) {
      main->showMaximized();
    }
    full_screen_geometry(g, s.frame);
  } else if (main) {
    QMdiSubWindow *tree = main->tree_frame();
    // The tree takes room from the work area only for placement 0 and only while its frame is
    // visible.
    int tree_width = w.placement == 0 && tree && tree->isVisible() ? tree->width() : 0;
    QSize client = main->area()->viewport()->size();
    place_window(g, w.placement,
                 get_work_area(client.width(), client.height(), tree_width,
                               records_.gui_screen_metric(5), s.frame.cx_frame));
  }
  geometry_ = g;
  // The model holds 16-bit values, so larger ones stop at 32767; 40000 would otherwise wrap to
  // -25536.
  w.pixel_width = static_cast<int16_t>(std::min(g.pixel_width, 32767));
  w.pixel_height = static_cast<int16_t>(std::min(g.pixel_height, 32767));
  w.pixel_x = static_cast<int16_t>(std::min(g.x, 32767));
  w.pixel_y = static_cast<int16_t>(std::min(g.y, 32767));
}

// An existing window is only retitled, or resized on a relayout. A new one is built hidden and
// then shown, unless its flags say hidden.
int ScreenWnd::create(const char *title, int relayout) {
  MainFrame *main = main_frame();
  if (!main || !main->tree_frame() || !window_) return 0;
  if (created_ && !relayout) {
    // A screen shown again without a title keeps the one it has.
    if (title && *title) title_ = title;
    outer()->setWindowTitle(QString::fromLatin1(title_.c_str()));
    return 1;
  }
  compute_geometry(relayout);
  const window_geometry& g = geometry_;
  if (created_) {
    // While sizing_ is set, frame_resized ignores size changes. Without it, the program's own
    // geometry would be stored as if the user had chosen it.
    sizing_ = true;
    if (frame_) frame_->apply_limits();
    outer()->setGeometry(g.x, g.y, g.total_width(), g.total_height());
    sizing_ = false;
    update();
    return 1;
  }
  // Parents are made first, recursively, so a window deep in the tree brings up the chain above
  // it; one failure ends the whole chain with 0.
  if (model_window *p = window_->parent; p && screen_of(p) && !screen_of(p)->created())
    if (!screen_of(p)->create("", 0)) return 0;
  title_ = title ? title : "";
  QMdiArea *area = main->area();
  refuse_foreign_activations(area);
  sizing_ = true;
  if (window_->flags & WIN_NO_FRAME) {
    setParent(area->viewport());
    setGeometry(g.x, g.y, g.total_width(), g.total_height());
  } else {
    frame_ = new KorvelMDIWin(this);
    Qt::WindowFlags style = Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
    // With a page in the browser pane, minimising a frame switches to it.
    if (browser_view() && !browser_url().empty()) style |= Qt::WindowMinimizeButtonHint;
    frame_->setWindowFlags(style);
    frame_->setWidget(this);
    area->addSubWindow(frame_);
    frame_->setWindowTitle(QString::fromLatin1(title_.c_str()));
    frame_->apply_limits();
    frame_->setGeometry(g.x, g.y, g.total_width(), g.total_height());
    if (window_->flags & WIN_FULL) frame_->setWindowState(Qt::WindowMaximized);
    frame_->hide();
  }
  setWindowTitle(QString::fromLatin1(title_.c_str()));
  sizing_ = false;
  caret_wanted_ = false;
  holds_grid = false;
  created_ = true;
  // Must be true before show_screen, which does nothing for a window that is not hidden and would
  // then leave it uncounted.
  hidden_ = saved_hidden_ = true;
  previous_focus_ = screens().last_focused;
  if (window_->flags & WIN_HIDDEN) {
    hide_screen(0);
    make_current(0);
  } else {
    // Made current first, while still hidden, so that show_screen finds it current and gives it
    // the activation and the focus.
    make_current(1);
    show_screen(1);
  }
  return 1;
}

// Setting WIN_HIDDEN hides the window and clearing it shows it. The unforced show leaves a
// WIN_MENU window hidden.
void ScreenWnd::change_flags(int options, uint32_t flags) {
  bool cleared = options & 2;
  if (flags & WIN_HIDDEN) {
    if (!cleared) hide_screen(0);
    else show_screen(0);
  }
  if ((flags & WIN_SCROLL_BAR) && !cleared) {
    create("", 1);
    // The first window to get a scroll bar marks the root as well, and the fonts and main frame
    // are redone for it. Later windows find the root marked and skip this.
    if (model_window *root = model().root; root && !(root->flags & WIN_SCROLL_BAR)) {
      root->flags |= WIN_SCROLL_BAR;
      create_screen_fonts();
      if (MainFrame *f = main_frame()) f->fit_to_screen(true);
    }
  }
}

void ScreenWnd::make_current(int repaint) {
  screen_windows& s = screens();
  // Set before the early return, so it is updated even when the window is already current.
  s.input_window = window_;
  screen_model& m = model();
  if (m.current == window_) return;
  // Leaving the default window hides it, unless the new window is its direct child.
  if (m.current && m.current == m.default_window && window_->parent != m.default_window)
    if (ScreenWnd *d = screen_of(m.default_window)) d->hide_screen(0);
  m.current = m.active = window_;
  if (window_ != m.root && created_) {
    outer()->raise();
    if (!hidden_ && !(window_->flags & WIN_HIDDEN)) {
      outer()->show();
      if (frame_ && frame_->isMinimized()) frame_->showNormal();
    }
  }
  // Only a visible window takes the focus and is recorded as last focused. A hidden one at most
  // has its frame activated, when the focus has moved since this window last noted it.
  if (created_ && !hidden_) {
    if (frame_ && main_frame()) main_frame()->area()->setActiveSubWindow(frame_);
    setFocus();
    if (repaint) update();
    s.last_focused = previous_focus_ = this;
  } else if (s.shown > 0 && frame_ && s.last_focused != previous_focus_ && main_frame()) {
    main_frame()->area()->setActiveSubWindow(frame_);
  }
}

void ScreenWnd::show_screen(int force) {
  if (!created_ || !hidden_) return;
  if (!force && (window_->flags & WIN_MENU)) return;
  screen_windows& s = screens();
  if (MainFrame *f = main_frame()) f->hold_status_text();
  hidden_ = saved_hidden_ = false;
  window_->flags &= ~WIN_HIDDEN;
  // Reached only on the change from hidden to shown, so each shown window counts once; a count of
  // 1 below means the first one has appeared.
  ++s.shown;
  s.hot_key_menu_request = false;
  if (frame_ && (window_->flags & WIN_FULL)) frame_->showMaximized();
  else outer()->show();
  if (frame_ && frame_->isMinimized()) frame_->showNormal();
  if (s.shown == 1) shown_windows_changed(1);
  if (model().current == window_) {
    if (frame_ && main_frame()) main_frame()->area()->setActiveSubWindow(frame_);
    setFocus();
    s.last_focused = previous_focus_ = this;
  }
  if (main_hidden()) show_main_window();
  if (s.applications_hidden) restore_application_windows();
}

// The count drops only if the window was visible, so hiding it again is harmless. A minimised
// window also counts as hidden, but keeps its WIN_DEFAULT flag.
void ScreenWnd::hide_screen(int minimise) {
  screen_windows& s = screens();
  if (!hidden_) {
    --s.shown;
    if (s.shown == 0) shown_windows_changed(0);
  }
  // Set before minimising, so that a frame_resized call for it sees a hidden window and does not
  // start the switch of all windows again.
  hidden_ = true;
  if (minimise) {
    if (frame_ && !frame_->isMinimized()) frame_->showMinimized();
    return;
  }
  window_->flags &= ~WIN_DEFAULT;
  outer()->hide();
}

void ScreenWnd::destroying() {
  if (!window_) return;
  screen_windows& s = screens();
  model_window *w = window_;
  if (s.input_window == w) s.input_window = nullptr;
  if (s.last_focused == this) s.last_focused = nullptr;
  // Cleared before the frame is touched, because frame_resized and on_close return early without a
  // window. The local w still serves for the flags below.
  window_ = nullptr;
  if (frame_) {
    frame_->unlink();
    frame_->hide();
  }
  if (created_) {
    if (s.caret_owner == this) hide_caret();
    if (w->flags & WIN_FULL) {
      --s.full_screen;
      // When the last full-screen window goes, the main frame returns to normal size, except when
      // main_state is 1, where it stays maximised.
      if (s.full_screen <= 0 && s.main_state < 1) {
        s.full_screen = 0;
        if (MainFrame *f = main_frame(); f && !main_hidden()) f->showNormal();
        closing().maximise = false;
        s.main_state = 0;
      }
    }
    if (!hidden_) {
      --s.shown;
      if (s.shown == 0) shown_windows_changed(0);
    }
  }
  if (s.caret_owner == this) s.caret_owner = nullptr;
  created_ = false;
}

bool ScreenWnd::resizable() const {
  return !hidden_ && (holds_grid || (window_->flags & WIN_SIZE_KEPT));
}

// Writes the measured size, or deletes it when it is the computed one.
void ScreenWnd::store_size(int width, int height) {
  std::string key = window_settings_key(window_->help_topic, view_name);
  // A size equal to the computed one needs no entry. With 640 by 400 computed, 700 by 400 is
  // stored and gives an extra width of 60; going back to 640 by 400 removes the entry.
  bool computed = width == window_->pixel_width && height == window_->pixel_height;
  bool ok = change_key_store(store_file_for(key), [&](key_store& store) {
    store_key& k = store.make_key(key);
    auto& vs = k.values;
    for (auto it = vs.begin(); it != vs.end(); ++it)
      if (it->raw.empty() && same_name(it->name, "WindowSize")) {
        if (computed) {
          // Erasing invalidates the iterator, so the function must return here and not go on with
          // the loop.
          vs.erase(it);
          return true;
        }
        it->data = window_size_text(width, height);
        return true;
      }
    if (computed) return true;
    store_value v;
    v.name = "WindowSize";
    v.data = window_size_text(width, height);
    vs.push_back(v);
    return true;
  });
  // After a failed write the extra size stays as it was, in step with what is stored.
  if (!ok) return;
  geometry_.extra_width = width - window_->pixel_width;
  geometry_.extra_height = height - window_->pixel_height;
}

// Minimising a visible window hides all application windows, and restoring one hidden by that
// switch brings them back. Any other restored size is taken as the user's and stored if the window
// may keep one.
void ScreenWnd::frame_resized(int type, int width, int height) {
  if (!window_ || sizing_) return;
  screen_windows& s = screens();
  if (type == 1) {
    if (!hidden_) hide_application_windows();
    return;
  }
  if (type != 0) return;
  if (hidden_ && s.applications_hidden) {
    restore_application_windows();
    return;
  }
  if (s.kordefdatagrid == 0 && resizable() && !window_->help_topic.empty()) {
    QWidget *o = outer();
    store_size(o->width(), o->height());
  }
  (void)width;
  (void)height;
}

// Does not destroy the window. A hidden one is just hidden again, one that is not current only
// beeps, and the current one has its input interrupted and an escape started.
void ScreenWnd::on_close() {
  if (!window_ || (window_->flags & WIN_HIDDEN)) {
    if (window_) hide_screen(0);
    return;
  }
  if (model().current != window_) {
    kor::beep();
    return;
  }
  interrupt_input();
  window_->flags |= WIN_ENDS_ESCAPE;
  start_escape_all();
  alarm_set(5);
}

void ScreenWnd::home_data_grids() {
  if (window_) window_->flags &= ~WIN_GRIDS_HOME;
}

void hide_application_windows() {
  screen_windows& s = screens();
  for (model_window *w : window_tree()) {
    ScreenWnd *sw = screen_of(w);
    if (!sw || !sw->created()) continue;
    // Remembered before hiding, as hide_screen changes the state that restore_application_windows
    // relies on. The current window is minimised, the others are hidden outright.
    sw->saved_hidden_ = sw->hidden();
    if (!sw->hidden()) sw->hide_screen(w == model().current ? 1 : 0);
  }
  s.applications_hidden = true;
  if (ScreenWnd *current = screen_of(model().current); current && current->created())
    current->outer()->raise();
  browser_to_front();
}

void restore_application_windows() {
  screen_windows& s = screens();
  // Cleared before the loop, because show_screen calls this function while the flag is set and
  // would recurse.
  s.applications_hidden = false;
  browser_to_back();
  for (model_window *w : window_tree()) {
    ScreenWnd *sw = screen_of(w);
    // Windows that were hidden before the switch stay hidden. The show is forced so that WIN_MENU
    // windows return too.
    if (sw && sw->created() && !sw->saved_hidden_) sw->show_screen(1);
  }
  focus_current_screen();
}

}  // namespace kor::qt
