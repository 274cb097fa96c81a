// The browser pane: made, shown, hidden and placed; navigation, the focus
// timer and the click that hides the screens.
#include "gui/qt/html_view.h"

#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QTimerEvent>

#include "gui/qt/commands/commands.h"
#include "gui/qt/main_frame.h"
#include "gui/qt/qt_app.h"
#include "gui/qt/screen_wnd.h"
#include "gui/qt/tree_frame.h"

namespace kor::qt {

namespace {

// Keeps one browser pane in the main window's work area, taking turns with the screens. The pane
// pointer and the page address sit in one process-wide record. set_browser_url makes the pane for
// the first address and navigates it; shown_windows_changed hides it when the first screen appears
// and asks for it again when none is left. show_pane tests the conditions for showing and may
// refuse. After a navigation a timer hands the keyboard focus back to the current screen.
struct browser_state {
  KorvelHtmlView *view = nullptr;
  std::string url;
};

browser_state& bs() {
  static browser_state *s = new browser_state;  // lives past the close at exit
  return *s;
}

// Is a menu-tree frame shown?
bool tree_shown() {
  MainFrame *f = main_frame();
  if (!f) return false;
  for (QMdiSubWindow *w : f->area()->subWindowList())
    if (dynamic_cast<CTreeFrame *>(w) && w->isVisible()) return true;
  return false;
}

bool background_flag() {
  MainFrame *f = main_frame();
  return f && f->engine_mode();
}

}  // namespace

KorvelHtmlView *browser_view() { return bs().view; }
const std::string& browser_url() { return bs().url; }

// Whatever stands before the first colon counts as the scheme: c:\a.htm has its colon at index 1
// and is local, http: and mailto: are remote, and so is a plain host:8080.
bool is_remote_address(const std::string& address) {
  size_t colon = address.find(':');
  if (colon == std::string::npos || colon < 2) return false;  // none, or a drive letter
  QString scheme = QString::fromLatin1(address.substr(0, colon).c_str()).toLower();
  return scheme != QLatin1String("file");
}

KorvelHtmlView::KorvelHtmlView() {
  bs().view = this;
  setObjectName(QStringLiteral("KorvelHtmlView"));
  setOpenLinks(false);
  setOpenExternalLinks(false);
  // A link to the web goes to the desktop's browser; a local one is followed.
  QObject::connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    std::string a = url.toString().toStdString();
    if (is_remote_address(a)) open_with_desktop(a);
    else setSource(url);
  });
}

KorvelHtmlView::~KorvelHtmlView() {
  if (bs().view == this) bs().view = nullptr;
  delete dummy_;
}

int KorvelHtmlView::left_edge() const {
  MainFrame *f = main_frame();
  QMdiSubWindow *tree = f ? f->tree_frame() : nullptr;
  if (!tree || !tree->isVisible()) return 0;
  // right() is the last pixel inside the frame, hence the 1; the 2 leaves a gap. A tree at x 0,
  // 200 wide, gives 199 + 3 = 202.
  return tree->geometry().right() + 1 + 2;
}

void KorvelHtmlView::create_pane() {
  MainFrame *f = main_frame();
  if (created_ || !f) return;
  QWidget *client = f->area()->viewport();
  setParent(client);
  int left = left_edge();
  setGeometry(left, 0, std::max(client->width() - left, 0), client->height());
  hide();
  lower();
  created_ = hidden_ = first_show_ = true;
  dummy_ = new QMdiSubWindow;
  dummy_->setWindowTitle(QStringLiteral("Dummy"));
  f->area()->addSubWindow(dummy_);
  dummy_->hide();
}

void KorvelHtmlView::show_pane(bool show, bool refresh) {
  // Also returns when the pane is already visible, so a repeated call neither reloads the page nor
  // restarts the timer.
  if (!hidden_ || bs().url.empty() || !background_flag() || !tree_shown() || screens().shown > 0)
    return;
  if (!show) {
    show_pending_ = true;
    return;
  }
  show_pending_ = false;
  // Read before create_pane sets created_: a pane made in this very call has no page to refresh
  // yet.
  bool existed = created_;
  create_pane();
  if (!created_) return;
  hidden_ = false;
  reposition();
  QWidget::show();
  if (refresh && existed) {
    refresh_if_expired();
    if (!first_show_) start_focus_timer(2);
  }
  first_show_ = false;
}

void KorvelHtmlView::hide_pane() {
  if (!created_ || hidden_) return;
  hidden_ = true;
  show_pending_ = false;
  hide();
  stop_focus_timer();
}

void KorvelHtmlView::reposition() {
  MainFrame *f = main_frame();
  if (!created_ || !f) return;
  QWidget *client = f->area()->viewport();
  int left = left_edge();
  // With a client 1000 wide and left 202 the width is 796, two pixels short of the right edge; max
  // keeps it at 0 when the tree covers the area.
  setGeometry(left, 0, std::max(client->width() - left - 2, 0), client->height());
  if (!hidden_) {
    QWidget::show();
    update();
  }
}

void KorvelHtmlView::refresh_if_expired() {
  if (!is_remote_address(location_) && source().isValid()) reload();
}

QString KorvelHtmlView::web_page(const std::string& address) {
  // Escaped because the address lands both in text and inside the quoted href, where a quote or an
  // angle bracket would break the markup. The single arg call fills all three places.
  QString a = QString::fromLatin1(address.c_str()).toHtmlEscaped();
  return QStringLiteral(
             "<html><body><h3>%1</h3><p>This page is on the web. It opens in the desktop's "
             "browser: <a href=\"%1\">%1</a></p></body></html>")
      .arg(a);
}

void KorvelHtmlView::navigate(const std::string& address) {
  location_ = address;
  ++navigations_;
  if (is_remote_address(address)) {
    setHtml(web_page(address));
    return;
  }
  QUrl url = address.rfind("file:", 0) == 0 ? QUrl(QString::fromLatin1(address.c_str()))
                                             : QUrl::fromLocalFile(QDir::current().absoluteFilePath(
                                                   QString::fromLocal8Bit(address.c_str())));
  if (QFileInfo(url.toLocalFile()).isFile()) {
    setSource(url);
    return;
  }
  // No such file: a name like a host's is an address on the web.
  setHtml(web_page("http://" + address));
}

void KorvelHtmlView::go_back() { backward(); }
void KorvelHtmlView::go_forward() { forward(); }
void KorvelHtmlView::refresh() {
  if (source().isValid()) reload();
}

void KorvelHtmlView::start_focus_timer(int countdown) {
  countdown_ = countdown;
  if (timer_) killTimer(timer_);
  timer_ = startTimer(kBrowserFocusMs);
}

void KorvelHtmlView::stop_focus_timer() {
  if (timer_) killTimer(timer_);
  timer_ = 0;
}

void KorvelHtmlView::timerEvent(QTimerEvent *e) {
  if (e->timerId() != timer_) {
    QTextBrowser::timerEvent(e);
    return;
  }
  // The last tick still hands over the focus: a countdown of 6 at 500 ms gives six hand-overs in
  // about three seconds.
  if (--countdown_ <= 0) stop_focus_timer();
  if (created_) focus_current_screen();
}

void KorvelHtmlView::mousePressEvent(QMouseEvent *e) {
  // The user has chosen the page; a further tick would take the focus away from it again.
  stop_focus_timer();
  if (screens().shown > 0) {
    hide_application_windows();
    update();
    if (created_) refresh_if_expired();
  }
  if (MainFrame *f = main_frame(); f && dummy_) f->area()->setActiveSubWindow(dummy_);
  QTextBrowser::mousePressEvent(e);
}

void set_browser_url(const std::string& address) {
  browser_state& s = bs();
  if (address == s.url) return;
  // Stored before show_pane, which refuses to show while the address is empty.
  s.url = address;
  if (!s.view) {
    if (address.empty()) return;
    new KorvelHtmlView;
    s.view->create_pane();
  }
  KorvelHtmlView *v = s.view;
  if (address.empty()) {
    v->hide_pane();
    return;
  }
  v->show_pane(true, true);
  if (v->created()) {
    // Tests created, not visible: a pane that show_pane refused still loads the page and has it
    // ready.
    if (v->location() != address) v->navigate(address);
    v->start_focus_timer(6);
  }
}

void destroy_browser_view() {
  browser_state& s = bs();
  delete s.view;
  s.view = nullptr;
  // With the address forgotten, setting the same one again passes the equality test and builds a
  // new pane.
  s.url.clear();
}

void shown_windows_changed(int shown) {
  KorvelHtmlView *v = bs().view;
  bool page = v && !bs().url.empty();
  if (shown == 1 && page) v->hide_pane();
  else if (shown == 0 && page) v->show_pane(true, true);
  else if (MainFrame *f = main_frame()) f->area()->viewport()->update();
}

void browser_to_front() {
  KorvelHtmlView *v = bs().view;
  if (!v || !v->pane_hidden()) return;
  v->show_pane(true, false);
  // show_pane may have refused, and a hidden pane must not take the focus.
  if (!v->pane_hidden()) v->setFocus();
}

void browser_to_back() {
  KorvelHtmlView *v = bs().view;
  if (!v || v->pane_hidden()) return;
  v->hide_pane();
  v->lower();
}

}  // namespace kor::qt
