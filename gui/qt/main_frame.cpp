// The main frame: bars, title, size, background decision, timers and the
// two-stage close.
#include "gui/qt/main_frame.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "gui/qt/input_aids/calculator_dlg.h"
#include "gui/qt/input_aids/key_macro_dlg.h"
#include "gui/qt/commands/command_table.h"
#include "gui/qt/commands/commands.h"
#include "gui/qt/commands/main_menus.h"
#include "gui/qt/html_view.h"
#include "gui/qt/picture_cache.h"
#include "gui/qt/tree_frame.h"
#include "gui/qt/qt_app.h"
#include "gui/qt/screen_wnd.h"
#include "gui/qt/qt_keys.h"
#include "gui/qt/system_metric.h"
#include "gui/records/record_bridge.h"
#include "runtime/base/messages/fatal.h"
#include "runtime/base/platform/key_store.h"
#include "runtime/base/services/gui.h"
#include "runtime/screen/bridge.h"
#include "runtime/screen/keys.h"

namespace kor::qt {

// Created at the first call and shared by the close handler, the exit handler, the bar saving and
// the window fitting.
close_state& closing() {
  static close_state s;
  return s;
}

// "ACME", beta and "Orders" give "ACME (Beta Release) - Orders". An item equal to the name is not
// repeated, and without a name the item stands alone, with no beta suffix.
std::string compose_title(const std::string& name, bool beta, const std::string& item) {
  std::string suffix = beta ? " (Beta Release)" : "";
  if (!name.empty() && !item.empty() && name != item) return name + suffix + " - " + item;
  if (!name.empty()) return name + suffix;
  return item;
}

static bool path_mark(char c) { return c == '.' || c == '/' || c == '\\'; }

bool background_is_web_address(const std::string& name) {
  size_t colon = name.find(':');
  while (colon != std::string::npos) {
    if (colon != 1) return true;  // a scheme, not a drive letter
    colon = name.find(':', colon + 1);
  }
  // The last dot, slash or backslash after the first character.
  size_t at = std::string::npos;
  // The decrement sits in the test, so the index runs from the last character down to 1. The first
  // character is never examined, and an empty name ends the loop at once.
  for (size_t i = name.size(); i-- > 1;)
    if (path_mark(name[i])) {
      at = i;
      break;
    }
  if (at == std::string::npos || name[at] != '.') return true;
  std::string ext = name.substr(at + 1, 99);
  // The cast to unsigned char is required: tolower() is undefined for negative char values other
  // than EOF.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Only the beginning of the extension is compared, so "htm", "html" and "aspx" all match.
  if (ext.rfind("ht", 0) == 0 || ext.rfind("asp", 0) == 0 || ext.rfind("jsp", 0) == 0)
    return true;
  // The nearest mark before the extension's dot decides: a dot means a host name, a slash or
  // backslash means a path. With no such mark, as in "logo.bmp", the name is a picture.
  for (size_t i = at; i-- > 1;)
    if (path_mark(name[i])) return name[i] == '.';
  return false;
}

// "1024/768" gives SIZE with 1024 and 768, "0/0" gives MAXIMISED, and "80/600" gives NONE because
// both numbers must reach 100. Characters other than digits and the slash are skipped.
remembered_size parse_main_window_size(const std::string& text) {
  long width = 0, number = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      // Further digits are dropped once the number reaches 1000000, so it stays below 10000000 and
      // fits the int it is cast to.
      if (number < 1000000) number = number * 10 + (c - '0');
    } else if (c == '/') {
      width = number;
      number = 0;
    }
  }
  remembered_size r;
  if (width >= 100 && number >= 100) {
    r.kind = remembered_size::SIZE;
    r.width = static_cast<int>(width);
    r.height = static_cast<int>(number);
  } else if (width == 0 && number == 0 && text.find('/') != std::string::npos) {
    // The slash is required because empty or unreadable text also leaves both numbers at 0.
    r.kind = remembered_size::MAXIMISED;
  }
  return r;
}

// "250px" gives 250; a leading sign or blank gives 0. strtol() saturates on overflow, so an
// overlong number fails the range test and also gives 0, which run_main() takes as nothing
// remembered.
int parse_tree_width(const std::string& text) {
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return 0;
  long n = std::strtol(text.c_str(), nullptr, 10);
  return n > 0 && n < 100000 ? static_cast<int>(n) : 0;
}

static std::string screen_setting(const char *name) {
  return key_text_value(kScreenSettingsKey, name);
}

// The work area: behind the screen windows, while none is shown, the
// background picture at its own size in the middle of the part the menu
// tree leaves free.
class BackgroundArea : public QMdiArea {
 public:
  using QMdiArea::QMdiArea;
  // Borrowed: MainFrame loads and releases the picture, and set_background() must change this
  // pointer along with its own.
  const frontend::picture_record *picture = nullptr;
  QMdiSubWindow *tree = nullptr;

 protected:
  void paintEvent(QPaintEvent *e) override {
    QMdiArea::paintEvent(e);
    QSize size;
    if (!picture || screens().shown > 0 || !picture_size(picture, size)) return;
    QRect free = viewport()->rect();
    // QRect::right() is the last column inside the rectangle, so the free part starts one further
    // on.
    if (tree && tree->isVisible()) free.setLeft(tree->geometry().right() + 1);
    // The + 1 again makes up for the inclusive right and bottom edges. Free columns 200 to 999 and
    // a picture 300 wide give (200 + 999 + 1 - 300) / 2 = 450, which leaves 250 columns on either
    // side.
    QRect at((free.left() + free.right() + 1 - size.width()) / 2,
             (free.top() + free.bottom() + 1 - size.height()) / 2, size.width(), size.height());
    // The painter must open on the viewport: in a scroll area such as QMdiArea the paint event
    // belongs to that widget, not to the area itself.
    QPainter p(viewport());
    draw_picture(nullptr, p, picture, &at, false, false);
  }
};

MainFrame::MainFrame(bool mode) : mode_(mode) {
  setWindowTitle(QString::fromLatin1(gui().app_title()));
  area_ = new BackgroundArea(this);
  setCentralWidget(area_);
  tool_bar_ = addToolBar(QStringLiteral("Standard"));
  tool_bar_->setObjectName(QStringLiteral("ToolBar"));
  tool_bar_->setMovable(false);
  tool_bar_->setAllowedAreas(Qt::TopToolBarArea);
  statusBar()->showMessage(QString());
  build_commands(this, mode_);
  register_command_dialog(CMD_CALCULATOR, [] { run_calculator(); });
  register_command_dialog(CMD_MACROS, [] { run_key_macros(); });
  if (mode_) {  // the engine's code panes: module code, function code
    module_pane_ = new QLabel(this);
    function_pane_ = new QLabel(this);
    statusBar()->addPermanentWidget(module_pane_);
    statusBar()->addPermanentWidget(function_pane_);
  }
  bool room = system_metric(SM_CYFULLSCREEN) >= kBarsMinHeight;
  tool_bar_->setVisible(room);
  statusBar()->setVisible(room);
  // The timer has no slot: its running state alone is the answer of status_held(), for two seconds
  // after the latest hold_status_text().
  hold_timer_ = new QTimer(this);
  hold_timer_->setSingleShot(true);
  hold_timer_->setInterval(2000);
  // The stored state is read only when there is room, so it cannot bring the bars back on a low
  // display.
  if (room) load_bar_state();
  // The first menu-tree frame: hidden, with an empty view for now.
  tree_frame_ = new CTreeFrame(area_);
  watch_tree_activations(area_);
  static_cast<BackgroundArea *>(area_)->tree = tree_frame_;
}

MainFrame::~MainFrame() { release_picture(background_); }

// A missing key or value leaves the bar as the constructor set it. Values carrying raw data are
// skipped, and any text other than "0" shows the bar.
void MainFrame::load_bar_state() {
  key_store store = read_key_store(store_file_for(kToolbarKey));
  const store_key *k = store.find_key(kToolbarKey);
  if (!k) return;
  for (const store_value& v : k->values) {
    if (!v.raw.empty()) continue;
    if (same_name(v.name, "ToolBar")) tool_bar_->setVisible(v.data != "0");
    if (same_name(v.name, "StatusBar")) statusBar()->setVisible(v.data != "0");
  }
}

// isHidden() is used rather than isVisible() because closeEvent() hides the frame before saving,
// and a child of a hidden window is never visible. isHidden() still tells whether the bar itself
// was switched off.
void MainFrame::save_bar_state() {
  bool tool = !tool_bar_->isHidden(), status = !statusBar()->isHidden();
  if (set_key_values(kToolbarKey, {{"ToolBar", tool ? "1" : "0"},
                                   {"StatusBar", status ? "1" : "0"}}))
    ++closing().bar_saves;
}

void MainFrame::run_main() {
  if (tree_frame_) {
    // Half the area or a third of the screen, whichever is less, but at least 100. An area of 1000
    // on a screen of 1200 gives 400. A remembered width replaces this without being limited again.
    int width = std::max(std::min(area_->width() / 2, system_metric(SM_CXSCREEN) / 3), 100);
    if (int remembered = parse_tree_width(screen_setting("WindowSize"))) width = remembered;
    tree_frame_->resize(width, area_->height());
    tree_frame_->hide();
  }
  std::atexit(close_main_at_exit);
}

// Takes the remembered size only while the menu tree shows, the same condition under which
// resizeEvent() stores it. Otherwise the size is worked out from the screen's metrics and the
// bars, then the window is moved, and if need be shrunk, to fit the display.
void MainFrame::fit_to_screen(bool use_remembered) {
  close_state& cs = closing();
  bool tree_shown = mode_ && tree_frame_ && tree_frame_->isVisible();
  int width = 0, height = 0;
  if (use_remembered && tree_shown) {
    remembered_size r = parse_main_window_size(screen_setting("MainWindowSize"));
    if (r.kind == remembered_size::SIZE) {
      width = r.width;
      height = r.height;
    } else if (r.kind == remembered_size::MAXIMISED) {
      cs.maximise = true;
    }
  }
  // Width 0 means no usable size was remembered. The maximised case comes here too, since it sets
  // only the flag.
  if (width == 0) {
    int w = bridge().gui_screen_metric(5), h = bridge().gui_screen_metric(6);
    // The bars the window shows (not yet visible while it is hidden).
    QWidget *menu = menuWidget();
    int bars = (menu && !menu->isHidden() ? menu->sizeHint().height() : 0) +
               (!tool_bar_->isHidden() ? tool_bar_->sizeHint().height() : 0) +
               (!statusBar()->isHidden() ? statusBar()->sizeHint().height() : 0);
    int frame = system_metric(SM_CXFRAME);
    height = bars + system_metric(SM_CYCAPTION) + h + 5 * system_metric(SM_CYFRAME) + 2;
    width = std::max(5 * frame + w, !tool_bar_->isHidden() ? tool_bar_->sizeHint().width() : 0) +
            2 * frame + (tree_shown ? w / 4 : 0);
  }
  int sw = system_metric(SM_CXSCREEN), sh = system_metric(SM_CYSCREEN);
  int left = x(), top = y();
  // The window moves left before it shrinks. On a screen of 1280, a window at 400 with width 1000
  // moves to 280; one of width 1400 would land at -120, so it goes to 0 with width 1280.
  if (sw > 0 && left + width > sw) {
    left = sw - width;
    if (left < 0) left = 0, width = sw;
  }
  if (sh > 0 && top + height > sh) {
    top = sh - height;
    if (top < 0) top = 0, height = sh;
  }
  // Above the task bar: the room the screen leaves for windows.
  if (QScreen *s = QGuiApplication::primaryScreen()) {
    int bottom = s->availableGeometry().bottom() + 1;
    // This step only moves the window up, no further than 0; the height stays.
    if (top + height > bottom) top = std::max(bottom - height, 0);
  }
  if (cs.maximise) {
    setWindowState(windowState() | Qt::WindowMaximized);
  } else {
    // After the first fit the window only grows, so a size the user has enlarged is not taken
    // back. The locals hide the member functions, hence this->.
    if (!cs.first_fit) width = std::max(width, this->width()), height = std::max(height, this->height());
    setGeometry(left, top, width, height);
  }
  cs.first_fit = false;
}

void MainFrame::update_title() {
  std::string t = compose_title(data_area_, beta_, item_title_);
  if (t.empty()) t = gui().app_title();
  setWindowTitle(QString::fromLatin1(t.c_str()));
}

void MainFrame::set_company_name(const std::string& name, bool beta) {
  data_area_ = name;
  beta_ = beta;
  update_title();
}

void MainFrame::set_item_title(const std::string& title) {
  item_title_ = title;
  update_title();
}

void MainFrame::set_module_code(const std::string& code) {
  if (module_pane_) module_pane_->setText(QString::fromLatin1(code.c_str()));
}

void MainFrame::set_function_code(const std::string& code) {
  if (function_pane_) function_pane_->setText(QString::fromLatin1(code.c_str()));
}

// An address returns false with the current picture left in place. The empty name passes through
// both halves: it hides the browser pane, then clears the picture.
bool MainFrame::set_background(const std::string& name) {
  if (name.empty() || background_is_web_address(name)) {
    set_browser_url(name);  // the empty name hides the pane and keeps it
    if (!name.empty()) return false;
  }
  if (!name.empty()) destroy_browser_view();
  picture_ = name;
  cached_picture *now = name.empty() ? nullptr : load_picture(name);
  release_picture(background_);
  background_ = now;
  // The area's copy is changed before the repaint is asked for, as paintEvent() would otherwise
  // draw from the released picture.
  static_cast<BackgroundArea *>(area_)->picture = now;
  area_->viewport()->update();
  return true;
}

void MainFrame::set_status_text(const std::string& text) {
  statusBar()->showMessage(QString::fromLatin1(text.c_str()));
}

void MainFrame::hold_status_text() { hold_timer_->start(); }
bool MainFrame::status_held() const { return hold_timer_->isActive(); }

void MainFrame::on_sort_cancelled() {
  gui().sort_request.column[0] = 0;
  // The grid's own sort order is the grid control's.
}

// A new id makes a timer owned by the frame; a known id restarts its timer with the new interval.
// The timer repeats until kill_timer().
void MainFrame::set_timer(int id, int64_t ms) {
  QTimer *&t = timers_[id];
  if (!t) {
    t = new QTimer(this);
    QObject::connect(t, &QTimer::timeout, t, [id] { main_timer_handler(id); });
  }
  // QTimer takes an int, so longer times are cut to its maximum; 0 and negative times become 1 ms.
  t->start(static_cast<int>(std::clamp<int64_t>(ms, 1, 0x7fffffff)));
}

void MainFrame::kill_timer(int id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  it->second->stop();
  // The deletion is deferred because the call may come from the timer's own handler, while its
  // signal is still being delivered. Erasing the entry at once lets set_timer() make a new timer
  // for the same id.
  it->second->deleteLater();
  timers_.erase(it);
}

// The order is: the hook's veto, the one-time escape out of a waiting screen, then the real close.
// The veto applies during process exit too, the escape does not.
void MainFrame::closeEvent(QCloseEvent *e) {
  close_state& cs = closing();
  if (cs.main_close_hook && cs.main_close_hook() == 0) {
    e->ignore();
    return;
  }
  if (!cs.exiting && cs.first_close) {
    // Cleared even when no screen waits, so only the very first unvetoed close can turn into an
    // escape.
    cs.first_close = false;
    if (input().input_mode & MODE_SPECIALS) {  // a screen waits: it escapes back
      put_key(KEY_ESCAPE_ALL, 0);
      e->ignore();
      return;
    }
  }
  hide();
  set_main_hidden(true);
  // Set before request_close(), which may end the process from in here: close_main_at_exit() then
  // sees the flag and only saves the bars instead of closing the frame a second time.
  in_close_ = true;
  if (!cs.exiting) request_close(frontend::kClosedExitCode);  // ends the run
  destroy_browser_view();
  save_bar_state();
  in_close_ = false;
  e->accept();
}

// The installed records get the key first; Qt's own handling runs only when there are none or they
// do not take it.
void MainFrame::keyPressEvent(QKeyEvent *e) {
  frontend::RecordBridge *records = frontend::installed_records();
  if (!records || !deliver_key_event(*records, *e)) QMainWindow::keyPressEvent(e);
}

void MainFrame::resizeEvent(QResizeEvent *e) {
  QMainWindow::resizeEvent(e);
  if (tree_frame_) tree_frame_->resize(tree_frame_->width(), area_->height());
  if (mode_)
    if (KorvelHtmlView *b = browser_view()) b->reposition();
  // A size is stored only in engine mode with the frame and its menu tree showing, so resizes
  // during start and close do not overwrite the remembered one.
  if (!mode_ || main_hidden() || !tree_frame_ || !tree_frame_->isVisible()) return;
  bool maximised = windowState() & Qt::WindowMaximized;
  // "0/0" stands for maximised, as parse_main_window_size() reads it; otherwise the text is, for
  // example, "1024/768".
  std::string size = maximised ? "0/0" : std::to_string(width()) + "/" + std::to_string(height());
  set_key_values(kScreenSettingsKey, {{"MainWindowSize", size}});
}

// The exiting flag is set before close(), so closeEvent() neither escapes back to a screen nor
// requests the end of the run again. It also makes a second call return at once.
void close_main_at_exit() {
  close_state& cs = closing();
  if (cs.exiting) return;
  cs.exiting = true;
  MainFrame *f = main_frame();
  if (!f) return;
  // A close that is ending the run is inside the handler already: the
  // bars' state is what is left of it.
  if (f->in_close()) f->save_bar_state();
  else f->close();
}

}  // namespace kor::qt
